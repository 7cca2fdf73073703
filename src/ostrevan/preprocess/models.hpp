#pragma once

// Settings, state and results of copybook expansion.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/lexer_format.hpp"

namespace ostrevan::preprocess {

// Default limit on the size of one copybook file.
inline constexpr std::int64_t MAX_COPYBOOK_SIZE_BYTES = std::int64_t{10} << 20;
// Default limit on the running total of inlined copybook text in one expansion.
inline constexpr std::int64_t MAX_TOTAL_EXPANSION_BYTES = std::int64_t{100} << 20;
// Default limit on the size of a main source file read by the analyze example (its
// --max-file-size): the lexer holds up to about 75 bytes per byte of dense input (one token per
// byte).
inline constexpr std::int64_t MAX_SOURCE_FILE_SIZE_BYTES = std::int64_t{32} << 20;
// Default capacity of an expansion's cache of expanded copybooks.
inline constexpr std::int64_t DEFAULT_MAX_CACHE_ENTRIES = 256;

// Where copybooks are looked for, and the limits and decoding settings of an expansion.
struct CopybookSearchPath {
  std::vector<std::string> directories{};
  // Deepest nesting level allowed; the main source is level 0.
  std::int64_t max_nesting_depth = 100;
  // Largest copybook file accepted, in bytes (checked before the file is read).
  std::int64_t max_file_size = MAX_COPYBOOK_SIZE_BYTES;
  // Largest running total of inlined copybook text, in UTF-8 bytes.
  std::int64_t max_total_size = MAX_TOTAL_EXPANSION_BYTES;
  // One codec for every copybook; absent: detected per file.
  std::optional<std::string> encoding{};
  // "replace" or "strict".
  std::string encoding_errors = "replace";
  std::int64_t max_cache_entries = DEFAULT_MAX_CACHE_ENTRIES;
  // The setting that lossy-decode warnings advise.
  std::string encoding_setting = "CopybookSearchPath.encoding";
};

// Where a COPY member was found: its path (the folder joined with the name tried), the index of
// the folder among the search folders, and the name tried below it.
struct MemberLocation {
  std::string path{};
  std::size_t directory = 0;
  std::string relative{};
};

enum class ReplacingMode : std::uint8_t { FULL, LEADING, TRAILING };

// One `operand-1 BY operand-2` pair of a COPY ... REPLACING phrase. Each operand is kept as
// its text words written on one line: the text between the == delimiters of pseudo-text, or
// the literal or identifier as written.
struct ReplacingClause {
  std::string pattern{};
  std::string replacement{};
  ReplacingMode mode = ReplacingMode::FULL;

  bool operator==(const ReplacingClause&) const = default;
};

// Where one line of an expanded text came from: a file ("<main>" or a copybook path) and a
// 1-based line of it.
struct SourceLineOrigin {
  std::string file{};
  std::int64_t line = 0;

  bool operator==(const SourceLineOrigin&) const = default;
};

// A line of an expanded text as (index into a file table, 1-based line in that file).
struct LineRef {
  std::int32_t file = 0;
  std::int64_t line = 0;
};

// The origin of every line of an expanded text.
class SourceLocationMap {
 public:
  // Index of `file` in the file table, added when new.
  std::int32_t file_index(const std::string& file);

  // Lines mapped: one per line of the expanded text.
  std::size_t size() const { return unchanged_ ? unchanged_count_ : lines_.size(); }
  bool empty() const { return size() == 0; }

  // Where the 1-based line `expanded_line` came from; absent past the end.
  std::optional<LineRef> line_ref(std::size_t expanded_line) const;
  // The same with the file's name.
  std::optional<SourceLineOrigin> origin(std::size_t expanded_line) const;

  const std::vector<std::string>& files() const { return files_; }
  // One origin per line of the expanded text.
  void set_lines(std::vector<LineRef> lines);
  // The expanded text is `count` lines of file `file` as they are: each line is its own origin,
  // and no table is kept.
  void set_unchanged(std::int32_t file, std::size_t count);

 private:
  std::vector<std::string> files_{};
  std::unordered_map<std::string, std::int32_t> index_;
  std::vector<LineRef> lines_{};
  bool unchanged_ = false;
  std::int32_t unchanged_file_ = 0;
  std::size_t unchanged_count_ = 0;
};

// From 0-based line `line` of a text on, its lines are free-format (`free`) or fixed. A list of
// runs is ascending by line.
struct FormatRun {
  std::size_t line = 0;
  bool free = false;

