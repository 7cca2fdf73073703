/*
 * Takes one COBOL source through the whole chain and compares the resulting I/O log as text. The
 * source is parsed, DynamicCallAnalyzer then stores the possible targets of dynamic CALLs on the
 * tree, and Kastrel reads that same tree to build its operations. The analyzer therefore has to
 * run before Kastrel, or the CALL entries would lack their possible values. A helper prints one
 * operation per line, with its source line, so that order, direction, variables and details are
 * checked together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/inventory/trees.hpp"
#include "ostrevan/analysis/kastrel.hpp"
#include "ostrevan/analysis/ylmaret.hpp"

namespace ostrevan::inventory_trees {
namespace {

using analysis::kastrel::IOOperation;
using analysis::kastrel::Kastrel;

constexpr std::string_view kProgram = R"(IDENTIFICATION DIVISION.
PROGRAM-ID. IOMIX.
ENVIRONMENT DIVISION.
INPUT-OUTPUT SECTION.
FILE-CONTROL.
    SELECT CUST-FILE ASSIGN TO CUSTDD
        ORGANIZATION IS INDEXED ACCESS MODE IS DYNAMIC
        RECORD KEY IS CUST-ID.
    SELECT RPT-FILE ASSIGN TO RPTDD.
DATA DIVISION.
FILE SECTION.
FD  CUST-FILE.
01  CUST-REC.
    05 CUST-ID       PIC X(6).
    05 CUST-NAME     PIC X(20).
FD  RPT-FILE.
01  RPT-LINE         PIC X(80).
WORKING-STORAGE SECTION.
01  WS-PGM           PIC X(8) VALUE 'SUBPGMA'.
01  WS-CUST          PIC X(26).
01  WS-DATE          PIC 9(8).
01  WS-COUNT         PIC 9(4) COMP.
01  WS-RC            PIC S9(4) COMP.
    EXEC SQL DECLARE C1 CURSOR FOR
        SELECT CUST_ID FROM CUSTOMER WHERE CUST_NAME > :WS-CUST
    END-EXEC.
PROCEDURE DIVISION.
MAIN-PARA.
    DISPLAY 'START ' WS-DATE UPON CONSOLE
    ACCEPT WS-DATE FROM DATE YYYYMMDD
    OPEN I-O CUST-FILE
    OPEN OUTPUT RPT-FILE
    READ CUST-FILE NEXT INTO WS-CUST
        AT END DISPLAY 'EOF'
    END-READ
    START CUST-FILE KEY IS >= CUST-ID
    REWRITE CUST-REC
    DELETE CUST-FILE RECORD
    WRITE RPT-LINE FROM WS-CUST
    CALL WS-PGM USING BY REFERENCE WS-CUST
                      BY CONTENT WS-DATE
                      BY VALUE WS-COUNT
                RETURNING WS-RC
    CALL 'LOGGER'
    EXEC SQL
        SELECT CUST_NAME INTO :WS-CUST FROM CUSTOMER
         WHERE CUST_ID = :CUST-ID
    END-EXEC
    EXEC SQL OPEN C1 END-EXEC
    EXEC SQL FETCH C1 INTO :CUST-ID, :WS-COUNT END-EXEC
    EXEC SQL
        INSERT INTO AUDIT_LOG (CUST_ID, RC)
               VALUES (:CUST-ID, :WS-RC)
    END-EXEC
    EXEC SQL
        UPDATE CUSTOMER SET CUST_NAME = :WS-CUST,
               CUST_NOTE = 'SET FROM :WS-CUST'
         WHERE CUST_ID = :CUST-ID
    END-EXEC
    EXEC SQL CLOSE C1 END-EXEC
    CLOSE CUST-FILE RPT-FILE
    GOBACK.
)";

// A missing target or line prints as "-", but an empty variable list prints nothing, so "SQL OPEN
// BIDIRECTIONAL C1" has a target and no variables. Variables and target are separated by blanks
// alone, so the last word before the details belongs to the target.
std::string brief(const std::vector<IOOperation>& ops) {
  std::string out;
  for (const IOOperation& op : ops) {
    out += op.category + " " + op.operation + " " + op.direction;
    for (const std::string& v : op.variables)
      out += " " + v;
    out += " " + op.target.value_or("-") + " " + op.details.dump() + " @" +
           (op.line ? std::to_string(*op.line) : "-") + "\n";
  }
  return out;
}

TEST(KastrelParsed, FilesSqlCallsAndConsole) {
  const ParseResult parsed = parse_fixed(kProgram);
  // The message is evaluated on failure alone, so front() is not called on an empty list. Stopping
  // here also keeps a parse error from appearing as a long text difference further down.
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().message;
  // This changes the tree in place: it fills in the possible values that the four WS-PGM entries
  // below show.
  analysis::ylmaret::DynamicCallAnalyzer().analyze(*parsed.program);
  const auto report = Kastrel().analyze(*parsed.program);
  EXPECT_EQ(report.program_name, "IOMIX");
  EXPECT_EQ(
      brief(report.operations),
      R"log(CALL CALL WS-PGM BIDIRECTIONAL WS-CUST WS-PGM {"is_dynamic":true,"possible_values":["SUBPGMA"],"passing_mode":"REFERENCE"} @40
CALL CALL WS-PGM INPUT WS-DATE WS-PGM {"is_dynamic":true,"possible_values":["SUBPGMA"],"passing_mode":"CONTENT"} @40
CALL CALL WS-PGM INPUT WS-COUNT WS-PGM {"is_dynamic":true,"possible_values":["SUBPGMA"],"passing_mode":"VALUE"} @40
CALL CALL WS-PGM OUTPUT WS-RC WS-PGM {"is_dynamic":true,"possible_values":["SUBPGMA"],"passing_mode":"RETURNING"} @40
CALL CALL LOGGER BIDIRECTIONAL LOGGER {"is_dynamic":false} @44
SQL SELECT OUTPUT WS-CUST CUSTOMER {"sql_type":"SELECT","sql_text":"SELECT CUST_NAME INTO :WS-CUST FROM CUSTOMER WHERE CUST_ID = :CUST-ID","tables":["CUSTOMER"]} @45
SQL SELECT INPUT CUST-ID CUSTOMER {"sql_type":"SELECT","sql_text":"SELECT CUST_NAME INTO :WS-CUST FROM CUSTOMER WHERE CUST_ID = :CUST-ID","tables":["CUSTOMER"]} @45
SQL OPEN BIDIRECTIONAL C1 {"sql_type":"OPEN","sql_text":"OPEN C1","cursor_name":"C1"} @49
SQL FETCH OUTPUT CUST-ID WS-COUNT C1 {"sql_type":"FETCH","sql_text":"FETCH C1 INTO :CUST-ID, :WS-COUNT","cursor_name":"C1"} @50
SQL INSERT INPUT CUST-ID WS-RC AUDIT_LOG {"sql_type":"INSERT","sql_text":"INSERT INTO AUDIT_LOG (CUST_ID, RC) VALUES (:CUST-ID, :WS-RC)","tables":["AUDIT_LOG"]} @51
SQL UPDATE INPUT WS-CUST CUST-ID CUSTOMER {"sql_type":"UPDATE","sql_text":"UPDATE CUSTOMER SET CUST_NAME = :WS-CUST, CUST_NOTE = 'SET FROM :WS-CUST' WHERE CUST_ID = :CUST-ID","tables":["CUSTOMER"]} @55
SQL CLOSE BIDIRECTIONAL C1 {"sql_type":"CLOSE","sql_text":"CLOSE C1","cursor_name":"C1"} @60
FILE-IO OPEN I-O BIDIRECTIONAL CUST-FILE {"open_mode":"I-O"} @31
FILE-IO OPEN OUTPUT OUTPUT RPT-FILE {"open_mode":"OUTPUT"} @32
FILE-IO READ INPUT WS-CUST CUST-FILE {"access_mode":"NEXT"} @33
FILE-IO START INPUT CUST-FILE {"key_condition":">= CUST-ID"} @36
FILE-IO REWRITE OUTPUT CUST-REC CUST-FILE {} @37
FILE-IO DELETE OUTPUT CUST-FILE {} @38
FILE-IO WRITE OUTPUT WS-CUST RPT-FILE {"from_clause":"WS-CUST"} @39
FILE-IO CLOSE BIDIRECTIONAL CUST-FILE {} @61
FILE-IO CLOSE BIDIRECTIONAL RPT-FILE {} @61
CONSOLE-IO DISPLAY OUTPUT 'START ' WS-DATE CONSOLE {"output_device":"CONSOLE"} @29
CONSOLE-IO ACCEPT INPUT WS-DATE DATE YYYYMMDD {"from_source":"DATE YYYYMMDD"} @30
CONSOLE-IO DISPLAY OUTPUT 'EOF' - {"output_device":null} @34
)log");
}

}  // namespace
}  // namespace ostrevan::inventory_trees
