/*
 * Parses whole COBOL sources and checks the resulting programs, diagnostics and statement counts.
 * The helpers flatten the data and procedure trees into indented text or one line per paragraph,
 * so an expectation reads like the source and a mismatch shows where the trees differ. The tests
 * go from one complete program to consecutive and nested programs, fragments without a header,
 * error modes and free format. A last test runs over a directory of sample sources when it is
 * present, checks their basic structure and prints coverage totals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/parsers/program.hpp"
#include "support/fixed_format.hpp"

namespace ostrevan {
namespace {

using models::CobolDataItem;
using models::CobolProgram;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using test_support::fixed;

// Lays the code out in fixed format under the name prog.cbl, which some expected warnings contain.
// Tests that need another file name, free format or their own column positions call parse_cobol
// directly.
ParseResult parse(std::string_view code, const ParseOptions& options = {}) {
  return parse_cobol(fixed(code), "prog.cbl", options);
}

// Each diagnostic as one line of text.
std::vector<std::string> texts(const std::vector<ostrevan::core::Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const auto& diagnostic : diagnostics)
    out.push_back(diagnostic.text());
  return out;
}

// Matches on a part of the text but returns the full warnings in their order, so callers can check
// either the count or the exact wording.
std::vector<std::string> warnings_with(const ParseResult& result, std::string_view part) {
  std::vector<std::string> found;
  for (const std::string& warning : texts(result.warnings)) {
    if (warning.find(part) != std::string::npos) found.push_back(warning);
  }
  return found;
}

// One line per data item, indented by depth: level, name, and the clauses that are set.
void outline_item(const CobolDataItem& root, int depth, std::string& out) {
  // Walks depth first with its own stack instead of recursion; an entry pairs an item with its
  // indent depth.
  std::vector<std::pair<const CobolDataItem*, int>> stack{{&root, depth}};
  while (!stack.empty()) {
    // The pair is copied, because a reference into the stack would dangle after the pop below.
    auto [item, level] = stack.back();
    stack.pop_back();
    out += std::string(static_cast<std::size_t>(level) * 2, ' ');
    // Levels are padded to two digits, so 1 prints as "01" and 88 stays "88".
    out += (item->level < 10 ? "0" : "") + std::to_string(item->level) + " ";
    out += item->name.value_or("FILLER");
    if (item->redefines) out += " REDEFINES " + *item->redefines;
    if (item->occurs) {
      // A missing maximum prints as 0, so it stands out in the outline.
      out += " OCCURS " + std::to_string(item->occurs->max_times.value_or(0));
      if (item->occurs->depending_on) out += " DEPENDING " + *item->occurs->depending_on;
      for (const auto& index : item->occurs->indexed_by)
        out += " INDEXED " + index;
    }
    if (item->picture_clause) out += " PIC " + item->picture_clause->pattern;
    // DISPLAY goes unprinted, so a plain PIC X item shows no usage.
    if (item->usage != "DISPLAY") out += " " + item->usage;
    // One VALUE part per entry: VALUES '10' THRU '99' prints as VALUE '10' THRU '99'.
    for (const auto& value : item->values)
      out += " VALUE " + value.value + (value.thru ? " THRU " + *value.thru : "");
    out += "\n";
    // Children are pushed last to first, so the first child is popped first and the lines come out
    // in source order.
    for (auto child = item->children.rbegin(); child != item->children.rend(); ++child) {
      if (const auto* data = dynamic_cast<const CobolDataItem*>(child->get()))
        stack.push_back({data, level + 1});
    }
  }
}

std::string outline(const models::NodePtr& node) {
  const auto* division = dynamic_cast<const models::CobolDataDivision*>(node.get());
  // A null node also ends here, since casting a null pointer gives null.
  if (division == nullptr) return "<no DATA DIVISION>";
  std::string out;
  for (const auto& section : division->sections()) {
    out += section->section_name + "\n";
    for (const auto& entry : section->children) {
      if (const auto* item = dynamic_cast<const CobolDataItem*>(entry.get())) {
        outline_item(*item, 1, out);
      } else if (const auto* fd = dynamic_cast<const models::CobolFileDescription*>(entry.get())) {
        out += "  " + fd->descriptor + " " + fd->file_name + "\n";
        for (const auto& record : fd->records())
          outline_item(*record, 2, out);
      } else {
        // Entries of other kinds are shown by class name instead of being dropped, so an
        // unexpected node fails the comparison.
        out += "  <" + std::string(entry->class_name()) + ">\n";
      }
    }
  }
  return out;
}

// "PARAGRAPH: StatementType ..." per paragraph, sections as "SECTION:" lines.
std::vector<std::string> procedure_outline(const CobolProgram& program) {
  std::vector<std::string> out;
  if (!program.procedure_division) return out;
  // Generic, because it is used for both the division's own paragraphs and those of a section.
  auto paragraphs = [&](const auto& list) {
    for (const auto& paragraph : list) {
      // A paragraph without a name prints as a bare colon, which is how statements ahead of the
      // first paragraph header appear.
      std::string line = paragraph->paragraph_name + ":";
      for (const auto& statement : paragraph->statements)
        line += " " + std::string(statement->class_name());
      out.push_back(line);
    }
  };
  // Paragraphs outside a section are listed ahead of the sections, whatever the source order was.
  paragraphs(program.procedure_division->paragraphs);
  for (const auto& section : program.procedure_division->sections()) {
    out.push_back("SECTION " + section->section_name);
    paragraphs(section->paragraphs);
  }
  return out;
}

// A missing key and a JSON null both mean a program that is not nested. The key is tested first
// because indexing a const JSON object with an absent key is undefined.
std::optional<std::string> nested_in(const CobolProgram& program) {
  if (!program.metadata.contains("nested_in") || program.metadata["nested_in"].is_null())
    return std::nullopt;
  return program.metadata["nested_in"].get<std::string>();
}

TEST(ProgramParser, WiresEveryDivisionOfAProgram) {
  const ParseResult result = parse(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. CUSTRPT.
AUTHOR. A PROGRAMMER.
DATE-WRITTEN. TODAY.
ENVIRONMENT DIVISION.
INPUT-OUTPUT SECTION.
FILE-CONTROL.
    SELECT CUSTOMER-FILE ASSIGN TO CUSTIN
        FILE STATUS IS WS-STATUS.
DATA DIVISION.
FILE SECTION.
FD  CUSTOMER-FILE
    RECORDING MODE IS F.
01  CUSTOMER-RECORD.
    05  CUST-ID              PIC 9(6).
    05  CUST-NAME            PIC X(30).
WORKING-STORAGE SECTION.
01  WS-STATUS                PIC XX VALUE SPACES.
    88  STATUS-OK            VALUE '00'.
    88  STATUS-ERROR         VALUES '10' THRU '99'.
01  WS-COUNTERS.
    05  WS-READ-COUNT        PIC S9(7) COMP-3 VALUE ZERO.
    05  WS-TOTAL             PIC S9(9)V99 PACKED-DECIMAL.
01  WS-TABLE.
    05  WS-ENTRY OCCURS 10 TIMES INDEXED BY WS-IDX.
        10  WS-CODE          PIC X(3).
        10  WS-AMOUNT        PIC 9(5) COMP.
01  WS-DATE                  PIC 9(8).
01  WS-DATE-PARTS REDEFINES WS-DATE.
    05  WS-YEAR              PIC 9(4).
    05  FILLER               PIC 9(4).
77  WS-FLAG                  PIC X VALUE 'N'.
PROCEDURE DIVISION.
MAIN SECTION.
START-UP.
    OPEN INPUT CUSTOMER-FILE
    INITIALIZE WS-COUNTERS
    MOVE ZERO TO WS-READ-COUNT.
REPORT-IT.
    CALL 'FMTLINE' USING WS-TABLE
    MOVE 'Y' TO WS-FLAG.
)");

  ASSERT_EQ(result.programs.size(), 1u);
  const CobolProgram& program = *result.program;
  EXPECT_EQ(program.program_name, "CUSTRPT");
  // The level numbers must rebuild the nesting: the 88 entries hang below WS-STATUS, and level 77
  // returns to the top. Usages keep the source's wording, so PACKED-DECIMAL is not turned into
  // COMP-3, and the unnamed half of the date stays as FILLER.
  EXPECT_EQ(outline(program.data_division), R"(FILE
  FD CUSTOMER-FILE
    01 CUSTOMER-RECORD
      05 CUST-ID PIC 9(6)
      05 CUST-NAME PIC X(30)
WORKING-STORAGE
  01 WS-STATUS PIC XX VALUE SPACES
    88 STATUS-OK VALUE '00'
    88 STATUS-ERROR VALUE '10' THRU '99'
  01 WS-COUNTERS
    05 WS-READ-COUNT PIC S9(7) COMP-3 VALUE ZERO
    05 WS-TOTAL PIC S9(9)V99 PACKED-DECIMAL
  01 WS-TABLE
    05 WS-ENTRY OCCURS 10 INDEXED WS-IDX
      10 WS-CODE PIC X(3)
      10 WS-AMOUNT PIC 9(5) COMP
  01 WS-DATE PIC 9(8)
  01 WS-DATE-PARTS REDEFINES WS-DATE
    05 WS-YEAR PIC 9(4)
    05 FILLER PIC 9(4)
  77 WS-FLAG PIC X VALUE 'N'
)");

  const auto* environment =
      dynamic_cast<const parsers::CobolEnvironmentDivision*>(program.environment_division.get());
  ASSERT_NE(environment, nullptr);
  const nlohmann::ordered_json dict = environment->to_dict();
  // The source has an INPUT-OUTPUT SECTION but no CONFIGURATION SECTION, which must appear as null
  // and not as an empty object.
  EXPECT_TRUE(dict["configuration"].is_null());
  EXPECT_EQ(dict["input_output"]["select_statements"][0]["file_name"], "CUSTOMER-FILE");
  EXPECT_EQ(dict["input_output"]["select_statements"][0]["file_status"], "WS-STATUS");

  EXPECT_EQ(program.identification_division->metadata["program_id"], "CUSTRPT");
  EXPECT_THAT(
      procedure_outline(program),
      ElementsAre("SECTION MAIN", "START-UP: IOOpenStatement InitializeStatement MoveStatement",
                  "REPORT-IT: CallStatement MoveStatement"));
  // The divisions are the program's children, in source order.
  ASSERT_EQ(program.children.size(), 4u);
  EXPECT_EQ(program.children[0]->class_name(), "CobolDivision");
  EXPECT_EQ(program.children[1]->class_name(), "CobolEnvironmentDivision");
  EXPECT_EQ(program.children[2]->class_name(), "CobolDataDivision");
  // Compares pointers: the child and the procedure_division member must be one and the same node,
  // not two equal ones.
  EXPECT_EQ(program.children[3], program.procedure_division);
  // OPEN, INITIALIZE and MOVE in the first paragraph plus CALL and MOVE in the second make five.
  EXPECT_EQ(result.statements_dispatched, 5u);
  EXPECT_TRUE(result.statements_skipped.empty());
  // The streamed front() is evaluated just when the check fails, so it isn't reached for an empty
  // list.
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().text();
  EXPECT_TRUE(result.errors.empty());
}

TEST(ProgramParser, KeepsTheProcedureHeaderPhrases) {
  struct Case {
    std::string header;
    std::string using_items;  // name/mode pairs
    std::optional<std::string> returning;
    bool warns_missing_period;
  };
  // BY REFERENCE is the default, and a mode holds until the next one: after BY VALUE LK-B, the
  // item LK-C is passed by value too, even across the comma and line break. The last header has no
  // period, so the parser must find its end by itself and warn.
  const std::vector<Case> cases = {
      {"PROCEDURE DIVISION.", "", std::nullopt, false},
      {"PROCEDURE DIVISION USING LK-A LK-B.", "LK-A/REFERENCE LK-B/REFERENCE", std::nullopt, false},
      {"PROCEDURE DIVISION USING BY REFERENCE LK-A BY VALUE LK-B,\n    LK-C RETURNING LK-R.",
       "LK-A/REFERENCE LK-B/VALUE LK-C/VALUE", "LK-R", false},
      {"PROCEDURE DIVISION RETURNING LK-R.", "", "LK-R", false},
      {"PROCEDURE DIVISION USING LK-A", "LK-A/REFERENCE", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const ParseResult result = parse(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. SUBPGM.
DATA DIVISION.
LINKAGE SECTION.
01  LK-A PIC X.
01  LK-B PIC X.
01  LK-C PIC X.
01  LK-R PIC X.
)" + c.header + R"(
MAIN-PARA.
    MOVE LK-A TO LK-B.
)");
    const auto& division = result.program->procedure_division;
    ASSERT_NE(division, nullptr);
    std::string using_items;
    // The key is absent when the header has no USING phrase, and the text then stays empty as the
    // case expects.
    if (division->metadata.contains("using")) {
      for (const auto& item : division->metadata["using"]) {
        if (!using_items.empty()) using_items += " ";
        using_items +=
            item["name"].get<std::string>() + "/" + item["passing_mode"].get<std::string>();
      }
    }
    EXPECT_EQ(using_items, c.using_items);
    // Without RETURNING the key must be missing altogether, not present with a null.
    EXPECT_EQ(division->metadata.contains("returning"), c.returning.has_value());
    if (c.returning) {
      EXPECT_EQ(division->metadata["returning"], *c.returning);
    }
    // The header is consumed whole: the first paragraph is MAIN-PARA, not a stray ".".
    EXPECT_THAT(procedure_outline(*result.program), ElementsAre("MAIN-PARA: MoveStatement"));
    EXPECT_EQ(warnings_with(result, "does not end with a period").size(),
              c.warns_missing_period ? 1u : 0u);
  }
}

// A data name in Area A after a MOVE's TO is a target, not a paragraph header, once the DATA
// DIVISION declares it: the PROCEDURE DIVISION parser sees the program's data names.
TEST(ProgramParser, TheDataDivisionNamesReachTheProcedureParser) {
  // WS-B stands in Area A and ends with a period, so its line looks just like a paragraph header.
  // The same text is parsed twice, with and without a declaration of WS-B, to show what decides.
  const std::string procedure = R"(PROCEDURE DIVISION.
MAIN-PARA.
    MOVE WS-A TO
WS-B.
    MOVE WS-B TO WS-A.
)";
  const ParseResult declared = parse(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. NAMES.
DATA DIVISION.
WORKING-STORAGE SECTION.
01  WS-A PIC X.
01  WS-B PIC X.
)" + procedure);
  EXPECT_THAT(procedure_outline(*declared.program),
              ElementsAre("MAIN-PARA: MoveStatement MoveStatement"));
  EXPECT_TRUE(declared.errors.empty());

  const ParseResult undeclared = parse(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. NAMES.
)" + procedure);
  // Without the declaration WS-B becomes a paragraph, which takes the second MOVE. The first MOVE
  // is left without a target: it is reported as an error yet still leaves a node in MAIN-PARA.
  EXPECT_THAT(procedure_outline(*undeclared.program),
              ElementsAre("MAIN-PARA: MoveStatement", "WS-B: MoveStatement"));
  ASSERT_EQ(undeclared.errors.size(), 1u);
  EXPECT_THAT(undeclared.errors[0].message, HasSubstr("requires at least one target"));
}

// Stray division words stop the PROCEDURE DIVISION loop; the rest of the division still joins
// the paragraph and section that were open.
TEST(ProgramParser, StrayDivisionWordsLoseNoStatement) {
  const ParseResult result = parse(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. STRAY.
PROCEDURE DIVISION.
FIRST-PARA.
    MOVE 'A' TO WS-X.
    DATA
    MOVE 'B' TO WS-X.
MAIN SECTION.
SECOND-PARA.
    MOVE 'C' TO WS-X.
END DIVISION.
    MOVE 'D' TO WS-X.
THIRD-PARA.
    MOVE 'E' TO WS-X.
)");
  // The MOVE after the stray DATA stays in FIRST-PARA, and the one after END DIVISION stays in
  // SECOND-PARA inside MAIN. Losing the open paragraph would put them in unnamed ones.
  EXPECT_THAT(procedure_outline(*result.program),
              ElementsAre("FIRST-PARA: MoveStatement MoveStatement", "SECTION MAIN",
                          "SECOND-PARA: MoveStatement MoveStatement", "THIRD-PARA: MoveStatement"));
  EXPECT_EQ(texts(result.warnings),
            (std::vector<std::string>{
                "Unexpected 'DATA' at line 6 in the PROCEDURE DIVISION; skipped",
                "Unexpected 'END DIVISION' at line 11 in the PROCEDURE DIVISION; skipped"}));
  // The count covers the whole division, so it must include the statements read after both
  // interruptions.
  EXPECT_EQ(result.program->procedure_division->metadata["statement_count"], 5);
}

TEST(ProgramParser, KeepsConsecutivePrograms) {
  const ParseResult result = parse(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. FIRST-PGM.
DATA DIVISION.
WORKING-STORAGE SECTION.
01  WS-ONE PIC X.
PROCEDURE DIVISION.
ONE-PARA.
    MOVE 'A' TO WS-ONE.
END PROGRAM FIRST-PGM.
IDENTIFICATION DIVISION.
PROGRAM-ID. SECOND-PGM.
DATA DIVISION.
WORKING-STORAGE SECTION.
01  WS-TWO PIC X.
PROCEDURE DIVISION.
TWO-PARA.
    MOVE 'B' TO WS-TWO.
END PROGRAM SECOND-PGM.
)");
  ASSERT_EQ(result.programs.size(), 2u);
  // The single program member is the first entry of the list, not a separate copy.
  EXPECT_EQ(result.program, result.programs[0]);
  const CobolProgram& first = *result.programs[0];
  const CobolProgram& second = *result.programs[1];
  EXPECT_EQ(first.program_name, "FIRST-PGM");
  EXPECT_EQ(second.program_name, "SECOND-PGM");
  // END PROGRAM closed the first program before the second began, so neither contains the other.
  EXPECT_FALSE(nested_in(first));
  EXPECT_FALSE(nested_in(second));
  EXPECT_THAT(procedure_outline(first), ElementsAre("ONE-PARA: MoveStatement"));
  EXPECT_THAT(procedure_outline(second), ElementsAre("TWO-PARA: MoveStatement"));
  EXPECT_EQ(outline(second.data_division), "WORKING-STORAGE\n  01 WS-TWO PIC X\n");
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().text();
}

TEST(ProgramParser, NestedProgramsAreChildrenOfTheirContainer) {
  // The second nested program uses the short ID DIVISION header, which the PROCEDURE DIVISION
  // loop does not stop at by itself.
  const ParseResult result = parse(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. OUTER.
PROCEDURE DIVISION.
OUTER-PARA.
    CALL 'INNER-A'
    CALL 'INNER-B'.
IDENTIFICATION DIVISION.
PROGRAM-ID. INNER-A.
PROCEDURE DIVISION.
INNER-A-PARA.
    MOVE 'A' TO WS-X.
END PROGRAM INNER-A.
ID DIVISION.
PROGRAM-ID. INNER-B.
PROCEDURE DIVISION.
INNER-B-PARA.
    MOVE 'B' TO WS-X.
END PROGRAM INNER-B.
END PROGRAM OUTER.
)");
  // Programs are listed in the order in which they start, the container ahead of those inside it.
  ASSERT_EQ(result.programs.size(), 3u);
  const CobolProgram& outer = *result.programs[0];
  const CobolProgram& inner_a = *result.programs[1];
  const CobolProgram& inner_b = *result.programs[2];
  EXPECT_EQ(outer.program_name, "OUTER");
  EXPECT_EQ(inner_a.program_name, "INNER-A");
  EXPECT_EQ(inner_b.program_name, "INNER-B");
  EXPECT_FALSE(nested_in(outer));
  EXPECT_EQ(nested_in(inner_a), "OUTER");
  EXPECT_EQ(nested_in(inner_b), "OUTER");
  // A nested program is reachable both through the flat list and as a child of its container, and
  // the two must be the same object.
  EXPECT_NE(std::find(outer.children.begin(), outer.children.end(), result.programs[1]),
            outer.children.end());
  EXPECT_NE(std::find(outer.children.begin(), outer.children.end(), result.programs[2]),
            outer.children.end());
  // The container keeps its own statements, and none from the nested programs leak into it.
  EXPECT_THAT(procedure_outline(outer), ElementsAre("OUTER-PARA: CallStatement CallStatement"));
  EXPECT_THAT(procedure_outline(inner_a), ElementsAre("INNER-A-PARA: MoveStatement"));
  EXPECT_THAT(procedure_outline(inner_b), ElementsAre("INNER-B-PARA: MoveStatement"));
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().text();
}

TEST(ProgramParser, ReportsMissingAndMismatchedEndProgram) {
  struct Case {
    std::string name;
    std::string source;
    std::vector<std::string> programs;  // name, or name<container
    std::vector<std::string> warnings;
  };
  // Where END PROGRAM stands decides the nesting. With none at all, PGM-B is a sibling of PGM-A;
  // with END PROGRAM PGM-A after PGM-B, it is nested in PGM-A. An END PROGRAM with the wrong name
  // still closes the open program, so the next one is a sibling. A program that runs to the end of
  // the text without END PROGRAM draws no warning, as PGM-B shows in the first and third cases.
  const std::vector<Case> cases = {
      {"no END PROGRAM before the next program",
       R"(IDENTIFICATION DIVISION.
PROGRAM-ID. PGM-A.
PROCEDURE DIVISION.
    MOVE 'A' TO WS-A.
IDENTIFICATION DIVISION.
PROGRAM-ID. PGM-B.
)",
       {"PGM-A", "PGM-B"},
       {"Program 'PGM-A' has no END PROGRAM before the program at line 5"}},
      {"nested program closed by its container's END PROGRAM",
       R"(IDENTIFICATION DIVISION.
PROGRAM-ID. PGM-A.
IDENTIFICATION DIVISION.
PROGRAM-ID. PGM-B.
END PROGRAM PGM-A.
)",
       {"PGM-A", "PGM-B<PGM-A"},
       {"Program 'PGM-B' has no END PROGRAM; it ends with END PROGRAM PGM-A at line 5"}},
      {"END PROGRAM naming another program",
       R"(IDENTIFICATION DIVISION.
PROGRAM-ID. PGM-A.
END PROGRAM PGM-Z.
IDENTIFICATION DIVISION.
PROGRAM-ID. PGM-B.
)",
       {"PGM-A", "PGM-B"},
       {"END PROGRAM PGM-Z at line 3 does not match the open program 'PGM-A'"}},
      {"END PROGRAM with nothing open",
       R"(END PROGRAM PGM-Z.
)",
       {},
       {"END PROGRAM PGM-Z at line 1 has no open program to end",
        "prog.cbl: no COBOL program text found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = parse(c.source);
    std::vector<std::string> programs;
    for (const auto& program : result.programs) {
      // A source without program text still yields one unnamed program, so it is passed over to
      // match the empty list of the last case.
      if (!program->program_name) continue;
      programs.push_back(*program->program_name +
                         (nested_in(*program) ? "<" + *nested_in(*program) : ""));
    }
    EXPECT_EQ(programs, c.programs);
    // The whole list is compared, so an additional warning fails the case as well.
    EXPECT_EQ(texts(result.warnings), c.warnings);
  }
}

TEST(ProgramParser, ParsesFragmentsWithoutIdentificationDivision) {
  // Data entries with no section header are placed in WORKING-STORAGE.
  const ParseResult data = parse(R"(01  CUSTOMER-RECORD.
    05  CUST-ID    PIC 9(6).
    05  CUST-KIND  PIC X.
        88  CUST-PERSON VALUE 'P'.
)");
  EXPECT_FALSE(data.program->program_name);
  EXPECT_EQ(outline(data.program->data_division), R"(WORKING-STORAGE
  01 CUSTOMER-RECORD
    05 CUST-ID PIC 9(6)
    05 CUST-KIND PIC X
      88 CUST-PERSON VALUE 'P'
)");
  EXPECT_EQ(data.program->procedure_division, nullptr);
  EXPECT_THAT(warnings_with(data, "IDENTIFICATION"),
              ElementsAre("No IDENTIFICATION DIVISION before line 1: the text is parsed as a "
                          "program fragment"));

  // The first MOVE comes before a paragraph header and so belongs to an unnamed paragraph, shown
  // as a bare colon below.
  const ParseResult procedure = parse(R"(    MOVE 'A' TO WS-X.
CHECK-PARA.
    MOVE 'B' TO WS-X.
)");
  EXPECT_THAT(procedure_outline(*procedure.program),
              ElementsAre(": MoveStatement", "CHECK-PARA: MoveStatement"));
  EXPECT_EQ(procedure.program->data_division, nullptr);
  EXPECT_EQ(warnings_with(procedure, "program fragment").size(), 1u);

  // Data entries, then a PROCEDURE DIVISION header: one fragment program with both.
  const ParseResult both = parse(R"(01  WS-X PIC X.
PROCEDURE DIVISION.
    MOVE 'A' TO WS-X.
)");
  // The header must continue the fragment that the data entry opened instead of starting a second
  // program.
  ASSERT_EQ(both.programs.size(), 1u);
  EXPECT_EQ(outline(both.program->data_division), "WORKING-STORAGE\n  01 WS-X PIC X\n");
  EXPECT_THAT(procedure_outline(*both.program), ElementsAre(": MoveStatement"));

  // These go in without fixed(), as the comment line already has its asterisk in column 7.
  for (std::string_view empty : {"", "      * only a comment\n", "\n\n"}) {
    const ParseResult result = parse_cobol(empty, "empty.cbl");
    // Even an empty source gives a program object, so callers can read result.program without a
    // null check. The single warning also shows that such a text is not reported as a fragment.
    ASSERT_NE(result.program, nullptr);
    EXPECT_EQ(result.programs, std::vector<models::ProgramPtr>{result.program});
    EXPECT_EQ(texts(result.warnings),
              std::vector<std::string>{"empty.cbl: no COBOL program text found"});
  }
}

TEST(ParseCobol, ReportsWarningsAndErrorsWithFileAndLine) {
  std::string source = fixed(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. ERRS.
PROCEDURE DIVISION.
MAIN-PARA.
    MOVE WS-A.
    EXHIBIT 'SKIPPED'
    MOVE WS-A TO WS-B.
)");
  // Added after the layout step because that step would place the text itself: six blanks put the
  // X in column 7, the indicator column.
  source += "      X    MOVE WS-B TO WS-A.\n";  // invalid indicator on line 8
  ParseResult result = parse_cobol(source, "errs.cbl");

  using ostrevan::core::Diagnostic;
  using ostrevan::core::DiagnosticCode;
  using ostrevan::core::Severity;
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].code, DiagnosticCode::statement_error);
  EXPECT_EQ(result.errors[0].severity, Severity::error);
  EXPECT_EQ(result.errors[0].file, "errs.cbl");
  EXPECT_EQ(result.errors[0].location, models::SourceLocation(5, 12));
  EXPECT_THAT(result.errors[0].message, HasSubstr("MOVE statement requires TO"));
  ASSERT_GE(result.warnings.size(), 2u);
  EXPECT_EQ(result.warnings[0], (Diagnostic{DiagnosticCode::invalid_indicator,
                                            Severity::warning,
                                            "errs.cbl",
                                            models::SourceLocation(8, 7),
                                            "Invalid indicator 'X' in column 7",
                                            {}}));
  EXPECT_EQ(result.warnings[0].text(), "errs.cbl:8:7: Invalid indicator 'X' in column 7");
  // EXHIBIT is no verb: passed over, but not counted as a skipped statement.
  EXPECT_EQ(result.warnings[1].code, DiagnosticCode::unexpected_word);
  EXPECT_EQ(result.warnings[1].location, models::SourceLocation(6, 12));
  EXPECT_THAT(result.warnings[1].text(), HasSubstr("'EXHIBIT' at line 6"));
  EXPECT_TRUE(result.statements_skipped.empty());

  // The result holds one warnings list: what a caller appends stays, after what was there, and
  // a diagnostic whose text is already there is not appended again; the appended one is kept
  // as it came.
  const std::size_t before = result.warnings.size();
  const Diagnostic appended = Diagnostic::in_file(DiagnosticCode::copybook_not_found, "<main>", 3,
                                                  "appended by the caller");
  // This one has another code and no location, and its message is the complete text of an existing
  // warning. It counts as a duplicate because the comparison uses the rendered text.
  const Diagnostic same_text =
      Diagnostic::warning(DiagnosticCode::parser_warning, result.warnings[1].text());
  // Of the three, one is kept: same_text repeats an old warning, and the second copy of appended
  // repeats the one just added.
  result.merge_warnings({appended, same_text, appended});
  ASSERT_EQ(result.warnings.size(), before + 1);
  EXPECT_EQ(result.warnings.back(), appended);
  // With a line but no column, the text has just the line number after the file name.
  EXPECT_EQ(result.warnings.back().text(), "<main>:3: appended by the caller");
}

TEST(ParseCobol, FailFastRaisesTheFirstStatementError) {
  const std::string source = fixed(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. ERRS.
PROCEDURE DIVISION.
    MOVE WS-A.
)");
  // The MOVE has no TO. In fail-fast mode that throws, while the default mode below returns
  // normally.
  EXPECT_THROW(parse_cobol(source, "errs.cbl", {.error_mode = core::ErrorMode::fail_fast}),
               core::exceptions::ParseError);
  EXPECT_NO_THROW(parse_cobol(source, "errs.cbl"));
}

TEST(ParseCobol, FailFastLeavesTheErrorsCallAbsorbsRecorded) {
  struct Case {
    std::string name;
    std::string statement;
    std::string error;
  };
  // These errors end up in the result even in fail-fast mode. The last case has the same kind of
  // MOVE error that throws when it stands alone; inside the ON EXCEPTION body of a CALL it is
  // recorded instead.
  const std::vector<Case> cases = {
      {"CALL without a program name", "CALL",
       "CALL statement requires a program name (literal or variable)"},
      {"CALL with a program name of the wrong kind", "CALL 12.",
       "Expected program name (literal or identifier), found NUMERIC_LITERAL"},
      {"a statement error inside a CALL handler", "CALL 'SUB' ON EXCEPTION MOVE WS-A END-CALL.",
       "MOVE statement requires TO before its target(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = fixed(
        "IDENTIFICATION DIVISION.\nPROGRAM-ID. ERRS.\n"
        "PROCEDURE DIVISION.\n    " +
        c.statement + "\n");
    // Declared outside the macro, because an object declared in its argument would go out of scope
    // before the checks.
    ParseResult result;
    ASSERT_NO_THROW(
        result = parse_cobol(source, "errs.cbl", {.error_mode = core::ErrorMode::fail_fast}));
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].message, c.error);
  }
}

TEST(ParseCobol, CountsDispatchedAndSkippedStatements) {
  const ParseResult result = parse(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. COUNTS.
PROCEDURE DIVISION.
MAIN-PARA.
    MOVE 'A' TO WS-X
    IF WS-X = 'A'
        DISPLAY 'A'
    END-IF
    CALL 'SUB' ON EXCEPTION DISPLAY 'NO SUB' END-CALL
    PERFORM OTHER-PARA.
OTHER-PARA.
    DISPLAY 'OTHER'.
)");
  // MOVE, IF, CALL, PERFORM and the last DISPLAY make five. The DISPLAY inside IF and the one
  // inside ON EXCEPTION are not counted, so this is no total of the statements in the tree.
  EXPECT_EQ(result.statements_dispatched, 5u);
  const std::map<std::string, std::size_t> skipped = {};
  EXPECT_EQ(result.statements_skipped, skipped);
}

TEST(ParseCobol, FreeFormatSource) {
  // Passed without fixed(), since the code starts in column 1.
  const ParseResult result = parse_cobol(R"(identification division.
program-id. freepgm.
data division.
working-storage section.
01 ws-x pic x.
procedure division.
main-para.
  move 'a' to ws-x.
)",
                                         "free.cbl", {.free_format = true});
  // The program name keeps its lower case, as do the data name and picture below, while the
  // paragraph name comes back in upper case.
  EXPECT_EQ(result.program->program_name, "freepgm");
  EXPECT_EQ(outline(result.program->data_division), "WORKING-STORAGE\n  01 ws-x PIC x\n");
  EXPECT_THAT(procedure_outline(*result.program), ElementsAre("MAIN-PARA: MoveStatement"));
}

// Every program of the sample application parses without a crash or a hang; the counts show
// how much of it the statement parsers cover so far.
TEST(ParseCobol, ParsesTheSampleApplication) {
  const std::filesystem::path root =
      std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app";
  // The samples may be absent from a checkout, and the test is then reported as skipped instead of
  // failed.
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;

  std::vector<std::filesystem::path> programs;
  std::vector<std::filesystem::path> copybooks;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // Folding the extension accepts .cbl and .CBL alike.
    const std::string extension = core::text::ascii_upper(entry.path().extension().string());
    if (extension == ".CBL") programs.push_back(entry.path());
    if (extension == ".CPY" || extension == ".DCL") copybooks.push_back(entry.path());
  }
  // Directory iteration has no defined order; sorting makes the programs run in the same order
  // each time.
  std::sort(programs.begin(), programs.end());
  // With no programs found, the loop below would pass without checking anything.
  ASSERT_FALSE(programs.empty());

  auto read = [](const std::filesystem::path& path) {
    // Binary mode hands the bytes over without newline translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };

  std::size_t dispatched = 0;
  std::size_t warnings = 0;
  std::size_t errors = 0;
  std::map<std::string, std::size_t> skipped;
  for (const auto& path : programs) {
    // Adds the path to a failure message, as the checks inside the loop are the same for each
    // file.
    SCOPED_TRACE(path.string());
    const ParseResult result = parse_cobol(read(path), path.filename().string());
    // Each file holds one program named like the file, with all its divisions found.
    ASSERT_EQ(result.programs.size(), 1u);
    // Compared without regard to case, and a missing name becomes empty text, which fails against
    // the file name.
    EXPECT_EQ(core::text::ascii_upper(result.program->program_name.value_or("")),
              core::text::ascii_upper(path.stem().string()));
    EXPECT_NE(result.program->data_division, nullptr);
    EXPECT_NE(result.program->procedure_division, nullptr);
    // Both warnings would mean that the parser lost its place or found no IDENTIFICATION DIVISION,
    // which statement counts alone would not show.
    EXPECT_TRUE(warnings_with(result, "skipped to the next division").empty());
    EXPECT_TRUE(warnings_with(result, "program fragment").empty());
    // The totals are printed and not checked, so a change in coverage shows in the output but
    // fails nothing.
    dispatched += result.statements_dispatched;
    warnings += result.warnings.size();
    errors += result.errors.size();
    for (const auto& [verb, count] : result.statements_skipped)
      skipped[verb] += count;
  }
  // Copybooks parse as fragments.
  for (const auto& path : copybooks) {
    SCOPED_TRACE(path.string());
    const ParseResult result = parse_cobol(read(path), path.filename().string());
    // Getting a program back is the whole requirement for a copybook; its warnings and errors are
    // neither checked nor added to the totals.
    EXPECT_NE(result.program, nullptr);
  }

  std::size_t skipped_total = 0;
  std::cout << "programs: " << programs.size() << ", copybooks: " << copybooks.size() << "\n"
            << "statements dispatched to a parser: " << dispatched << "\n"
            << "warnings: " << warnings << ", errors: " << errors << "\n"
            << "statements skipped for want of a parser, by verb:\n";
  // The map is ordered by key, so verbs print alphabetically and the listings of two runs can be
  // compared line by line.
  for (const auto& [verb, count] : skipped) {
    std::cout << "  " << verb << ": " << count << "\n";
    skipped_total += count;
  }
  std::cout << "  (total " << skipped_total << ")\n";
}

}  // namespace
}  // namespace ostrevan
