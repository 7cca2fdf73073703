/*
 * Parses JSON text into an ordered value and reports errors with Python's wording and positions.
 * The reader first checks the whole text as UTF-8, then walks it once, keeping open containers on
 * its own stack instead of recursing, so deep nesting does not use up the call stack. Values are
 * written straight into their place in the parent container. Syntax errors throw at once, whereas
 * input that Python accepts but this reader does not, such as NaN or an oversized integer, is
 * noted and thrown only after the rest has parsed.
 */
#include "ostrevan/core/json.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::core::json {

namespace {

using exceptions::JSONDecodeError;
using exceptions::TypeError;

// ---------------------------------------------------------------------------------------------
// UTF-8

bool is_surrogate(char32_t unit) {
  // Surrogates are halves of a UTF-16 pair and no characters of their own, so UTF-8 cannot carry
  // them.
  return unit >= 0xD800 && unit <= 0xDFFF;
}
bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// ---------------------------------------------------------------------------------------------
// Reader

constexpr std::string_view kNonFiniteMessage = "Out of range float values are not JSON compliant";
constexpr std::string_view kIntegerRangeMessage = "Integer out of 64-bit range";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a decimal number that from_chars found out of range is too large (rather than too
// small, which reads as zero). Its leading non-zero digit stands at 10^(position - 1).
bool exceeds_double_range(std::string_view number) {
  // Caps the exponent while its digits are summed, so a very long exponent cannot overflow the
  // 64-bit arithmetic.
  constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
  if (number.front() == '-') number.remove_prefix(1);
  const std::size_t e_pos = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e_pos);
  const std::size_t point = mantissa.find('.');
  const std::string_view integer_digits = mantissa.substr(0, point);
  const std::string_view fraction_digits =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);

  std::int64_t position = 0;
  const std::size_t first_integer = integer_digits.find_first_not_of('0');
  if (first_integer != std::string_view::npos) {
    // Counts integer digits from the first non-zero one: "00123" style zeros are ignored, and 123
    // gives 3.
    position = static_cast<std::int64_t>(integer_digits.size() - first_integer);
  } else {
    const std::size_t first_fraction = fraction_digits.find_first_not_of('0');
    if (first_fraction == std::string_view::npos) return false;
    // Zeros after the point push the position below zero: 0.001 has two of them and gives -2. A
    // mantissa of zeros alone has returned false already.
    position = -static_cast<std::int64_t>(first_fraction);
  }

  std::int64_t exponent = 0;
  if (e_pos != std::string_view::npos) {
    std::string_view exponent_text = number.substr(e_pos + 1);
    bool negative = false;
    if (exponent_text.front() == '+' || exponent_text.front() == '-') {
      negative = exponent_text.front() == '-';
      exponent_text.remove_prefix(1);
    }
    for (char c : exponent_text) {
      exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
    }
    if (negative) exponent = -exponent;
  }
  // Called only for numbers known to be out of range, so the sign of the sum decides: 1e400 gives
  // 1 + 400 = 401, too large; 1e-400 gives -399, too small.
  return position + exponent > 0;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Value read() {
    // Must come first: later steps copy string bytes unchecked and count code points by skipping
    // continuation bytes, which holds only for valid UTF-8.
    check_utf8();
    if (text_.starts_with("\xEF\xBB\xBF")) {
      fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
    }
    skip_whitespace();
    Value root;
    // False means a non-empty container was just opened, so its first member follows without a
    // comma; true means a value ended and a comma or closing bracket is due.
    bool complete = read_value(root);
    while (!stack_.empty()) {
      if (!complete) {
        complete = read_member();
        continue;
      }
      skip_whitespace();
      // The value just finished belongs to the innermost open container, so only that container's
      // bracket can close here.
      const char close = stack_.back().container->is_array() ? ']' : '}';
      if (at(close)) {
        ++pos_;
        stack_.pop_back();
        continue;
      }
      if (!at(',')) fail("Expecting ',' delimiter", pos_);
      ++pos_;
      skip_whitespace();
      // After a comma a member is required. In "[1,]" the bracket is read as a value and fails
      // with "Expecting value".
      complete = read_member();
    }
    skip_whitespace();
    if (pos_ != text_.size()) fail("Extra data", pos_);
    // Comes after the check for extra data, so a syntax error anywhere in the text wins over a
    // refusal.
    if (refusal_) fail(refusal_->message, refusal_->pos);
    return root;
  }