  bool operator==(const FormatRun&) const = default;
};

// A copybook expanded with one set of REPLACING clauses, kept by the expansion's cache.
struct CachedExpansion {
  std::string text{};
  // One entry per line of `text`; filled only when source locations are kept.
  std::vector<LineRef> line_origins{};
  // The format of the lines of `text` when they are not all in that of the COPY statement.
  std::vector<FormatRun> formats{};
};

// The state of one expansion, shared by all its nesting levels.
class ExpansionContext {
 public:
  ExpansionContext(std::string current_file = "<main>",
                   std::vector<std::string> expansion_stack = {}, std::int64_t current_depth = 0,
                   std::map<std::string, std::string> defined_symbols = {});

  std::string current_file{};
  std::int64_t current_depth = 0;
  std::map<std::string, std::string> defined_symbols{};
  // Running total of inlined copybook bytes.
  std::int64_t total_bytes = 0;
  // Most expansions the cache keeps; the least recently used goes first.
  std::int64_t max_cache_size = DEFAULT_MAX_CACHE_ENTRIES;
  SourceLocationMap source_maps{};
  // Members already found in this expansion, by library and member name.
  std::unordered_map<std::string, MemberLocation> member_locations{};
  // Members no folder holds, with why, when missing members are passed over.
  std::unordered_map<std::string, std::string> missing_members{};

  // Files being expanded, outermost first.
  const std::vector<std::string>& expansion_stack() const { return expansion_stack_; }
  bool stack_contains(const std::string& file) const;
  void stack_push(const std::string& file);
  // Removes the innermost entry; nothing when the stack is empty.
  void stack_pop();

  // A key that differs for different paths or different clause lists.
  static std::string get_cache_key(std::string_view path,
                                   const std::vector<ReplacingClause>& clauses);
  // The cached expansion, or null.
  std::shared_ptr<const CachedExpansion> cache_get(const std::string& key);
  void cache_put(const std::string& key, std::shared_ptr<const CachedExpansion> expansion);
  void cache_put(const std::string& key, std::string text);
  std::size_t cache_size() const { return cache_index_.size(); }

 private:
  using CacheList = std::list<std::pair<std::string, std::shared_ptr<const CachedExpansion>>>;

  std::vector<std::string> expansion_stack_{};
  std::unordered_map<std::string, int> stack_counts_;
  CacheList cache_;
  std::unordered_map<std::string, CacheList::iterator> cache_index_;
};

struct ExpansionStatistics {
  // The main source plus each distinct copybook read.
  std::int64_t file_count = 0;
  // UTF-8 bytes of the main source and of every inlined copybook text.
  std::int64_t total_bytes_processed = 0;
  // Wall-clock milliseconds of the expansion.
  double parse_time_ms = 0.0;
  std::int64_t total_lines = 0;
  // In the order met; each names the file it concerns and, where it has one, the line of that
  // file as written.
  std::vector<core::Diagnostic> warnings{};
  // Members dropped because no search folder holds them, each once, in the order met.
  std::vector<std::string> missing_copybooks{};

  // {"file_count", "total_bytes_processed", "parse_time_ms", "total_lines", "warnings" (their
  // texts)}, and "missing_copybooks" when there are any.
  core::json::Value to_dict() const;
};

// The text() of each diagnostic, in order.
std::vector<std::string> warning_texts(const std::vector<core::Diagnostic>& diagnostics);

struct CopybookExpansion {
  std::string expanded_source{};
  // Resolved paths of the copybooks read, each once, in the order first read.
  std::vector<std::string> included_copybooks{};
  std::int64_t max_depth_reached = 0;
  // The origin of each line of `expanded_source`, when asked for.
  std::optional<SourceLocationMap> source_location_map{};
  // The first line of `expanded_source` is free-format; format_changes give the format of the
  // lines after it, from each change's (1-based) line on, as each >>SOURCE directive and each
  // copybook's end switched it.
  bool free_format = false;
  std::vector<lexer::FormatChange> format_changes{};
  // `expanded_source` is left empty: the expanded text is the source as given (see
  // ExpandOptions::borrow_unchanged_source).
  bool source_borrowed = false;
  ExpansionStatistics statistics{};
};

}  // namespace ostrevan::preprocess
