#include "ostrevan/preprocess/welmarn.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/conditional.hpp"
#include "ostrevan/preprocess/copy_statement_parser.hpp"
#include "ostrevan/preprocess/text_lines.hpp"
#include "ostrevan/preprocess/validators.hpp"

namespace ostrevan::preprocess {

namespace charset = core::charset;
namespace text = core::text;
using core::exceptions::ValueError;

namespace {

// ---------------------------------------------------------------------------------------
// File layer

// An operating-system failure while opening or reading a file; what() reads like Python's
// OSError ("[Errno 2] No such file or directory: 'x.cpy'").
class OSError : public core::exceptions::OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

std::string os_error_text(int error_number, const std::string& path) {
  return fmt::format("[Errno {}] {}: {}", error_number,
                     std::error_code(error_number, std::generic_category()).message(),
                     text::py_repr(path));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }

 private:
  int fd_;
};

// Asks for transparent huge pages for a large buffer before it is first touched: reading a
// file of hundreds of megabytes otherwise spends most of its time in page faults.
void advise_huge_pages(std::string& buffer) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (buffer.capacity() < 8 * kHugePage) return;
  const auto first = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (first + buffer.capacity()) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)buffer;
#endif
}

// At most `limit` bytes of the regular file `path`. Directories, FIFOs and devices are
// refused before any read, so that a path can neither hang the reader nor feed it forever.
std::string read_bytes(const std::filesystem::path& path, std::size_t limit) {
  const std::string& name = path.native();
  if (name.find('\0') != std::string::npos) throw ValueError("embedded null byte");
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw OSError(os_error_text(errno, name));
  const FileDescriptor file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw OSError(os_error_text(errno, name));
  if (S_ISDIR(status.st_mode)) throw OSError(os_error_text(EISDIR, name));
  if (!S_ISREG(status.st_mode)) {
    throw OSError(fmt::format("Not a regular file: {}", text::py_repr(name)));
  }

  const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(limit, size));
  std::string bytes;
  bytes.reserve(expected);
  advise_huge_pages(bytes);
  bytes.resize(expected);
  std::size_t got = 0;
  const auto read_some = [&](char* into, std::size_t room) -> std::size_t {
    for (;;) {
      const ssize_t n = ::read(fd, into, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw OSError(os_error_text(errno, name));
    }
  };
  while (got < bytes.size()) {
    const std::size_t n = read_some(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  // The file may have grown since fstat.
  char chunk[65536];
  while (bytes.size() < limit) {
    const std::size_t n = read_some(chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  return bytes;
}

// ---------------------------------------------------------------------------------------
// Detection

constexpr double kKeywordWeight = 0.1;
constexpr int kMaxKeywordHits = 3;
constexpr double kNewlineBonus = 0.05;
constexpr double kUtf16Acceptance = 0.6;
constexpr double kDecisivePrintableRatio = 0.95;

using ByteSet = std::array<bool, 256>;

// The members of _COBOL_TEXT_CHARS that are at most U+007F, as byte values (NEL left out).
constexpr ByteSet make_cobol_text_bytes() {
  ByteSet bytes{};
  for (const char32_t c : detail::_COBOL_TEXT_CHARS) {
    if (c <= 0x7F) bytes[c] = true;
  }
  return bytes;
}

constexpr ByteSet make_ascii_printable() {
  ByteSet bytes{};
  for (int b = 0x20; b <= 0x7E; ++b) {
    bytes[b] = true;
  }
  bytes['\t'] = bytes['\n'] = bytes['\r'] = true;
  return bytes;
}

constexpr ByteSet _COBOL_TEXT_BYTES = make_cobol_text_bytes();
constexpr ByteSet kAsciiPrintable = make_ascii_printable();

bool is_cobol_text_char(char32_t c) {
  return c == U'\u0085' || (c <= 0x7F && _COBOL_TEXT_BYTES[c]);
}

int count_keywords(std::string_view upper_text) {
  int hits = 0;
  for (const std::string_view keyword : detail::_COBOL_KEYWORDS) {
    if (upper_text.find(keyword) != std::string_view::npos) ++hits;
  }
  return hits;
}

bool starts_with(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

// ---------------------------------------------------------------------------------------
// Decoding

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

std::size_t count_replacements(std::string_view decoded) {
  std::size_t count = 0;
  for (std::size_t pos = decoded.find(kReplacementUtf8); pos != std::string_view::npos;
       pos = decoded.find(kReplacementUtf8, pos + kReplacementUtf8.size())) {
    ++count;
  }
  return count;
}

// Decodes with charset::decode, moving `owned` (when given) instead of copying `content`.
// `owned` is left intact when the decode throws.
std::string decode_content(std::string_view content, std::string* owned, std::string_view encoding,
                           charset::Errors errors) {
  if (owned != nullptr) return charset::decode(std::move(*owned), encoding, errors);
  return charset::decode(content, encoding, errors);
}

std::string convert(std::string_view content, std::string* owned,
                    std::string_view detected_encoding, const ConvertOptions& options) {
  if (options.errors != "replace" && options.errors != "strict") {
    throw ValueError(fmt::format("encoding errors policy must be 'replace' or 'strict', got '{}'",
                                 options.errors));
  }
  if (options.errors == "strict") {
    try {
      return decode_content(content, owned, detected_encoding, charset::Errors::strict);
    } catch (const charset::UnicodeDecodeError& error) {
      throw EncodingError(
          options.source_label,
          fmt::format("Cannot decode byte 0x{:02x} at offset {} as {}: {} "
                      "(encoding_errors='strict'). Set CopybookSearchPath.encoding to the "
                      "correct codec, or use encoding_errors='replace' to substitute U+FFFD.",
                      error.byte(), error.start(), detected_encoding, error.reason()),
          std::current_exception());
    } catch (const charset::LookupError& error) {
      throw EncodingError(options.source_label,
                          fmt::format("Unknown encoding '{}' (encoding_errors='strict'): {}",
                                      detected_encoding, error.what()),
                          std::current_exception());
    }
  }

  std::string_view used_encoding = detected_encoding;
  std::string decoded;
  try {
    decoded = decode_content(content, owned, detected_encoding, charset::Errors::replace);
  } catch (const charset::UnicodeDecodeError&) {
    decoded =
        charset::decode(owned != nullptr ? *owned : content, "ascii", charset::Errors::replace);
    used_encoding = "ascii";
  } catch (const charset::LookupError&) {
    decoded =
        charset::decode(owned != nullptr ? *owned : content, "ascii", charset::Errors::replace);
    used_encoding = "ascii";
  }
  if (options.warnings != nullptr) {
    if (const std::size_t replaced = count_replacements(decoded); replaced > 0) {
      options.warnings->push_back(fmt::format(
          "Lossy decode of '{}' as {}: {} byte(s) could not be mapped and were replaced with "
          "U+FFFD. Set CopybookSearchPath.encoding explicitly to silence this warning.",
          options.source_label, used_encoding, replaced));
    }
  }
  return decoded;
}

// ---------------------------------------------------------------------------------------
// File-content cache

struct CacheKey {
  std::string path;
  std::optional<std::string> encoding_override;
  std::string encoding_errors;

  bool operator==(const CacheKey&) const = default;
};

struct CacheKeyHash {
  std::size_t operator()(const CacheKey& key) const noexcept {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(key.path);
    h = h * 31 + (key.encoding_override ? hash(*key.encoding_override) + 1 : 0);
    return h * 31 + hash(key.encoding_errors);
  }
};

struct CacheEntry {
  std::string text;
  std::vector<std::string> warnings;
};

using EntryPtr = std::shared_ptr<const CacheEntry>;
using RecencyList = std::list<std::pair<CacheKey, EntryPtr>>;  // least recently used first

// The process-wide cache state. Every member is guarded by `mutex`.
struct FileContentCache {
  std::mutex mutex;
  RecencyList _FILE_CONTENT_CACHE;
  std::unordered_map<CacheKey, RecencyList::iterator, CacheKeyHash> index;
  std::size_t _FILE_CONTENT_CACHE_MAX = 2048;
  std::int64_t _FILE_CONTENT_CACHE_HITS = 0;
  std::int64_t _FILE_CONTENT_CACHE_MISSES = 0;
  std::int64_t _FILE_CONTENT_CACHE_EVICTIONS = 0;

  void evict_oldest() {
    index.erase(_FILE_CONTENT_CACHE.front().first);
    _FILE_CONTENT_CACHE.pop_front();
    ++_FILE_CONTENT_CACHE_EVICTIONS;
  }
};

FileContentCache& file_content_cache() {
  static FileContentCache cache;
  return cache;
}

void append_all(std::vector<std::string>* into, const std::vector<std::string>& items) {
  if (into != nullptr) into->insert(into->end(), items.begin(), items.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Detection

namespace detail {

double _score_cobol_plausibility(std::string_view text, bool newline_bonus) {
  if (text.empty()) return 0.0;
  const std::u32string characters = text::decode_utf8(text);
  const auto in_charset = std::count_if(characters.begin(), characters.end(), is_cobol_text_char);
  double score = static_cast<double>(in_charset) / static_cast<double>(characters.size());
  const int keyword_hits = count_keywords(text::upper(text));
  score += kKeywordWeight * std::min(keyword_hits, kMaxKeywordHits);
  if (newline_bonus) score += kNewlineBonus;
  return score;
}

std::optional<std::string> _try_strict_utf8(std::string_view prefix, bool truncated) {
  try {
    return charset::decode(prefix, "utf-8", charset::Errors::strict);
  } catch (const charset::UnicodeDecodeError& error) {
    if (truncated && error.start() + 4 >= prefix.size()) {
      try {
        return charset::decode(prefix.substr(0, error.start()), "utf-8", charset::Errors::strict);
      } catch (const charset::UnicodeDecodeError&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
}

std::string _detect_encoding_of_bytes(std::string_view raw_bytes) {
  const bool truncated = raw_bytes.size() > _DETECT_PREFIX_BYTES;
  const std::string_view prefix = raw_bytes.substr(0, _DETECT_PREFIX_BYTES);

  if (prefix.empty()) return "utf-8";
  if (starts_with(prefix, "\xEF\xBB\xBF")) return "utf-8-sig";
  if (starts_with(prefix, "\xFF\xFE") || starts_with(prefix, "\xFE\xFF")) {
    const std::string_view probe = prefix.substr(0, prefix.size() - prefix.size() % 2);
    std::string decoded_utf16;
    try {
      decoded_utf16 = charset::decode(probe, "utf-16", charset::Errors::strict);
    } catch (const charset::UnicodeDecodeError&) {
      decoded_utf16.clear();
    }
    if (!decoded_utf16.empty() &&
        _score_cobol_plausibility(decoded_utf16, /*newline_bonus=*/false) >= kUtf16Acceptance) {
      return "utf-16";
    }
  }

  std::size_t ascii_printable = 0;
  std::size_t ascii_cobol_chars = 0;
  bool has_ascii_newline = false;
  bool has_ebcdic_newline = false;
  for (const char c : prefix) {
    const auto b = static_cast<unsigned char>(c);
    ascii_printable += kAsciiPrintable[b] ? 1 : 0;
    ascii_cobol_chars += _COBOL_TEXT_BYTES[b] ? 1 : 0;
    has_ascii_newline = has_ascii_newline || b == 0x0A || b == 0x0D;
    has_ebcdic_newline = has_ebcdic_newline || b == 0x15 || b == 0x25;
  }

  const double length = static_cast<double>(prefix.size());
  const double printable_ratio = static_cast<double>(ascii_printable) / length;
  const std::optional<std::string> utf8_text = _try_strict_utf8(prefix, truncated);
  const char* const utf8_or_ascii = utf8_text ? "utf-8" : "ascii";

  if (has_ascii_newline && printable_ratio >= kDecisivePrintableRatio) return utf8_or_ascii;
  if (utf8_text && std::any_of(utf8_text->begin(), utf8_text->end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return "utf-8";
  }

  double ascii_score = static_cast<double>(ascii_cobol_chars) / length;
  ascii_score +=
      kKeywordWeight * std::min(count_keywords(text::ascii_upper(prefix)), kMaxKeywordHits);
  if (has_ascii_newline) ascii_score += kNewlineBonus;

  const std::string ebcdic_text = charset::decode(prefix, "cp037", charset::Errors::replace);
  const double ebcdic_score = _score_cobol_plausibility(ebcdic_text, has_ebcdic_newline);

  return ebcdic_score > ascii_score ? "cp037" : utf8_or_ascii;
}

}  // namespace detail

std::string detect_encoding(const std::filesystem::path& file_path) {
  std::string raw_bytes;
  try {
    raw_bytes = read_bytes(file_path, _DETECT_PREFIX_BYTES + 1);
  } catch (const OSError& error) {
    throw EncodingError(file_path.string(),
                        fmt::format("Failed to detect encoding: {}", error.what()),
                        std::current_exception());
  } catch (const ValueError& error) {
    throw EncodingError(file_path.string(),
                        fmt::format("Failed to detect encoding: {}", error.what()),
                        std::current_exception());
  }
  return detail::_detect_encoding_of_bytes(raw_bytes);
}

// ---------------------------------------------------------------------------------------
// Decoding and file reading

std::string convert_to_utf8(std::string_view content, std::string_view detected_encoding,
                            const ConvertOptions& options) {
  return convert(content, nullptr, detected_encoding, options);
}

std::string read_file_with_encoding(const std::filesystem::path& file_path,
                                    const std::optional<std::string>& encoding_override,
                                    const ReadOptions& options) {
  const std::string encoding = encoding_override ? *encoding_override : detect_encoding(file_path);
  try {
    std::string raw_content = read_bytes(file_path, std::numeric_limits<std::size_t>::max());
    return convert(raw_content, &raw_content, encoding,
                   {.source_label = file_path.string(),
                    .warnings = options.warnings,
                    .errors = options.encoding_errors});
  } catch (const EncodingError&) {
    throw;
  } catch (const std::exception& error) {
    throw EncodingError(file_path.string(), fmt::format("Failed to read file: {}", error.what()),
                        std::current_exception());
  }
}

// ---------------------------------------------------------------------------------------
// File-content cache

namespace detail {

std::string _cached_read_file(const std::filesystem::path& file_path,
                              const std::optional<std::string>& encoding_override,
                              std::vector<std::string>* warnings,
                              const std::string& encoding_errors) {
  FileContentCache& cache = file_content_cache();
  CacheKey key{file_path.string(), encoding_override, encoding_errors};
  EntryPtr entry;
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.index.find(key); found != cache.index.end()) {
      cache._FILE_CONTENT_CACHE.splice(cache._FILE_CONTENT_CACHE.end(), cache._FILE_CONTENT_CACHE,
                                       found->second);
      ++cache._FILE_CONTENT_CACHE_HITS;
      entry = found->second->second;
    } else {
      ++cache._FILE_CONTENT_CACHE_MISSES;
    }
  }
  if (entry) {
    append_all(warnings, entry->warnings);
    return entry->text;
  }

  // Read without the lock: other keys stay served while a file is read.
  std::vector<std::string> fresh;
  std::string decoded = read_file_with_encoding(
      file_path, encoding_override, {.warnings = &fresh, .encoding_errors = encoding_errors});
  entry = std::make_shared<const CacheEntry>(CacheEntry{decoded, fresh});
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.index.find(key); found != cache.index.end()) {
      // Another thread read the same key meanwhile; keep the newer entry.
      found->second->second = entry;
      cache._FILE_CONTENT_CACHE.splice(cache._FILE_CONTENT_CACHE.end(), cache._FILE_CONTENT_CACHE,
                                       found->second);
    } else {
      if (cache._FILE_CONTENT_CACHE.size() >= cache._FILE_CONTENT_CACHE_MAX) {
        cache.evict_oldest();
      }
      cache._FILE_CONTENT_CACHE.emplace_back(key, entry);
      cache.index.emplace(std::move(key), std::prev(cache._FILE_CONTENT_CACHE.end()));
    }
  }
  append_all(warnings, fresh);
  return decoded;
}

}  // namespace detail

void clear_file_cache() {
  FileContentCache& cache = file_content_cache();
  const std::lock_guard lock(cache.mutex);
  cache.index.clear();
  cache._FILE_CONTENT_CACHE.clear();
  cache._FILE_CONTENT_CACHE_HITS = 0;
  cache._FILE_CONTENT_CACHE_MISSES = 0;
  cache._FILE_CONTENT_CACHE_EVICTIONS = 0;
}

void set_file_cache_size(std::int64_t max_entries) {
  if (max_entries < 1) {
    throw ValueError(fmt::format("File cache size must be at least 1, got {}", max_entries));
  }
  FileContentCache& cache = file_content_cache();
  const std::lock_guard lock(cache.mutex);
  cache._FILE_CONTENT_CACHE_MAX = static_cast<std::size_t>(max_entries);
  while (cache._FILE_CONTENT_CACHE.size() > cache._FILE_CONTENT_CACHE_MAX)
    cache.evict_oldest();
}

core::json::Value get_file_cache_stats() {
  FileContentCache& cache = file_content_cache();
  const std::lock_guard lock(cache.mutex);
  core::json::Value stats = core::json::Value::object();
  stats["size"] = static_cast<std::int64_t>(cache._FILE_CONTENT_CACHE.size());
  stats["max_size"] = static_cast<std::int64_t>(cache._FILE_CONTENT_CACHE_MAX);
  stats["hits"] = cache._FILE_CONTENT_CACHE_HITS;
  stats["misses"] = cache._FILE_CONTENT_CACHE_MISSES;
  stats["evictions"] = cache._FILE_CONTENT_CACHE_EVICTIONS;
  return stats;
}

// ---------------------------------------------------------------------------------------
// Copybook expansion

namespace {

namespace lines = detail::lines;

struct LevelOutput {
  std::string text;
  std::int64_t max_depth = 0;
  bool normalized = false;
  // The origin of each line of `text`, when source locations are kept.
  std::vector<LineRef> origins;
};

void extend(std::vector<std::string>& into, const std::vector<std::string>& items) {
  into.insert(into.end(), items.begin(), items.end());
}

std::vector<std::int64_t> numbered(std::size_t count) {
  std::vector<std::int64_t> numbers(count);
  for (std::size_t i = 0; i < count; ++i)
    numbers[i] = static_cast<std::int64_t>(i) + 1;
  return numbers;
}

std::vector<LineRef> refs(std::int32_t file, const std::vector<std::int64_t>& numbers) {
  std::vector<LineRef> out;
  out.reserve(numbers.size());
  for (const auto number : numbers)
    out.push_back({file, number});
  return out;
}

// Builds a level's text from its normalized text and the expanded copybooks, and, when asked,
// the origin of every line; with `indent` every non-empty line gets six blanks in front, which
// makes it reference format again. Texts here end their lines with "\n" only.
class Assembler {
 public:
  Assembler(std::string_view normalized, const std::vector<std::int64_t>& numbers,
            std::int32_t file, bool track, bool indent, std::size_t expected_size)
      : normalized_(normalized), numbers_(numbers), file_(file), track_(track), indent_(indent) {
    lines::reserve_large(text_, expected_size);
  }

  // Reads the level's text as written (sequence area, comment lines and all) instead of its
  // normalized form, and normalizes what it copies; `pad` are the lines to pad to column 72.
  void read_as_written(std::vector<lines::Line> pad) {
    raw_ = true;
    pad_ = std::move(pad);
  }

  // normalized[from, to).
  void copy(std::size_t from, std::size_t to) {
    if (to <= from) return;
    if (raw_) {
      copy_as_written(from, to);
      return;
    }
    if (!track_) {
      append(normalized_.substr(from, to - from), [](std::size_t) { return LineRef{}; });
      return;
    }
    advance_line_cursor(from);
    const std::size_t first_line = line_at_cursor_;
    append(normalized_.substr(from, to - from), [&](std::size_t j) {
      return LineRef{file_, number(first_line + j)};
    });
  }

  void insert(const CachedExpansion& piece) {
    if (piece.text.empty()) return;
    if (!text_.empty() && text_.back() != '\n') join_lines_.push_back(line_start_of_end());
    append(piece.text, [&](std::size_t j) {
      return j < piece.line_origins.size() ? piece.line_origins[j] : LineRef{file_, 0};
    });
    if (piece.text.back() != '\n') join_lines_.push_back(line_start_of_end());
  }

  std::string& text() { return text_; }
  std::vector<LineRef>& origins() { return origins_; }
  // Byte offsets of the starts of lines where a copybook's text was joined to other text.
  const std::vector<std::size_t>& join_lines() const { return join_lines_; }

 private:
  std::int64_t number(std::size_t line) const {
    return line < numbers_.size() ? numbers_[line] : static_cast<std::int64_t>(line) + 1;
  }

  std::size_t line_start_of_end() const {
    const std::size_t at = text_.rfind('\n');
    return at == std::string::npos ? 0 : at + 1;
  }

  void advance_line_cursor(std::size_t to) {
    for (std::size_t i = cursor_; i < to; ++i) {
      if (normalized_[i] == '\n') ++line_at_cursor_;
    }
    cursor_ = std::max(cursor_, to);
  }

  // text[from, to) of a text as written: columns 7-72 of its program lines.
  void copy_as_written(std::size_t from, std::size_t to) {
    static constexpr std::string_view kBlanks =
        "                                                                  ";
    if (!raw_started_) {
      raw_line_ = lines::next_line(normalized_, 0);
      raw_started_ = true;
    }
    while (raw_line_.next <= from && raw_line_.next < normalized_.size())
      next_raw_line();
    std::size_t pos = from;
    while (pos < to) {
      const lines::Line line = raw_line_;
      const LineRef origin{file_, static_cast<std::int64_t>(raw_index_) + 1};
      const auto origin_of = [&](std::size_t) { return origin; };
      const char indicator = lines::column7(normalized_, line);
      if (indicator != '*' && indicator != '/') {
        const std::size_t code_start =
            lines::advance_codepoints(normalized_, line.begin, line.content_end, 6);
        const std::size_t code_stop = lines::advance_codepoints(
            normalized_, code_start, line.content_end, lines::kLineColumns);
        const std::size_t s = std::max(pos, code_start);
        const std::size_t e = std::min(to, code_stop);
        if (s < e) append(normalized_.substr(s, e - s), origin_of);
        while (pad_index_ < pad_.size() && pad_[pad_index_].begin < line.begin)
          ++pad_index_;
        if (e == code_stop && to > code_stop && pad_index_ < pad_.size() &&
            pad_[pad_index_].begin == line.begin) {
          const std::size_t width = lines::codepoint_count(normalized_, code_start, code_stop);
          if (width < lines::kLineColumns)
            append(kBlanks.substr(0, lines::kLineColumns - width), origin_of);
        }
        if (to >= line.next && line.next > line.content_end) append("\n", origin_of);
      }
      if (to < line.next || line.next >= normalized_.size()) break;
      pos = line.next;
      next_raw_line();
    }
  }

  void next_raw_line() {
    raw_line_ = lines::next_line(normalized_, raw_line_.next);
    ++raw_index_;
  }

  template <typename OriginOf>
  void append(std::string_view piece, OriginOf origin_of) {
    if (!track_ && !indent_) {
      text_.append(piece);
      return;
    }
    std::size_t j = 0;
    std::size_t i = 0;
    while (i < piece.size()) {
      const std::size_t newline = piece.find('\n', i);
      const std::size_t end = newline == std::string_view::npos ? piece.size() : newline;
      if (track_ && at_line_start_ && (end > i || newline != std::string_view::npos)) {
        origins_.push_back(origin_of(j));
        at_line_start_ = false;
      }
      if (end > i) {
        if (indent_ && !line_has_text_) text_.append("      ");
        line_has_text_ = true;
        text_.append(piece.substr(i, end - i));
      }
      if (newline == std::string_view::npos) break;
      text_ += '\n';
      at_line_start_ = true;
      line_has_text_ = false;
      ++j;
      i = newline + 1;
    }
  }

  std::string_view normalized_;
  const std::vector<std::int64_t>& numbers_;
  std::int32_t file_;
  bool track_;
  bool indent_;
  std::string text_;
  std::vector<LineRef> origins_;
  bool at_line_start_ = true;
  bool line_has_text_ = false;
  bool raw_ = false;
  bool raw_started_ = false;
  lines::Line raw_line_;
  std::size_t raw_index_ = 0;
  std::vector<lines::Line> pad_;
  std::size_t pad_index_ = 0;
  std::size_t cursor_ = 0;
  std::size_t line_at_cursor_ = 0;
  std::vector<std::size_t> join_lines_;
};

// Breaks the joined lines that run past column 72.
void reflow_joined_lines(Assembler& assembler, bool track, int indicator_position) {
  if (assembler.join_lines().empty()) return;
  std::string& text = assembler.text();
  std::vector<std::size_t> starts = assembler.join_lines();
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<std::size_t> indices;
  std::size_t line = 0;
  std::size_t offset = 0;
  for (const std::size_t start : starts) {
    for (; offset < start && offset < text.size(); ++offset) {
      if (text[offset] == '\n') ++line;
    }
    indices.push_back(line);
  }
  std::vector<std::size_t> sources;
  std::string reflowed =
      detail::reflow_lines(text, indices, indicator_position, track ? &sources : nullptr);
  if (track) {
    std::vector<LineRef>& origins = assembler.origins();
    std::vector<LineRef> remapped;
    remapped.reserve(sources.size());
    for (const std::size_t source : sources) {
      remapped.push_back(source < origins.size() ? origins[source] : LineRef{});
    }
    origins = std::move(remapped);
  }
  text = std::move(reflowed);
}

std::vector<std::string>* warnings_of(ExpansionStatistics* stats) {
  return stats != nullptr ? &stats->warnings : nullptr;
}

void add_bytes(ExpansionContext& context, ExpansionStatistics* stats, std::int64_t size,
               std::int64_t maximum) {
  context.total_bytes += size;
  if (stats != nullptr) stats->total_bytes_processed += size;
  if (context.total_bytes > maximum) {
    throw TotalExpansionSizeExceededError(context.total_bytes, maximum);
  }
}

LevelOutput expand_level(std::string_view source_code, const std::string& source_file,
                         const PathResolver& path_resolver, ExpansionContext& context,
                         bool preserve_locations, std::vector<std::string>& included_copybooks,
                         const detail::RecursiveExpansionOptions& options,
                         const std::vector<std::int64_t>* line_numbers, bool indent) {
  const CopybookSearchPath& config = path_resolver.search_config();
  if (context.current_depth > config.max_nesting_depth) {
    throw NestingDepthError(context.current_depth, config.max_nesting_depth);
  }
  if (context.stack_contains(source_file)) {
    std::vector<std::string> chain = context.expansion_stack();
    chain.push_back(source_file);
    throw CircularReferenceError(std::move(chain));
  }

  // A text as written is read in place, without a normalized copy, unless level validation
  // needs that copy or tabs make columns differ from characters.
  const bool as_written = !options.already_stripped && !options.validate_levels &&
                          source_code.find('\t') == std::string_view::npos;
  std::vector<std::int64_t> numbers;
  std::string normalized_text;
  if (options.already_stripped) {
    normalized_text = detail::normalize_continuation_lines(std::string(source_code), 0);
    numbers = line_numbers != nullptr ? *line_numbers : numbered(detail::count_lines(source_code));
  } else if (!as_written) {
    normalized_text = detail::normalize_continuation_lines(
        detail::strip_comments_and_sequence_area(source_code, &numbers), 0);
  }
  const std::string_view normalized = as_written ? source_code : std::string_view(normalized_text);

  CopyStatementLexer lexer(
      normalized, source_file,
      {.indicator_position = as_written ? 6 : 0, .line_numbers = as_written ? nullptr : &numbers});
  std::vector<CopyStatement> statements = lexer.tokenize_copy_statements();
  if (options.stats != nullptr) extend(options.stats->warnings, lexer.warnings);

  const std::int32_t file = preserve_locations ? context.source_maps.file_index(source_file) : 0;
  if (statements.empty()) {
    LevelOutput out{std::string(source_code), context.current_depth, options.already_stripped, {}};
    if (preserve_locations) {
      out.origins = options.already_stripped
                        ? refs(file, numbers)
                        : refs(file, numbered(detail::count_lines(source_code)));
    }
    return out;
  }

  context.stack_push(source_file);
  std::int64_t max_depth = context.current_depth;
  std::vector<std::shared_ptr<const CachedExpansion>> expanded(statements.size());
  std::size_t expanded_size = normalized.size();

  for (std::size_t r = statements.size(); r-- > 0;) {
    const CopyStatement& statement = statements[r];
    const std::string copybook_path =
        path_resolver.resolve(statement.member_name, statement.library_qualifier);
    const std::string full_cache_key =
        ExpansionContext::get_cache_key(copybook_path, statement.replacing_clauses);
    std::int64_t nested_depth = 0;
    if (auto hit = context.cache_get(full_cache_key)) {
      nested_depth = context.current_depth + 1;
      add_bytes(context, options.stats, static_cast<std::int64_t>(hit->text.size()),
                config.max_total_size);
      expanded[r] = std::move(hit);
    } else {
      std::vector<std::string> read_warnings;
      std::vector<std::string>* warnings =
          options.stats != nullptr ? &options.stats->warnings : &read_warnings;
      const std::string raw_copybook_content = detail::_cached_read_file(
          copybook_path, config.encoding, warnings, config.encoding_errors);
      add_bytes(context, options.stats, static_cast<std::int64_t>(raw_copybook_content.size()),
                config.max_total_size);

      std::vector<std::int64_t> copybook_numbers;
      std::string copybook_content =
          detail::strip_comments_and_sequence_area(raw_copybook_content, &copybook_numbers);
      if (options.validate_content) {
        auto found =
            validate_copybook_content(copybook_content, copybook_path, raw_copybook_content);
        if (options.stats != nullptr) extend(options.stats->warnings, found);
      }
      if (options.validate_levels) {
        // The text before this statement: records are handled last to first, so it is still
        // the normalized text.
        auto found =
            validate_level_numbers(std::string_view(normalized).substr(0, statement.start_index),
                                   copybook_content, copybook_path);
        if (options.stats != nullptr) extend(options.stats->warnings, found);
      }
      if (options.process_conditionals) {
        copybook_content = preprocess_conditional_compilation(
            copybook_content, context.defined_symbols,
            {.warnings = warnings_of(options.stats), .source_label = copybook_path});
      }
      if (std::find(included_copybooks.begin(), included_copybooks.end(), copybook_path) ==
          included_copybooks.end()) {
        included_copybooks.push_back(copybook_path);
      }
      if (!statement.replacing_clauses.empty()) {
        std::vector<std::size_t> sources;
        copybook_content = detail::apply_replacing_clauses(
            copybook_content, statement.replacing_clauses, 0, &sources);
        std::vector<std::int64_t> remapped;
        remapped.reserve(sources.size());
        for (const std::size_t source : sources) {
          remapped.push_back(source < copybook_numbers.size() ? copybook_numbers[source] : 0);
        }
        copybook_numbers = std::move(remapped);
      }

      context.current_depth += 1;
      context.current_file = copybook_path;
      detail::RecursiveExpansionOptions nested_options = options;
      nested_options.already_stripped = true;
      LevelOutput nested =
          expand_level(copybook_content, copybook_path, path_resolver, context, preserve_locations,
                       included_copybooks, nested_options, &copybook_numbers, /*indent=*/false);
      context.current_depth -= 1;
      context.current_file = source_file;

      auto entry = std::make_shared<CachedExpansion>();
      entry->text = std::move(nested.text);
      entry->line_origins = std::move(nested.origins);
      nested_depth = nested.max_depth;
      context.cache_put(full_cache_key, entry);
      expanded[r] = std::move(entry);
    }
    max_depth = std::max(max_depth, nested_depth);
    expanded_size += expanded[r]->text.size();
  }
  context.stack_pop();

  std::size_t indentation = 0;
  if (indent) {
    std::size_t lines_out = (as_written ? normalized.size() / 40 : numbers.size()) + 1;
    for (const auto& piece : expanded) {
      lines_out +=
          static_cast<std::size_t>(std::count(piece->text.begin(), piece->text.end(), '\n'));
    }
    indentation = 6 * lines_out;
  }
  Assembler assembler(normalized, numbers, file, preserve_locations, indent,
                      expanded_size + indentation);
  if (as_written) assembler.read_as_written(detail::lines_to_pad(normalized, 6));
  std::size_t position = 0;
  for (std::size_t r = 0; r < statements.size(); ++r) {
    assembler.copy(position, statements[r].start_index);
    assembler.insert(*expanded[r]);
    position = statements[r].end_index;
  }
  assembler.copy(position, normalized.size());
  reflow_joined_lines(assembler, preserve_locations, indent ? 6 : 0);
  return {std::move(assembler.text()), max_depth, true, std::move(assembler.origins())};
}

// Lines of a normalized text, whose only line end is "\n".
std::size_t count_normalized_lines(std::string_view text) {
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

namespace detail {

ExpansionLevelResult _expand_source_recursive(std::string_view source_code,
                                              const std::string& source_file,
                                              const PathResolver& path_resolver,
                                              ExpansionContext& context, bool preserve_locations,
                                              std::vector<std::string>& included_copybooks,
                                              const RecursiveExpansionOptions& options) {
  LevelOutput out = expand_level(source_code, source_file, path_resolver, context,
                                 preserve_locations, included_copybooks, options, nullptr,
                                 /*indent=*/false);
  if (preserve_locations) context.source_maps.set_lines(std::move(out.origins));
  return {std::move(out.text), out.max_depth, out.normalized};
}

}  // namespace detail

CopybookExpansion expand_copybooks(std::string_view source_code,
                                   const std::vector<std::string>& copybook_paths,
                                   const ExpandOptions& options) {
  const auto start_time = std::chrono::steady_clock::now();
  std::vector<std::string> conditional_warnings;
  const std::map<std::string, std::string> no_symbols;
  const std::map<std::string, std::string>& caller_symbols =
      options.defined_symbols != nullptr ? *options.defined_symbols : no_symbols;

  // The main pass works on its own copy of the symbols; what it defines reaches the copybooks.
  std::string conditioned;
  std::map<std::string, std::string> symbols = caller_symbols;
  if (options.process_conditionals) {
    conditioned = preprocess_conditional_compilation(
        source_code, caller_symbols,
        {.warnings = &conditional_warnings, .source_label = "<main>", .final_symbols = &symbols});
    source_code = conditioned;
  }

  CopybookSearchPath search_config{.directories = copybook_paths,
                                   .max_nesting_depth = options.max_nesting_depth,
                                   .max_file_size = options.max_file_size,
                                   .max_total_size = options.max_total_size,
                                   .encoding = options.encoding,
                                   .encoding_errors = options.encoding_errors};
  std::optional<PathResolver> own_resolver;
  if (options.path_resolver == nullptr) own_resolver.emplace(search_config);
  const PathResolver& resolver =
      options.path_resolver != nullptr ? *options.path_resolver : *own_resolver;

  ExpansionContext context("<main>", {}, 0, std::move(symbols));
  context.max_cache_size = search_config.max_cache_entries;

  CopybookExpansion result;
  ExpansionStatistics& stats = result.statistics;
  stats.file_count = 1;
  stats.total_bytes_processed = static_cast<std::int64_t>(source_code.size());
  extend(stats.warnings, conditional_warnings);

  // The main level is re-indented as it is assembled: a normalized text (one with COPY
  // statements) comes back in reference format, a text without them as it was.
  LevelOutput expanded = expand_level(source_code, "<main>", resolver, context,
                                      options.preserve_source_locations, result.included_copybooks,
                                      {.validate_content = options.validate_content,
                                       .validate_levels = options.validate_levels,
                                       .process_conditionals = options.process_conditionals,
                                       .stats = &stats},
                                      nullptr, /*indent=*/true);

  stats.parse_time_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_time)
          .count();
  stats.total_lines =
      static_cast<std::int64_t>(expanded.normalized ? count_normalized_lines(expanded.text)
                                                    : detail::count_lines(expanded.text));
  stats.file_count = static_cast<std::int64_t>(result.included_copybooks.size()) + 1;
  result.expanded_source = std::move(expanded.text);
  result.max_depth_reached = expanded.max_depth;
  if (options.preserve_source_locations) {
    context.source_maps.set_lines(std::move(expanded.origins));
    result.source_location_map = std::move(context.source_maps);
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Expand-then-parse

ParseResult parse_cobol_with_expansion(std::string_view source_code, std::string filename,
                                       const std::vector<std::string>& copybook_paths,
                                       const ExpansionParseOptions& options,
                                       const ParseOptions& parse_options) {
  CopybookExpansion expansion =
      expand_copybooks(source_code, copybook_paths,
                       {.max_nesting_depth = options.max_nesting_depth,
                        .preserve_source_locations = false,
                        .process_conditionals = options.process_conditionals,
                        .defined_symbols = options.defined_symbols});
  ParseResult result = parse_cobol(expansion.expanded_source, std::move(filename), parse_options);
  std::unordered_set<std::string> present(result.warnings.begin(), result.warnings.end());
  for (const auto& warning : expansion.statistics.warnings) {
    if (present.insert(warning).second) result.warnings.push_back(warning);
  }
  if (options.statistics != nullptr) *options.statistics = std::move(expansion.statistics);
  return result;
}

}  // namespace ostrevan::preprocess
