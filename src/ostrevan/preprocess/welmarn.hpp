#pragma once

// Copybook expansion and source decoding: detection, decoding, the file-content cache, the
// expansion itself and expand-then-parse.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/decoding.hpp"
#include "ostrevan/preprocess/encoding_detection.hpp"
#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/expansion.hpp"
#include "ostrevan/preprocess/file_cache.hpp"
#include "ostrevan/preprocess/models.hpp"
#include "ostrevan/preprocess/path_resolver.hpp"

namespace ostrevan::preprocess {

// ---------------------------------------------------------------------------------------
// Expand-then-parse

struct ExpansionParseOptions {
  std::int64_t max_nesting_depth = 100;
  bool process_conditionals = false;
  const std::map<std::string, std::string>* defined_symbols = nullptr;
  // Receives the expansion's statistics; null: not wanted.
  ExpansionStatistics* statistics = nullptr;
  // As in ExpandOptions.
  bool skip_missing_copybooks = false;
  bool fail_on_unreadable_copy = false;
  std::optional<std::string> encoding{};
  std::string encoding_setting = "CopybookSearchPath.encoding";
  // Receives the origin (file and line) of every line of the parsed text; null: not kept.
  SourceLocationMap* source_map = nullptr;
};

// Expands the copybooks of `source_code` (expand_copybooks with every other setting at its
// default) and parses the expanded text with parse_cobol, `filename` naming it in messages.
// Each expansion warning that the parse result does not already hold is appended to its
// warnings, in expansion order. An expansion error is thrown before anything is parsed.
ParseResult parse_cobol_with_expansion(std::string_view source_code, std::string filename,
                                       const std::vector<std::string>& copybook_paths,
                                       const ExpansionParseOptions& options = {},
                                       const ParseOptions& parse_options = {});

}  // namespace ostrevan::preprocess
