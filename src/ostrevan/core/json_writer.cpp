/*
 * Serialises JSON trees to text, either whole into a string or piece by piece into a buffer that
 * empties to a stream. Both routes run the same templates, which accept a std::string or a Buffer
 * as output, so their escaping and number formats cannot drift apart. Writer tracks its open
 * containers in a stack and its position in two flags, and checks them before it adds text. It has
 * no destructor that flushes, so a document must end with finish() or flush() for its last bytes
 * to reach the stream.
 */
#include "ostrevan/core/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::core::json {

namespace {

using detail::Buffer;
using exceptions::TypeError;

using detail::kLineBreak;

// The bytes written as they are inside a string.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  // Starts and stops inside printable ASCII: control characters, DEL (0x7F) and bytes from 0x80 up
  // stay false and take the slow path of append_string.
  for (int c = 0x20; c <= 0x7E; ++c)
    plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

bool is_plain_ascii(unsigned char c) {
  return kPlain[c];
}

// The length of the run of plain bytes at the start of `text`.
std::size_t plain_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_plain_ascii(static_cast<unsigned char>(text[i])))
    ++i;
  return i;
}

template <typename Out>
void append_u_escape(Out& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

// Copies plain bytes in runs and stops only where an escape is needed. The leading run is handled
// before the loop, so a wholly plain string costs one scan and one append.
template <typename Out>
void append_string(Out& out, std::string_view text) {
  out += '"';
  std::size_t i = plain_prefix(text);
  out.append(text.data(), i);
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_plain_ascii(c)) {
      std::size_t run_end = i + 1;
      while (run_end < text.size() && is_plain_ascii(static_cast<unsigned char>(text[run_end]))) {
        ++run_end;
      }
      out.append(text.substr(i, run_end - i));
      i = run_end;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          append_u_escape(out, c);
          break;
      }
      ++i;
      continue;
    }
    // The loop advances by the decoded length, so it relies on that being at least 1, even for
    // ill-formed input.
    const text::DecodedCodePoint decoded = text::decode_code_point(text, i);
    char32_t code_point = decoded.codepoint;
    if (code_point >= 0x10000) {
      code_point -= 0x10000;
      append_u_escape(out, 0xD800 + (code_point >> 10));
      append_u_escape(out, 0xDC00 + (code_point & 0x3FF));
    } else {
      append_u_escape(out, code_point);
    }
    i += decoded.length;
  }
  out += '"';
}

template <typename Out, typename Integer>
void append_integer(Out& out, Integer value) {
  // The longest 64-bit values, signed or unsigned, take 20 characters. std::to_chars writes no
  // terminator, so the length comes from result.ptr.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// Python's float repr: the shortest digits that read back, positional for decimal exponents
// from -4 to 15 (always with a fractional digit), otherwise d[.ddd]e±XX.
template <typename Out>
void append_float(Out& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // std::to_chars without a precision gives the shortest digits that read back to the same double.
  // The scientific form is only raw material here: its digits and exponent are taken apart and
  // laid out again below.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // Removing the sign first lets the rest work on the magnitude; negative zero keeps its sign and
  // comes out as -0.0.
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e_pos = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  const bool negative_exponent = scientific[e_pos + 1] == '-';
  int exponent = 0;
  // Skips the 'e' and the exponent's sign, because std::from_chars does not accept a leading '+'.
  std::from_chars(scientific.data() + e_pos + 2, scientific.data() + scientific.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(std::string_view(digits).substr(1));
    }
    out += negative_exponent ? "e-" : "e+";
    const int magnitude = negative_exponent ? -exponent : exponent;
    // Pads the exponent to at least two digits: 1.5e-5 is written 1.5e-05.
    if (magnitude < 10) out += '0';
    append_integer(out, magnitude);
  } else if (exponent >= 0) {
    // The number of digits before the decimal point. 123.456 has digits 123456 and exponent 2, so
    // it splits after three; 1e15 has the single digit 1 and gets 15 zeros and then ".0".
    const auto integer_length = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integer_length) {
      out.append(digits);
      out.append(integer_length - digits.size(), '0');
      out += ".0";
    } else {
      out.append(std::string_view(digits).substr(0, integer_length));
      out += '.';
      out.append(std::string_view(digits).substr(integer_length));
    }
  } else {
    out += "0.";
    // 0.00015 has digits 15 and exponent -4, so three zeros go between the point and the digits.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits);
  }
}

using detail::Layout;

