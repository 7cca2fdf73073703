// The statement walk visits what CobolProgram::statement_nodes() lists, in the same order.
#include "ostrevan/models/statement_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flow_trees.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/parser.hpp"

namespace ostrevan::flow_trees {
namespace {

std::vector<const ASTNode*> walked(const CobolProgram& program) {
  std::vector<const ASTNode*> out;
  models::for_each_statement(program.procedure_division.get(),
                             [&out](const ASTNode& node) { out.push_back(&node); });
  return out;
}

TEST(StatementWalk, FollowsTheListedOrder) {
  // Top-level paragraphs come before the sections even when they follow them in the source;
  // nested bodies of every kind, null entries, and a section replaced by a later one of its name.
  auto evaluation = evaluate({expression("X")}, {when({literal("1")}, list({plain("ADD")}))},
                             list({perform("P9")}));
  auto clauses = with_clauses(
      "XmlParse", "XML",
      {{"on_exception", list({plain("DISPLAY")})}, {"not_on_exception", list({go_to("P1")})}});
  auto d = division(
      {paragraph("P1", list({if_("A = 1", list({plain(), perform({}, list({plain("ADD")}))}),
                                 list({read_at_end(list({stop()}))})),
                             nullptr, evaluation})),
       paragraph("P2", list({clauses, plain("EXIT")}))},
      {section("S1", {paragraph("", list({plain("USE")})), paragraph("S1P", list({goback()}))}),
       section("S2", {paragraph("S2P", list({plain()}))}),
       section("S1", {paragraph("S1Q", list({call("SUB")}))})});
  CobolProgram program("PROG");
  program.procedure_division = d;
  const std::vector<const ASTNode*> expected = program.statement_nodes();
  ASSERT_GE(expected.size(), 14u);
  EXPECT_EQ(walked(program), expected);
}

TEST(StatementWalk, NoDivisionVisitsNothing) {
  const CobolProgram program("PROG");
  EXPECT_TRUE(walked(program).empty());
}

TEST(StatementWalk, DeepNestingOnASmallStack) {
  std::size_t visited = 0;
  ASSERT_TRUE(run_on_small_stack([&visited] {
    CobolProgram program("DEEP");
    program.procedure_division = division({paragraph("DEEP", {deep_statement(100000)})});
    models::for_each_statement(program.procedure_division.get(),
                               [&visited](const ASTNode&) { ++visited; });
  }));
  EXPECT_EQ(visited, 100001u);
}

TEST(StatementWalk, MatchesTheListOnTheSampleApplication) {
  const std::filesystem::path root =
      std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::vector<std::filesystem::path> programs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() &&
        core::text::ascii_upper(entry.path().extension().string()) == ".CBL")
      programs.push_back(entry.path());
  }
  std::sort(programs.begin(), programs.end());
  ASSERT_FALSE(programs.empty());
  for (const auto& path : programs) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const ParseResult parsed = parse_cobol(text.str(), path.filename().string());
    if (!parsed.program) continue;
    const std::vector<const ASTNode*> expected = parsed.program->statement_nodes();
    EXPECT_EQ(walked(*parsed.program), expected) << path.filename();
  }
}

}  // namespace
}  // namespace ostrevan::flow_trees
