#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/json.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/models.hpp"
#include "ostrevan/preprocess/path_resolver.hpp"

// Copybook expansion and source decoding.
namespace ostrevan::preprocess {

// ---------------------------------------------------------------------------------------
// Encoding detection

// Leading bytes examined by detect_encoding.
inline constexpr std::size_t _DETECT_PREFIX_BYTES = 65536;

// Names the encoding of a COBOL source or copybook file from its first
// _DETECT_PREFIX_BYTES bytes: "utf-8-sig", "utf-16", "utf-8", "ascii" or "cp037" (which stands
// for every single-byte EBCDIC code page). Reads at most _DETECT_PREFIX_BYTES + 1 bytes.
// Throws EncodingError "Failed to detect encoding: {error}" when the file cannot be opened or
// read, or is not a regular file.
std::string detect_encoding(const std::filesystem::path& file_path);

// ---------------------------------------------------------------------------------------
// Decoding and file reading

// The character that the "replace" policy puts in place of undecodable input.
inline constexpr char32_t _REPLACEMENT_CHARACTER = U'\uFFFD';

struct ConvertOptions {
  // Names the content in messages.
  std::string source_label = "<content>";
  // Receives the lossy-decode warning; null means that warnings are not collected.
  std::vector<std::string>* warnings = nullptr;
  // "replace" or "strict".
  std::string errors = "replace";
};

// Decodes `content` with the codec `detected_encoding` into UTF-8 text.
// "replace": undecodable input becomes U+FFFD (an unknown codec falls back to ASCII) and a
// lossy-decode warning is appended when the text holds U+FFFD. "strict": the first
// undecodable byte or an unknown codec throws EncodingError labelled `source_label`.
// Any other policy throws core::exceptions::ValueError.
std::string convert_to_utf8(std::string_view content, std::string_view detected_encoding,
                            const ConvertOptions& options = {});

struct ReadOptions {
  std::vector<std::string>* warnings = nullptr;
  std::string encoding_errors = "replace";
};

// Reads the whole file and decodes it with `encoding_override`, or with the answer of
// detect_encoding when no override is given (an empty override is a codec name like any
// other). Every failure is an EncodingError labelled with the path.
std::string read_file_with_encoding(const std::filesystem::path& file_path,
                                    const std::optional<std::string>& encoding_override = {},
                                    const ReadOptions& options = {});

// ---------------------------------------------------------------------------------------
// File-content cache: one process-wide LRU cache of decoded files, 2048 entries at first.

// Removes every entry and resets the hit, miss and eviction counters; the limit stays.
void clear_file_cache();

// Sets the most entries the cache holds, evicting the least recently used ones beyond it.
// Throws core::exceptions::ValueError "File cache size must be at least 1, got {n}" below 1.
void set_file_cache_size(std::int64_t max_entries);

// A new dictionary with the keys "size", "max_size", "hits", "misses", "evictions".
core::json::Value get_file_cache_stats();

// ---------------------------------------------------------------------------------------
// Copybook expansion

struct ExpandOptions {
  // Deepest nesting level allowed; the main source is level 0, the copybooks it names level 1.
  std::int64_t max_nesting_depth = 100;
  // Fill the result's source_location_map.
  bool preserve_source_locations = false;
  bool validate_content = true;
  // Check each copybook's first level number against the text before its COPY statement.
  bool validate_levels = false;
  // Resolve >>DEFINE / >>IF directives in the main source and in every copybook.
  bool process_conditionals = false;
  // Symbols defined before the conditional-compilation passes; null: none.
  const std::map<std::string, std::string>* defined_symbols = nullptr;
  std::int64_t max_file_size = MAX_COPYBOOK_SIZE_BYTES;
  std::int64_t max_total_size = MAX_TOTAL_EXPANSION_BYTES;
  // A resolver to use instead of a new one; its search_config then supplies the folders, the
  // limits and the decoding settings, and the fields above that it covers have no effect.
  const PathResolver* path_resolver = nullptr;
  // One codec for every copybook; absent: detected per file.
  std::optional<std::string> encoding{};
  std::string encoding_errors = "replace";
};

// Inlines every COPY member of a COBOL source, recursively. A source with COPY statements
// comes back normalized (comment lines removed, sequence and identification areas stripped)
// and re-indented by six blanks, so that it is again in reference format with LF line ends;
// a source without them comes back unchanged. Every failure throws (NestingDepthError,
// CircularReferenceError, TotalExpansionSizeExceededError, CopybookNotFoundError,
// PathTraversalError, CopybookSizeExceededError, CopybookSyntaxError, EncodingError) and
// nothing is returned.
CopybookExpansion expand_copybooks(std::string_view source_code,
                                   const std::vector<std::string>& copybook_paths,
                                   const ExpandOptions& options = {});

// ---------------------------------------------------------------------------------------
// Expand-then-parse

struct ExpansionParseOptions {
  std::int64_t max_nesting_depth = 100;
  bool process_conditionals = false;
  const std::map<std::string, std::string>* defined_symbols = nullptr;
  // Receives the expansion's statistics; null: not wanted.
  ExpansionStatistics* statistics = nullptr;
};

// Expands the copybooks of `source_code` (expand_copybooks with every other setting at its
// default) and parses the expanded text with parse_cobol, `filename` naming it in messages.
// Each expansion warning that the parse result does not already hold is appended to its
// warnings, in expansion order. An expansion error is thrown before anything is parsed.
ParseResult parse_cobol_with_expansion(std::string_view source_code, std::string filename,
                                       const std::vector<std::string>& copybook_paths,
                                       const ExpansionParseOptions& options = {},
                                       const ParseOptions& parse_options = {});

namespace detail {

// The characters that count as COBOL text: letters, digits, space, the 16 marks of COBOL
// punctuation and arithmetic, tab, LF, CR and NEL (U+0085, code page 037's new-line byte).
inline constexpr std::u32string_view _COBOL_TEXT_CHARS =
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    U" .,;:'\"()<>=+-*/$\t\n\r\u0085";

inline constexpr std::array<std::string_view, 6> _COBOL_KEYWORDS = {
    "DIVISION", "SECTION", "PIC", "COPY", "VALUE", "FILLER"};

// How much `text` (UTF-8) looks like COBOL source: the share of its characters that are in
// _COBOL_TEXT_CHARS, plus 0.1 for each keyword found in the upper-cased text (at most 3), plus
// 0.05 when `newline_bonus` is set. 0.0 for the empty text.
double _score_cobol_plausibility(std::string_view text, bool newline_bonus);

// `prefix` decoded as UTF-8, or absent when it is not UTF-8. When `truncated` is set, an
// error within the last 4 bytes is taken for a character cut off by the prefix and the text
// before it is returned.
std::optional<std::string> _try_strict_utf8(std::string_view prefix, bool truncated);

// detect_encoding's answer for the bytes it read from a file (at most
// _DETECT_PREFIX_BYTES + 1 of them).
std::string _detect_encoding_of_bytes(std::string_view raw_bytes);

// read_file_with_encoding through the file-content cache. The key is the path's text as
// given, the override (an absent and an empty override are different keys) and the policy.
// A hit replays the warnings recorded by the read that filled the entry; the file is not
// looked at again.
std::string _cached_read_file(const std::filesystem::path& file_path,
                              const std::optional<std::string>& encoding_override = {},
                              std::vector<std::string>* warnings = nullptr,
                              const std::string& encoding_errors = "replace");

// The result of expanding one nesting level.
struct ExpansionLevelResult {
  std::string text{};
  // Deepest nesting level reached at or below this level.
  std::int64_t max_depth = 0;
  // The text is the level's normalized text with its COPY statements replaced; false when it
  // was returned unchanged.
  bool normalized = false;
};

struct RecursiveExpansionOptions {
  bool validate_content = true;
  bool validate_levels = false;
  bool process_conditionals = false;
  ExpansionStatistics* stats = nullptr;
  // `source_code` is already without comment lines and sequence area.
  bool already_stripped = false;
};

// Expands the COPY statements of one text, labelled `source_file` ("<main>" for the main
// source), with the shared `context`; appends the paths read to `included_copybooks`. With
// `preserve_locations` the context's source_maps receives the origin of every line of the
// result.
ExpansionLevelResult _expand_source_recursive(std::string_view source_code,
                                              const std::string& source_file,
                                              const PathResolver& path_resolver,
                                              ExpansionContext& context, bool preserve_locations,
                                              std::vector<std::string>& included_copybooks,
                                              const RecursiveExpansionOptions& options = {});

}  // namespace detail

}  // namespace ostrevan::preprocess
