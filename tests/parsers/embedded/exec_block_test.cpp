// EXEC blocks in parsed programs: nodes in both divisions, in clause bodies, and the program's
// IMS interface calls.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/exec_statements.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parser.hpp"
#include "support/fixed_format.hpp"

namespace ostrevan {
namespace {

using Names = std::vector<std::string>;

using test_support::fixed;

// Uses the dynamic class of the nodes, so one comparison checks both their kinds and their order.
Names class_names(const std::vector<models::NodePtr>& nodes) {
  Names out;
  for (const auto& node : nodes)
    out.emplace_back(node->class_name());
  return out;
}

constexpr std::string_view kProgram = R"(IDENTIFICATION DIVISION.
PROGRAM-ID. EXECS.
DATA DIVISION.
WORKING-STORAGE SECTION.
    EXEC SQL INCLUDE SQLCA END-EXEC.
    EXEC SQL DECLARE CUST TABLE
      ( CUST_ID  INTEGER NOT NULL,
        CUST_NM  VARCHAR(30) )
    END-EXEC.
01  WS-ID     PIC S9(9) COMP.
01  FUNC-GU   PIC X(4) VALUE 'GU  '.
PROCEDURE DIVISION.
MAIN-PARA.
    EXEC SQL
        SELECT CUST_NM
          INTO :WS-NAME
          FROM CUST
         WHERE CUST_ID = :WS-ID
    END-EXEC
    EXEC CICS READ FILE('CUSTF') INTO(WS-REC)
              RIDFLD(WS-ID) RESP(WS-RESP)
    END-EXEC.
    CALL 'CBLTDLI' USING FUNC-GU DB-PCB IO-AREA SSA-1
        ON EXCEPTION
            EXEC CICS RETURN END-EXEC
            CALL "aibtdli" USING FUNC-GU AIB
    END-CALL
    EXEC DLI GU USING PCB(1) SEGMENT(CUSTSEG) INTO(WS-REC)
    END-EXEC
    CALL WS-PGM USING WS-ID
    CALL ' CEETDLI ' USING FUNC-GU.
)";

TEST(ExecBlocksInAProgram, EveryBlockIsANodeInItsDivision) {
  const ParseResult result = parse_cobol(fixed(kProgram), "execs.cbl");
  EXPECT_TRUE(result.errors.empty());
  // A block without a parser is counted under its language, so an absent key shows that the block
  // was parsed.
  EXPECT_EQ(result.statements_skipped.count("EXEC SQL"), 0u);
  EXPECT_EQ(result.statements_skipped.count("EXEC CICS"), 0u);
  EXPECT_EQ(result.statements_skipped.count("EXEC DLI"), 0u);

  const auto& program = *result.program;
  const auto* data = dynamic_cast<const models::CobolDataDivision*>(program.data_division.get());
  ASSERT_NE(data, nullptr);
  const auto& storage = data->working_storage_section->children;
  // Guards the two indexed reads below; the SQL blocks come first because they stand before the 01
  // items in the source.
  ASSERT_GE(storage.size(), 2u);
  EXPECT_EQ(storage[0]->class_name(), "ExecSQLStatement");
  const auto table = std::dynamic_pointer_cast<models::DeclareTableStatement>(storage[1]);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->table_name, "CUST");
  ASSERT_EQ(table->columns.size(), 2u);
  // CUST_NM is VARCHAR(30), which needs two COBOL fields, one for the length and one for the text.
  EXPECT_EQ(table->columns[1].cobol_group_fields.size(), 2u);

