/*
 * Compares the JSON descriptions of statement trees with expected text and with counts taken from
 * the trees themselves. A parsed program covers the known statement classes, and hand-built nodes
 * cover a class without a describer and a node that is no statement. A chain of 100,000 IFs and
 * the CardDemo programs then check depth and completeness. For those, described_nodes counts the
 * objects in the JSON, and the number must equal the nodes in the tree.
 */
#include "ostrevan/models/statement_tree.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ostrevan/core/json.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"
#include "support/fixed_format.hpp"

namespace ostrevan::models {
namespace {

using Json = nlohmann::ordered_json;

// Written from column 1; test_support::fixed brings it into fixed format before parsing. It nests
// statements in the branches of IF, EVALUATE, PERFORM, SEARCH and CALL, and each change here needs
// a matching change in nested.json.
constexpr std::string_view kProgram = R"(IDENTIFICATION DIVISION.
PROGRAM-ID. TREE.
DATA DIVISION.
WORKING-STORAGE SECTION.
01  WS-A         PIC 9(4).
01  WS-B         PIC X(10).
01  WS-T.
    05 WS-E      PIC X OCCURS 5 INDEXED BY IX.
PROCEDURE DIVISION.
MAIN-PARA.
    IF WS-A > 10 AND WS-B = SPACES
        EVALUATE TRUE ALSO WS-A
            WHEN WS-B = 'X' ALSO 1 THRU 5
                MOVE 'ELEVEN' TO WS-B
            WHEN OTHER
                PERFORM VARYING WS-A FROM 1 BY 1 UNTIL WS-A > 3
                    DISPLAY WS-A UPON CONSOLE
                END-PERFORM
        END-EVALUATE
    ELSE
        SEARCH WS-E
            AT END DISPLAY 'NONE'
            WHEN WS-E (IX) = 'X' CONTINUE
        END-SEARCH
    END-IF
    CALL 'SUB' USING BY CONTENT WS-A
        ON EXCEPTION DISPLAY 'NO SUB'
    END-CALL
    GOBACK.
)";

// The nodes of a description: every object with a "node_type", walked with a stack.
std::size_t described_nodes(const Json& description) {
  // The stack is on the heap, so the depth of the JSON does not matter. The order of visits is not
  // source order, which is fine for a count. The pointers refer into the description, which must
  // not change meanwhile.
  std::size_t count = 0;
  std::vector<const Json*> pending{&description};
  while (!pending.empty()) {
    const Json& value = *pending.back();
    pending.pop_back();
    if (value.is_object() && value.contains("node_type")) ++count;
    // Arrays and objects are both entered, and iterating an object gives its values, so nodes
    // under any key are found.
    if (value.is_structured()) {
      for (const Json& child : value)
        pending.push_back(&child);
    }
  }
  return count;
}

TEST(StatementTree, NestedStatementsWithTheirMembers) {
  const ParseResult parsed = parse_cobol(test_support::fixed(kProgram), "tree.cbl");
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().message;
  // This refers into parsed, which has to stay alive until the comparison is done.
  const auto& statements = parsed.program->procedure_division->paragraphs.front()->statements;
  // The fixture file ends with a newline that dumps does not write.
  EXPECT_EQ(core::json::dumps(describe_statements(statements), 2) + "\n",
            test_support::read_file(OSTREVAN_FIXTURES_DIR "/statement_tree/nested.json"));
}

// A statement class that no describer knows.
class HandlerStatement : public Statement {
 public:
  using Statement::Statement;
  std::string_view class_name() const override { return "HandlerStatement"; }
  // The name handler given here is all the description has to label the body with, and it
  // reappears in the expected "bodies" entry.
  std::vector<Body> bodies() const override { return {{"handler", &handler}}; }
  StatementList handler;
};

TEST(StatementTree, AnUnknownClassKeepsItsBodiesAndANonStatementItsChildren) {
  auto odd = std::make_shared<HandlerStatement>(SourceLocation{3, 12});
  odd->statement_type = "HANDLE";
  odd->append_to_body(odd->handler, std::make_shared<ContinueStatement>());
  odd->set_metadata("origin", "test");
  // The text is compared exactly, so the order of the keys counts as well. The nested CONTINUE has
  // neither bodies nor metadata, and those keys are absent from it.
  EXPECT_EQ(core::json::dumps_compact(describe_statement(*odd)),
            R"({"node_type":"HandlerStatement","statement_type":"HANDLE",)"
            R"("location":{"line":3,"column":12},"operands":null,"data_references":[],)"
            R"("bodies":[{"name":"handler","statements":[{"node_type":"ContinueStatement",)"
            R"("statement_type":null,"location":null,"operands":null,"data_references":[]}]}],)"
            R"("metadata":{"origin":"test"}})");

  ASTNode plain;
  plain.add_child(std::make_shared<GobackStatement>());
  EXPECT_EQ(core::json::dumps_compact(describe_statement(plain)),
            R"({"node_type":"ASTNode","location":null,"children":[{"node_type":"GobackStatement",)"
            R"("statement_type":null,"location":null,"operands":null,"data_references":[]}]})");
}

TEST(StatementTree, HundredThousandNestedIfs) {
  constexpr std::size_t kDepth = 100'000;
  auto root = std::make_shared<IfStatement>();
  IfStatement* innermost = root.get();
  // Starts at 1 because the root is the first level.
  for (std::size_t i = 1; i < kDepth; ++i) {
    auto inner = std::make_shared<IfStatement>();
    IfStatement* next = inner.get();
    innermost->append_to_body(innermost->then_statements, std::move(inner));
    innermost = next;
  }
  const Json description = describe_statement(*root);
  std::size_t depth = 1;
  // Follows the first statement of each then branch until one is empty. The lookup on a const JSON
  // value requires the key to exist, so even the innermost IF must be described with an empty
  // then_statements.
  for (const Json* at = &description; !(*at)["then_statements"].empty();
       at = &(*at)["then_statements"][0]) {
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  // Equal to the depth because each level holds one IF; a node described twice would raise the
  // count.
  EXPECT_EQ(described_nodes(description), kDepth);
  EXPECT_GT(core::json::dumps_compact(description).size(), kDepth * 100);
}

// Every statement of every CardDemo paragraph is described with all its nested statements.
TEST(StatementTree, NothingNestedIsLeftOutOfCardDemo) {
  if (!std::filesystem::exists(test_support::carddemo_app())) GTEST_SKIP() << "corpus not present";
  preprocess::ExpansionParseOptions options;
  // A missing copybook does not stop a program from being parsed, and what was parsed is still
  // compared.
  options.skip_missing_copybooks = true;
  std::size_t total = 0;
  for (const auto& path : test_support::carddemo_programs()) {
    SCOPED_TRACE(path.string());
    const ParseResult result =
        preprocess::parse_cobol_with_expansion(test_support::read_file(path), path.string(),
                                               test_support::carddemo_copybook_dirs(path), options);
    for (const auto& program : result.programs) {
      if (!program->procedure_division) continue;
      // Going through all descendants reaches paragraphs inside sections as well as those directly
      // under the division.
      for (const NodePtr& node : program->procedure_division->descendants()) {
        const auto* paragraph = dynamic_cast<const CobolParagraph*>(node.get());
        if (paragraph == nullptr) continue;
        std::size_t nodes = 0;
        for (const NodePtr& statement : paragraph->statements)
          nodes += 1 + statement->descendants().size();
        // The tree gives the expected number, one for each statement plus its descendants, so a
        // nested statement that the description drops or repeats shows up as a difference.
        EXPECT_EQ(described_nodes(describe_statements(paragraph->statements)), nodes)
            << paragraph->paragraph_name;
        total += nodes;
      }
    }
  }
  // Keeps the test from passing on nothing, for example if no paragraph was found in the corpus.
  EXPECT_GT(total, 1000u);
}

}  // namespace
}  // namespace ostrevan::models
