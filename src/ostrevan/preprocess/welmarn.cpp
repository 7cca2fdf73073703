/*
 * Chains copybook expansion and parsing. The expansion yields the text to parse and the format of
 * its lines, and its warnings join those of the parse result. Statistics and line origins leave
 * through the optional pointers in the options.
 */
#include "ostrevan/preprocess/welmarn.hpp"

#include <utility>

#include "ostrevan/core/callprof.hpp"

namespace ostrevan::preprocess {

ParseResult parse_cobol_with_expansion(std::string_view source_code, std::string filename,
                                       const std::vector<std::string>& copybook_paths,
                                       const ExpansionParseOptions& options,
                                       const ParseOptions& parse_options) {
  OSTREVAN_PROFILE_FUNCTION();
  // With borrow_unchanged_source the expansion may set source_borrowed, and `source_code` itself
  // is then parsed, so its buffer must stay alive throughout. Line origins are requested only when
  // the caller gave a source_map.
  CopybookExpansion expansion =
      expand_copybooks(source_code, copybook_paths,
                       {.max_nesting_depth = options.max_nesting_depth,
                        .preserve_source_locations = options.source_map != nullptr,
                        .process_conditionals = options.process_conditionals,
                        .defined_symbols = options.defined_symbols,
                        .encoding = options.encoding,
                        .encoding_setting = options.encoding_setting,
                        .skip_missing_copybooks = options.skip_missing_copybooks,
                        .fail_on_unreadable_copy = options.fail_on_unreadable_copy,
                        .free_format = parse_options.free_format,
                        .borrow_unchanged_source = true});
  // Each line is parsed in the format it is in, which directives may have switched.
  ParseOptions format_options = parse_options;
  format_options.free_format = expansion.free_format;
  format_options.format_changes = expansion.format_changes;
  ParseResult result =
      parse_cobol(expansion.source_borrowed ? source_code : expansion.expanded_source,
                  std::move(filename), format_options);
  // Must come before the statistics are moved out, because the warnings are part of them. The
  // caller's outputs are written only after parsing, so an exception from parse_cobol leaves them
  // as they were.
  result.merge_warnings(expansion.statistics.warnings);
  if (options.statistics != nullptr) *options.statistics = std::move(expansion.statistics);
  if (options.source_map != nullptr && expansion.source_location_map)
    *options.source_map = std::move(*expansion.source_location_map);
  return result;
}

}  // namespace ostrevan::preprocess