  const auto statements = program.get_all_statements();
  // The list is flattened in source order: the two statements of the ON EXCEPTION body, at indexes
  // 3 and 4, follow the CALL that holds them at index 2. The casts below rely on these positions.
  EXPECT_EQ(class_names(statements),
            (Names{"ExecSQLStatement", "ExecCICSStatement", "CallStatement", "ExecCICSStatement",
                   "CallStatement", "ExecDLIStatement", "CallStatement", "CallStatement"}));
  const auto select = std::dynamic_pointer_cast<models::ExecSQLStatement>(statements[0]);
  // Line breaks and indentation inside the block shrink to single spaces, and the EXEC SQL and
  // END-EXEC words are gone.
  EXPECT_EQ(select->sql_text, "SELECT CUST_NM INTO :WS-NAME FROM CUST WHERE CUST_ID = :WS-ID");
  EXPECT_EQ(select->into_variables, Names{"WS-NAME"});
  EXPECT_EQ(select->host_variables, (Names{"WS-NAME", "WS-ID"}));
  EXPECT_EQ(select->tables, Names{"CUST"});
  EXPECT_EQ(select->location, models::SourceLocation(14, 12));
  const auto read = std::dynamic_pointer_cast<models::ExecCICSStatement>(statements[1]);
  EXPECT_EQ(read->command, "READ");
  // The literal 'CUSTF' is no data name, so the list starts with the INTO area.
  EXPECT_EQ(read->data_references, (Names{"WS-REC", "WS-ID", "WS-RESP"}));
  const auto nested = std::dynamic_pointer_cast<models::ExecCICSStatement>(statements[3]);
  EXPECT_EQ(nested->command, "RETURN");
  const auto dli = std::dynamic_pointer_cast<models::ExecDLIStatement>(statements[5]);
  EXPECT_EQ(dli->function, "GU");
  EXPECT_EQ(dli->statement_type, "EXEC DLI");
}

TEST(ExecBlocksInAProgram, ImsInterfaceCallsAreTheDliCallsInSourceOrder) {
  const ParseResult result = parse_cobol(fixed(kProgram), "execs.cbl");
  Names called;
  for (const auto& node : result.program->get_ims_interface_calls()) {
    const auto call = std::dynamic_pointer_cast<models::CallStatement>(node);
    ASSERT_TRUE(call);
    // The fallback text makes a call without a program show up as a mismatch instead of
    // dereferencing an empty optional.
    called.push_back(call->called_program.value_or("<none>"));
  }
  // The nested call is included; the dynamic call through WS-PGM is not an IMS one.
  EXPECT_EQ(called, (Names{"CBLTDLI", "aibtdli", " CEETDLI "}));
}

TEST(ExecBlocksInAProgram, ImsInterfaceNamesAreComparedWithoutQuotesOrCase) {
  auto program = std::make_shared<models::CobolProgram>("P");
  auto division = std::make_shared<models::CobolDivision>("PROCEDURE", std::nullopt);
  auto paragraph = std::make_shared<models::CobolParagraph>("P1", std::nullopt);
  // The tree is built by hand so that names can carry their quotes, which parsed calls don't. A
  // matching pair of quotes and lower case still match. The longer CBLTDLIX, the name with two
  // different quote marks and the empty name do not.
  for (const char* name : {"'CBLTDLI'", "\"ceetdli\"", "CBLTDLIX", "'AIBTDLI\"", ""}) {
    auto call = std::make_shared<models::CallStatement>();
    call->set_called_program(name, false);
    paragraph->add_statement(call);
  }
  // A call with no program set must be left out as well; the loop below dereferences the name of
  // whatever comes back.
  paragraph->add_statement(std::make_shared<models::CallStatement>());
  division->add_paragraph(paragraph);
  program->procedure_division = division;
  Names called;
  for (const auto& node : program->get_ims_interface_calls())
    called.push_back(*std::dynamic_pointer_cast<models::CallStatement>(node)->called_program);
  EXPECT_EQ(called, (Names{"'CBLTDLI'", "\"ceetdli\""}));
}

TEST(ExecBlocksInAProgram, OtherLanguagesAreSkippedWithAWarning) {
  // The SQL block directly after the HTML one shows that skipping stops at END-EXEC and does not
  // swallow the next statement.
  const ParseResult result = parse_cobol(fixed(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. OTHER.
PROCEDURE DIVISION.
MAIN-PARA.
    EXEC HTML <B>HI</B> END-EXEC
    EXEC SQL COMMIT END-EXEC
    GOBACK.
)"),
                                         "other.cbl");
  EXPECT_EQ(result.statements_skipped.count("EXEC HTML"), 1u);
  const auto statements = result.program->get_all_statements();
  ASSERT_FALSE(statements.empty());
  // The HTML block leaves no node, so the COMMIT comes first.
  EXPECT_EQ(statements[0]->class_name(), "ExecSQLStatement");
}

}  // namespace
}  // namespace ostrevan
