// The debt analyzer: which sub-reports it computes, how it combines the components.
#include "ostrevan/analysis/orvendal/orvendal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/orvendal/debt_reports.hpp"
#include "ostrevan/models/statements_flow.hpp"

namespace ostrevan::analysis::orvendal {
namespace {

using namespace testing;

// Stand-ins for the sub-analyzers that count their runs and note which flow report they got.
struct CountingAnalyzers {
  // Counts add up over several analyze() calls on the same object, so later checks must reckon
  // with earlier runs.
  int flow_runs = 0;
  int complexity_runs = 0;
  int redundancy_runs = 0;
  int recursion_runs = 0;
  // Addresses kept to compare identity. Nothing here keeps the reports alive, so do not read
  // through these pointers after analyze() has returned.
  std::vector<const ProgramFlowReport*> flow_seen;
  // What the stand-ins return.
  ProgramFlowReport flow = flow_report({"P2"});
  ComplexityReport complexity = complexity_report(procedures(4), 1, 2);
  RedundancyReport redundancy;
  RecursionRiskReport recursion = recursion_report({risk("HIGH", "PERFORM", {"P1"})});

  // The callables capture this object by pointer, so it must stay in place and outlive any
  // analyzer built from them.
  SubReportAnalyzers seams() {
    return {
        .flow =
            [this](const models::CobolProgram&) {
              ++flow_runs;
              return flow;
            },
        .complexity =
            [this](const models::CobolProgram&, const ProgramFlowReport& given) {
              ++complexity_runs;
              flow_seen.push_back(&given);
              return complexity;
            },
        .redundancy =
            [this](const models::CobolProgram&, const ProgramFlowReport& given) {
              ++redundancy_runs;
              flow_seen.push_back(&given);
              return redundancy;
            },
        .recursion =
            [this](const models::CobolProgram&, const ProgramFlowReport& given) {
              ++recursion_runs;
              flow_seen.push_back(&given);
              return recursion;
            },
    };
  }
};

// Also false if the name is not among the ranked offenders, so a failed check can mean a missing
// offender as well as a missing reason.
bool has_reason(const OrvendalReport& report, const std::string& name, const std::string& reason) {
  for (const auto& offender : report.top_offenders) {
    if (offender.name != name) continue;
    for (const auto& text : offender.reasons) {
      if (text == reason) return true;
    }
  }
  return false;
}

// The reference points into the report, which must outlive it; do not pass a temporary report.
const std::vector<std::string>& findings_of(const OrvendalReport& report, const char* name) {
  for (const auto& component : report.components) {
    if (component.name == name) return component.findings;
  }
  // Static, because a reference to a local vector would dangle after the return.
  static const std::vector<std::string> none;
  return none;
}

TEST(OrvendalAnalyzer, ComputesEachMissingReportOnceAndSharesTheFlowReport) {
  CountingAnalyzers counting;
  const OrvendalAnalyzer analyzer(std::nullopt, DEFAULT_SIZE_THRESHOLD, counting.seams());
  const models::CobolProgram program("TESTPGM");
  const OrvendalReport report = analyzer.analyze(program);
  EXPECT_EQ(counting.flow_runs, 1);
  EXPECT_EQ(counting.complexity_runs, 1);
  EXPECT_EQ(counting.redundancy_runs, 1);
  EXPECT_EQ(counting.recursion_runs, 1);
  // Complexity, redundancy and recursion each receive the flow report. Equal addresses prove that
  // they share one object and not just equal copies.
  ASSERT_EQ(counting.flow_seen.size(), 3u);
  EXPECT_EQ(counting.flow_seen[0], counting.flow_seen[1]);
  EXPECT_EQ(counting.flow_seen[0], counting.flow_seen[2]);
  // The computed flow report reaches the control-flow component and the ranking.
  EXPECT_EQ(findings_of(report, "control_flow"),
            (std::vector<std::string>{"1 HIGH-severity recursion risk(s)",
                                      "1 unreachable procedure(s)"}));
  EXPECT_TRUE(has_reason(report, "P2", "unreachable from any entry point"));
  EXPECT_TRUE(has_reason(report, "P1", "member of a no-escape recursion cycle"));
}

TEST(OrvendalAnalyzer, GivenReportsAreUsedAndNotComputed) {
  CountingAnalyzers counting;
  const OrvendalAnalyzer analyzer(std::nullopt, DEFAULT_SIZE_THRESHOLD, counting.seams());
  const models::CobolProgram program("TESTPGM");
  const ProgramFlowReport flow = flow_report({"P3"});
  const ComplexityReport complexity = complexity_report(procedures(4));
  RedundancyReport redundancy;
  redundancy.dead_items = {dead("P4")};
  redundancy.total_procedures = 4;
  const RecursionRiskReport recursion = recursion_report({});

  const OrvendalReport all = analyzer.analyze(program, {.flow_report = &flow,
                                                        .complexity_report = &complexity,
                                                        .redundancy_report = &redundancy,
                                                        .recursion_report = &recursion});
  EXPECT_EQ(counting.flow_runs + counting.complexity_runs + counting.redundancy_runs +
                counting.recursion_runs,
            0);
  EXPECT_TRUE(has_reason(all, "P3", "unreachable from any entry point"));
  EXPECT_TRUE(has_reason(all, "P4", "dead code (unreferenced)"));
  // The summary is passed through unchanged from the given report.
  EXPECT_EQ(all.redundancy_summary, redundancy.to_dict()["summary"]);
  EXPECT_EQ(all.complexity_summary, complexity.to_dict()["summary"]);

  // With just the flow report given, the other three are computed, and they must work from the
  // given object.
  analyzer.analyze(program, {.flow_report = &flow});
  EXPECT_EQ(counting.flow_runs, 0);
  EXPECT_EQ(counting.complexity_runs, 1);
  EXPECT_EQ(counting.redundancy_runs, 1);
  EXPECT_EQ(counting.recursion_runs, 1);
  EXPECT_EQ(counting.flow_seen, (std::vector<const ProgramFlowReport*>{&flow, &flow, &flow}));

  // Now flow and redundancy are the missing ones. The complexity and recursion counts stay at the
  // 1 reached by the previous call.
  const OrvendalReport computed_flow =
      analyzer.analyze(program, {.complexity_report = &complexity, .recursion_report = &recursion});
  EXPECT_EQ(counting.flow_runs, 1);
  EXPECT_EQ(counting.complexity_runs, 1);
  EXPECT_EQ(counting.recursion_runs, 1);
  EXPECT_EQ(findings_of(computed_flow, "control_flow"),
            std::vector<std::string>{"1 unreachable procedure(s)"});
  EXPECT_TRUE(has_reason(computed_flow, "P2", "unreachable from any entry point"));
}

// A program whose control-flow score is `score` (the other components score 0): GO TO density
// plus HIGH recursion risks plus ALTER statements.
struct ControlFlowInput {
  models::CobolProgram program{"TESTPGM"};
  ProgramFlowReport flow;
  ComplexityReport complexity;
  RedundancyReport redundancy;
  RecursionRiskReport recursion;

