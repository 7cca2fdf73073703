#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ostrevan/core/exceptions.hpp"

// Character-set conversion to UTF-8 by codec name.
//
// "utf-8", "utf-8-sig" and "ascii" (with their Python aliases) are decoded natively; every
// other name goes to an ICU converter ("utf-16", "cp037", "cp1047", "cp500", "cp273", ...).
// Where a code page table is involved, ICU's table is the reference (cp273 0xBC is U+00AF).
namespace ostrevan::core::charset {

enum class Errors {
  strict,   // stop at the first undecodable unit and throw UnicodeDecodeError
  replace,  // write one U+FFFD per undecodable unit
};

// A codec name the facility does not know. what() is "unknown encoding: {name}".
class LookupError : public exceptions::OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

// Undecodable input under Errors::strict. start() and end() are byte offsets into the input as
// given (a byte-order mark that the codec drops is counted); reason() is a short description
// in the words of Python's codecs ("invalid start byte", "ordinal not in range(128)",
// "character maps to <undefined>", ...).
class UnicodeDecodeError : public exceptions::ValueError {
 public:
  UnicodeDecodeError(std::string encoding, std::string_view input, std::size_t start,
                     std::size_t end, std::string reason);

  const std::string& encoding() const { return encoding_; }
  std::size_t start() const { return start_; }
  std::size_t end() const { return end_; }
  const std::string& reason() const { return reason_; }
  // The input byte at start().
  unsigned char byte() const { return byte_; }

 private:
  std::string encoding_;
  std::size_t start_;
  std::size_t end_;
  std::string reason_;
  unsigned char byte_;
};

// Decodes `data` with the codec `encoding` and returns UTF-8.
//
// Codec semantics:
// - "utf-8": Unicode's well-formed sequences; an undecodable unit is a maximal subpart
//   ("invalid start byte", "invalid continuation byte", "unexpected end of data").
// - "utf-8-sig": as "utf-8" after one leading EF BB BF is dropped.
// - "ascii": bytes 0x00-0x7F; each other byte is one unit ("ordinal not in range(128)").
// - "utf-16": byte order from a leading FF FE / FE FF (dropped); big-endian without one.
// - other names: the ICU converter of that name; EBCDIC code pages map 0x15 to U+0085 and
//   0x25 to U+000A.
// Throws LookupError for an unknown name (under either policy) and UnicodeDecodeError under
// Errors::strict.
std::string decode(std::string_view data, std::string_view encoding,
                   Errors errors = Errors::strict);

// As above; valid UTF-8 or ASCII input is moved into the result instead of copied.
std::string decode(std::string&& data, std::string_view encoding, Errors errors = Errors::strict);

// Input of UTF-8 or ASCII longer than this is checked in pieces on several threads.
inline constexpr std::size_t DECODE_PIECE_BYTES = std::size_t{2} << 20;

// As the two above, and counts the U+FFFD characters of the result (those written for
// undecodable input and those the input held) into `replacement_characters`; pieces of
// `piece_bytes` (0: one piece) do not change the result.
std::string decode(std::string_view data, std::string_view encoding, Errors errors,
                   std::size_t& replacement_characters,
                   std::size_t piece_bytes = DECODE_PIECE_BYTES);
std::string decode(std::string&& data, std::string_view encoding, Errors errors,
                   std::size_t& replacement_characters,
                   std::size_t piece_bytes = DECODE_PIECE_BYTES);

// The U+FFFD characters of UTF-8 text.
std::size_t count_replacement_characters(std::string_view text);

}  // namespace ostrevan::core::charset
