#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/json.hpp"

namespace ostrevan::core::json {

namespace detail {
// Separators and indent of one way of writing JSON.
struct Layout {
  std::string_view item_separator;
  std::string_view key_separator;
  std::optional<std::size_t> indent;
};
}  // namespace detail

// Writes one JSON document to a stream piece by piece, byte for byte as dumps writes the
// whole value with the same indent. Inside an object, key() comes before each member.
// Output is buffered; flush() (or finish()) sends it on. Misuse (a member without a key,
// end() with nothing open) throws std::logic_error.
class Writer {
 public:
  explicit Writer(std::ostream& out, std::optional<int> indent = std::nullopt);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void begin_object();
  void begin_array();
  // Closes the innermost open object or array.
  void end();
  void key(std::string_view name);

  // A scalar or a whole tree.
  void value(const Value& value);
  void string(std::string_view text);
  void integer(std::int64_t number);
  void null();

  // Sends the buffered text to the stream.
  void flush();
  // Flushes and checks that the document is complete.
  void finish();

 private:
  struct Open {
    bool object;
    bool has_items;
  };
  void before_item();
  // The separator and line break before an item of the innermost container.
  void next_line();

  std::ostream& out_;
  detail::Layout layout_;
  std::string buffer_;
  std::vector<Open> open_;
  bool after_key_ = false;
  bool started_ = false;
};

}  // namespace ostrevan::core::json
