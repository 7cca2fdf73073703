#pragma once

// The debt score of a program: four weighted components (complexity, redundancy, control flow,
// size), each on a 0 to 100 scale with the findings behind it, combined into one score from 0 to
// 100 with a letter grade, and the worst procedures with their reasons.
//
// The analyzer reads four sub-reports: the program-flow report, the complexity report, the
// redundancy report and the recursion-risk report. A caller that holds some of them passes them in;
// each one not passed is computed once per call, in this order: flow, complexity (given the flow
// report), redundancy (given the flow report, for its dead-code findings), recursion risk (given
// the flow report). The one flow report, given or computed, reaches the complexity, redundancy and
// recursion-risk analyzers, the control-flow component and the ranking of the offenders.
//
// Composite: the sum of score * weight over the components divided by the total weight (0.0 when
// the total is 0 or below), clamped to 0..100 (NaN becomes 100.0) and rounded to 2 places; the
// grade is that of the rounded score.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ostrevan/analysis/complexity.hpp"
#include "ostrevan/analysis/orvendal/records.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/recursion_risk.hpp"
#include "ostrevan/analysis/redundancy/redundancy.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::orvendal {

using complexity::ComplexityReport;
using program_flow::ProgramFlowReport;
using recursion_risk::RecursionRiskReport;
using redundancy::RedundancyReport;

// The sub-reports a caller already holds (each must be the report of the program analysed) and
// how many offenders to keep.
struct AnalyzeOptions {
  const ProgramFlowReport* flow_report = nullptr;
  const ComplexityReport* complexity_report = nullptr;
  const RedundancyReport* redundancy_report = nullptr;
  const RecursionRiskReport* recursion_report = nullptr;
  // Passed unchanged to _top_offenders.
  std::optional<std::int64_t> top_n = 5;
};

// What computes a missing sub-report. The defaults run a new analyzer, built without arguments,
// for each report; tests put counting stand-ins here.
struct SubReportAnalyzers {
  std::function<ProgramFlowReport(const models::CobolProgram&)> flow;
  std::function<ComplexityReport(const models::CobolProgram&, const ProgramFlowReport&)> complexity;
  std::function<RedundancyReport(const models::CobolProgram&, const ProgramFlowReport&)> redundancy;
  std::function<RecursionRiskReport(const models::CobolProgram&, const ProgramFlowReport&)>
      recursion;

  static SubReportAnalyzers defaults();
};

class OrvendalAnalyzer {
 public:
  // Absent weights give the defaults (30, 30, 30, 10). Neither argument is validated.
  explicit OrvendalAnalyzer(std::optional<DebtWeights> weights = std::nullopt,
                            std::int64_t size_threshold = DEFAULT_SIZE_THRESHOLD,
                            SubReportAnalyzers analyzers = SubReportAnalyzers::defaults());

  // Errors of the sub-analyzers reach the caller unchanged.
  OrvendalReport analyze(const models::CobolProgram& ast, const AnalyzeOptions& options = {}) const;

  // 100 * (moderate_count + 3 * high_count) / (3 * procedures), at most 100.
  static ComponentBreakdown _complexity_component(const ComplexityReport& report,
                                                  const DebtWeights& weights);
  // The mean of the dead ratio, the unused ratio and the share of statements in clones, on the
  // 0 to 100 scale.
  static ComponentBreakdown _redundancy_component(const RedundancyReport& report,
                                                  const ComplexityReport& complexity_report,
                                                  const DebtWeights& weights);
  // GO TO density, ALTER statements, HIGH recursion risks and unreachable procedures, each
  // penalty capped, their sum capped at 100.
  static ComponentBreakdown _control_flow_component(const models::CobolProgram& ast,
                                                    const ProgramFlowReport& flow_report,
                                                    const RecursionRiskReport& recursion_report,
                                                    const ComplexityReport& complexity_report,
                                                    const DebtWeights& weights);
  // The share of procedures with more statements than the size threshold.
  ComponentBreakdown _size_component(const ComplexityReport& report,
                                     const DebtWeights& weights) const;

  // The procedures of the complexity report with severity points, worst first (ties by name),
  // the first `top_n` of them (all when absent; a negative count leaves that many off the end).
  // Names are compared exactly as the reports hold them.
  static std::vector<OffenderProcedure> _top_offenders(const ComplexityReport& complexity_report,
                                                       const RedundancyReport& redundancy_report,
                                                       const ProgramFlowReport& flow_report,
                                                       const RecursionRiskReport& recursion_report,
                                                       std::optional<std::int64_t> top_n);

  const DebtWeights& weights() const { return _weights; }
  std::int64_t size_threshold() const { return _size_threshold; }

 private:
  DebtWeights _weights;
  std::int64_t _size_threshold;
  SubReportAnalyzers _analyzers;
};

}  // namespace ostrevan::analysis::orvendal
