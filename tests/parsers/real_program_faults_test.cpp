// Program-level faults found in real programs: CBL and PROCESS compiler-options lines, and
// DECIMAL-POINT IS COMMA honoured by the lexer. One fixture each, members compared exactly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements_data.hpp"
#include "ostrevan/parser.hpp"

namespace ostrevan {
namespace {

using Json = nlohmann::ordered_json;

// What a test compares of one program.
struct ProgramFacts {
  std::optional<std::string> name;
  Json compiler_options;  // null when the metadata has none
  // Holds an empty string for statements that stand before any paragraph header, as the
  // DECIMAL-POINT case expects with {""}; an empty list means there was no paragraph at all.
  std::vector<std::string> paragraphs;
  // One entry per MOVE, in the order get_all_statements yields them, so reordering the MOVEs in a
  // source means reordering the expected list.
  std::vector<std::string> move_sources;

  // Vector comparison in EXPECT_EQ relies on this; being defaulted, it takes in a newly added
  // member by itself, while operator<< has to be extended by hand.
  friend bool operator==(const ProgramFacts&, const ProgramFacts&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProgramFacts; without it a mismatch would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ProgramFacts& facts) {
  out << "{" << facts.name.value_or("<unnamed>") << " options " << facts.compiler_options.dump()
      << " paragraphs [";
  for (const auto& name : facts.paragraphs)
    out << name << ";";
  out << "] moves [";
  for (const auto& source : facts.move_sources)
    out << source << ";";
  return out << "]}";
}

ProgramFacts facts_of(const models::CobolProgram& program) {
  // The initialisers follow the declaration order of ProgramFacts. The contains check has to come
  // first, because operator[] on a const JSON object must not be given a missing key.
  ProgramFacts facts{program.program_name,
                     program.metadata.contains("compiler_options")
                         ? program.metadata["compiler_options"]
                         : Json(nullptr),
                     {},
                     {}};
  if (program.procedure_division) {
    for (const auto& paragraph : program.procedure_division->paragraphs)
      facts.paragraphs.push_back(paragraph->paragraph_name);
    for (const auto& statement : program.get_all_statements()) {
      // Other statement kinds fail the cast and are passed over, so the ADD in the DECIMAL-POINT
      // case leaves no entry between "2.5" and "-.75".
      if (const auto* move = dynamic_cast<const models::MoveStatement*>(statement.get()))
        facts.move_sources.push_back(move->source.value_or("<none>"));
    }
  }
  return facts;
}

// The name becomes the test's suffix, so it must be unique and use only letters, digits and
// underscores. Errors default to none, which lets a case leave them out and still assert that
// there are none.
struct Case {
  const char* name;
  std::string source;
  std::vector<ProgramFacts> programs;
  std::vector<std::string> warnings;
  std::vector<std::string> errors = {};
};

// Prints the name alone, which keeps the multi-line source out of the test output.
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

class ProgramFaultsTest : public ::testing::TestWithParam<Case> {};

// Programs, warnings and errors are each compared as whole lists, so an extra or reordered message
// fails too. EXPECT is used throughout so that one run reports all three mismatches.
TEST_P(ProgramFaultsTest, Parses) {
  const Case& c = GetParam();
  const ParseResult result = parse_cobol(c.source, "FAULTS.cbl");
  std::vector<ProgramFacts> programs;
  for (const auto& program : result.programs)
    programs.push_back(facts_of(*program));
  EXPECT_EQ(programs, c.programs);
  std::vector<std::string> warnings;
  // The rendered text carries line numbers, so adding or removing a source line in a case can
  // change its expected messages.
  for (const auto& warning : result.warnings)
    warnings.push_back(warning.text());
  EXPECT_EQ(warnings, c.warnings);
  std::vector<std::string> errors;
  for (const auto& error : result.errors)
    errors.push_back(error.text());
  EXPECT_EQ(errors, c.errors);
}

const char* const kProgram =
    "       IDENTIFICATION DIVISION.\n"
    "       PROGRAM-ID. CBLPROG.\n"
    "       PROCEDURE DIVISION.\n"
    "       MAIN-PARA.\n"
    "           MOVE 'A' TO B.\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramFaultsTest,
    ::testing::Values(
        // Not accepted by cobc, which knows no CBL line.
        Case{"options_lines_before_the_program",
             std::string("       CBL APOST,NODYNAM\n"
                         "CBL LIB\n"
                         "000100 PROCESS ARITH(EXTEND) SQL('STRICT, DB2') TRUNC(BIN)\n") +
                 kProgram,
             {{"CBLPROG",
               Json::array({"APOST", "NODYNAM", "LIB", "ARITH(EXTEND)", "SQL('STRICT, DB2')",
                            "TRUNC(BIN)"}),
               {"MAIN-PARA"},
               {"'A'"}}},
             {}},
        Case{"options_of_the_second_program_of_a_batch",
             std::string(kProgram) + "       END PROGRAM CBLPROG.\n       PROCESS RENT\n" +
                 kProgram + "       END PROGRAM CBLPROG.\n       CBL NOSSRANGE\n",
             {{"CBLPROG", nullptr, {"MAIN-PARA"}, {"'A'"}},
              {"CBLPROG", Json::array({"RENT"}), {"MAIN-PARA"}, {"'A'"}}},
             {"Compiler options at line 14 precede no program: [\"NOSSRANGE\"]"}},
        // A byte that is no UTF-8 is replaced in the warning's text, not thrown at.
        Case{"options_with_a_byte_that_is_not_utf8_precede_no_program",
             std::string(kProgram) + "       END PROGRAM CBLPROG.\n       CBL NO\xCBNAM\n",
             {{"CBLPROG", nullptr, {"MAIN-PARA"}, {"'A'"}}},
             {"Compiler options at line 7 precede no program: [\"NO\xEF\xBF\xBDNAM\"]"}},
        Case{"decimal_point_is_comma_is_honoured",
             "       IDENTIFICATION DIVISION.\n"
             "       PROGRAM-ID. COMMAPGM.\n"
             "       ENVIRONMENT DIVISION.\n"
             "       CONFIGURATION SECTION.\n"
             "       SPECIAL-NAMES.\n"
             "           DECIMAL-POINT IS COMMA.\n"
             "       DATA DIVISION.\n"
             "       WORKING-STORAGE SECTION.\n"
             "       01 AMT PIC 9V99 VALUE 1,25.\n"
             "       PROCEDURE DIVISION.\n"
             "           MOVE 2,5 TO AMT.\n"
             "           ADD 1 , 2 GIVING AMT.\n"
             "           MOVE -,75 TO AMT.\n",
             {{"COMMAPGM", nullptr, {""}, {"2.5", "-.75"}}},
             {}},
        // The CURRENCY clause of the first program makes Q a PICTURE symbol for the rest.
        Case{"picture_symbols_follow_the_currency_clause",
             "       IDENTIFICATION DIVISION.\n"
             "       PROGRAM-ID. PLAINPGM.\n"
             "       DATA DIVISION.\n"
             "       WORKING-STORAGE SECTION.\n"
             "       01 AMT PIC QQ9.\n"
             "       END PROGRAM PLAINPGM.\n"
             "       IDENTIFICATION DIVISION.\n"
             "       PROGRAM-ID. QPGM.\n"
             "       ENVIRONMENT DIVISION.\n"
             "       CONFIGURATION SECTION.\n"
             "       SPECIAL-NAMES. CURRENCY SIGN IS 'Q'.\n"
             "       DATA DIVISION.\n"
             "       WORKING-STORAGE SECTION.\n"
             "       01 AMT PIC QQ9.\n"
             "       01 BAD PIC 9(3)).\n",
             {{"PLAINPGM", nullptr, {}, {}}, {"QPGM", nullptr, {}, {}}},
             {},
             {"Invalid PICTURE string 'QQ9' in entry AMT at line 5: 'Q' is not a PICTURE symbol",
              "Invalid PICTURE string '9(3))' in entry BAD at line 15: a closing parenthesis has "
              "no opening one"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The VALUE clause keeps the literal as written; the clause's warning is gone (above) because
// the lexer honoured it.
TEST(ProgramFaults, DecimalCommaValueIsKeptAsWritten) {
  const ParseResult result = parse_cobol(
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. COMMAPGM.\n"
      "       ENVIRONMENT DIVISION.\n"
      "       CONFIGURATION SECTION.\n"
      "       SPECIAL-NAMES. DECIMAL-POINT IS COMMA.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       01 AMT PIC 9V99 VALUE 1,25.\n",
      "COMMA.cbl");
  const auto* division =
      dynamic_cast<const models::CobolDataDivision*>(result.program->data_division.get());
  // ASSERT ends the test here, since the lines below dereference the pointer.
  ASSERT_NE(division, nullptr);
  const auto items = division->sections().front()->children;
  // Must precede items.front(), which is undefined on an empty list.
  ASSERT_EQ(items.size(), 1u);
  const auto* amount = dynamic_cast<const models::CobolDataItem*>(items.front().get());
  ASSERT_NE(amount, nullptr);
  // The comma stays here, unlike in a MOVE source, where the parametrised case gets 2.5 from 2,5.
  EXPECT_EQ(amount->value_clause, "1,25");
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().text();
}

}  // namespace
}  // namespace ostrevan
