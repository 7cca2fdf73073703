/*
 * Runs the CICS and DLI command parsers over tables of command texts and compares the parsed
 * statement with the expected one. Two parameterized suites share one row type, whose command
 * column is checked against the CICS command in one suite and the DLI function in the other. A
 * further command form needs just another row in the matching table. The rows don't spell out the
 * operand list: it is derived from the expected options, so the parser's options and operands are
 * also held consistent with one another.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ostrevan/models/exec_statements.hpp"
#include "ostrevan/parsers/embedded/commands.hpp"

namespace ostrevan::parsers::embedded {
namespace {

using models::ExecOption;
using models::ExecOptions;
using Names = std::vector<std::string>;

// The options and data names stand in source order. An option without an argument carries nullopt,
// which is distinct from an empty argument. Data names keep duplicates: the READ row lists
// WS-CARD-RID-ACCT-ID-X twice, once from RIDFLD and once from the LENGTH OF in KEYLENGTH.
struct CommandCase {
  std::string text;
  std::string command;
  ExecOptions options;
  Names data_references;
};

// The arguments in order: what operands holds.
Names operand_texts(const ExecOptions& options) {
  Names out;
  for (const ExecOption& option : options) {
    // Flags such as ERASE add nothing, so the SEND MAP row with its five options gives three
    // operands: 'COSGN0A' with its quotes, LIT-MAPSET and COSGN0AO.
    if (option.argument) out.push_back(*option.argument);
  }
  return out;
}

// GoogleTest finds this overload through the namespace of CommandCase and uses it to show the
// parameter by its text. Without it a failure would print the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.text;
}

class CicsCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CicsCommandTest, CommandOptionsAndDataNames) {
  const CommandCase& c = GetParam();
  // The position is arbitrary, as no expectation here reads it back.
  const auto statement = parse_cics(c.text, models::SourceLocation{7, 12});
  EXPECT_EQ(statement->statement_type, "EXEC CICS");
  // The text must come back untouched while the command is folded to upper case: "send text
  // from(ws-msg)" keeps its spelling here but gives "SEND TEXT" below.
  EXPECT_EQ(statement->command_text, c.text);
  EXPECT_EQ(statement->command, c.command);
  EXPECT_EQ(statement->options, c.options);
  EXPECT_EQ(statement->data_references, c.data_references);
  EXPECT_EQ(statement->operands, operand_texts(c.options));
}

// A second word can join the command. With an argument it is an option as well, so MAP('COSGN0A')
// gives both "SEND MAP" and a MAP option, while TEXT and TS give no option. Literals, numbers,
// condition labels and DFHRESP(NORMAL) yield no data names, but subscripts and lengths do:
// WS-AREA(1:WS-LEN) yields WS-AREA and WS-LEN. The parenthesis inside 'CH(1)' must not end the
// argument, and an unclosed argument runs to the end of the text. Empty text gives an empty
// command rather than a failure.
INSTANTIATE_TEST_SUITE_P(
    RealForms, CicsCommandTest,
    ::testing::Values(
        CommandCase{"READ DATASET (LIT-CARDXREFNAME-ACCT-PATH) RIDFLD (WS-CARD-RID-ACCT-ID-X) "
                    "KEYLENGTH (LENGTH OF WS-CARD-RID-ACCT-ID-X) INTO (CARD-XREF-RECORD) "
                    "LENGTH (LENGTH OF CARD-XREF-RECORD) RESP (WS-RESP-CD) RESP2 (WS-REAS-CD)",
                    "READ",
                    {{"DATASET", "LIT-CARDXREFNAME-ACCT-PATH"},
                     {"RIDFLD", "WS-CARD-RID-ACCT-ID-X"},
                     {"KEYLENGTH", "LENGTH OF WS-CARD-RID-ACCT-ID-X"},
                     {"INTO", "CARD-XREF-RECORD"},
                     {"LENGTH", "LENGTH OF CARD-XREF-RECORD"},
                     {"RESP", "WS-RESP-CD"},
                     {"RESP2", "WS-REAS-CD"}},
                    {"LIT-CARDXREFNAME-ACCT-PATH", "WS-CARD-RID-ACCT-ID-X", "WS-CARD-RID-ACCT-ID-X",
                     "CARD-XREF-RECORD", "CARD-XREF-RECORD", "WS-RESP-CD", "WS-REAS-CD"}},
        CommandCase{"SEND MAP('COSGN0A') MAPSET(LIT-MAPSET) FROM(COSGN0AO) ERASE CURSOR",
                    "SEND MAP",
                    {{"MAP", "'COSGN0A'"},
                     {"MAPSET", "LIT-MAPSET"},
                     {"FROM", "COSGN0AO"},
                     {"ERASE", std::nullopt},
                     {"CURSOR", std::nullopt}},
                    {"LIT-MAPSET", "COSGN0AO"}},
        CommandCase{"send text from(ws-msg) length(80) erase freekb",
                    "SEND TEXT",
                    {{"FROM", "ws-msg"},
                     {"LENGTH", "80"},
                     {"ERASE", std::nullopt},
                     {"FREEKB", std::nullopt}},
                    {"ws-msg"}},
        CommandCase{"XCTL PROGRAM (CDEMO-TO-PROGRAM) COMMAREA(CARDDEMO-COMMAREA)",
                    "XCTL",
                    {{"PROGRAM", "CDEMO-TO-PROGRAM"}, {"COMMAREA", "CARDDEMO-COMMAREA"}},
                    {"CDEMO-TO-PROGRAM", "CARDDEMO-COMMAREA"}},
        CommandCase{"LINK PROGRAM('COBSWAIT') COMMAREA(WS-AREA(1:WS-LEN))",
                    "LINK",
                    {{"PROGRAM", "'COBSWAIT'"}, {"COMMAREA", "WS-AREA(1:WS-LEN)"}},
                    {"WS-AREA", "WS-LEN"}},
        CommandCase{"RETURN TRANSID (LIT-THISTRANID) COMMAREA (WS-COMMAREA) "
                    "LENGTH(LENGTH OF WS-COMMAREA)",
                    "RETURN",
                    {{"TRANSID", "LIT-THISTRANID"},
                     {"COMMAREA", "WS-COMMAREA"},
                     {"LENGTH", "LENGTH OF WS-COMMAREA"}},
                    {"LIT-THISTRANID", "WS-COMMAREA", "WS-COMMAREA"}},
        CommandCase{"RETURN", "RETURN", {}, {}},
        CommandCase{
            "HANDLE CONDITION NOTFND(9000-NOT-FOUND) ERROR(9999-ERR) ENDFILE",
            "HANDLE CONDITION",
            {{"NOTFND", "9000-NOT-FOUND"}, {"ERROR", "9999-ERR"}, {"ENDFILE", std::nullopt}},
            {}},
        CommandCase{
            "HANDLE ABEND LABEL(ABEND-ROUTINE)", "HANDLE ABEND", {{"LABEL", "ABEND-ROUTINE"}}, {}},
        CommandCase{"SYNCPOINT ROLLBACK", "SYNCPOINT", {{"ROLLBACK", std::nullopt}}, {}},
        CommandCase{"ABEND ABCODE('9999')", "ABEND", {{"ABCODE", "'9999'"}}, {}},
        CommandCase{
            "WRITEQ TS QUEUE(WS-Q) FROM(WS-REC) ITEM(WS-ITEM) MAIN",
            "WRITEQ TS",
            {{"QUEUE", "WS-Q"}, {"FROM", "WS-REC"}, {"ITEM", "WS-ITEM"}, {"MAIN", std::nullopt}},
            {"WS-Q", "WS-REC", "WS-ITEM"}},
        CommandCase{"GET CONTAINER(WS-CONT) CHANNEL('CH(1)') INTO(WS-DATA) "
                    "RESP(WS-RESP) NOHANDLE",
                    "GET CONTAINER",
                    {{"CONTAINER", "WS-CONT"},
                     {"CHANNEL", "'CH(1)'"},
                     {"INTO", "WS-DATA"},
                     {"RESP", "WS-RESP"},
                     {"NOHANDLE", std::nullopt}},
                    {"WS-CONT", "WS-DATA", "WS-RESP"}},
        CommandCase{"ASSIGN APPLID(WS-APPLID) SYSID(WS-SYSID)",
                    "ASSIGN",
                    {{"APPLID", "WS-APPLID"}, {"SYSID", "WS-SYSID"}},
                    {"WS-APPLID", "WS-SYSID"}},
        CommandCase{"ADDRESS SET(ADDRESS OF LK-AREA) USING(WS-PTR) FOO(DFHRESP(NORMAL)) "
                    "BAR(WS-T (WS-I OF WS-IDX)) UNCLOSED(WS-END",
                    "ADDRESS",
                    {{"SET", "ADDRESS OF LK-AREA"},
                     {"USING", "WS-PTR"},
                     {"FOO", "DFHRESP(NORMAL)"},
                     {"BAR", "WS-T (WS-I OF WS-IDX)"},
                     {"UNCLOSED", "WS-END"}},
                    {"LK-AREA", "WS-PTR", "WS-T", "WS-I", "WS-IDX", "WS-END"}},
        CommandCase{"", "", {}, {}}));

class DliCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DliCommandTest, FunctionOptionsAndDataNames) {
  const CommandCase& c = GetParam();
  // Parsing without a location must work too, so this suite passes none.
  const auto statement = parse_dli(c.text, std::nullopt);
  EXPECT_EQ(statement->statement_type, "EXEC DLI");
  EXPECT_EQ(statement->command_text, c.text);
  EXPECT_EQ(statement->function, c.command);
  EXPECT_EQ(statement->options, c.options);
  EXPECT_EQ(statement->data_references, c.data_references);
  EXPECT_EQ(statement->operands, operand_texts(c.options));
}

// USING is a flag of its own, and PCB is a separate option with an argument. A plain name in
// SEGMENT or PSB is not a data name, but a second pair of parentheses makes it one:
// SEGMENT((WS-SEG-NAME)) keeps "(WS-SEG-NAME)" as its argument and yields WS-SEG-NAME. In WHERE,
// the field left of the operator is left out and the right side is kept, so CUSTNO = WS-CUST AND
// REGION >= WS-REG yields WS-CUST and WS-REG. Repeated options must survive in order, as the two
// SEGMENT and WHERE pairs show.
INSTANTIATE_TEST_SUITE_P(
    RealForms, DliCommandTest,
    ::testing::Values(
        CommandCase{"GU USING PCB(PAUT-PCB-NUM) SEGMENT (PAUTSUM0) INTO (PENDING-AUTH-SUMMARY) "
                    "WHERE (ACCNTID = PA-ACCT-ID)",
                    "GU",
                    {{"USING", std::nullopt},
                     {"PCB", "PAUT-PCB-NUM"},
                     {"SEGMENT", "PAUTSUM0"},
                     {"INTO", "PENDING-AUTH-SUMMARY"},
                     {"WHERE", "ACCNTID = PA-ACCT-ID"}},
                    {"PAUT-PCB-NUM", "PENDING-AUTH-SUMMARY", "PA-ACCT-ID"}},
        // A path call names one SEGMENT per level.
        CommandCase{"GU USING PCB(2) SEGMENT(CUST) WHERE(CUSTNO = WS-CUST AND REGION >= "
                    "WS-REG) SEGMENT((WS-SEG-NAME)) INTO(WS-ORDER) WHERE(ORDNO EQ WS-ORD)",
                    "GU",
                    {{"USING", std::nullopt},
                     {"PCB", "2"},
                     {"SEGMENT", "CUST"},
                     {"WHERE", "CUSTNO = WS-CUST AND REGION >= WS-REG"},
                     {"SEGMENT", "(WS-SEG-NAME)"},
                     {"INTO", "WS-ORDER"},
                     {"WHERE", "ORDNO EQ WS-ORD"}},
                    {"WS-CUST", "WS-REG", "WS-SEG-NAME", "WS-ORDER", "WS-ORD"}},
        CommandCase{"REPL USING PCB(PAUT-PCB-NUM) SEGMENT (PAUTDTL1) FROM (PENDING-AUTH-DETAILS)",
                    "REPL",
                    {{"USING", std::nullopt},
                     {"PCB", "PAUT-PCB-NUM"},
                     {"SEGMENT", "PAUTDTL1"},
                     {"FROM", "PENDING-AUTH-DETAILS"}},
                    {"PAUT-PCB-NUM", "PENDING-AUTH-DETAILS"}},
        CommandCase{"SCHD PSB((PSB-NAME)) NODHABEND",
                    "SCHD",
                    {{"PSB", "(PSB-NAME)"}, {"NODHABEND", std::nullopt}},
                    {"PSB-NAME"}},
        CommandCase{"SCHD PSB(PSBA)", "SCHD", {{"PSB", "PSBA"}}, {}},
        CommandCase{"TERM", "TERM", {}, {}},
        CommandCase{"CHKP ID('CHKP0001')", "CHKP", {{"ID", "'CHKP0001'"}}, {}}));

}  // namespace
}  // namespace ostrevan::parsers::embedded
