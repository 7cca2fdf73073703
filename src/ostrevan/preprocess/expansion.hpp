#pragma once

// Copybook expansion: every COPY member of a COBOL source inlined, recursively.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/models.hpp"
#include "ostrevan/preprocess/path_resolver.hpp"
#include "ostrevan/preprocess/source_format.hpp"

namespace ostrevan::preprocess {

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
  // The setting that lossy-decode warnings advise.
  std::string encoding_setting = "CopybookSearchPath.encoding";
  // A member that no search folder holds is dropped with its COPY statement, with a warning
  // that names it and the folders searched, and listed in the statistics' missing_copybooks;
  // false: CopybookNotFoundError.
  bool skip_missing_copybooks = false;
  // A COPY statement that cannot be read throws CopyStatementError; false: it is passed over
  // with a warning that names the member (when known), the file and the line.
  bool fail_on_unreadable_copy = false;
  // The format the main source starts in: free-format text has no sequence area, indicator
  // column or margin. Each `>>SOURCE [FORMAT] [IS] FREE|FIXED` directive switches it from its
  // own line on (the directive line is blanked). A copybook starts in the format in force at its
  // COPY statement; its own directives hold up to its end, where the includer's format resumes.
  bool free_format = false;
  // A main source that the expansion leaves as it is (no COPY, REPLACE or directive) is not
  // copied: expanded_source stays empty and source_borrowed says so.
  bool borrow_unchanged_source = false;
};

// Inlines every COPY member of a COBOL source, recursively. A source with COPY statements
// comes back normalized (comment lines removed, sequence and identification areas stripped)
// and re-indented by six blanks, so that it is again in reference format with LF line ends;
// a source without them comes back unchanged. Every failure throws (NestingDepthError,
// CircularReferenceError, TotalExpansionSizeExceededError, CopybookNotFoundError,
// PathTraversalError, CopybookAccessError, CopybookSizeExceededError, CopybookSyntaxError,
// CopyStatementError, EncodingError) and nothing is returned.
CopybookExpansion expand_copybooks(std::string_view source_code,
                                   const std::vector<std::string>& copybook_paths,
                                   const ExpandOptions& options = {});

namespace detail {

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
  bool skip_missing_copybooks = false;
  bool fail_on_unreadable_copy = false;
  // The text and its copybooks are free-format: read as they are, nothing re-indented.
  bool free_format = false;
  // A main text without COPY statements comes back without a copy of itself (borrowed).
  bool borrow_unchanged = false;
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
