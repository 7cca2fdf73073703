/*
 * Parses short COBOL snippets with the statement registry that the program itself builds, and
 * compares the fields of the resulting nodes with expected values. Each test puts source text in a
 * StatementFixture, takes statements from it through parse_clean, and then mostly checks what text
 * is left. A fixture keeps its position, so statements have to be requested in source order and
 * with the matching node type. Handler bodies are compared as one rendered string, such as
 * "{on_size_error:[MOVE]}", rather than node by node.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/models/statements.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"
#include "support/body_render.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan::models {

// Has to live in the namespace of ArithmeticTarget, because GoogleTest finds printers by
// argument-dependent lookup; without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& out, const ArithmeticTarget& t) {
  return out << t.name << (t.rounded ? " ROUNDED" : "");
}

// Prints the targets, the type and the value, with "-" for an unset optional: {{"IDX-A", "IDX-B"},
// "UP BY", "2"} becomes "(IDX-A IDX-B UP BY 2)", and a clause without a value ends in " -)".
std::ostream& operator<<(std::ostream& out, const SetClause& c) {
  out << "(";
  for (const auto& target : c.targets)
    out << target << " ";
  return out << c.set_type.value_or("-") << " " << c.value.value_or("-") << ")";
}

}  // namespace ostrevan::models

namespace ostrevan {
namespace {

using models::ArithmeticTarget;
using test_support::render_bodies;
using test_support::StatementFixture;
using Text = std::optional<std::string>;
using Strings = std::vector<std::string>;
using Targets = std::vector<ArithmeticTarget>;
// Short form for the expected-value tables, where it marks an optional field that has to stay
// unset.
constexpr std::nullopt_t none = std::nullopt;

// Builds a new registry on each call, so fixtures share no registry through this helper. The other
// fixture options keep their defaults.
test_support::StatementFixtureOptions real_registry() {
  return {.registry = parsers::divisions::create_statement_registry()};
}

// Takes the next statement from the fixture and requires that it parsed without warnings or
// errors. A null result has already been recorded as a failure, so callers only need to stop using
// it, by continuing a loop or with ASSERT_NE.
template <class Node>
std::shared_ptr<Node> parse_clean(StatementFixture& f) {
  auto stmt = f.parse<Node>();
  // ASSERT_NE can't be used here, since it returns void from a function that has to return a
  // pointer. Hence the separate null check, which must precede the dereference below.
  EXPECT_NE(stmt, nullptr);
  if (!stmt) return nullptr;
  EXPECT_TRUE(test_support::bodies_are_children(*stmt));
  // The streamed part is evaluated only when the expectation fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(f.host.warnings.empty()) << f.host.warnings.front();
  EXPECT_TRUE(f.host.errors.empty());
  return stmt;
}

struct ArithmeticCase {
  std::string source;
  std::string verb;
  // With GIVING, the operand after TO, FROM or BY is a source as well: ADD A B TO C GIVING D has
  // sources A, B, C. Without GIVING that operand is a target.
  Strings sources;
  // The flag belongs to the one name that ROUNDED follows: in TO C ROUNDED D, C is true and D is
  // false.
  Targets targets;
  bool giving;
  bool corresponding;
  // Handlers in rendered form, listing the verbs inside each one; empty when the statement has
  // none.
  std::string bodies;
  // Text left after the statement. A closing period or END- word counts as consumed, so it doesn't
  // appear here.
  std::string rest;
};

TEST(ArithmeticStatements, EveryFormat) {
  const ArithmeticCase cases[] = {
      {"ADD 1 TO WS-COUNT.", "ADD", {"1"}, {{"WS-COUNT", false}}, false, false, "", ""},
      {"ADD A, B TO C ROUNDED D",
       "ADD",
       {"A", "B"},
       {{"C", true}, {"D", false}},
       false,
       false,
       "",
       ""},
      {"ADD A B TO C GIVING D ROUNDED E ON SIZE ERROR MOVE 0 TO D NOT ON SIZE ERROR "
       "DISPLAY D END-ADD NEXT-WORD",
       "ADD",
       {"A", "B", "C"},
       {{"D", true}, {"E", false}},
       true,
       false,
       "{on_size_error:[MOVE];not_on_size_error:[DISPLAY]}",
       "NEXT-WORD"},
      {"ADD CORRESPONDING GRP-A TO GRP-B",
       "ADD",
       {"GRP-A"},
       {{"GRP-B", false}},
       false,
       true,
       "",
       ""},
      {"SUBTRACT TRAN-AMT(I) FROM ACCT-BAL OF ACCT-REC ROUNDED SIZE ERROR MOVE 'Y' TO E.",
       "SUBTRACT",
       {"TRAN-AMT(I)"},
       {{"ACCT-BAL OF ACCT-REC", true}},
       false,
       false,
       "{on_size_error:[MOVE]}",
       ""},
      {"SUBTRACT A B FROM C GIVING D",
       "SUBTRACT",
       {"A", "B", "C"},
       {{"D", false}},
       true,
       false,
       "",
       ""},
      {"SUBTRACT CORR X FROM Y END-SUBTRACT",
       "SUBTRACT",
       {"X"},
       {{"Y", false}},
       false,
       true,
       "",
       ""},
      {"MULTIPLY RATE BY AMT ROUNDED MODE IS NEAREST-EVEN",
       "MULTIPLY",
       {"RATE"},
       {{"AMT", true}},
       false,
       false,
       "",
       ""},
      {"MULTIPLY 2 BY N GIVING M ROUNDED NOT SIZE ERROR ADD 1 TO K END-MULTIPLY",
       "MULTIPLY",
       {"2", "N"},
       {{"M", true}},
       true,
       false,
       "{not_on_size_error:[ADD]}",
       ""},
      {"DIVIDE 3 INTO N ROUNDED", "DIVIDE", {"3"}, {{"N", true}}, false, false, "", ""},
      {"DIVIDE TOTAL BY CNT GIVING AVG ROUNDED REMAINDER REM ON SIZE ERROR MOVE 0 TO AVG "
       "END-DIVIDE",
       "DIVIDE",
       {"TOTAL", "CNT"},
       {{"AVG", true}},
       true,
       false,
       "{on_size_error:[MOVE]}",
       ""},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(c.source);
    StatementFixture f(c.source, real_registry());
    // The common base type lets one table cover all four verbs; what only DIVIDE has is checked
    // after the loop.
    auto stmt = parse_clean<models::ArithmeticStatement>(f);
    if (!stmt) continue;
    EXPECT_EQ(stmt->statement_type, c.verb);
    EXPECT_EQ(stmt->sources, c.sources);
    EXPECT_EQ(stmt->targets, c.targets);
    EXPECT_EQ(stmt->giving, c.giving);
    EXPECT_EQ(stmt->corresponding, c.corresponding);
    EXPECT_EQ(render_bodies(*stmt), c.bodies);
    EXPECT_EQ(f.rest(), c.rest);
  }
  // REMAINDER is kept apart from the targets, so the table can't show it. The operands list still
  // has it last, after the sources and the GIVING target.
  StatementFixture f("DIVIDE TOTAL BY CNT GIVING AVG REMAINDER REM.", real_registry());
  auto divide = parse_clean<models::DivideStatement>(f);
  ASSERT_NE(divide, nullptr);
  EXPECT_EQ(divide->operation, "BY");
  EXPECT_EQ(divide->remainder, "REM");
  EXPECT_EQ(divide->operands, (Strings{"TOTAL", "CNT", "AVG", "REM"}));
}

TEST(ComputeStatement, TargetsExpressionAndBodies) {
  StatementFixture f(
      "COMPUTE WS-TOTAL ROUNDED, WS-B = (A + B(I)) * FUNCTION MAX(C, D) / 100 ON SIZE ERROR "
      "MOVE 0 TO WS-TOTAL NOT ON SIZE ERROR ADD 1 TO N END-COMPUTE. NEXT-WORD",
      real_registry());
  auto stmt = parse_clean<models::ComputeStatement>(f);
  ASSERT_NE(stmt, nullptr);
  // The inner parentheses are needed because the preprocessor would split the macro argument at
  // commas inside braces.
  EXPECT_EQ(stmt->targets, (Targets{{"WS-TOTAL", true}, {"WS-B", false}}));
  ASSERT_NE(stmt->expression, nullptr);
  // The expression has to end before ON SIZE ERROR, and the comma inside the function's
  // parentheses must not end it.
  EXPECT_EQ(stmt->expression->text(), "(A + B(I)) * FUNCTION MAX(C, D) / 100");
  EXPECT_EQ(render_bodies(*stmt), "{on_size_error:[MOVE];not_on_size_error:[ADD]}");
  // Names come in source order, targets first. The literal 100 and the function name MAX are left
  // out, and so is N, which occurs only in a handler body.
  EXPECT_EQ(stmt->data_references, (Strings{"WS-TOTAL", "WS-B", "A", "B", "I", "C", "D"}));
  EXPECT_EQ(f.rest(), "NEXT-WORD");

  // EQUAL stands in for the equals sign, and with neither period nor END-COMPUTE the next verb,
  // MOVE, has to end the expression.
  StatementFixture equal("COMPUTE X EQUAL Y - 1 MOVE X TO Z", real_registry());
  auto second = parse_clean<models::ComputeStatement>(equal);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->expression->text(), "Y - 1");
  EXPECT_EQ(equal.rest(), "MOVE X TO Z");
}

struct DisplayCase {
  std::string source;
  // Literals keep their quotes, and qualifiers, subscripts and ALL stay with their item: TBL(I, 2)
  // is one item despite its comma.
  Strings items;
  // Kept in the case it was written in, so "upon sysout" gives "sysout".
  Text device;
  bool no_advancing;
  std::string rest;
};

TEST(DisplayStatement, ItemsDeviceAndAdvancing) {
  const DisplayCase cases[] = {
      {"DISPLAY 'ERROR READING FILE: ' WS-STATUS.",
       {"'ERROR READING FILE: '", "WS-STATUS"},
       none,
       false,
       ""},
      {"DISPLAY ACCT-ID OF ACCT-REC, TBL(I, 2) SPACES ALL '*' UPON CONSOLE WITH NO ADVANCING "
       "MOVE 1 TO X",
       {"ACCT-ID OF ACCT-REC", "TBL(I, 2)", "SPACES", "ALL '*'"},
       "CONSOLE",
       true,
       "MOVE 1 TO X"},
      {"display ws-a(1:3) upon sysout no advancing end-display", {"ws-a(1:3)"}, "sysout", true, ""},
      {"DISPLAY FUNCTION CURRENT-DATE LENGTH OF WS-X",
       {"FUNCTION CURRENT-DATE", "LENGTH OF WS-X"},
       none,
       false,
       ""},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.source);
    StatementFixture f(c.source, real_registry());
    auto stmt = parse_clean<models::DisplayStatement>(f);
    if (!stmt) continue;
    EXPECT_EQ(stmt->statement_type, "DISPLAY");
    EXPECT_EQ(stmt->display_items, c.items);
    EXPECT_EQ(stmt->output_device, c.device);
    EXPECT_EQ(stmt->no_advancing, c.no_advancing);
    EXPECT_EQ(f.rest(), c.rest);
  }
}

TEST(SetStatement, EveryFormat) {
  using Clauses = std::vector<models::SetClause>;
  // TRUE, FALSE, ON and OFF become the clause type themselves and leave the value unset, while
  // NULL is an ordinary value of type "TO". SW-1 TO ON SW-2 TO OFF must split into two clauses.
  const std::pair<std::string, Clauses> cases[] = {
      {"SET IDX TO 1.", {{{"IDX"}, "TO", "1"}}},
      {"SET IDX-A IDX-B UP BY 2", {{{"IDX-A", "IDX-B"}, "UP BY", "2"}}},
      {"SET WS-I DOWN BY WS-N", {{{"WS-I"}, "DOWN BY", "WS-N"}}},
      {"SET END-OF-FILE TO TRUE", {{{"END-OF-FILE"}, "TRUE", none}}},
      {"SET FLAG-A FLAG-B TO FALSE", {{{"FLAG-A", "FLAG-B"}, "FALSE", none}}},
      {"SET ADDRESS OF LK-REC TO WS-PTR", {{{"ADDRESS OF LK-REC"}, "TO", "WS-PTR"}}},
      {"SET WS-PTR TO ADDRESS OF WS-AREA", {{{"WS-PTR"}, "TO", "ADDRESS OF WS-AREA"}}},
      {"SET WS-PTR TO NULL", {{{"WS-PTR"}, "TO", "NULL"}}},
      {"SET PROC-PTR TO ENTRY 'SUBPGM'", {{{"PROC-PTR"}, "TO", "ENTRY 'SUBPGM'"}}},
      {"SET SW-1 TO ON SW-2 TO OFF", {{{"SW-1"}, "ON", none}, {{"SW-2"}, "OFF", none}}},
  };
  for (const auto& [source, clauses] : cases) {
    SCOPED_TRACE(source);
    StatementFixture f(source, real_registry());
    auto stmt = parse_clean<models::SetStatement>(f);
    if (!stmt) continue;
    EXPECT_EQ(stmt->statement_type, "SET");
    EXPECT_EQ(stmt->clauses, clauses);
    EXPECT_EQ(f.rest(), "");
  }
}

TEST(RemainingVerbs, ReportXmlJsonInvoke) {
  {
    // No periods separate the three statements, so the list of report names has to stop at the
    // verb GENERATE: it holds RPT-A and RPT-B only.
    StatementFixture f("INITIATE RPT-A RPT-B GENERATE DETAIL-LINE TERMINATE RPT-A.",
                       real_registry());
    auto initiate = parse_clean<models::InitiateStatement>(f);
    ASSERT_NE(initiate, nullptr);
    EXPECT_EQ(initiate->report_names, (Strings{"RPT-A", "RPT-B"}));
    auto generate = parse_clean<models::GenerateStatement>(f);
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(generate->report_name, "DETAIL-LINE");
    auto terminate = parse_clean<models::TerminateStatement>(f);
    ASSERT_NE(terminate, nullptr);
    EXPECT_EQ(terminate->report_names, (Strings{"RPT-A"}));
    EXPECT_EQ(f.rest(), "");
  }
  {
    // The encoding, NAME and SUPPRESS phrases aren't compared with any field, but the parser has
    // to get past them to reach both handlers.
    StatementFixture f(
        "XML GENERATE WS-DOC FROM CUST-REC COUNT IN WS-LEN WITH ENCODING 1208 "
        "NAME OF CUST-ID IS 'id' SUPPRESS CUST-NOTE WHEN SPACES ON EXCEPTION DISPLAY 'XML ERR' "
        "NOT ON EXCEPTION MOVE 1 TO OK END-XML",
        real_registry());
    auto stmt = parse_clean<models::XmlGenerateStatement>(f);
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->statement_type, "XML GENERATE");
    EXPECT_EQ(stmt->target, "WS-DOC");
    EXPECT_EQ(stmt->source, "CUST-REC");
    EXPECT_EQ(stmt->count_in, "WS-LEN");
    EXPECT_EQ(render_bodies(*stmt), "{on_exception:[DISPLAY];not_on_exception:[MOVE]}");
    EXPECT_EQ(f.rest(), "");
  }
  {
    // The handler is introduced by EXCEPTION without ON and must still be stored as on_exception.
    StatementFixture f(
        "XML PARSE WS-DOC PROCESSING PROCEDURE IS XML-HANDLER THRU XML-EXIT "
        "EXCEPTION DISPLAY XML-CODE END-XML",
        real_registry());
    auto stmt = parse_clean<models::XmlParseStatement>(f);
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->statement_type, "XML PARSE");
    EXPECT_EQ(stmt->source, "WS-DOC");
    EXPECT_EQ(stmt->processing_procedure, "XML-HANDLER");
    EXPECT_EQ(stmt->processing_procedure_thru, "XML-EXIT");
    EXPECT_EQ(render_bodies(*stmt), "{on_exception:[DISPLAY]}");
  }
  {
    // The first END-JSON has to close JSON GENERATE, or the second parse wouldn't start at JSON
    // PARSE. COUNT is written without IN here, and the second statement has only the negative
    // handler.
    StatementFixture f(
        "JSON GENERATE WS-JSON FROM CUST-REC COUNT WS-LEN "
        "ON EXCEPTION DISPLAY 'E' END-JSON JSON PARSE WS-JSON INTO CUST-REC "
        "WITH DETAIL NOT ON EXCEPTION DISPLAY 'OK' END-JSON.",
        real_registry());
    auto generate = parse_clean<models::JsonGenerateStatement>(f);
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(generate->statement_type, "JSON GENERATE");
    EXPECT_EQ(generate->target, "WS-JSON");
    EXPECT_EQ(generate->count_in, "WS-LEN");
    EXPECT_EQ(render_bodies(*generate), "{on_exception:[DISPLAY]}");
    auto parse = parse_clean<models::JsonParseStatement>(f);
    ASSERT_NE(parse, nullptr);
    EXPECT_EQ(parse->statement_type, "JSON PARSE");
    EXPECT_EQ(parse->source, "WS-JSON");
    EXPECT_EQ(parse->target, "CUST-REC");
    EXPECT_EQ(render_bodies(*parse), "{not_on_exception:[DISPLAY]}");
    EXPECT_EQ(f.rest(), "");
  }
  {
    StatementFixture f(
        "INVOKE WS-OBJ 'getName' USING BY VALUE WS-A WS-B RETURNING WS-NAME "
        "END-INVOKE",
        real_registry());
    auto stmt = parse_clean<models::InvokeStatement>(f);
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->object, "WS-OBJ");
    EXPECT_EQ(stmt->method, "'getName'");
    // BY VALUE is a passing mode, so neither word may show up among the parameters.
    EXPECT_EQ(stmt->using_parameters, (Strings{"WS-A", "WS-B"}));
    EXPECT_EQ(stmt->returning, "WS-NAME");
    // The method is a quoted literal and therefore not a data reference.
    EXPECT_EQ(stmt->data_references, (Strings{"WS-OBJ", "WS-A", "WS-B", "WS-NAME"}));
  }
}

}  // namespace
}  // namespace ostrevan
