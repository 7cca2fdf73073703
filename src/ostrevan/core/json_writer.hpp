#pragma once

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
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

// A line break and the blanks of up to 64 columns of indent.
inline constexpr std::string_view kLineBreak =
    "\n                                                                ";

// The bytes a Writer has not yet sent: each append makes room once and copies. The space is
// kept from one flush to the next. Defined here so that the writer's calls inline.
class Buffer {
 public:
  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

  Buffer& operator+=(char c) {
    *room(1) = c;
    ++size_;
    return *this;
  }
  Buffer& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void append(const char* bytes, std::size_t count) {
    copy(room(count), bytes, count);
    size_ += count;
  }
  void append(std::size_t count, char c) {
    std::memset(room(count), c, count);
    size_ += count;
  }
  // A line break and `blanks` (at most 64) blanks: the whole of kLineBreak is copied, a fixed
  // size that compiles to a few moves, and only its start kept.
  void append_line_break(std::size_t blanks) {
    std::memcpy(room(kLineBreak.size()), kLineBreak.data(), kLineBreak.size());
    size_ += 1 + blanks;
  }

  // Room for `count` more bytes: write them from the pointer returned, then end_at().
  char* reserve(std::size_t count) { return room(count); }
  void end_at(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  // Copies `count` bytes to `to` and returns their end. Short copies use a few moves (two that
  // overlap for the sizes between powers of two) rather than a call.
  static char* copy(char* to, const char* from, std::size_t count) {
    if (count >= 8 && count <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4 && count < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count < 4) {
      for (std::size_t i = 0; i < count; ++i)
        to[i] = from[i];
    } else {
      std::memcpy(to, from, count);
    }
    return to + count;
  }

 private:
  // Room for `count` more bytes and the slack that append_line_break writes past its end.
  char* room(std::size_t count) {
    if (capacity_ - size_ < count + kLineBreak.size()) grow(count);
    return data_.get() + size_;
  }
  void grow(std::size_t count);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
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
  // Inline, defined with the members that call them (json_writer.cpp alone), so that they
  // inline there.
  inline void before_item();
  // The separator and line break before an item of the innermost container.
  inline void next_line();

  std::ostream& out_;
  detail::Layout layout_;
  detail::Buffer buffer_;
  std::vector<Open> open_;
  bool after_key_ = false;
  bool started_ = false;
};

}  // namespace ostrevan::core::json
