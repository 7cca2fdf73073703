#pragma once

// The REPLACE statements of an expanded text, applied after COPY.

#include <cstddef>
#include <string>
#include <vector>

#include "ostrevan/preprocess/models.hpp"
#include "ostrevan/preprocess/replacing.hpp"

namespace ostrevan::preprocess::detail {

struct ReplacePassOptions {
  // Code-point index of the indicator on each line; negative for free-format text.
  int indicator_position = 6;
  // Labels the text in warnings.
  std::string source_file = "<main>";
  // The running total of the expansion and its limit; the growth is checked against it.
  SizeLimit limit{};
  // The file names that `origins` index (apply_replace_statements): a warning then names the
  // file and line that the statement came from instead of the line of `text`.
  const std::vector<std::string>* files = nullptr;
  // The format runs of `text`, which follow its lines; null or empty: one format.
  std::vector<FormatRun>* formats = nullptr;
  // Receives the warnings for REPLACE statements that cannot be read; null: dropped.
  std::vector<core::Diagnostic>* warnings = nullptr;
  // A REPLACE statement that cannot be read throws CopyStatementError.
  bool strict = false;
};

// Finds the REPLACE statements of `text`, blanks them (line ends kept, so lines keep their
// numbers) and applies each one's clauses to the text after it, with the text-word rules of COPY
// REPLACING: REPLACE clauses. puts its clauses in force in place of those before it, REPLACE ALSO
// clauses. adds them to those in force (tried first), REPLACE LAST OFF takes back the last added,
// REPLACE OFF all of them. `origins` (one per line of `text`, when given) follow the lines.
// Returns the number of bytes the text grew by.
std::size_t apply_replace_statements(std::string& text, std::vector<LineRef>* origins,
                                     const ReplacePassOptions& options);

}  // namespace ostrevan::preprocess::detail