 private:
  // An open container; large objects get a key index so duplicate lookup stays cheap.
  struct Frame {
    // Points into the parent container. The parent gets no new member while this one is open, so
    // growth cannot move it; root stays put for the whole read.
    Value* container;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> key_index;
  };
  static constexpr std::size_t kKeyIndexThreshold = 32;

  // Something Python reads but this reader refuses. It is reported only once the whole text
  // has parsed, so that text Python rejects gets Python's error.
  struct Refusal {
    std::string_view message;
    std::size_t pos;
  };

  void refuse(std::string_view message, std::size_t pos) {
    // Keeps the first refusal, the one nearest the start of the text.
    if (!refusal_) refusal_ = Refusal{message, pos};
  }

  bool read_non_finite(Value& target, std::string_view word, double value) {
    if (!match_word(word)) return false;
    // The position is taken before pos_ advances, so the error points at the word's first
    // character.
    refuse(kNonFiniteMessage, pos_);
    pos_ += word.size();
    target = value;
    return true;
  }

  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  void skip_whitespace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  void check_utf8() const {
    std::size_t i = 0;
    while (i < text_.size()) {
      if (static_cast<unsigned char>(text_[i]) < 0x80) {
        ++i;
        continue;
      }
      const text::DecodedCodePoint decoded = text::decode_code_point(text_, i);
      if (!decoded.valid) fail("Invalid UTF-8 data", i);
      i += decoded.length;
    }
  }

