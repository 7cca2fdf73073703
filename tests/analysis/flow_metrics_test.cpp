// Complexity and recursion risks over hand-built programs.
#include <gtest/gtest.h>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/analysis/complexity.hpp"
#include "ostrevan/analysis/recursion_risk.hpp"

namespace ostrevan::flow_trees {
namespace {

namespace complexity = analysis::complexity;
namespace recursion = analysis::recursion_risk;

// The default name matters to the recursion test: its CALL targets 'prog' and PROG have to match
// the program's own name to count as self-calls. The division is moved in, so the returned program
// holds the caller's tree and not a copy.
std::shared_ptr<CobolProgram> program_of(DivisionPtr d, std::string name = "PROG") {
  auto program = std::make_shared<CobolProgram>(std::move(name));
  program->procedure_division = std::move(d);
  return program;
}

// Without a target this is an inline loop around `body`; with one it performs that paragraph
// repeatedly. The condition is the same fixed text in both forms, since the tests need a loop to
// be present and not a particular condition.
std::shared_ptr<PerformStatement> looping(std::optional<std::string> target,
                                          StatementList body = {}) {
  auto s = perform(std::move(target), std::move(body));
  s->perform_type = "UNTIL";
  s->until_condition = condition("X > 1");
  return s;
}

TEST(Complexity, PointsRatingsAndDensity) {
  std::vector<WhenClause> whens;
  for (int i = 0; i < 4; ++i)
    whens.push_back(when({literal(std::to_string(i))}, {}));
  // A SEARCH WHEN is a decision point just as an EVALUATE WHEN is, so these two clauses add 2 to
  // BUSY.
  auto search = std::make_shared<SearchStatement>(at());
  search->when_clauses.push_back({"A", {}});
  search->when_clauses.push_back({"B", {}});
  // BUSY nests its statements on purpose: IF A holds IF B, which holds an inline loop, which holds
  // a loop on SIMPLE. Counting the nested ones gives 7 statements there: two IFs, two loops,
  // EVALUATE, SEARCH and GO TO DEPENDING. DEPENDING names SIMPLE twice and still adds 3 - 1 = 2,
  // so a repeated target counts again. EMPTY keeps the base value of 1.
  auto d = division(
      {paragraph("SIMPLE", {plain(), go_to("BUSY")}),
       paragraph("BUSY", {if_("A", {if_("B", {looping(std::nullopt, list({looping("SIMPLE")}))})}),
                          evaluate({expression("X")}, std::move(whens), list({})), search,
                          go_to_depending({"SIMPLE", "BUSY", "SIMPLE"}, "I")}),
       paragraph("EMPTY", {})});
  const auto report = complexity::ComplexityAnalyzer().analyze(*program_of(d));
  ASSERT_EQ(report.procedures.size(), 3u);
  // 1 + 2 IF + 4 WHEN + 2 SEARCH WHEN + 2 loops + 2 extra DEPENDING targets.
  EXPECT_EQ(report.procedures[1].cyclomatic_complexity, 13);
  EXPECT_EQ(report.procedures[1].rating, "HIGH");
  EXPECT_EQ(report.procedures[0].cyclomatic_complexity, 1);
  EXPECT_EQ(report.procedures[0].rating, "LOW");
  EXPECT_EQ(report.high_count, 1);
  EXPECT_EQ(report.moderate_count, 0);
  // 2 GO TO among 2 + 7 statements.
  EXPECT_DOUBLE_EQ(report.goto_density, 200.0 / 9.0);
  // The average is (1 + 13 + 1) / 3 = 5.0. The summary rounds the density to two decimals, 22.22,
  // while the report's own field checked above keeps the full value of 200 / 9.
  EXPECT_EQ(core::json::dumps(report.to_dict()["summary"]),
            R"({"total_procedures": 3, "total_statements": 9, "average_complexity": 5.0, )"
            R"("max_complexity": 13, "high_count": 1, "moderate_count": 0, "goto_count": 2, )"
            R"("goto_density": 22.22})");
  // These four values sit on both sides of the two limits: 5 is the last LOW, 6 to 10 are
  // MODERATE, and 11 is the first HIGH.
  EXPECT_EQ(complexity::rating_of(5), "LOW");
  EXPECT_EQ(complexity::rating_of(6), "MODERATE");
  EXPECT_EQ(complexity::rating_of(10), "MODERATE");
  EXPECT_EQ(complexity::rating_of(11), "HIGH");
}

// Flattening a risk to one string lets a test compare mechanism, severity, members and the order
// of the risks in a single check. The members are printed as a JSON list, so their order counts
// too.
std::vector<std::string> risk_lines(const recursion::RecursionRiskReport& report) {
  std::vector<std::string> out;
  for (const auto& risk : report.risks)
    out.push_back(risk.mechanism + " " + risk.severity + " " +
                  core::json::dumps(flow::Json(risk.procedures)));
  return out;
}

// The tree holds one cycle of each kind. A and B perform each other outright and are HIGH, while D
// performs C under an IF, which makes that pair MEDIUM. LOOP-1 has no jump of its own: it joins
// the cycle by falling through into LOOP-2, which can leave for OUT and is LOW. SPIN jumps to
// itself with no way out and is HIGH. The quoted lower-case 'prog' and the bare PROG both match
// the program name, and their paragraphs share one CALL risk.
TEST(RecursionRisk, CyclesLoopsAndSelfCalls) {
  auto d = division({
      paragraph("MAIN", {perform("A"), perform("LOOP-1"), call("'prog'"), stop()}),
      paragraph("A", {perform("B")}),
      paragraph("B", {perform("A")}),
      paragraph("C", {perform("D")}),
      paragraph("D", {if_("X", {perform("C")})}),
      paragraph("LOOP-1", {plain()}),
      paragraph("LOOP-2", {if_("DONE", {go_to("OUT")}), go_to("LOOP-1")}),
      paragraph("SPIN", {go_to("SPIN")}),
      paragraph("OUT", {call("PROG"), goback()}),
  });
  const auto report = recursion::RecursionRiskAnalyzer().analyze(*program_of(d));
  EXPECT_EQ(risk_lines(report), (Names{
                                    R"(PERFORM HIGH ["A", "B"])",
                                    R"(PERFORM MEDIUM ["C", "D"])",
                                    R"(GOTO LOW ["LOOP-1", "LOOP-2"])",
                                    R"(GOTO HIGH ["SPIN"])",
                                    R"(CALL HIGH ["MAIN", "OUT"])",
                                }));
  // The three high risks are A with B, SPIN, and the self-call. MEDIUM and LOW risks show up in
  // the total and the mechanism counts but have no count of their own.
  EXPECT_EQ(core::json::dumps(report.to_dict()["summary"]),
            R"({"total": 5, "high": 3, "by_mechanism": {"PERFORM": 2, "GOTO": 2, "CALL": 1}})");
}

// A 100,000-node chain closed into a cycle, and the same chain open, on a 256 KiB stack.
TEST(RecursionRisk, TarjanOnLongChainsOnASmallStack) {
  // The sizes are collected by reference inside the lambda and compared after it returns, so the
  // small stack carries just the graph work. A search that recursed once per node would not fit
  // 100,000 frames into 256 KiB.
  std::vector<std::size_t> sizes;
  ASSERT_TRUE(run_on_small_stack([&sizes] {
    constexpr std::size_t kNodes = 100000;
    std::vector<std::vector<std::size_t>> chain(kNodes);
    for (std::size_t i = 0; i + 1 < kNodes; ++i)
      chain[i].push_back(i + 1);
    // In the open chain no node can get back to itself, so each of the 100,000 nodes is a
    // component of its own.
    sizes.push_back(recursion::detail::strongly_connected_components(chain).size());
    // The edge from node 99,999 to node 0 joins the whole chain into one component, which then has
    // to hold 100,000 members.
    chain.back().push_back(0);
    const auto cycle = recursion::detail::strongly_connected_components(chain);
    sizes.push_back(cycle.size());
    sizes.push_back(cycle.front().size());
  }));
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100000, 1, 100000}));
}

}  // namespace
}  // namespace ostrevan::flow_trees
