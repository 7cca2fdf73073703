// The four components of the debt score.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ostrevan/analysis/orvendal/orvendal.hpp"

namespace ostrevan::analysis::orvendal {

namespace {

// `value` when it is below `cap`, else exactly `cap` (NaN included).
double capped(double cap, double value) {
  // The comparison is false for NaN, which is why NaN ends up as the cap. Writing it as `cap <
  // value ? cap : value` would let NaN through into the score.
  return value < cap ? value : cap;
}

// A ratio as a whole percentage, correctly rounded with ties to even: 0.125 gives "12%".
std::string percent(double ratio) {
  // Small ratios round down to nothing: 0.004 prints as "0%", even next to a count that is not
  // zero.
  return fmt::format("{:.0f}%", ratio * 100.0);
}

std::int64_t count_of(std::size_t size) {
  return static_cast<std::int64_t>(size);
}

}  // namespace

// Rates the procedures against the worst case, in which each is HIGH and worth 3 points; a
// MODERATE one is worth 1. With 10 procedures, 2 HIGH and 1 MODERATE, that is 7 of 30 points, a
// score of about 23.3.
ComponentBreakdown OrvendalAnalyzer::_complexity_component(const ComplexityReport& report,
                                                           const DebtWeights& weights) {
  const std::int64_t total_procs = count_of(report.procedures.size());
  std::vector<std::string> findings;
  // Returning here keeps the division below from having a zero divisor. The weight is still
  // reported, with a score of 0.
  if (total_procs == 0) {
    findings.emplace_back("no procedures to rate");
    return {"complexity", 0.0, weights.complexity, std::move(findings)};
  }
  const std::int64_t points = report.moderate_count * 1 + report.high_count * 3;
  const double score =
      capped(100.0, 100.0 * static_cast<double>(points) / static_cast<double>(3 * total_procs));
  if (report.high_count != 0)
    findings.push_back(fmt::format("{} procedure(s) rated HIGH complexity", report.high_count));
  if (report.moderate_count != 0) {
    findings.push_back(
        fmt::format("{} procedure(s) rated MODERATE complexity", report.moderate_count));
  }
  if (findings.empty()) findings.emplace_back("no procedures exceed the complexity thresholds");
  return {"complexity", score, weights.complexity, std::move(findings)};
}

// The score is the plain mean of three ratios, for dead procedures, unused items and cloned
// statements, scaled to 100. Ratios of 0.1, 0.2 and 0.3 give 20. The complexity report is needed
// only for its statement counts.
ComponentBreakdown OrvendalAnalyzer::_redundancy_component(
    const RedundancyReport& report, const ComplexityReport& complexity_report,
    const DebtWeights& weights) {
  std::int64_t total_statements = 0;
  for (const auto& procedure : complexity_report.procedures)
    total_statements += procedure.statement_count;
  // A program without statements counts as having no clones, which avoids dividing by zero. The
  // cap keeps this share of the score at a third even if the clone count exceeds the statement
  // total.
  const double cloned_ratio =
      total_statements != 0 ? capped(1.0, static_cast<double>(report.cloned_statement_count()) /
                                              static_cast<double>(total_statements))
                            : 0.0;
  const double dead_ratio = report.dead_ratio();
  const double unused_ratio = report.unused_ratio();
  // Only the cloned ratio is capped in this function, so the score stays within 100 as long as the
  // report's two ratios do not exceed 1.
  const double score = 100.0 * ((dead_ratio + unused_ratio) + cloned_ratio) / 3;
  std::vector<std::string> findings;
  if (!report.dead_items.empty()) {
    findings.push_back(fmt::format("{} dead procedure(s) ({} of all procedures)",
                                   report.dead_items.size(), percent(dead_ratio)));
  }
  if (!report.unused_items.empty()) {
    findings.push_back(fmt::format("{} unused variable(s) ({} of all declared items)",
                                   report.unused_items.size(), percent(unused_ratio)));
  }
  if (!report.clone_groups.empty()) {
    findings.push_back(
        fmt::format("{} duplicate-paragraph clone group(s)", report.clone_groups.size()));
  }
  if (findings.empty()) findings.emplace_back("no dead code, unused variables, or clones found");
  return {"redundancy", score, weights.redundancy, std::move(findings)};
}

// Adds four separately capped penalties. Their caps sum to 150, so the total is capped again at
// 100. Density 5 (20), one ALTER (15), one HIGH risk (25) and 2 unreachable of 20 procedures (10)
// give 70.
ComponentBreakdown OrvendalAnalyzer::_control_flow_component(
    const models::CobolProgram& ast, const ProgramFlowReport& flow_report,
    const RecursionRiskReport& recursion_report, const ComplexityReport& complexity_report,
    const DebtWeights& weights) {
  std::vector<std::string> findings;
  const double density = complexity_report.goto_density;
  // The cap is reached at a density of 10 GO TOs per 100 statements.
  const double goto_penalty = capped(40.0, density * 4);
  if (density > 0)
    findings.push_back(fmt::format("GO TO density {:.1f} per 100 statements", density));

  std::int64_t alter_count = 0;
  // Walks all descendants of the program, so an ALTER nested inside another statement is counted
  // too.
  models::for_each_descendant(ast, [&alter_count](const models::NodePtr& node) {
    if (node->class_name() == "AlterStatement") ++alter_count;
  });
  // Two ALTER statements already reach the cap.
  const double alter_penalty = capped(30.0, static_cast<double>(alter_count) * 15.0);
  if (alter_count != 0)
    findings.push_back(fmt::format("{} ALTER statement(s) in use", alter_count));

  std::int64_t high_risks = 0;
  for (const auto& risk : recursion_report.risks) {
    // Risks of any other severity affect neither the score nor the findings.
    if (risk.severity == "HIGH") ++high_risks;
  }
  if (high_risks != 0)
    findings.push_back(fmt::format("{} HIGH-severity recursion risk(s)", high_risks));

  const std::int64_t total_procs = count_of(complexity_report.procedures.size());
  const std::size_t unreachable = flow_report.unreachable_nodes.size();
  // The two counts come from different reports, so the cap below, reached at a ratio of 0.3, also
  // bounds a ratio above 1.
  const double unreachable_ratio =
      total_procs != 0 ? static_cast<double>(unreachable) / static_cast<double>(total_procs) : 0.0;
  const double unreachable_penalty = capped(30.0, 100.0 * unreachable_ratio);
  if (unreachable != 0) findings.push_back(fmt::format("{} unreachable procedure(s)", unreachable));

  const double recursion_penalty = capped(50.0, 25.0 * static_cast<double>(high_risks));
  const double score =
      capped(100.0, ((goto_penalty + alter_penalty) + recursion_penalty) + unreachable_penalty);
  if (findings.empty())
    findings.emplace_back("no GO TO/ALTER/recursion/unreachable-code smells found");
  return {"control_flow", score, weights.control_flow, std::move(findings)};
}

ComponentBreakdown OrvendalAnalyzer::_size_component(const ComplexityReport& report,
                                                     const DebtWeights& weights) const {
  const std::int64_t total_procs = count_of(report.procedures.size());
  std::vector<std::string> findings;
  if (total_procs == 0) {
    findings.emplace_back("no procedures to rate");
    return {"size", 0.0, weights.size, std::move(findings)};
  }
  std::int64_t oversized = 0;
  for (const auto& procedure : report.procedures) {
    // Strictly greater: a procedure with exactly the threshold's number of statements is not
    // oversized.
    if (procedure.statement_count > _size_threshold) ++oversized;
  }
  // Needs no cap, since oversized procedures are a subset of the total: 3 of 12 give 25.
  const double score = (static_cast<double>(oversized) * 100.0) / static_cast<double>(total_procs);
  if (oversized != 0) {
    findings.push_back(
        fmt::format("{} procedure(s) over {} statements", oversized, _size_threshold));
  } else {
    findings.push_back(fmt::format("no procedures over {} statements", _size_threshold));
  }
  return {"size", score, weights.size, std::move(findings)};
}

}  // namespace ostrevan::analysis::orvendal