// Writes a scalar, or an empty container; returns false for a non-empty container, which the
// caller then opens.
template <typename Out>
bool append_leaf(Out& out, const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      out += "null";
      return true;
    case Value::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return true;
    case Value::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return true;
    case Value::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return true;
    case Value::value_t::number_float:
      append_float(out, value.get<double>());
      return true;
    case Value::value_t::string:
      append_string(out, value.get_ref<const Value::string_t&>());
      return true;
    case Value::value_t::array:
      if (!value.empty()) return false;
      out += "[]";
      return true;
    case Value::value_t::object:
      if (!value.empty()) return false;
      out += "{}";
      return true;
    case Value::value_t::binary:
      throw TypeError("Object of type binary is not JSON serializable");
    case Value::value_t::discarded:
      throw TypeError("Object of type discarded is not JSON serializable");
  }
  // Reached only if the type tag matches none of the cases above.
  throw TypeError("Object of unknown type is not JSON serializable");
}

// kLineBreak holds a newline and 64 blanks, so indents up to 64 take one append and deeper ones
// add the remainder: 70 blanks are 64 and then 6. `layout.indent` must be set, as it is
// dereferenced unchecked.
void append_new_line(std::string& out, const Layout& layout, std::size_t depth) {
  const std::size_t blanks = depth * *layout.indent;
  out.append(kLineBreak.data(), 1 + std::min(blanks, kLineBreak.size() - 1));
  if (blanks >= kLineBreak.size()) out.append(blanks - (kLineBreak.size() - 1), ' ');
}

void append_new_line(Buffer& out, const Layout& layout, std::size_t depth) {
  const std::size_t blanks = depth * *layout.indent;
  if (blanks < kLineBreak.size()) {
    out.append_line_break(blanks);
  } else {
    out.append(kLineBreak);
    out.append(blanks - (kLineBreak.size() - 1), ' ');
  }
}

// Appends `root` as if it stood `depth` levels deep in a document.
template <typename Out>
void append_value(Out& out, const Value& root, const Layout& layout, std::size_t depth) {
  struct Frame {
    const Value* container;
    std::size_t next;
  };
  // An explicit stack instead of recursion, so a deeply nested value uses heap memory rather than
  // the call stack. The frames point into `root`, which must stay unchanged during the walk.
  std::vector<Frame> stack;
  const auto new_line = [&](std::size_t level) { append_new_line(out, layout, depth + level); };
  if (!append_leaf(out, root)) {
    out += root.is_array() ? '[' : '{';
    stack.push_back({&root, 0});
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Value& container = *frame.container;
    if (frame.next == container.size()) {
      // The frame being closed is still on the stack, hence the minus one: the closing bracket
      // lines up with the line that opened it.
      if (layout.indent) new_line(stack.size() - 1);
      out += container.is_array() ? ']' : '}';
      stack.pop_back();
      continue;
    }
    if (frame.next > 0) out += layout.item_separator;
    if (layout.indent) new_line(stack.size());
    const Value* child;
    if (container.is_array()) {
      child = &container.get_ref<const Value::array_t&>()[frame.next];
    } else {
      // An ordered_json object stores its members in a vector in insertion order, so indexing from
      // begin() takes constant time.
      const auto& member = *(container.get_ref<const Value::object_t&>().begin() +
                             static_cast<std::ptrdiff_t>(frame.next));
      append_string(out, member.first);
      out += layout.key_separator;
      child = &member.second;
    }
    // Must come before the push_back below, which may reallocate the stack and leave `frame`
    // dangling.
    ++frame.next;
    if (!append_leaf(out, *child)) {
      out += child->is_array() ? '[' : '{';
      stack.push_back({child, 0});
    }
  }
}

// With an indent the item separator loses its trailing space, because a line break follows it.
// Negative indents count as 0. The views refer to string literals, so the Layout may be kept as
// long as needed.
Layout layout_for(std::optional<int> indent) {
  if (!indent) return {", ", ": ", std::nullopt};
  return {",", ": ", static_cast<std::size_t>(std::max(*indent, 0))};
}

constexpr std::size_t kFlushSize = 1 << 16;

}  // namespace

