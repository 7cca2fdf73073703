/*
 * Feeds COBOL program trees to the analyzer that extracts IMS DL/I calls, EXEC DLI commands and
 * ENTRY points, and checks the records it returns. Most trees are built by hand: data items and
 * MOVEs supply the values a name can hold, a CALL names its parameters, and program() joins them
 * under one node. The table tests go through only_call(), so a case lists just the value sources
 * and the one field it expects. Results depend on the walk order of items and MOVEs, and every
 * analysis has to start with no values left from the one before. The last test runs real source
 * text through the parser as well.
 */
#include "ostrevan/analysis/vostrand.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/inventory/trees.hpp"
#include "ostrevan/core/json.hpp"
#include "support/files.hpp"

namespace ostrevan::inventory_trees {
namespace {

using analysis::vostrand::IMSDLICall;
using analysis::vostrand::IMSEntryPoint;
using analysis::vostrand::Vostrand;
using Maybe = std::optional<std::string>;
using Strings = std::vector<std::string>;
using ::testing::ElementsAre;

// A data item with a VALUE clause text (as the DATA DIVISION parser stores it) and subordinates.
NodePtr item(Maybe name, Maybe value, std::vector<NodePtr> fields = {}) {
  // An item with subordinates gets level 1, as a record has, and one without gets level 5, so it
  // can stand under such a group.
  auto node = std::make_shared<models::CobolDataItem>(std::move(name), fields.empty() ? 5 : 1);
  // Kept as source text with its quotes, so that SPACES the figurative constant and 'SPACES' the
  // literal stay distinct; nullopt stands for an item without a VALUE clause.
  node->value_clause = std::move(value);
  for (NodePtr& field : fields)
    node->add_child(std::move(field));
  return node;
}

// Builds a static CALL at the fixed position 40:12, which CallShapes expects back in its records.
// Parameter and program names go in exactly as given, so a test can pass quotes, blanks or lower
// case and see what the analyzer makes of them.
std::shared_ptr<models::CallStatement> dli_call(Strings using_items,
                                                std::string program = "CBLTDLI") {
  auto stmt = call(std::move(program), false);
  stmt->location = models::SourceLocation(40, 12);
  for (std::string& name : using_items)
    stmt->add_using_parameter(std::move(name), "REFERENCE");
  return stmt;
}

// A program whose PROCEDURE DIVISION holds `statements`, with `walked` (data items, MOVEs)
// after it in walk order.
std::shared_ptr<models::CobolProgram> program(std::vector<NodePtr> statements,
                                              std::vector<NodePtr> walked) {
  // The calls come before the data items and MOVEs in the tree, yet the tests expect those values
  // in the call records. The analyzer therefore has to gather values from the whole walk before it
  // resolves a call.
  auto out = program_with(std::move(statements));
  for (NodePtr& node : walked)
    out->add_child(std::move(node));
  return out;
}

// Analyzes one CALL beside the given nodes and returns its record. The tree is a temporary that is
// gone after the analyze statement, so the records must own their text and not refer back to the
// nodes.
IMSDLICall only_call(std::vector<NodePtr> walked, Strings using_items) {
  const auto calls = Vostrand().analyze(*program({dli_call(std::move(using_items))}, walked));
  EXPECT_EQ(calls.size(), 1u);
  // The EXPECT above does not stop the test, so an empty result must not reach front(); a default
  // record is returned instead.
  return calls.empty() ? IMSDLICall{} : calls.front();
}

// The first USING parameter gives the function code. A quoted literal is taken from the text, a
// bare verb such as GU stands for itself even if a data item has that name, and other names are
// looked up case-blind among the tracked values. Several candidates are joined with "/" in sorted
// order.
TEST(Vostrand, FunctionCodes) {
  struct Case {
    const char* name;
    std::vector<NodePtr> walked;
    std::string parameter;
    // nullopt and the empty text are different results: nullopt means that no value was found,
    // while a VALUE of blanks is a found value that trims to nothing.
    Maybe expected;
  };
  // FUNC with VALUE 'GU' and a MOVE of 'GN' holds two verbs and gives GN/GU. With 'GU' and 'XYZ'
  // the one verb pushes out the other candidate and GU remains, but 'DEF' and 'ABC' contain no
  // verb, so both stay as ABC/DEF. Trimming and upper-casing come before duplicates are dropped:
  // 'GU  ' and 'gu' end as one GU.
  Case cases[] = {
      {"a quoted literal, upper-cased", {}, "'isrt'", "ISRT"},
      {"a quoted literal is not checked against the verbs", {}, "\"xyz \"", "XYZ"},
      {"a quoted literal of blanks", {}, "'    '", std::nullopt},
      {"an empty literal", {}, "''", std::nullopt},
      {"a bare verb, without lookup", {item("GU", "'GN'")}, "GU", "GU"},
      {"a bare verb trimmed and upper-cased", {}, " gnp ", "GNP"},
      {"VALUE and MOVE", {item("FUNC", "'GU'"), move("'GN'", {"FUNC"})}, "FUNC", "GN/GU"},
      {"verbs win", {item("FUNC", "'GU'"), move("'XYZ'", {"FUNC"})}, "func", "GU"},
      {"no verb: every candidate",
       {item("FUNC", "'DEF'"), move("'ABC'", {"FUNC"})},
       "FUNC",
       "ABC/DEF"},
      {"a VALUE of blanks gives the empty text", {item("FUNC", "'    '")}, "FUNC", ""},
      {"a padded VALUE", {item("FUNC-GU", "'GU  '")}, "FUNC-GU", "GU"},
      {"candidates that trim alike are one", {item("F", "'GU  '"), move("'gu'", {"F"})}, "F", "GU"},
      {"two entries of one name: both VALUEs",
       {item("F", "'GU'"), item("F", "'GHU'")},
       "F",
       "GHU/GU"},
      {"a MOVE from a tracked name", {item("A", "'DLET'"), move("A", {"F"})}, "F", "DLET"},
      {"an untracked name", {item("OTHER", "'GU'")}, "FUNC", std::nullopt},
      {"a name without values", {item("FUNC", std::nullopt)}, "FUNC", std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // PCB and IO fill the second and third places, so the call has no SSA and the case turns on
    // the function code alone.
    const IMSDLICall result = only_call(std::move(c.walked), {c.parameter, "PCB", "IO"});
    EXPECT_EQ(result.function_code, c.expected);
    // The parameter is recorded as written beside the resolved code: " gnp " keeps its blanks and
    // lower case here although the code is GNP.
    EXPECT_EQ(result.function_code_var, c.parameter);
  }
}

// An SSA is resolved in steps. For a group, the first field's VALUE and the MOVEs to that field
// come first, then the group's own VALUE. A VALUE that is present but blank ends the search with
// nothing; MOVEs to the SSA's own name count if it has no VALUE or no data item at all.
TEST(Vostrand, SsaSegments) {
  struct Case {
    const char* name;
    std::vector<NodePtr> walked;
    Maybe expected;
  };
  // A candidate is cut to 8 characters and then right-trimmed: 'PART    (' becomes "PART    " and
  // then PART, and 'ROOTSEG1(KEY)' becomes ROOTSEG1. The cut counts code points: three umlauts
  // plus SEGME make 8 characters but 11 bytes. MOVEs act in walk order, so SSA gets nothing from A
  // when 'LATE' reaches A after A was moved to SSA.
  Case cases[] = {
      {"an SSA group's first field",
       {item("SSA", std::nullopt, {item("SEG", "'CUSTOMER'")})},
       "CUSTOMER"},
      {"the first 8 characters, right-trimmed",
       {item("SSA", std::nullopt, {item("SEG", "'PART    ('"), item("Q", "'KEY = 1)'")})},
       "PART"},
      {"the field's VALUE and the MOVEs it receives",
       {item("SSA", std::nullopt, {item("SEG", "'CUSTOMER'")}), move("'ORDER'", {"seg"})},
       "CUSTOMER/ORDER"},
      {"a VALUE of SPACES is not translated",
       {item("SSA", std::nullopt, {item("SEG", "SPACES")}), move("'CUSTOMER'", {"SEG"})},
       "CUSTOMER/SPACES"},
      {"a FILLER first field",
       {item("SSA", std::nullopt, {item(std::nullopt, "'PAUTSUM0'")})},
       "PAUTSUM0"},
      {"the first field gives nothing: the group's own VALUE",
       {item("SSA", "'ORDER   '", {item("SEG", std::nullopt)})},
       "ORDER"},
      {"a blank first field and a blank own VALUE",
       {item("SSA", "'     '", {item("SEG", "'    '")}), move("'CUSTOMER'", {"SSA"})},
       std::nullopt},
      {"a group without any VALUE: the MOVEs to the group",
       {item("SSA", std::nullopt, {item("SEG", std::nullopt)}), move("'ROOTSEG1(KEY)'", {"SSA"})},
       "ROOTSEG1"},
      {"an elementary SSA with a blank VALUE ignores MOVEs",
       {item("SSA", "'        '"), move("'CUSTOMER'", {"SSA"})},
       std::nullopt},
      {"an elementary SSA without VALUE: its MOVEs",
       {item("SSA", std::nullopt), move("'CUSTOMER '", {"SSA"}), move("'ORDER'", {"SSA"})},
       "CUSTOMER/ORDER"},
      {"no data item: the MOVEs to the name", {move("'SEGA'", {"SSA"})}, "SEGA"},
      {"nothing bears the name", {item("OTHER", "'SEGA'")}, std::nullopt},
      {"a MOVE of blanks gives no candidate", {move("SPACES", {"SSA"})}, std::nullopt},
      {"code points, not bytes",
       {item("SSA", "'\xC3\x84\xC3\x96\xC3\x9CSEGMENTX'")},
       "\xC3\x84\xC3\x96\xC3\x9CSEGME"},
      {"the later of two entries decides",
       {item("SSA", std::nullopt, {item("SEG", "'FIRST'")}), item("SSA", "'SECOND'")},
       "SECOND"},
      {"a MOVE copies the values its source holds then",
       {move("A", {"SSA"}), move("'LATE'", {"A"})},
       std::nullopt},
      {"MOVE A TO A keeps A's values",
       {item("SSA", std::nullopt, {item("A", "'EARLY'")}), move("A", {"A"})},
       "EARLY"},
      {"a chain of MOVEs", {move("'SEGB'", {"A"}), move("A", {"B"}), move("B", {"SSA"})}, "SEGB"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SSAs start at the fourth parameter. The name is in lower case while the nodes say SSA, so
    // each case also relies on case-blind lookup.
    const IMSDLICall result = only_call(std::move(c.walked), {"'GU'", "PCB", "IO", "ssa"});
    // The list has one entry per SSA, so an SSA that cannot be resolved still yields an element,
    // namely nullopt.
    EXPECT_THAT(result.segment_names, ElementsAre(c.expected));
  }
}

// USING parameters are read by position: function code, PCB, I/O area, then SSAs. The three calls
// have no parameters, three and five.
TEST(Vostrand, CallShapes) {
  // Interface names are compared after quotes and outer blanks are removed and case is folded, so
  // 'cbltdli' in quotes and a padded aibtdli both count as DL/I calls.
  const auto calls =
      Vostrand().analyze(*program({dli_call({}), dli_call({"'GN'", "PCB", "IO"}, "'cbltdli'"),
                                   dli_call({"'ISRT'", "PCB", "IO", "", "S2"}, " aibtdli ")},
                                  {move("'SEG2'", {"S2"})}));
  ASSERT_EQ(calls.size(), 3u);
  // Places that the CALL does not fill stay nullopt. The two trailing lists are left out of the
  // expected record and are thus empty.
  EXPECT_EQ(
      calls[0],
      (IMSDLICall{{40, 12}, "CBLTDLI", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(calls[1], (IMSDLICall{{40, 12}, "CBLTDLI", "GN", "'GN'", "PCB", "IO"}));
  EXPECT_EQ(calls[2].interface, "AIBTDLI");
  // The empty SSA name keeps its slot. Names and segments are matched by index, so dropping it
  // would pair S2 with the wrong segment.
  EXPECT_EQ(calls[2].ssa_names, (Strings{"", "S2"}));
  EXPECT_THAT(calls[2].segment_names, ElementsAre(std::nullopt, Maybe("SEG2")));
  // The first entry is unresolved, so the primary segment is the next one that has a name.
  EXPECT_EQ(calls[2].primary_segment(), "SEG2");
}

TEST(Vostrand, OnlyInterfaceCallsInSourceOrder) {
  // This call sits in the THEN branch of an IF; a scan of the top-level statements alone would
  // miss it.
  auto nested = dli_call({"'GU'"});
  auto outer = std::make_shared<models::IfStatement>();
  outer->append_to_body(outer->then_statements, nested);
  auto unlocated = dli_call({"'REPL'"}, "CEETDLI");
  unlocated->location.reset();
  const auto calls = Vostrand().analyze(*program(
      {call("OTHERPGM", false), outer, std::make_shared<models::MoveStatement>(), unlocated}, {}));
  // Of the four top-level statements, the CALL to OTHERPGM and the MOVE yield no record.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].function_code, "GU");
  EXPECT_EQ(calls[1].function_code, "REPL");
  // A CALL without a location is still reported, with 0:0 as its position.
  EXPECT_EQ(calls[1].location, models::SourceLocation(0, 0));
  EXPECT_TRUE(Vostrand().analyze(*program({call("SUB", false)}, {})).empty());
}

TEST(Vostrand, EachRunStartsEmpty) {
  Vostrand analyzer;
  // This run tracks GU for FUNC and SEGA for SSA but has no call to report.
  analyzer.analyze(*program({}, {item("FUNC", "'GU'"), move("'SEGA'", {"SSA"})}));
  // The second program uses the same names without giving them values, so GU or SEGA in its record
  // would be a leftover of the first run.
  const auto calls = analyzer.analyze(*program({dli_call({"FUNC", "P", "IO", "SSA"})}, {}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function_code, std::nullopt);
  EXPECT_THAT(calls[0].segment_names, ElementsAre(std::nullopt));

  // Values tracked for one program's calls never resolve the commands of the next.
  auto command = std::make_shared<models::ExecDLIStatement>();
  command->function = "GU";
  // Parentheses mark a name to look up, not a segment name, so a ROOT left over from the analyze()
  // run below would show up in the result.
  command->options.push_back({"SEGMENT", "(WS-SEG)"});
  analyzer.analyze(*program({dli_call({"FUNC", "P", "IO", "WS-SEG"})}, {item("WS-SEG", "'ROOT'")}));
  const auto commands = analyzer.analyze_exec_dli(*program({command}, {}));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_THAT(commands[0].segment_names, ElementsAre(std::nullopt));
}

// Yields the value of a literal, and nullopt for text that is not one, such as a data name. Quoted
// contents keep their case and may be empty, but a lone quote or two different quotes make no
// literal.
TEST(Vostrand, ExtractLiteral) {
  using analysis::vostrand::detail::_extract_literal;
  // A number may begin with several signs and hold one point, but needs a digit: "+-3" passes,
  // while "3-", "1.2.3" and "+" do not. Digits of other scripts count too, here Arabic-Indic ones.
  // HIGH-VALUE becomes U+00FF, written as two UTF-8 bytes, and LOW-VALUES a single NUL. The string
  // before "1" is split because the hex escape would otherwise swallow that digit.
  const std::pair<Maybe, Maybe> cases[] = {
      {"'ABC'", "ABC"},
      {" \"q r\" ", "q r"},
      {"'mixed Case'", "mixed Case"},
      {"''", ""},
      {"'", std::nullopt},
      {"'A\"", std::nullopt},
      {"+12.50", "+12.50"},
      {"-.5", "-.5"},
      {"+-3", "+-3"},
      {" 42 ", "42"},
      {"\xD9\xA1\xD9\xA2", "\xD9\xA1\xD9\xA2"},
      {"-\xD9\xA1.\xD9\xA2", "-\xD9\xA1.\xD9\xA2"},
      {"\xC3\xA9"
       "1",
       std::nullopt},
      {"1.2.3", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"3-", std::nullopt},
      {"SPACES", " "},
      {"zero", "0"},
      {"HIGH-VALUE", "\xC3\xBF"},
      {"low-values", std::string(1, '\0')},
      {"QUOTE", std::nullopt},
      {"WS-NAME", std::nullopt},
      {"WS-A OF WS-B", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [source, expected] : cases) {
    SCOPED_TRACE(source.value_or("<absent>"));
    EXPECT_EQ(_extract_literal(source), expected);
  }
}

TEST(Vostrand, StripQuotes) {
  using analysis::vostrand::detail::_strip_quotes;
  // Outer blanks go first, then one matching pair of quotes. Blanks inside the quotes stay,
  // unmatched quotes are left alone, and '"Q"' loses just its outer layer.
  const std::pair<const char*, const char*> cases[] = {
      {"  'AB'  ", "AB"}, {"\"X\"", "X"},       {"' A '", " A "}, {"'AB", "'AB"},
      {"'X\"", "'X\""},   {"'", "'"},           {"''", ""},       {" CBLTDLI ", "CBLTDLI"},
      {"", ""},           {"'\"Q\"'", "\"Q\""},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(_strip_quotes(value), expected);
  }
}

TEST(Vostrand, SegmentNameLists) {
  // The second SSA is unresolved, and its nullopt must not appear in the combined list.
  IMSDLICall first{{1, 1}, "CBLTDLI", "GU", "F", "P", "IO", {"A", "B"}, {"CUSTOMER", std::nullopt}};
  IMSDLICall second{{2, 1}, "CBLTDLI", "GN",       "F",
                    "P",    "IO",      {"A", "B"}, {"CUSTOMER/ORDER", "ORDER"}};
  // CUSTOMER/ORDER stays one entry: joined candidates are not split into their parts.
  EXPECT_EQ(Vostrand::get_all_segment_names({first, second}),
            (Strings{"CUSTOMER", "CUSTOMER/ORDER", "ORDER"}));
  EXPECT_TRUE(Vostrand::get_all_segment_names({}).empty());
  EXPECT_EQ(first.primary_segment(), "CUSTOMER");
  first.segment_names = {std::nullopt, "ORDER"};
  EXPECT_EQ(first.primary_segment(), "ORDER");
  // With no resolved entry at all, the result is the same nullopt as for the empty list below.
  first.segment_names = {std::nullopt, std::nullopt};
  EXPECT_EQ(first.primary_segment(), std::nullopt);
  first.segment_names = {};
  EXPECT_EQ(first.primary_segment(), std::nullopt);
}

TEST(Vostrand, EntryPoints) {
  const auto entry = [](Maybe name, Strings pcbs) {
    auto stmt = std::make_shared<models::EntryStatement>(models::SourceLocation(7, 12));
    stmt->entry_name = std::move(name);
    stmt->using_parameters = std::move(pcbs);
    return stmt;
  };
  auto nested = std::make_shared<models::IfStatement>();
  nested->append_to_body(nested->then_statements, entry("DLITCBL", {"IOPCB"}));
  // Five ENTRY statements yield two records. The lower-case name matches and is reported in upper
  // case, and the one inside the IF is found too; the quoted one, the nameless one and OTHER drop
  // out.
  const auto program = program_with({entry("dlitcbl", {"IOPCB", "DBPCB"}), entry("'DLITCBL'", {}),
                                     entry(std::nullopt, {}), entry("OTHER", {}), nested});
  EXPECT_THAT(
      Vostrand::get_entry_points(*program),
      ElementsAre(IMSEntryPoint{"DLITCBL", {"IOPCB", "DBPCB"}, models::SourceLocation(7, 12)},
                  IMSEntryPoint{"DLITCBL", {"IOPCB"}, models::SourceLocation(7, 12)}));
  EXPECT_TRUE(Vostrand::get_entry_points(*program_with({})).empty());
}

TEST(Vostrand, ExecDliCommands) {
  auto command = [](std::string function, std::vector<models::ExecOption> options) {
    auto stmt = std::make_shared<models::ExecDLIStatement>(models::SourceLocation(9, 12));
    stmt->function = std::move(function);
    stmt->options.assign(options.begin(), options.end());
    return stmt;
  };
  // Options are picked by keyword: PCB gives the PCB name, INTO or FROM the I/O area, and each
  // SEGMENT one entry in order. USING and WHERE leave no trace in the record.
  const auto calls = Vostrand().analyze_exec_dli(
      *program({command("GU", {{"USING", std::nullopt},
                               {"PCB", "PAUT-PCB-NUM"},
                               {"SEGMENT", "pautsum0"},
                               {"WHERE", "ACCNTID = PA-ACCT-ID"},
                               {"SEGMENT", "(WS-SEG)"},
                               {"INTO", "PENDING-AUTH-DETAILS"}}),
                command("REPL", {{"PCB", "2"}, {"SEGMENT", "(UNKNOWN)"}, {"FROM", "AREA"}}),
                command("SCHD", {{"PSB", "PSBNAME"}}), command("", {})},
               {item("WS-SEG", "'PAUTDTL1'")}));
  ASSERT_EQ(calls.size(), 4u);
  // Both lists again match by index. ssa_names keeps the option text as written; pautsum0 is taken
  // as the segment name itself and upper-cased, whereas (WS-SEG) is looked up and gives its VALUE,
  // PAUTDTL1.
  EXPECT_EQ(calls[0], (IMSDLICall{{9, 12},
                                  "EXEC DLI",
                                  "GU",
                                  std::nullopt,
                                  "PAUT-PCB-NUM",
                                  "PENDING-AUTH-DETAILS",
                                  {"pautsum0", "(WS-SEG)"},
                                  {"PAUTSUM0", "PAUTDTL1"}}));
  EXPECT_EQ(calls[1].io_area_name, "AREA");
  EXPECT_THAT(calls[1].segment_names, ElementsAre(std::nullopt));
  EXPECT_EQ(calls[2].function_code, "SCHD");
  EXPECT_TRUE(calls[2].ssa_names.empty());
  // A command with an empty function still gets a record, with nullopt in place of an empty code.
  EXPECT_EQ(calls[3].function_code, std::nullopt);
}

TEST(Vostrand, RecordsAsDictionaries) {
  const IMSDLICall dli{{40, 12}, "CBLTDLI", "GN/GU",          "FUNC",
                       "PCB",    "IO",      {"SSA1", "SSA2"}, {"CUSTOMER", std::nullopt}};
  const IMSEntryPoint entry{"DLITCBL", {"IOPCB", "DBPCB"}, models::SourceLocation(7, 12)};
  // The default records pin down how absent fields are written, beside the filled ones.
  core::json::Value both = {{"call", dli.to_dict()},
                            {"empty_call", IMSDLICall{}.to_dict()},
                            {"entry", entry.to_dict()},
                            {"unlocated_entry", IMSEntryPoint{"DLITCBL"}.to_dict()}};
  // The text must match the fixture exactly, so a renamed key or another indent fails here; the
  // newline is added because the file ends with one.
  EXPECT_EQ(core::json::dumps(both, 2) + "\n",
            test_support::read_file(OSTREVAN_FIXTURES_DIR "/vostrand/records.json"));
}

// CALL 'CBLTDLI' with an SSA group, a function-code copybook item and a segment name set by a
// MOVE; ENTRY 'DLITCBL'; an EXEC DLI path call.
constexpr const char* kImsProgram = R"(IDENTIFICATION DIVISION.
PROGRAM-ID. IMSPGM.
DATA DIVISION.
WORKING-STORAGE SECTION.
01 FUNC-CODES.
   05 FUNC-GU   PIC X(4) VALUE 'GU  '.
   05 FUNC-ISRT PIC X(4) VALUE 'ISRT'.
01 ROOT-SSA.
   05 FILLER    PIC X(8) VALUE 'CUSTOMER'.
   05 FILLER    PIC X    VALUE ' '.
01 CHILD-SSA.
   05 CHILD-SEG PIC X(8).
   05 FILLER    PIC X(9) VALUE '(ORDNO = '.
01 WS-SEG-NAME  PIC X(8).
01 IO-AREA      PIC X(200).
LINKAGE SECTION.
01 DB-PCB       PIC X(40).
PROCEDURE DIVISION.
MAIN-PARA.
    ENTRY 'DLITCBL' USING DB-PCB.
    MOVE 'ORDER' TO CHILD-SEG
    CALL 'CBLTDLI' USING FUNC-GU DB-PCB IO-AREA
                         ROOT-SSA CHILD-SSA
    IF IO-AREA = SPACES
       CALL 'CBLTDLI' USING FUNC-ISRT DB-PCB IO-AREA
    END-IF
    MOVE 'ITEM' TO WS-SEG-NAME
    EXEC DLI GU USING PCB(1) SEGMENT(CUSTOMER)
         WHERE(CUSTNO = IO-AREA)
         SEGMENT((WS-SEG-NAME)) INTO(IO-AREA)
    END-EXEC
    GOBACK.
)";

TEST(Vostrand, ParsedProgram) {
  const ParseResult result = parse_fixed(kImsProgram);
  ASSERT_TRUE(result.errors.empty());
  Vostrand analyzer;
  const auto calls = analyzer.analyze(*result.program);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].function_code, "GU");
  EXPECT_EQ(calls[0].pcb_name, "DB-PCB");
  EXPECT_EQ(calls[0].io_area_name, "IO-AREA");
  EXPECT_EQ(calls[0].ssa_names, (Strings{"ROOT-SSA", "CHILD-SSA"}));
  // ROOT-SSA gets CUSTOMER from the VALUE of its first field, a FILLER. The first field of
  // CHILD-SSA has no VALUE, so the MOVE of 'ORDER' to CHILD-SEG decides.
  EXPECT_THAT(calls[0].segment_names, ElementsAre(Maybe("CUSTOMER"), Maybe("ORDER")));
  EXPECT_EQ(calls[1].function_code, "ISRT");
  EXPECT_TRUE(calls[1].ssa_names.empty());
  EXPECT_EQ(Vostrand::get_all_segment_names(calls), (Strings{"CUSTOMER", "ORDER"}));
  const auto entries = Vostrand::get_entry_points(*result.program);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].pcb_names, (Strings{"DB-PCB"}));
  const auto commands = analyzer.analyze_exec_dli(*result.program);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].function_code, "GU");
  EXPECT_EQ(commands[0].pcb_name, "1");
  EXPECT_EQ(commands[0].io_area_name, "IO-AREA");
  // CUSTOMER is a segment name as it stands; the doubled parentheses leave (WS-SEG-NAME) as the
  // option text, which resolves through the MOVE of 'ITEM'.
  EXPECT_THAT(commands[0].segment_names, ElementsAre(Maybe("CUSTOMER"), Maybe("ITEM")));

  // Both kinds from one reading of the program, also after another program was read.
  std::vector<IMSDLICall> both = calls;
  both.insert(both.end(), commands.begin(), commands.end());
  Vostrand reused;
  // This program gives WS-SEG-NAME and FUNC-GU other values. If they survived, the next run would
  // report GN/GU and ITEM/STALE instead of GU and ITEM.
  reused.analyze_all(*parse_fixed(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. OTHER.
DATA DIVISION.
WORKING-STORAGE SECTION.
01 WS-SEG-NAME PIC X(8) VALUE 'STALE'.
01 FUNC-GU     PIC X(4) VALUE 'GN  '.
PROCEDURE DIVISION.
    CALL 'CBLTDLI' USING FUNC-GU.
)")
                          .program);
  // The combined list has the CALL records first and the EXEC DLI records after them.
  EXPECT_EQ(reused.analyze_all(*result.program), both);
}

}  // namespace
}  // namespace ostrevan::inventory_trees
