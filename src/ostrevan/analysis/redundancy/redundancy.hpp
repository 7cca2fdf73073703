#pragma once

// Redundancy of one program: the dead procedures and unused data items that the dead-code and
// unused-variable analyzers find, and the clone groups, sets of paragraphs whose structural
// fingerprints (fingerprint.hpp) are equal.
//
// Clones are found in two passes over the paragraphs (those of every section, section by section,
// then the top-level ones; the paragraph named "" and paragraphs without a leaf statement take no
// part). "TYPE_1" groups match text for text; "TYPE_2" groups match once identifiers other than
// reserved words are replaced by per-paragraph placeholders. A paragraph whose name is borne by a
// member of a type-1 group of two or more is not offered to the type-2 pass. Groups of one, and
// groups whose `statement_count` is below `min_clone_statements`, are not reported.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/analysis/dead_code/dead_code.hpp"
#include "ostrevan/analysis/program_flow/paragraph_threads.hpp"
#include "ostrevan/analysis/unused_variables/unused_variables.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::redundancy {

// One paragraph taking part in a clone group.
struct CloneMember {
  // The paragraph's name, upper-cased.
  std::string name;
  // The paragraph node's own location.
  std::optional<core::SourceLocation> location;

  // {"name", "location" (the location's dictionary, null when absent)}.
  nlohmann::ordered_json to_dict() const;
};

// Paragraphs sharing one structural fingerprint.
struct CloneGroup {
  // "TYPE_1" (texts compared verbatim) or "TYPE_2" (identifiers replaced by placeholders).
  std::string clone_type;
  // The leaf statements of one member; every member has the same number.
  std::int64_t statement_count = 0;
  // In the order the analyzer collected the paragraphs.
  std::vector<CloneMember> members = {};

  // {"clone_type", "statement_count", "members"}.
  nlohmann::ordered_json to_dict() const;
};

struct RedundancyReport {
  // The program's name as the parsed program holds it (absent when it has none).
  std::optional<std::string> program_name = "";
  // The dead-code analyzer's findings and its total of procedures.
  std::vector<dead_code::DeadCodeItem> dead_items = {};
  std::int64_t total_procedures = 0;
  // The unused-variable analyzer's findings and its total of data items.
  std::vector<unused_variables::UnusedVariableItem> unused_items = {};
  std::int64_t total_variables = 0;
  // Every type-1 group first, then every type-2 group.
  std::vector<CloneGroup> clone_groups = {};

  // dead_items / total_procedures, unrounded; 0.0 when the total is 0.
  double dead_ratio() const;
  // unused_items / total_variables, unrounded; 0.0 when the total is 0.
  double unused_ratio() const;
  // The sum over the groups of statement_count times the number of members.
  std::int64_t cloned_statement_count() const;

  // {"program_name", "dead_code", "unused_variables", "clone_groups", "summary": {
  //  "total_procedures", "dead_procedure_count", "dead_ratio", "total_variables",
  //  "unused_variable_count", "unused_ratio", "clone_group_count", "cloned_statement_count"}},
  // the two ratios rounded to 4 decimal places (half to even on the exact value).
  nlohmann::ordered_json to_dict() const;
  // The "summary" member of to_dict(), built alone.
  nlohmann::ordered_json summary_to_dict() const;
};

// How the paragraphs' fingerprints are shared out among threads.
using FingerprintThreads = program_flow::ParagraphThreads;

class RedundancyAnalyzer {
 public:
  // Runs the dead-code and unused-variable analyzers and finds the clone groups. Errors of the
  // tree or of those analyzers reach the caller unchanged.
  RedundancyReport analyze(const models::CobolProgram& ast, int min_clone_statements = 3) const;
  // As analyze, the dead-code analyzer reading the program's flow report already made.
  RedundancyReport analyze(const models::CobolProgram& ast,
                           const program_flow::ProgramFlowReport& flow_report,
                           int min_clone_statements = 3) const;
  // As analyze, with the program's dead-code and unused-variable results already made.
  RedundancyReport analyze(const models::CobolProgram& ast, const dead_code::DeadCodeResult& dead,
                           const unused_variables::UnusedVariableResult& unused,
                           int min_clone_statements = 3) const;

  // The paragraphs of every section in section order, then the division's top-level ones.
  static std::vector<models::ParagraphPtr> _collect_paragraphs(
      const models::CobolDivision& proc_division);

  // The reported groups: type-1 groups, then type-2 groups, each of two or more members and with
  // statement_count >= min_clone_statements.
  static std::vector<CloneGroup> _find_clone_groups(const models::CobolDivision& proc_division,
                                                    int min_clone_statements,
                                                    const FingerprintThreads& threads = {});

  // One group per distinct fingerprint (groups of one included), largest first, then by the
  // first member's name; ties keep the order the fingerprints were first met.
  static std::vector<CloneGroup> _group_by_fingerprint(
      const std::vector<models::ParagraphPtr>& paragraphs, bool type2);
};

}  // namespace ostrevan::analysis::redundancy
