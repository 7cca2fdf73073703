#include "ostrevan/core/charset.hpp"

#include <sys/mman.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ostrevan/core/parallel.hpp"

namespace ostrevan::core::charset {

UnicodeDecodeError::UnicodeDecodeError(std::string encoding, std::string_view input,
                                       std::size_t start, std::size_t end, std::string reason)
    : ValueError(end == start + 1
                     ? fmt::format("'{}' codec can't decode byte 0x{:02x} in position {}: {}",
                                   encoding, start < input.size() ? input[start] & 0xFF : 0, start,
                                   reason)
                     : fmt::format("'{}' codec can't decode bytes in position {}-{}: {}", encoding,
                                   start, end == 0 ? 0 : end - 1, reason)),
      encoding_(std::move(encoding)),
      start_(start),
      end_(end),
      reason_(std::move(reason)),
      byte_(start < input.size() ? static_cast<unsigned char>(input[start]) : 0) {}

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// ICU's own bound on converter names; longer names are unknown.
constexpr std::size_t kMaxCodecNameLength = 60;
constexpr std::size_t kMaxCachedConverters = 16;

enum class Native { none, utf8, utf8_sig, ascii };

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Lower-cased, with every run of characters other than letters, digits and '.' turned into
// one '_' (Python's normalization of codec names).
std::string normalize_name(std::string_view name) {
  std::string out;
  bool punct = false;
  for (char c : name) {
    if (is_ascii_alnum(c) || c == '.') {
      if (punct && !out.empty()) out.push_back('_');
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      punct = false;
    } else {
      punct = true;
    }
  }
  return out;
}

Native native_codec_by_name(std::string_view name) {
  const std::string n = normalize_name(name);
  if (n == "utf_8" || n == "utf8" || n == "u8" || n == "utf" || n == "cp65001") {
    return Native::utf8;
  }
  if (n == "utf_8_sig") return Native::utf8_sig;
  if (n == "ascii" || n == "us_ascii") return Native::ascii;
  return Native::none;
}

// Names handed to ICU: letters, digits and a few separators only. ICU reads ',' as the start
// of converter options and a '/' as a package path, and opens its default converter for an
// empty name; none of these may come from a caller.
bool is_safe_icu_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxCodecNameLength) return false;
  for (char c : name) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_' && c != '.' && c != ':' && c != ' ') {
      return false;
    }
  }
  return true;
}