namespace detail {

// Doubling keeps the cost of repeated growth low, and the minimum of twice kFlushSize leaves
// headroom above the flush threshold. The request includes kLineBreak.size() because room()
// promises that much slack. Pointers from an earlier reserve() are invalid afterwards.
void Buffer::grow(std::size_t count) {
  const std::size_t capacity =
      std::max({2 * capacity_, size_ + count + kLineBreak.size(), kFlushSize * 2});
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

}  // namespace detail

std::string dumps(const Value& value, std::optional<int> indent) {
  std::string out;
  append_value(out, value, layout_for(indent), 0);
  return out;
}

std::string dumps_compact(const Value& value) {
  std::string out;
  append_value(out, value, {",", ":", std::nullopt}, 0);
  return out;
}

Writer::Writer(std::ostream& out, std::optional<int> indent)
    : out_(out), layout_(layout_for(indent)) {}

// Called ahead of each value or opening bracket. At the top level it admits one document; in an
// object it uses up the pending key, whose separator and line break key() has already written; in
// an array it writes those itself.
inline void Writer::before_item() {
  if (open_.empty()) {
    if (started_) throw std::logic_error("json::Writer: a second document");
    started_ = true;
    return;
  }
  if (open_.back().object) {
    if (!after_key_) throw std::logic_error("json::Writer: an object member without a key");
    after_key_ = false;
    return;
  }
  next_line();
}

inline void Writer::next_line() {
  Open& open = open_.back();
  if (open.has_items) buffer_ += layout_.item_separator;
  if (layout_.indent) append_new_line(buffer_, layout_, open_.size());
  open.has_items = true;
}

// Sets after_key_, which blocks another key() or an end() until a value has been written.
void Writer::key(std::string_view name) {
  if (open_.empty() || !open_.back().object || after_key_)
    throw std::logic_error("json::Writer: a key outside an object");
  next_line();
  const std::string_view separator = layout_.key_separator;
  if (plain_prefix(name) == name.size()) {
    // One reservation covers both quotes, the name and the separator. Nothing else may be appended
    // before end_at(), since growth would move the storage under `at`.
    char* at = buffer_.reserve(name.size() + 2 + separator.size());
    *at = '"';
    at = Buffer::copy(at + 1, name.data(), name.size());
    *at = '"';
    buffer_.end_at(Buffer::copy(at + 1, separator.data(), separator.size()));
  } else {
    append_string(buffer_, name);
    buffer_.append(separator);
  }
  after_key_ = true;
}

void Writer::begin_object() {
  before_item();
  buffer_ += '{';
  // Pushed after before_item(), which must see the enclosing container, not the new one.
  open_.push_back({true, false});
}

void Writer::begin_array() {
  before_item();
  buffer_ += '[';
  open_.push_back({false, false});
}

void Writer::end() {
  if (open_.empty() || after_key_) throw std::logic_error("json::Writer: end() with nothing open");
  const Open open = open_.back();
  open_.pop_back();
  // The container is already popped, so the bracket is indented at its parent's depth. An empty
  // one gets no line break and reads {} or [], as append_leaf writes it.
  if (open.has_items && layout_.indent) append_new_line(buffer_, layout_, open_.size());
  buffer_ += open.object ? '}' : ']';
  if (buffer_.size() >= kFlushSize) flush();
}

void Writer::value(const Value& value) {
  before_item();
  // Passing the current depth makes the lines of the nested tree continue the document's indent.
  append_value(buffer_, value, layout_, open_.size());
  if (buffer_.size() >= kFlushSize) flush();
}

void Writer::string(std::string_view text) {
  before_item();
  if (plain_prefix(text) == text.size()) {
    char* at = buffer_.reserve(text.size() + 2);
    *at = '"';
    at = Buffer::copy(at + 1, text.data(), text.size());
    *at = '"';
    buffer_.end_at(at + 1);
  } else {
    append_string(buffer_, text);
  }
  if (buffer_.size() >= kFlushSize) flush();
}

// Does not test the flush threshold: the digits wait in the buffer for a later call that flushes.
void Writer::integer(std::int64_t number) {
  before_item();
  append_integer(buffer_, number);
}

void Writer::null() {
  before_item();
  buffer_ += "null";
}

// May be called in the middle of a document, since it leaves the open containers and flags alone.
// The buffer keeps its storage for reuse.
void Writer::flush() {
  const std::string_view pending = buffer_.view();
  out_.write(pending.data(), static_cast<std::streamsize>(pending.size()));
  buffer_.clear();
}

void Writer::finish() {
  // Checked before flushing, so an incomplete document throws with its pending text still in the
  // buffer.
  if (!open_.empty() || !started_)
    throw std::logic_error("json::Writer: the document is not complete");
  flush();
}

}  // namespace ostrevan::core::json
