// CALL statements whose missing period runs into the next paragraph or section header.

#include "ostrevan/parsers/statements/brontis.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parser.hpp"
#include "parsers/statements/call_bodies.hpp"
#include "support/fixed_format.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan {
namespace {

using models::CallParameter;
using models::CallStatement;
using parsers::statements::CallStatementParser;
using test_support::Body;
using test_support::describe_body;
using test_support::StatementFixture;
using ::testing::HasSubstr;

using test_support::fixed;

std::string missing_period(std::string_view kind, std::string_view name, int line) {
  return "Possible missing period: statement ran into " + std::string(kind) + " '" +
         std::string(name) + "' at line " + std::to_string(line);
}

// The rows fill these fields by position, so the order here is part of the table: swapping
// returning and giving would still compile and silently change what is checked.
struct HeaderCase {
  std::string label;
  // Text at the start of a line therefore falls in Area A, where headers are recognised, and the
  // four leading spaces before CALL move it to column 12, in Area B.
  std::string source;  // fixed format, from column 8
  std::optional<std::string> program;
  std::vector<CallParameter> params;
  std::optional<std::string> returning;
  std::optional<std::string> giving;
  // Is nullopt when no handler statement was parsed, even if ON EXCEPTION was written, as in the
  // rows where XYZ is the handler's only verb.
  Body on_exception;
  std::string rest;
  // Listed in the order they are raised: when an unsupported verb is skipped up to a header, the
  // verb's warning comes before the header's.
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};

// A CALL whose period is missing stops before the next header, wherever it stands in the
// statement, and leaves the header in the stream with one warning.
TEST(CallStatementParser, StopsBeforeTheNextHeader) {
  const std::string paragraph = missing_period("paragraph header", "NEXT-PARA", 2);
  const std::string section = missing_period("section header", "LAST-PARA", 2);
  // A clause cut off by the header keeps what it has and adds nothing. In 'USING A BY VALUE'
  // followed by LAST-PARA SECTION, the mode changes but no item follows, so the parameters stay at
  // A by reference. END PROGRAM also stops the skipping of XYZ's operands, but it is no paragraph
  // or section header, so that row lists a single warning.
  const std::vector<HeaderCase> cases = {
      {"USING item, then a paragraph header",
       "    CALL 'X' USING Y\nNEXT-PARA.\n    DISPLAY 'N'.",
       "X",
       {{"Y", "REFERENCE"}},
       {},
       {},
       std::nullopt,
       "NEXT-PARA . DISPLAY N .",
       {paragraph},
       {}},
      {"USING item, then a section header",
       "    CALL 'X' USING Y\nLAST-PARA SECTION.",
       "X",
       {{"Y", "REFERENCE"}},
       {},
       {},
       std::nullopt,
       "LAST-PARA SECTION .",
       {section},
       {}},
      {"items after BY CONTENT",
       "    CALL 'X' USING BY CONTENT A B\nNEXT-PARA.",
       "X",
       {{"A", "CONTENT"}, {"B", "CONTENT"}},
       {},
       {},
       std::nullopt,
       "NEXT-PARA .",
       {paragraph},
       {}},
      {"the header right after BY VALUE",
       "    CALL 'X' USING A BY VALUE\nLAST-PARA SECTION.",
       "X",
       {{"A", "REFERENCE"}},
       {},
       {},
       std::nullopt,
       "LAST-PARA SECTION .",
       {section},
       {}},
      {"the header right after BY REFERENCE",
       "    CALL 'X' USING A BY REFERENCE\nNEXT-PARA.",
       "X",
       {{"A", "REFERENCE"}},
       {},
       {},
       std::nullopt,
       "NEXT-PARA .",
       {paragraph},
       {}},
      {"the header right after BY without a mode word",
       "    CALL 'X' USING BY\nNEXT-PARA.",
       "X",
       {},
       {},
       {},
       std::nullopt,
       "NEXT-PARA .",
       {paragraph},
       {}},
      {"the header right after USING",
       "    CALL 'X' USING\nNEXT-PARA.",
       "X",
       {},
       {},
       {},
       std::nullopt,
       "NEXT-PARA .",
       {paragraph},
       {}},
      {"RETURNING without its target",
       "    CALL 'X' USING A RETURNING\nNEXT-PARA.",
       "X",
       {{"A", "REFERENCE"}},
       {},
       {},
       std::nullopt,
       "NEXT-PARA .",
       {paragraph},
       {}},
      {"GIVING without its target",
       "    CALL 'X' GIVING\nLAST-PARA SECTION.",
       "X",
       {},
       {},
       {},
       std::nullopt,
       "LAST-PARA SECTION .",
       {section},
       {}},
      {"the header after a RETURNING target",
       "    CALL 'X' RETURNING RC\nNEXT-PARA.",
       "X",
       {},
       "RC",
       {},
       std::nullopt,
       "NEXT-PARA .",
       {paragraph},
       {}},
      {"the header right after the program name",
       "    CALL 'X'\nNEXT-PARA.",
       "X",
       {},
       {},
       {},
       std::nullopt,
       "NEXT-PARA .",
       {paragraph},
       {}},
      {"a bare CALL takes no header as its program name",
       "    CALL\nNEXT-PARA.",
       std::nullopt,
       {},
       {},
       {},
       std::nullopt,
       "NEXT-PARA .",
       {paragraph},
       {"CALL statement requires a program name (literal or variable)"}},
      {"an all-digit paragraph name",
       "    CALL 'X' USING A\n0100.",
       "X",
       {{"A", "REFERENCE"}},
       {},
       {},
       std::nullopt,
       "0100 .",
       {missing_period("paragraph header", "0100", 2)},
       {}},
      {"an exception handler body",
       "    CALL 'X' USING A ON EXCEPTION DISPLAY 'E'\nNEXT-PARA.",
       "X",
       {{"A", "REFERENCE"}},
       {},
       {},
       Body{{"DISPLAY"}},
       "NEXT-PARA .",
       {paragraph},
       {}},
      {"an unsupported verb's operands in a handler",
       "    CALL 'X' ON EXCEPTION XYZ A\nNEXT-PARA.",
       "X",
       {},
       {},
       {},
       std::nullopt,
       "NEXT-PARA .",
       {"Unsupported statement 'XYZ' at line 1 skipped inside a CALL exception/overflow handler: "
        "no parser is registered for this verb; its tokens were discarded up to the next "
        "statement boundary",
        paragraph},
       {}},
      {"END PROGRAM ends a handler body without a warning",
       "    CALL 'X' ON EXCEPTION XYZ A\nEND PROGRAM P.",
       "X",
       {},
       {},
       {},
       std::nullopt,
       "END PROGRAM P .",
       {"Unsupported statement 'XYZ' at line 1 skipped inside a CALL exception/overflow handler: "
        "no parser is registered for this verb; its tokens were discarded up to the next "
        "statement boundary"},
       {}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The shifted text and the fixed format belong together, because the column decides: NEXT-PARA
    // in column 8 is a header, while the same name in column 13 is an operand.
    StatementFixture fixture(fixed(c.source), {.format = core::SourceFormat::fixed});
    auto stmt = fixture.parse<CallStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->called_program, c.program);
    EXPECT_EQ(stmt->using_parameters, c.params);
    EXPECT_EQ(stmt->returning_parameter, c.returning);
    EXPECT_EQ(stmt->giving_parameter, c.giving);
    EXPECT_EQ(describe_body(stmt->on_exception), c.on_exception);
    EXPECT_EQ(fixture.rest(), c.rest);
    // Compares whole vectors, so the text, the number and the order of the warnings must match,
    // and an extra warning for the same header fails.
    EXPECT_EQ(fixture.host.warnings, c.warnings);
    EXPECT_EQ(fixture.error_messages(), c.errors);
  }
}

// What only looks like a header stays part of the statement: a known data name in Area A, a
// name in Area B, a name that is not first on its line.
TEST(CallStatementParser, NamesThatAreNoHeadersAreOperands) {
  struct NotHeaderCase {
    std::string label;
    std::string source;  // fixed format, from column 8
    std::optional<std::string> program;
    std::vector<CallParameter> params;
    std::optional<std::string> returning;
  };
  // Each row fails one condition for being a header. Five leading spaces put NEXT-PARA in column
  // 13, outside Area A; in the last row it shares its line with CALL; WS-B meets the layout
  // conditions but is a known data name.
  const std::vector<NotHeaderCase> cases = {
      {"known data name in Area A after USING",
       "    CALL 'X' USING A\nWS-B.",
       "X",
       {{"A", "REFERENCE"}, {"WS-B", "REFERENCE"}},
       {}},
      {"known data name in Area A after BY CONTENT",
       "    CALL 'X' USING BY CONTENT\nWS-B.",
       "X",
       {{"WS-B", "CONTENT"}},
       {}},
      {"known data name in Area A as the dynamic program name", "    CALL\nWS-B.", "WS-B", {}, {}},
      {"known data name in Area A as the RETURNING target",
       "    CALL 'X' RETURNING\nWS-B.",
       "X",
       {},
       "WS-B"},
      {"name in Area B",
       "    CALL 'X' USING A\n     NEXT-PARA.",
       "X",
       {{"A", "REFERENCE"}, {"NEXT-PARA", "REFERENCE"}},
       {}},
      {"name not first on its line",
       "CALL 'X' USING A NEXT-PARA.",
       "X",
       {{"A", "REFERENCE"}, {"NEXT-PARA", "REFERENCE"}},
       {}},
  };
  for (const NotHeaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    // WS-B is declared known for all rows, but NEXT-PARA is not, so the rows with NEXT-PARA are
    // decided by its place in the source alone.
    StatementFixture fixture(fixed(c.source),
                             {.format = core::SourceFormat::fixed, .known_data_names = {"WS-B"}});
    auto stmt = fixture.parse<CallStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->called_program, c.program);
    EXPECT_EQ(stmt->using_parameters, c.params);
    EXPECT_EQ(stmt->returning_parameter, c.returning);
    // The period after the name closes the CALL and is consumed with it, where a header would have
    // kept its period in the stream.
    EXPECT_EQ(fixture.rest(), "");
    EXPECT_TRUE(fixture.host.warnings.empty());
    EXPECT_TRUE(fixture.host.errors.empty());
  }
}