  std::size_t code_points_before(std::size_t byte_pos) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < byte_pos; ++i) {
      // Continuation bytes have the form 10xxxxxx; counting the other bytes counts one per code
      // point.
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++count;
    }
    return count;
  }

  // Python's error text: positions count code points; the column is 1-based within the line.
  [[noreturn]] void fail(std::string_view message, std::size_t byte_pos) const {
    std::size_t line = 1;
    std::size_t last_newline = std::string_view::npos;
    for (std::size_t i = 0; i < byte_pos; ++i) {
      if (text_[i] == '\n') {
        ++line;
        last_newline = i;
      }
    }
    const std::size_t char_pos = code_points_before(byte_pos);
    const std::size_t column = last_newline == std::string_view::npos
                                   ? char_pos + 1
                                   : char_pos - code_points_before(last_newline);
    std::string text(message);
    text += ": line " + std::to_string(line) + " column " + std::to_string(column) + " (char " +
            std::to_string(char_pos) + ")";
    // The exception holds ints, so huge values stop at INT_MAX; the message text keeps the full
    // numbers.
    const auto clamp = [](std::size_t n) {
      return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
    };
    throw JSONDecodeError(text, clamp(line), clamp(column));
  }

  // Near the end substr returns fewer characters, which then compare unequal. What follows the
  // word is not examined: "nullx" reads null and the caller rejects the x.
  bool match_word(std::string_view word) const { return text_.substr(pos_, word.size()) == word; }

  // Reads the value at pos_ into target. Returns false when it opened a non-empty container,
  // whose first member is read next.
  bool read_value(Value& target) {
    if (pos_ >= text_.size()) fail("Expecting value", pos_);
    switch (text_[pos_]) {
      case '"':
        target = read_string();
        return true;
      case '{':
      case '[': {
        const bool is_array = text_[pos_] == '[';
        ++pos_;
        skip_whitespace();
        target = is_array ? Value::array() : Value::object();
        // An empty container is finished here and never reaches the stack, so the main loop can
        // count on a first member.
        if (at(is_array ? ']' : '}')) {
          ++pos_;
          return true;
        }
        stack_.push_back({&target, nullptr});
        return false;
      }
      case 'n':
        if (match_word("null")) {
          pos_ += 4;
          target = nullptr;
          return true;
        }
        break;
      case 't':
        if (match_word("true")) {
          pos_ += 4;
          target = true;
          return true;
        }
        break;
      case 'f':
        if (match_word("false")) {
          pos_ += 5;
          target = false;
          return true;
        }
        break;
      case 'N':
        if (read_non_finite(target, "NaN", std::numeric_limits<double>::quiet_NaN())) return true;
        break;
      case 'I':
        if (read_non_finite(target, "Infinity", std::numeric_limits<double>::infinity())) {
          return true;
        }
        break;
      case '-':
        if (read_non_finite(target, "-Infinity", -std::numeric_limits<double>::infinity())) {
          return true;
        }
        break;
      default:
        break;
    }
    // Also reached by characters that begin no value; read_number then reports "Expecting value".
    target = read_number();
    return true;
  }

  // Reads the next element of the innermost open container (pos_ at its first character).
  bool read_member() {
    Frame& frame = stack_.back();
    if (frame.container->is_array()) {
      auto& array = frame.container->get_ref<Value::array_t&>();
      // The element is added as null first and filled in place, so a nested container needs no
      // later move into its parent.
      array.emplace_back();
      return read_value(array.back());
    }
    if (!at('"')) fail("Expecting property name enclosed in double quotes", pos_);
    std::string key = read_string();
    skip_whitespace();
    if (!at(':')) fail("Expecting ':' delimiter", pos_);
    ++pos_;
    skip_whitespace();
    return read_value(member_slot(frame, std::move(key)));
  }

  // The value slot for key: an existing member keeps its place and is overwritten.
  static Value& member_slot(Frame& frame, std::string key) {
    auto& object = frame.container->get_ref<Value::object_t&>();
    if (frame.key_index) {
      // The index maps a key to its position in the object. Members are only appended, so a
      // position stays right; a new key gets the current size, where emplace_back below puts it.
      const auto [found, inserted] = frame.key_index->try_emplace(key, object.size());
      if (!inserted) {
        return (object.begin() + static_cast<std::ptrdiff_t>(found->second))->second;
      }
    } else {
      for (auto& member : object) {
        if (member.first == key) return member.second;
      }
      // Small objects are scanned. When the 32nd distinct key arrives, the 31 present are indexed
      // together with the new one at position 31, and later lookups use the index.
      if (object.size() + 1 >= kKeyIndexThreshold) {
        frame.key_index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t i = 0; i < object.size(); ++i) {
          frame.key_index->emplace((object.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
        }
        frame.key_index->emplace(key, object.size());
      }
    }
    object.emplace_back(std::move(key), nullptr);
    return object.back().second;
  }

  // Four hex digits at text_[from]; -1 when one is not a hex digit.
  long read_hex4(std::size_t from) const {
    // The caller must make sure that four characters exist from here on; no bound is checked.
    long unit = 0;
    for (std::size_t i = from; i < from + 4; ++i) {
      const int digit = hex_value(text_[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }

  std::string read_string() {
    const std::size_t begin = pos_;
    ++pos_;
    std::string result;
    while (true) {
      // Plain characters are gathered as a run and appended in one go; an escape or the closing
      // quote ends the run.
      const std::size_t run = pos_;
      while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\') break;
        // Raw control characters, line breaks and tabs included, must be escaped inside a JSON
        // string.
        if (c <= 0x1F) fail("Invalid control character at", pos_);
        ++pos_;
      }
      result.append(text_, run, pos_ - run);
      // Reports the opening quote, not the end of the text, as Python does.
      if (pos_ >= text_.size()) fail("Unterminated string starting at", begin);
      if (text_[pos_] == '"') {
        ++pos_;
        return result;
      }
      const std::size_t backslash = pos_++;
      if (pos_ >= text_.size()) fail("Unterminated string starting at", begin);
      const char escape = text_[pos_];
      if (escape != 'u') {
        switch (escape) {
          case '"':
          case '\\':
          case '/':
            result += escape;
            break;
          case 'b':
            result += '\b';
            break;
          case 'f':
            result += '\f';
            break;
          case 'n':
            result += '\n';
            break;
          case 'r':
            result += '\r';
            break;
          case 't':
            result += '\t';
            break;
          default:
            fail("Invalid \\escape", backslash);
        }
        ++pos_;
        continue;
      }
      result += read_unicode_escape(backslash);
    }
  }

  // pos_ at the 'u' of an escape; reads it (and a low surrogate escape after a high one).
  std::string read_unicode_escape(std::size_t backslash) {
    const std::size_t u_pos = pos_;
    const std::size_t end = u_pos + 5;
    // Asks for one character beyond the four digits, since at least the closing quote must follow.
    // Text that ends right after the digits therefore fails as a bad escape, not as an
    // unterminated string.
    if (end >= text_.size()) fail("Invalid \\uXXXX escape", u_pos);
    const long unit = read_hex4(u_pos + 1);
    if (unit < 0) fail("Invalid \\uXXXX escape", u_pos);
    auto code_point = static_cast<char32_t>(unit);
    pos_ = end;
    if (is_high_surrogate(code_point) && end + 6 < text_.size() && text_[end] == '\\' &&
        text_[end + 1] == 'u') {
      const long low = read_hex4(end + 2);
      if (low < 0) fail("Invalid \\uXXXX escape", end + 1);
      // Any other second escape is not consumed: pos_ stays in front of it, so read_string decodes
      // it by itself and the high surrogate counts as unpaired.
      if (is_low_surrogate(static_cast<char32_t>(low))) {
        // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        code_point =
            0x10000 + ((code_point - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        pos_ = end + 6;
      }
    }
    std::string encoded;
    if (is_surrogate(code_point)) {
      // Nothing is appended for it; the shortened string is never returned because the refusal
      // makes read() throw.
      refuse("Unpaired surrogate in \\uXXXX escape", backslash);
    } else {
      text::append_utf8(encoded, code_point);
    }
    return encoded;
  }

  Value read_number() {
    const std::size_t start = pos_;
    const std::size_t size = text_.size();
    std::size_t i = pos_;
    if (text_[i] == '-') {
      ++i;
      if (i >= size) fail("Expecting value", start);
    }
    if (text_[i] >= '1' && text_[i] <= '9') {
      ++i;
      while (i < size && is_digit(text_[i]))
        ++i;
    } else if (text_[i] == '0') {
      // A zero ends the integer part, so "01" reads as 0 and the 1 left over makes the caller
      // fail.
      ++i;
    } else {
      fail("Expecting value", start);
    }
    bool is_float = false;
    // The point belongs to the number only if a digit follows; otherwise "1." reads as 1 and the
    // point is left for the caller to reject.
    if (i + 1 < size && text_[i] == '.' && is_digit(text_[i + 1])) {
      is_float = true;
      i += 2;
      while (i < size && is_digit(text_[i]))
        ++i;
    }
    if (i + 1 < size && (text_[i] == 'e' || text_[i] == 'E')) {
      const std::size_t e_start = i++;
      if (i + 1 < size && (text_[i] == '-' || text_[i] == '+')) ++i;
      while (i < size && is_digit(text_[i]))
        ++i;
      // Without a digit the exponent is given back: "1e+" resets to the e and reads as the integer
      // 1, leaving "e+" for the caller to reject.
      if (is_digit(text_[i - 1])) {
        is_float = true;
      } else {
        i = e_start;
      }
    }
    const std::string_view number = text_.substr(start, i - start);
    pos_ = i;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (!is_float) {
      // Negative integers are read as signed and the others as unsigned 64-bit, so the range runs
      // from -2^63 to 2^64 - 1. Beyond it value stays 0, and the refusal makes read() throw.
      if (number.front() == '-') {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec != std::errc()) {
          refuse(kIntegerRangeMessage, start);
        }
        return Value(value);
      }
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec != std::errc()) {
        refuse(kIntegerRangeMessage, start);
      }
      return Value(value);
    }
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
      if (exceeds_double_range(number)) {
        refuse(kNonFiniteMessage, start);
      } else {
        // A number too small for a double reads as zero with its sign kept: -1e-400 gives -0.0.
        value = number.front() == '-' ? -0.0 : 0.0;
      }
    }
    return Value(value);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::optional<Refusal> refusal_;
};

}  // namespace

// Each call has its own reader, so calls share no state. The text has to live only until the
// return, and malformed or refused input throws JSONDecodeError.
Value loads(std::string_view text) {
  return Reader(text).read();
}

}  // namespace ostrevan::core::json
