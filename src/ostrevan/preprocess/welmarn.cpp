#include "ostrevan/preprocess/welmarn.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"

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

}  // namespace ostrevan::preprocess
