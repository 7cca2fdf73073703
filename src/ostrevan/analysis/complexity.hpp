#pragma once

// Complexity of each procedure of a program, from its flow graph.
//
// One record per flow node (section or paragraph), in source order, under the name the flow
// graph uses (upper-cased). Definitions:
//   cyclomatic_complexity = 1 + IF statements + WHEN clauses of its EVALUATE statements (WHEN
//     OTHER not counted) + WHEN clauses of its SEARCH statements + looping PERFORMs (TIMES, UNTIL,
//     VARYING; inline or not) + for each GO TO ... DEPENDING ON, its targets less one.
//     Statements count where the flow scan counts them; the statements before a section's first
//     paragraph are not scanned, so a section node alone is 1.
//   rating: "HIGH" from 11 up, "MODERATE" from 6 to 10, "LOW" below 6.
//   goto_density: GO TO statements per 100 statements of the program (0.0 without statements);
//     the summary rounds it to 2 places.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::complexity {

using program_flow::Json;

struct ProcedureComplexity {
  std::string name;
  std::string procedure_type;
  program_flow::Location location;
  std::int64_t statement_count = 0;
  std::int64_t cyclomatic_complexity = 1;
  std::string rating;
  std::int64_t goto_count = 0;

  Json to_dict() const;
};

struct ComplexityReport {
  std::optional<std::string> program_name;
  std::vector<ProcedureComplexity> procedures;
  std::int64_t high_count = 0;
  std::int64_t moderate_count = 0;
  double goto_density = 0.0;

  // {"program_name", "procedures", "summary": {"total_procedures", "total_statements",
  // "average_complexity" (2 places), "max_complexity", "high_count", "moderate_count",
  // "goto_count", "goto_density"}}.
  Json to_dict() const;
  // The "summary" of to_dict alone.
  Json summary() const;
};

// The rating of a cyclomatic complexity.
std::string rating_of(std::int64_t cyclomatic_complexity);

class ComplexityAnalyzer {
 public:
  // Uses `flow_report` when given (it must be the report of `program`), else runs the flow
  // analysis itself.
  ComplexityReport analyze(const models::CobolProgram& program,
                           const program_flow::ProgramFlowReport* flow_report = nullptr) const;
};

}  // namespace ostrevan::analysis::complexity