// The headers a CALL without its period runs into stay in the PROCEDURE DIVISION's structure.
TEST(CallStatementParser, HeadersAfterAnUnclosedCallStayInTheProgram) {
  const ParseResult result = parse_cobol(fixed(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. CALLER.
DATA DIVISION.
WORKING-STORAGE SECTION.
01 Y PIC X.
01 Z PIC X.
PROCEDURE DIVISION.
FIRST-PARA.
    CALL 'X' USING Y
NEXT-PARA.
    CALL 'SUB' USING BY CONTENT Z
LAST-PARA SECTION.
    CALL 'X' USING Y.
)"),
                                         "caller.cbl");
  const auto& procedure = result.program->procedure_division;
  ASSERT_NE(procedure, nullptr);
  std::vector<std::string> paragraphs;
  std::vector<std::vector<CallParameter>> usings;
  for (const auto& paragraph : procedure->paragraphs) {
    paragraphs.push_back(paragraph->paragraph_name);
    for (const auto& statement : paragraph->statements) {
      auto call = std::dynamic_pointer_cast<CallStatement>(statement);
      // Both paragraphs may hold nothing but CALL statements; a header parsed as a statement of
      // its own would give a null cast here.
      ASSERT_NE(call, nullptr);
      usings.push_back(call->using_parameters);
    }
  }
  // LAST-PARA opens a section, so neither its name nor its CALL shows up in this walk: the source
  // has three CALLs, but two parameter lists are collected.
  EXPECT_EQ(paragraphs, (std::vector<std::string>{"FIRST-PARA", "NEXT-PARA"}));
  EXPECT_EQ(usings,
            (std::vector<std::vector<CallParameter>>{{{"Y", "REFERENCE"}}, {{"Z", "CONTENT"}}}));
  // Fatal, because the next line indexes the first section.
  ASSERT_EQ(procedure->sections().size(), 1u);
  EXPECT_EQ(procedure->sections()[0]->section_name, "LAST-PARA");
  using ::testing::Field;
  // The code is checked apart from the text, so that callers can tell this kind of warning without
  // reading the message.
  for (const auto& warning : result.warnings)
    EXPECT_EQ(warning.code, core::DiagnosticCode::missing_period);
  EXPECT_THAT(
      result.warnings,
      ::testing::ElementsAre(Field(&core::Diagnostic::message,
                                   HasSubstr(missing_period("paragraph header", "NEXT-PARA", 10))),
                             Field(&core::Diagnostic::message,
                                   HasSubstr(missing_period("section header", "LAST-PARA", 12)))));
  // A missing period is reported as a warning and leaves the error list empty, even though it
  // happens twice here.
  EXPECT_TRUE(result.errors.empty());
}

}  // namespace
}  // namespace ostrevan