// An empty string with room for `n` bytes. A large buffer asks for transparent huge pages
// before it is first touched: page faults otherwise dominate decoding hundreds of megabytes.
std::string output_buffer(std::size_t n) {
  std::string out;
  out.reserve(n);
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (out.capacity() >= 8 * kHugePage) {
    const auto first = reinterpret_cast<std::uintptr_t>(out.data());
    const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (first + out.capacity()) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#endif
  return out;
}

// ---------------------------------------------------------------------------------------
// Native UTF-8 and ASCII

struct Fault {
  std::size_t start = 0;
  std::size_t end = 0;
  const char* reason = "";
};

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool has_high_bit(const unsigned char* p) {
  std::uint64_t a;
  std::uint64_t b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return ((a | b) & kHighBits) != 0;
}

// Offset of the first ill-formed UTF-8 unit at or after `pos` (n when there is none); the
// unit is a maximal subpart of an ill-formed sequence, described in `fault`. Each U+FFFD
// passed over is counted in `marks`.
std::size_t scan_utf8(const unsigned char* s, std::size_t n, std::size_t pos, Fault& fault,
                      std::size_t& marks) {
  while (pos < n) {
    while (pos + 16 <= n && !has_high_bit(s + pos))
      pos += 16;
    if (pos >= n) break;
    const unsigned char c = s[pos];
    if (c < 0x80) {
      ++pos;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c == 0xE0) {
      need = 2;
      lo = 0xA0;
    } else if (c == 0xED) {
      need = 2;
      hi = 0x9F;
    } else if (c >= 0xE1 && c <= 0xEF) {
      need = 2;
    } else if (c == 0xF0) {
      need = 3;
      lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      need = 3;
    } else if (c == 0xF4) {
      need = 3;
      hi = 0x8F;
    } else {
      fault = {pos, pos + 1, "invalid start byte"};
      return pos;
    }
    for (std::size_t i = 1; i <= need; ++i) {
      if (pos + i >= n) {
        fault = {pos, n, "unexpected end of data"};
        return pos;
      }
      const unsigned char b = s[pos + i];
      if (b < lo || b > hi) {
        fault = {pos, pos + i, "invalid continuation byte"};
        return pos;
      }
      lo = 0x80;
      hi = 0xBF;
    }
    if (c == 0xEF && s[pos + 1] == 0xBF && s[pos + 2] == 0xBD) ++marks;
    pos += need + 1;
  }
  return n;
}

std::size_t scan_ascii(const unsigned char* s, std::size_t n, std::size_t pos, Fault& fault,
                       std::size_t& /*marks*/) {
  while (pos + 16 <= n && !has_high_bit(s + pos))
    pos += 16;
  for (; pos < n; ++pos) {
    if (s[pos] >= 0x80) {
      fault = {pos, pos + 1, "ordinal not in range(128)"};
      return pos;
    }
  }
  return n;
}

using Scanner = std::size_t (*)(const unsigned char*, std::size_t, std::size_t, Fault&,
                                std::size_t&);

// Whether data[skip:] is well formed, checked in pieces on several threads when it is long,
// with the U+FFFD characters it holds counted in `marks`. Pieces start after a line feed: no
// unit, well formed or not, runs over one, so each piece reads as it does within the whole.
bool well_formed(std::string_view data, std::size_t skip, Scanner scan, std::size_t piece_bytes,
                 std::size_t& marks) {
  const auto* s = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  std::vector<std::size_t> starts = {skip};
  while (piece_bytes > 0 && n - starts.back() > piece_bytes) {
    const std::size_t line_feed = data.find('\n', starts.back() + piece_bytes - 1);
    if (line_feed == std::string_view::npos || line_feed + 1 >= n) break;
    starts.push_back(line_feed + 1);
  }
  std::vector<std::size_t> piece_marks(starts.size());
  std::vector<char> piece_valid(starts.size());
  const auto check = [&](std::size_t piece) {
    const std::size_t end = piece + 1 < starts.size() ? starts[piece + 1] : n;
    Fault fault;
    piece_valid[piece] = scan(s, end, starts[piece], fault, piece_marks[piece]) == end;
  };
  if (starts.size() == 1) {
    check(0);
  } else {
    run_parallel(starts.size(), worker_count(), check);
  }
  for (std::size_t piece = 0; piece < starts.size(); ++piece) {
    if (!piece_valid[piece]) return false;
    marks += piece_marks[piece];
  }
  return true;
}

// Decodes data[skip:] with `scan`, data known to be ill formed; offsets in errors count from the
// start of `data`. The U+FFFD characters of the result are counted in `marks`.
std::string decode_ill_formed(std::string_view data, std::size_t skip, Scanner scan,
                              std::string_view encoding, Errors errors, std::size_t& marks) {
  const auto* s = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  Fault fault;
  std::size_t pos = skip;
  std::size_t bad = scan(s, n, pos, fault, marks);
  if (bad < n && errors == Errors::strict) {
    throw UnicodeDecodeError(std::string(encoding), data, fault.start, fault.end, fault.reason);
  }
  std::string out = output_buffer(n - skip + 16);
  for (;;) {
    out.append(data.data() + pos, bad - pos);
    if (bad == n) break;
    out.append(kReplacementUtf8);
    ++marks;
    pos = fault.end;
    bad = scan(s, n, pos, fault, marks);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// ICU converters

struct ConverterCloser {
  void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Converters opened by this thread, by the name the caller gave (a converter is not
// thread-safe and ucnv_open is slow). Unknown names are remembered as null entries.
class ConverterCache {
 public:
  // Null when ICU does not know the name.
  UConverter* get(std::string_view name) {
    for (auto& entry : entries_) {
      if (entry.name == name) return entry.converter.get();
    }
    if (entries_.size() >= kMaxCachedConverters) entries_.clear();
    ConverterPtr converter;
    if (is_safe_icu_name(name)) {
      UErrorCode status = U_ZERO_ERROR;
      const std::string terminated(name);
      converter.reset(ucnv_open(terminated.c_str(), &status));
      if (U_FAILURE(status)) converter.reset();
    }
    entries_.push_back({std::string(name), std::move(converter)});
    return entries_.back().converter.get();
  }

 private:
  struct Entry {
    std::string name;
    ConverterPtr converter;
  };
  std::vector<Entry> entries_;
};

ConverterCache& thread_converters() {
  thread_local ConverterCache cache;
  return cache;
}

void U_CALLCONV write_replacement(const void* /*context*/, UConverterToUnicodeArgs* args,
                                  const char* /*code_units*/, int32_t /*length*/,
                                  UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  static const UChar kReplacement = 0xFFFD;
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

// Writes the UTF-8 of `n` UTF-16 units to `out` (room for 3 bytes per unit) and returns the
// bytes written. An unpaired surrogate becomes U+FFFD.
std::size_t utf16_to_utf8(const UChar* units, std::size_t n, char* out) {
  char* d = out;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = units[i];
    if (c < 0x80) {
      *d++ = static_cast<char>(c);
      continue;
    }
    if (c < 0x800) {
      *d++ = static_cast<char>(0xC0 | (c >> 6));
      *d++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (U16_IS_SURROGATE(c)) {
      if (U16_IS_SURROGATE_LEAD(c) && i + 1 < n && U16_IS_TRAIL(units[i + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, units[i + 1]);
        ++i;
        *d++ = static_cast<char>(0xF0 | (c >> 18));
        *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
        continue;
      }
      c = 0xFFFD;
    }
    *d++ = static_cast<char>(0xE0 | (c >> 12));
    *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return static_cast<std::size_t>(d - out);
}

bool is_utf16_type(UConverterType type) {
  return type == UCNV_UTF16 || type == UCNV_UTF16_BigEndian || type == UCNV_UTF16_LittleEndian;
}

bool is_utf32_type(UConverterType type) {
  return type == UCNV_UTF32 || type == UCNV_UTF32_BigEndian || type == UCNV_UTF32_LittleEndian;
}

// The reason Python's codecs give for the unit `bad` that ICU rejected with `status`.
std::string icu_reason(UConverter* converter, UErrorCode status, std::string_view data,
                       std::string_view bad) {
  const UConverterType type = ucnv_getType(converter);
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint32_t>(bad[i] & 0xFF); };
  if (is_utf16_type(type)) {
    if (status == U_TRUNCATED_CHAR_FOUND) {
      return bad.size() == 1 ? "truncated data" : "unexpected end of data";
    }
    const bool little =
        type == UCNV_UTF16_LittleEndian || (type == UCNV_UTF16 && data.substr(0, 2) == "\xFF\xFE");
    if (bad.size() == 2) {
      const std::uint32_t unit =
          little ? byte_at(0) | byte_at(1) << 8 : byte_at(0) << 8 | byte_at(1);
      if (U16_IS_TRAIL(unit)) return "illegal encoding";
    }
    return "illegal UTF-16 surrogate";
  }
  if (is_utf32_type(type)) {
    if (status == U_TRUNCATED_CHAR_FOUND || bad.size() != 4) return "truncated data";
    const bool little =
        type == UCNV_UTF32_LittleEndian ||
        (type == UCNV_UTF32 && data.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4));
    const std::uint32_t value =
        little ? byte_at(0) | byte_at(1) << 8 | byte_at(2) << 16 | byte_at(3) << 24
               : byte_at(0) << 24 | byte_at(1) << 16 | byte_at(2) << 8 | byte_at(3);
    if (value >= 0xD800 && value < 0xE000) {
      return "code point in surrogate code point range(0xd800, 0xe000)";
    }
    return "code point not in range(0x110000)";
  }
  if (ucnv_getMaxCharSize(converter) == 1) return "character maps to <undefined>";
  if (status == U_TRUNCATED_CHAR_FOUND) return "incomplete multibyte sequence";
  return "illegal multibyte sequence";
}

// ICU's tables are the reference where they differ from other implementations of a code
// page; cp273 0xBC, for instance, is U+00AF here (U+203E in Python's table). ICU's "UTF-16"
// takes its byte order from a leading mark and reads big-endian without one.
std::string decode_icu(std::string_view data, UConverter* converter, std::string_view encoding,
                       Errors errors) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter);
  if (errors == Errors::strict) {
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  } else {
    ucnv_setToUCallBack(converter, write_replacement, nullptr, nullptr, nullptr, &status);
  }

  constexpr std::size_t kUnits = 8192;
  std::array<UChar, kUnits> units;
  std::array<char, kUnits * 3> bytes;
  std::string out = output_buffer(data.size() + data.size() / 8 + 16);

  const char* source = data.data();
  const char* const source_end = data.data() + data.size();
  std::size_t carried = 0;  // a lead surrogate held back from the previous chunk
  for (;;) {
    UChar* target = units.data() + carried;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, units.data() + kUnits, &source, source_end, nullptr,
                   /*flush=*/true, &status);
    std::size_t produced = static_cast<std::size_t>(target - units.data());
    const bool more = status == U_BUFFER_OVERFLOW_ERROR;
    carried = more && produced > 0 && U16_IS_LEAD(units[produced - 1]) ? 1 : 0;
    produced -= carried;
    out.append(bytes.data(), utf16_to_utf8(units.data(), produced, bytes.data()));
    if (carried != 0) units[0] = units[produced];
    if (more) continue;
    if (U_SUCCESS(status)) return out;

    const std::size_t consumed = static_cast<std::size_t>(source - data.data());
    if (status == U_ILLEGAL_CHAR_FOUND || status == U_INVALID_CHAR_FOUND ||
        status == U_TRUNCATED_CHAR_FOUND) {
      std::array<char, 32> invalid{};
      int8_t length = static_cast<int8_t>(invalid.size());
      UErrorCode invalid_status = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter, invalid.data(), &length, &invalid_status);
      if (U_FAILURE(invalid_status) || length < 0) length = 0;
      const std::size_t bad_length = std::min<std::size_t>(length, consumed);
      const std::size_t start = consumed - bad_length;
      throw UnicodeDecodeError(std::string(encoding), data, start,
                               consumed == start ? start + 1 : consumed,
                               icu_reason(converter, status, data, data.substr(start, bad_length)));
    }
    throw UnicodeDecodeError(std::string(encoding), data, consumed, consumed + 1,
                             u_errorName(status));
  }
}

struct Resolved {
  Native native = Native::none;
  UConverter* converter = nullptr;
};

Resolved resolve(std::string_view encoding) {
  if (const Native native = native_codec_by_name(encoding); native != Native::none) {
    return {native, nullptr};
  }
  UConverter* converter = thread_converters().get(encoding);
  if (converter == nullptr) throw LookupError(fmt::format("unknown encoding: {}", encoding));
  // ICU aliases of the natively decoded codecs ("646", "us", "unicode-1-1-utf-8", ...).
  switch (ucnv_getType(converter)) {
    case UCNV_UTF8:
      return {Native::utf8, nullptr};
    case UCNV_US_ASCII:
      return {Native::ascii, nullptr};
    default:
      return {Native::none, converter};
  }
}

std::size_t bom_length(Native native, std::string_view data) {
  return native == Native::utf8_sig && data.substr(0, 3) == kUtf8Bom ? 3 : 0;
}

Scanner scanner_for(Native native) {
  return native == Native::ascii ? scan_ascii : scan_utf8;
}

}  // namespace

std::size_t count_replacement_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = text.find(kReplacementUtf8); pos != std::string_view::npos;
       pos = text.find(kReplacementUtf8, pos + kReplacementUtf8.size())) {
    ++count;
  }
  return count;
}