  // The expected scores fit 4 points per unit of density, 25 per HIGH risk and 15 per ALTER:
  // 4.999, two risks and two ALTERs give 19.996 + 50 + 30 = 99.996. Density and risks are set in
  // the reports, whereas ALTER statements are counted in the program, so they are added to the
  // tree.
  ControlFlowInput(double density, int high_risks, int alters) {
    complexity = complexity_report(procedures(4), 0, 0, density);
    for (int i = 0; i < high_risks; ++i)
      recursion.risks.push_back(risk("HIGH", "PERFORM"));
    for (int i = 0; i < alters; ++i)
      program.add_child(std::make_shared<models::AlterStatement>());
  }

  OrvendalReport analyze(const DebtWeights& weights) const {
    return OrvendalAnalyzer(weights).analyze(program, {.flow_report = &flow,
                                                       .complexity_report = &complexity,
                                                       .redundancy_report = &redundancy,
                                                       .recursion_report = &recursion});
  }
};

TEST(OrvendalAnalyzer, RoundsTheClampedCompositeAndGradesTheRoundedScore) {
  struct Case {
    const char* what;
    double density;
    int high_risks;
    int alters;
    double score;
    const char* grade;
  };
  // The composite is rounded to two decimals before it is graded. 70.004 becomes 70.0, which is
  // still a D, although the unrounded value lies above that limit; 70.01 survives rounding and is
  // an F. In the same way 25.001 becomes 25.0 and stays a B.
  const std::vector<Case> cases = {
      {"70.004 is still D", 5.001, 2, 0, 70.0, "D"},
      {"25.001 is still B", 6.25025, 0, 0, 25.0, "B"},
      {"99.996 rounds up to 100", 4.999, 2, 2, 100.0, "F"},
      {"70.01 fails", 5.0025, 2, 0, 70.01, "F"},
  };
  for (const Case& c : cases) {
    const ControlFlowInput input(c.density, c.high_risks, c.alters);
    // Control flow carries the whole weight, so the composite equals that component's score.
    const OrvendalReport report =
        input.analyze({.complexity = 0, .redundancy = 0, .control_flow = 1, .size = 0});
    EXPECT_EQ(report.score, c.score) << c.what;
    EXPECT_EQ(report.grade, c.grade) << c.what;
  }
}

TEST(OrvendalAnalyzer, DividesByTheTotalWeightAndClampsToTheScale) {
  // Complexity scores 100.0 (both procedures HIGH), the others 0.0.
  const models::CobolProgram program("TESTPGM");
  const ProgramFlowReport flow;
  // Both of the two procedures are HIGH, hence 100; at 10 statements each they add nothing to the
  // size score.
  const ComplexityReport complexity = complexity_report(procedures(2, 10), 2, 0);
  const RedundancyReport redundancy;
  const RecursionRiskReport recursion;
  struct Case {
    const char* what;
    DebtWeights weights;
    double score;
    const char* grade;
  };
  // The composite is the weighted sum divided by the total weight, then clamped to 0 to 100.
  // Weights 30 and -20 give 3000 / 10 = 300, clamped to 100; -10 and 20 give -1000 / 10 = -100,
  // clamped to 0. A total of zero or less gives 0 without dividing: for -50 the division would
  // yield -5000 / -50 = 100.
  const std::vector<Case> cases = {
      {"defaults", {}, 30.0, "C"},
      {"complexity alone", {1.0, 0.0, 0.0, 0.0}, 100.0, "F"},
      {"redundancy alone", {0.0, 1.0, 0.0, 0.0}, 0.0, "A"},
      {"all zero", {0.0, 0.0, 0.0, 0.0}, 0.0, "A"},
      {"negative total", {-50.0, 0.0, 0.0, 0.0}, 0.0, "A"},
      {"raw 300 is clamped", {30.0, -20.0, 0.0, 0.0}, 100.0, "F"},
      {"raw -100 is clamped", {-10.0, 0.0, 0.0, 20.0}, 0.0, "A"},
  };
  for (const Case& c : cases) {
    const OrvendalReport report =
        OrvendalAnalyzer(c.weights).analyze(program, {.flow_report = &flow,
                                                      .complexity_report = &complexity,
                                                      .redundancy_report = &redundancy,
                                                      .recursion_report = &recursion});
    EXPECT_EQ(report.score, c.score) << c.what;
    EXPECT_EQ(report.grade, c.grade) << c.what;
    ASSERT_EQ(report.components.size(), 4u) << c.what;
    EXPECT_EQ(report.components[0].name, "complexity");
    // Component scores do not depend on the weights; weighting affects the composite alone.
    EXPECT_EQ(report.components[0].score, 100.0) << c.what;
    EXPECT_EQ(report.components[0].weight, c.weights.complexity) << c.what;
    EXPECT_EQ(report.components[1].name, "redundancy");
    EXPECT_EQ(report.components[2].name, "control_flow");
    EXPECT_EQ(report.components[3].name, "size");
    EXPECT_EQ(report.components[3].weight, c.weights.size) << c.what;
    // Weights are reported as given, not normalized, even if their total is zero or negative.
    EXPECT_EQ(report.weights.total(), c.weights.total()) << c.what;
  }
}

TEST(OrvendalAnalyzer, WorkedExampleOfTheDefaultWeights) {
  // Component scores 40, 20, 10 and 50 give 26.0 and "C".
  const models::CobolProgram program("TESTPGM");
  // Ten procedures of 10 statements, five of them raised to 60, make 5 * 60 + 5 * 10 = 350
  // statements. The five large ones are half of the procedures, which gives the size score of 50.
  auto procs = procedures(10, 10);
  for (std::size_t i = 0; i < 5; ++i)
    procs[i].statement_count = 60;
  // Four HIGH procedures out of ten give 40, and a density of 2.5 gives a control-flow score of
  // 10.
  const ComplexityReport complexity = complexity_report(procs, 4, 0, 2.5);
  RedundancyReport redundancy;
  redundancy.clone_groups = {clone_group(105, {"P1", "P2"})};  // 210 of 350 statements
  const ProgramFlowReport flow;
  const RecursionRiskReport recursion;
  const OrvendalReport report =
      OrvendalAnalyzer().analyze(program, {.flow_report = &flow,
                                           .complexity_report = &complexity,
                                           .redundancy_report = &redundancy,
                                           .recursion_report = &recursion});
  ASSERT_EQ(report.components.size(), 4u);
  EXPECT_DOUBLE_EQ(report.components[0].score, 40.0);
  EXPECT_DOUBLE_EQ(report.components[1].score, 20.0);
  EXPECT_DOUBLE_EQ(report.components[2].score, 10.0);
  EXPECT_DOUBLE_EQ(report.components[3].score, 50.0);
  // With default weights of 30, 30, 30 and 10 the parts are 12 + 6 + 3 + 5 = 26.
  EXPECT_EQ(report.score, 26.0);
  EXPECT_EQ(report.grade, "C");
  EXPECT_EQ(report.weights.complexity, 30.0);
  EXPECT_EQ(report.weights.size, 10.0);
}

TEST(OrvendalAnalyzer, TopNAndProgramNamePassThrough) {
  const ProgramFlowReport flow;
  const ComplexityReport complexity = complexity_report(
      {procedure("A", "HIGH", 12), procedure("B", "MODERATE", 7), procedure("C", "HIGH", 11)});
  const RedundancyReport redundancy;
  const RecursionRiskReport recursion;
  // The options hold pointers to the local reports, so copying them below shares the reports and
  // does not duplicate them.
  const AnalyzeOptions given{.flow_report = &flow,
                             .complexity_report = &complexity,
                             .redundancy_report = &redundancy,
                             .recursion_report = &recursion};
  const models::CobolProgram unnamed;
  const OrvendalAnalyzer analyzer;
  const OrvendalReport five = analyzer.analyze(unnamed, given);
  EXPECT_EQ(five.top_offenders.size(), 3u);
  // A program without a name is reported as nullopt and written as a JSON null, not as an empty
  // string.
  EXPECT_EQ(five.program_name, std::nullopt);
  EXPECT_TRUE(five.to_dict()["program_name"].is_null());
  AnalyzeOptions none = given;
  none.top_n = 0;
  EXPECT_TRUE(analyzer.analyze(unnamed, none).top_offenders.empty());
  // A negative count is taken from the end, as in a slice: -1 drops the last of the three ranked
  // offenders. It does not mean "no limit".
  none.top_n = -1;
  EXPECT_EQ(analyzer.analyze(unnamed, none).top_offenders.size(), 2u);
}

}  // namespace
}  // namespace ostrevan::analysis::orvendal
