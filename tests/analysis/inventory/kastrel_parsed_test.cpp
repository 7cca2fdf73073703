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
    CLOSE CUST-FILE RPT-FILE
    GOBACK.
)";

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

TEST(KastrelParsed, FilesCallsAndConsole) {
  const ParseResult parsed = parse_fixed(kProgram);
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().message;
  analysis::ylmaret::DynamicCallAnalyzer().analyze(*parsed.program);
  const auto report = Kastrel().analyze(*parsed.program);
  EXPECT_EQ(report.program_name, "IOMIX");
  EXPECT_EQ(
      brief(report.operations),
      R"(CALL CALL WS-PGM BIDIRECTIONAL WS-CUST WS-PGM {"is_dynamic":true,"possible_values":["SUBPGMA"],"passing_mode":"REFERENCE"} @37
CALL CALL WS-PGM INPUT WS-DATE WS-PGM {"is_dynamic":true,"possible_values":["SUBPGMA"],"passing_mode":"CONTENT"} @37
CALL CALL WS-PGM INPUT WS-COUNT WS-PGM {"is_dynamic":true,"possible_values":["SUBPGMA"],"passing_mode":"VALUE"} @37
CALL CALL WS-PGM OUTPUT WS-RC WS-PGM {"is_dynamic":true,"possible_values":["SUBPGMA"],"passing_mode":"RETURNING"} @37
CALL CALL LOGGER BIDIRECTIONAL LOGGER {"is_dynamic":false} @41
FILE-IO OPEN I-O BIDIRECTIONAL CUST-FILE {"open_mode":"I-O"} @28
FILE-IO OPEN OUTPUT OUTPUT RPT-FILE {"open_mode":"OUTPUT"} @29
FILE-IO READ INPUT WS-CUST CUST-FILE {"access_mode":"NEXT"} @30
FILE-IO START INPUT CUST-FILE {"key_condition":">= CUST-ID"} @33
FILE-IO REWRITE OUTPUT CUST-REC CUST-FILE {} @34
FILE-IO DELETE OUTPUT CUST-FILE {} @35
FILE-IO WRITE OUTPUT WS-CUST RPT-FILE {"from_clause":"WS-CUST"} @36
FILE-IO CLOSE BIDIRECTIONAL CUST-FILE {} @42
FILE-IO CLOSE BIDIRECTIONAL RPT-FILE {} @42
CONSOLE-IO DISPLAY OUTPUT 'START ' WS-DATE CONSOLE {"output_device":"CONSOLE"} @26
CONSOLE-IO ACCEPT INPUT WS-DATE DATE YYYYMMDD {"from_source":"DATE YYYYMMDD"} @27
CONSOLE-IO DISPLAY OUTPUT 'EOF' - {"output_device":null} @31
)");
}

}  // namespace
}  // namespace ostrevan::inventory_trees
