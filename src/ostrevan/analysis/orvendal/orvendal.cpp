/*
 * Runs a debt analysis from start to finish: it gathers four sub-reports, turns them into weighted
 * components, combines those into a graded score and adds the ranked offenders. The flow report
 * has to be ready first because the other three sub-analyses take it as input. Replaceable
 * functions produce whatever the caller did not supply, and the constructor fills in the ones left
 * empty. An analysis changes no state of the analyzer, so its results depend on the arguments, the
 * weights, the threshold and those functions.
 */
#include "ostrevan/analysis/orvendal/orvendal.hpp"

#include <utility>

namespace ostrevan::analysis::orvendal {

// The functions capture nothing, so no analyzer object is carried over from one call to the next.
SubReportAnalyzers SubReportAnalyzers::defaults() {
  return {
      .flow =
          [](const models::CobolProgram& ast) {
            return program_flow::ProgramFlowAnalyzer().analyze(ast);
          },
      .complexity =
          [](const models::CobolProgram& ast, const ProgramFlowReport& flow_report) {
            return complexity::ComplexityAnalyzer().analyze(ast, &flow_report);
          },
      .redundancy =
          [](const models::CobolProgram& ast, const ProgramFlowReport& flow_report) {
            return redundancy::RedundancyAnalyzer().analyze(ast, flow_report);
          },
      .recursion =
          [](const models::CobolProgram& ast, const ProgramFlowReport& flow_report) {
            return recursion_risk::RecursionRiskAnalyzer().analyze(ast, &flow_report);
          },
  };
}

OrvendalAnalyzer::OrvendalAnalyzer(std::optional<DebtWeights> weights, std::int64_t size_threshold,
                                   SubReportAnalyzers analyzers)
    : _weights(weights.value_or(DebtWeights{})),
      _size_threshold(size_threshold),
      _analyzers(std::move(analyzers)) {
  // A caller may replace just one function and leave the others empty. Each empty one gets its
  // default here, because calling an empty std::function throws std::bad_function_call.
  SubReportAnalyzers fallback = SubReportAnalyzers::defaults();
  if (!_analyzers.flow) _analyzers.flow = std::move(fallback.flow);
  if (!_analyzers.complexity) _analyzers.complexity = std::move(fallback.complexity);
  if (!_analyzers.redundancy) _analyzers.redundancy = std::move(fallback.redundancy);
  if (!_analyzers.recursion) _analyzers.recursion = std::move(fallback.recursion);
}

OrvendalReport OrvendalAnalyzer::analyze(const models::CobolProgram& ast,
                                         const AnalyzeOptions& options) const {
  // The optional owns a report computed here and outlives the reference bound to it. Both branches
  // of the conditional are lvalues, so a report passed in is used in place and not copied. The
  // three reports below follow the same pattern.
  std::optional<ProgramFlowReport> computed_flow;
  const ProgramFlowReport& flow =
      options.flow_report ? *options.flow_report : computed_flow.emplace(_analyzers.flow(ast));
  std::optional<ComplexityReport> computed_complexity;
  const ComplexityReport& complexity =
      options.complexity_report ? *options.complexity_report
                                : computed_complexity.emplace(_analyzers.complexity(ast, flow));
  std::optional<RedundancyReport> computed_redundancy;
  const RedundancyReport& redundancy =
      options.redundancy_report ? *options.redundancy_report
                                : computed_redundancy.emplace(_analyzers.redundancy(ast, flow));
  std::optional<RecursionRiskReport> computed_recursion;
  const RecursionRiskReport& recursion =
      options.recursion_report ? *options.recursion_report
                               : computed_recursion.emplace(_analyzers.recursion(ast, flow));

  const DebtWeights& weights = _weights;
  std::vector<ComponentBreakdown> components;
  components.reserve(4);
  components.push_back(_complexity_component(complexity, weights));
  components.push_back(_redundancy_component(redundancy, complexity, weights));
  components.push_back(_control_flow_component(ast, flow, recursion, complexity, weights));
  components.push_back(_size_component(complexity, weights));

  const double total_weight = weights.total();
  double raw = 0.0;
  // A total of zero or less leaves the raw score at 0.0 and avoids the division. With weights 30,
  // 30, 30, 10 and scores 40, 20, 10, 50 the sum is 2600, which gives 26.0.
  if (total_weight > 0) {
    double sum = 0.0;
    for (const ComponentBreakdown& component : components)
      sum += component.contribution();
    raw = sum / total_weight;
  }
  // The comparison is written so that NaN fails it and takes the 100.0 branch; std::min(raw,
  // 100.0) would let NaN through.
  double clamped = raw < 100.0 ? raw : 100.0;
  clamped = clamped > 0.0 ? clamped : 0.0;
  // Rounding comes before grading, so the grade matches the score shown: 25.004 becomes 25.0 and
  // earns a B, where the unrounded value would earn a C.
  const double score = round2(clamped);

  std::vector<OffenderProcedure> offenders =
      _top_offenders(complexity, redundancy, flow, recursion, options.top_n);

  OrvendalReport report;
  report.program_name = ast.program_name;
  report.score = score;
  report.grade = _grade_for(score);
  report.weights = weights;
  report.components = std::move(components);
  report.top_offenders = std::move(offenders);
  // The summaries are stored as JSON values, so the report does not depend on the local
  // sub-reports that end with this call.
  report.complexity_summary = complexity.summary();
  report.redundancy_summary = redundancy.summary_to_dict();
  return report;
}

}  // namespace ostrevan::analysis::orvendal