namespace {

// Decodes `data`, moved from `owned` when that is given and the text needs no change.
std::string decode_counted(std::string_view data, std::string* owned, std::string_view encoding,
                           Errors errors, std::size_t& replacement_characters,
                           std::size_t piece_bytes) {
  const Resolved codec = resolve(encoding);
  replacement_characters = 0;
  if (codec.native == Native::none) {
    if (data.empty()) return {};
    std::string out = decode_icu(data, codec.converter, encoding, errors);
    replacement_characters = count_replacement_characters(out);
    return out;
  }
  const std::size_t skip = bom_length(codec.native, data);
  const Scanner scan = scanner_for(codec.native);
  std::size_t marks = 0;
  if (well_formed(data, skip, scan, piece_bytes, marks)) {
    replacement_characters = marks;
    if (owned == nullptr) return output_buffer(data.size() - skip).append(data.substr(skip));
    owned->erase(0, skip);
    return std::move(*owned);
  }
  return decode_ill_formed(data, skip, scan, encoding, errors, replacement_characters);
}

}  // namespace

std::string decode(std::string_view data, std::string_view encoding, Errors errors) {
  std::size_t replacement_characters = 0;
  return decode_counted(data, nullptr, encoding, errors, replacement_characters,
                        DECODE_PIECE_BYTES);
}

std::string decode(std::string&& data, std::string_view encoding, Errors errors) {
  std::size_t replacement_characters = 0;
  return decode_counted(data, &data, encoding, errors, replacement_characters, DECODE_PIECE_BYTES);
}

std::string decode(std::string_view data, std::string_view encoding, Errors errors,
                   std::size_t& replacement_characters, std::size_t piece_bytes) {
  return decode_counted(data, nullptr, encoding, errors, replacement_characters, piece_bytes);
}

std::string decode(std::string&& data, std::string_view encoding, Errors errors,
                   std::size_t& replacement_characters, std::size_t piece_bytes) {
  return decode_counted(data, &data, encoding, errors, replacement_characters, piece_bytes);
}

}  // namespace ostrevan::core::charset
