/*
 * Exercises the steps that prepare COBOL text, find its COPY statements and apply REPLACING.
 * Comment removal works on lines with their sequence area still in place; strip_sequence_area then
 * cuts a line down to columns 7 to 72, so its first character is the indicator. Continuation, COPY
 * and REPLACING tests use that stripped form, in which a full line has 66 characters. Where the
 * layout may vary, results are compared as tokens: token_values puts the six columns back and
 * reads reference format, free_token_values reads the same program text from one long line.
 */
#include "ostrevan/preprocess/copy_statement_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"

namespace {

using ostrevan::preprocess::apply_replacing_clauses;
using ostrevan::preprocess::CopyLexerOptions;
using ostrevan::preprocess::CopyStatement;
using ostrevan::preprocess::CopyStatementLexer;
using ostrevan::preprocess::normalize_continuation_lines;
using ostrevan::preprocess::remove_comment_lines;
using ostrevan::preprocess::ReplacingClause;
using ostrevan::preprocess::ReplacingMode;
using ostrevan::preprocess::strip_sequence_area;
namespace detail = ostrevan::preprocess::detail;
namespace text = ostrevan::core::text;

// Stripped lines (indicator first) joined with "\n".
std::string stripped(const std::vector<std::string>& lines) {
  std::string out;
  // The last line gets its newline too, so texts built here end in "\n".
  for (const auto& line : lines)
    out += line + "\n";
  return out;
}

// Renders each token as type and value without its position, so two texts with different line
// breaks compare equal when they mean the same.
std::vector<std::string> values_of(const ostrevan::lexer::LexResult& result) {
  std::vector<std::string> values;
  for (const auto& token : result.tokens) {
    values.push_back(std::string(ostrevan::lexer::name(token.type)) + ":" +
                     token.value.value_or(""));
  }
  return values;
}

// Token values of program text on one line of any length.
std::vector<std::string> free_token_values(const std::string& program_text) {
  return values_of(ostrevan::lexer::tokenize(program_text, {.free_format = true}));
}

// Token values of stripped text read back in reference format.
std::vector<std::string> token_values(const std::string& stripped_text) {
  std::string reference;
  for (const auto line : text::splitlines(stripped_text)) {
    // Six blanks put the indicator back in column 7, where the lexer looks for '-' and '*'. Empty
    // lines stay empty and keep the line count.
    reference += line.empty() ? std::string() : "      " + std::string(line);
    reference += "\n";
  }
  return values_of(ostrevan::lexer::tokenize(reference));
}

void expect_within_margin(const std::string& stripped_text) {
  for (const auto line : text::splitlines(stripped_text)) {
    // 66 is 72 less the six stripped columns. Counting code points makes a two-byte character take
    // one column.
    EXPECT_LE(text::codepoint_length(line), 66u) << "line runs past column 72: [" << line << "]";
  }
}

// ---------------------------------------------------------------------------------------
// Normalizers

TEST(CommentLines, OnlyLinesWithStarOrSlashInColumn7AreRemoved) {
  const std::string source =
      "000100 IDENTIFICATION DIVISION.\r\n"
      "000200*COPY NOPE.\r\n"
      "000300/\n"
      "       MOVE A TO B.\n"
      "\t*TAB COVERS COLUMN 7\n"
      "*SHORT\n"
      "      D DISPLAY X.";
  std::vector<std::int64_t> kept;
  EXPECT_EQ(detail::remove_comment_lines(source, &kept),
            "000100 IDENTIFICATION DIVISION.\r\n"
            "       MOVE A TO B.\n"
            "\t*TAB COVERS COLUMN 7\n"
            "*SHORT\n"
            "      D DISPLAY X.");
  // Original numbers of the lines that stay, counted from 1, so later messages can name lines of
  // the file as written.
  EXPECT_EQ(kept, (std::vector<std::int64_t>{1, 4, 5, 6, 7}));
  EXPECT_EQ(remove_comment_lines("      *ONLY A COMMENT"), "");
}

TEST(SequenceArea, ColumnsOneToSixAndPast72AreRemoved) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // 20 characters and 46 blanks make 66, so text added after it starts in column 73.
  const std::string program = " MOVE ALPHA TO BETA." + std::string(46, ' ');  // columns 7-72
  // Tabs are expanded before columns are cut: a leading tab becomes 8 blanks, of which 2 remain,
  // and MOVE ending in column 11 is followed by 5 blanks up to column 16. In the last row the
  // closing quote is in column 72; counted in bytes it would be the 73rd and be lost.
  const std::vector<Case> cases = {
      {"identification area", "000100" + program + "CHG00001\n", program + "\n"},
      {"short lines", "0001\n\n", "\n\n"},
      {"tab stops of 8", "\tMOVE A.\n", "  MOVE A.\n"},
      {"tab after column 7", "       MOVE\tA.\n", " MOVE     A.\n"},
      {"crlf, cr and NEL become LF", "      *A\r\n       B\r       C\xC2\x85       D",
       "*A\n B\n C\n D"},
      {"non-ASCII counts one column", "000100 VALUE '\xC3\x84" + std::string(56, 'X') + "'.TAG",
       " VALUE '\xC3\x84" + std::string(56, 'X') + "'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strip_sequence_area(c.input), c.expected) << c.name;
}

TEST(ContinuationLines, ContinuedLiteralIsPaddedToTheMargin) {
  // A literal left open at the end of a line runs on to column 72, so the blanks up to there
  // belong to its value. The first line has 10 characters and gets 56 more to reach 66.
  const std::string source = stripped({" MOVE 'ABC", "-    'DEF' TO X."});
  const std::string normalized = normalize_continuation_lines(source);
  EXPECT_EQ(normalized, stripped({" MOVE 'ABC" + std::string(56, ' '), "-    'DEF' TO X."}));
  // The padding only writes out what the lexer already assumes, so the tokens must not change.
  EXPECT_EQ(token_values(normalized), token_values(source));
  // Nothing to do without a continued literal.
  const std::string plain = stripped({" MOVE 'ABC' TO X.", "  "});
  EXPECT_EQ(normalize_continuation_lines(plain), plain);
  // A continued word gets no padding, because blanks at the end of its line are not part of it.
  const std::string word = stripped({" MOVE AB", "-    C TO X."});
  EXPECT_EQ(normalize_continuation_lines(word), word);
}

// ---------------------------------------------------------------------------------------
// COPY statements

std::string describe(const ostrevan::preprocess::CopyStatement& statement) {
  // Flattens a statement into one string, so that a table row can state the expected member,
  // library, SUPPRESS and clauses together.
  std::string out = statement.member_name;
  if (statement.library_qualifier) out += " OF " + *statement.library_qualifier;
  if (statement.suppress) out += " SUPPRESS";
  for (const auto& clause : statement.replacing_clauses) {
    out += " [";
    // A clause without LEADING or TRAILING gets no prefix.
    if (clause.mode == ReplacingMode::LEADING) out += "LEADING ";
    if (clause.mode == ReplacingMode::TRAILING) out += "TRAILING ";
    out += clause.pattern + " => " + clause.replacement + "]";
  }
  return out;
}

TEST(CopyStatementLexer, RecognizesTheStatementForms) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
    // Rows with unreadable statements expect one warning and no entry for the bad statement in the
    // result.
    std::size_t warnings = 0;
  };
  // Quotes come off member and library names, with a doubled quote reduced to one, but stay on
  // literal operands of REPLACING; pseudo-text loses its == marks. COPY counts only as a word of
  // its own: COPY-LAST-TRAN-DATA is one longer word, and COPY continued by BOOK reads as COPYBOOK.
  // After COPY without a name, reading goes on and still finds COPY B.
  const std::vector<Case> cases = {
      {"plain", " COPY CUSTREC.", {"CUSTREC"}},
      {"any case, quoted", "     copy 'cust-rec'.", {"cust-rec"}},
      {"OF library", " COPY \"A\" OF LIB1.", {"A OF LIB1"}},
      {"IN literal library, SUPPRESS", " COPY A IN 'MY''LIB' SUPPRESS.", {"A OF MY'LIB SUPPRESS"}},
      {"pseudo-text over lines with periods",
       stripped({"     COPY REC1 REPLACING ==:PFX:== BY ==WS-OUT==", "          ==PIC 9(4).== BY",
                 "          ==PIC 9(6).==."}),
       {"REC1 [:PFX: => WS-OUT] [PIC 9(4). => PIC 9(6).]"}},
      {"words and literals",
       " COPY A REPLACING old-b BY NEW-B \"ABC\" BY \"XYZ\".",
       {"A [old-b => NEW-B] [\"ABC\" => \"XYZ\"]"}},
      {"LEADING and TRAILING",
       stripped(
           {" COPY A REPLACING LEADING ==PRE== BY ==POST==", "     TRAILING ==-IN== BY ==-OUT==."}),
       {"A [LEADING PRE => POST] [TRAILING -IN => -OUT]"}},
      {"qualified and subscripted identifiers",
       " COPY A REPLACING X OF Y BY Z(1, 2).",
       {"A [X OF Y => Z(1, 2)]"}},
      {"empty replacement", " COPY A REPLACING ==VALUE SPACE== BY ====.", {"A [VALUE SPACE => ]"}},
      {"two on a line", " COPY A. COPY B.", {"A", "B"}},
      {"inside a literal", " DISPLAY 'COPY X.'.", {}},
      {"continued literal", stripped({" DISPLAY 'AB", "-    'C COPY X.'."}), {}},
      {"comment line", "*COPY X.\n/COPY Y.\nD    COPY Z.", {}},
      {"floating comment", " MOVE A TO B. *> COPY X.", {}},
      {"part of a word", " PERFORM COPY-LAST-TRAN-DATA.", {}},
      {"continued word", stripped({" MOVE COPY", "-    BOOK TO X. COPY A."}), {"A"}},
      {"glued to other characters", " X;;COPY A. (COPY B.", {"B"}},
      {"no period", stripped({" COPY A", " 01 X PIC X."}), {}, 1},
      {"no name", " COPY .", {}, 1},
      {"REPLACING without operands", " COPY A REPLACING.", {}, 1},
      {"operand without BY", " COPY A REPLACING ==X== ==Y==.", {}, 1},
      {"unterminated pseudo-text", " COPY A REPLACING ==X BY Y.", {}, 1},
      {"the statement after a bad one", " COPY . COPY B.", {"B"}, 1},
  };
  for (const auto& c : cases) {
    CopyStatementLexer lexer(c.text, "<main>");
    std::vector<std::string> found;
    for (const auto& statement : lexer.tokenize_copy_statements()) {
      found.push_back(describe(statement));
      // The range is half-open: end_index is one past the last character, so the difference is the
      // length.
      EXPECT_EQ(statement.original_text,
                c.text.substr(statement.start_index, statement.end_index - statement.start_index))
          << c.name;
      // The closing period belongs to the range, so replacing the range leaves no stray period
      // behind.
      EXPECT_EQ(c.text[statement.end_index - 1], '.') << c.name;
    }
    EXPECT_EQ(found, c.expected) << c.name;
    // The lexer fills warnings while it scans, so they are read only after the statements.
    EXPECT_EQ(lexer.warnings.size(), c.warnings)
        << c.name << ": " << (lexer.warnings.empty() ? "" : lexer.warnings[0].text());
  }
}

// A COPY that is first on its line takes the blanks before it into the range; one that follows
// other text starts at the word itself, which leaves "01 C. " outside.
TEST(CopyStatementLexer, RangeStartsAtTheLineWhenCopyStartsIt) {
  const std::string source = stripped({" 01 A.", "     COPY B.", " 01 C. COPY D.   "});
  CopyStatementLexer lexer(source, "main.cbl");
  const auto statements = lexer.tokenize_copy_statements();
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0].start_index, source.find("     COPY B"));
  EXPECT_EQ(statements[0].original_text, "     COPY B.");
  EXPECT_EQ(statements[1].start_index, source.find("COPY D"));
  // Adding 2 steps over "D.", so the blanks after the period stay out of the range.
  EXPECT_EQ(statements[1].end_index, source.find("D.") + 2);
}

TEST(CopyStatementLexer, LocationsUseTheGivenLineNumbersAndReferenceColumns) {
  const std::string source = stripped({" 01 A.", "     COPY B."});
  const std::vector<std::int64_t> numbers = {10, 12};
  CopyStatementLexer lexer(source, "main.cbl", CopyLexerOptions{.line_numbers = &numbers});
  const auto statements = lexer.tokenize_copy_statements();
  ASSERT_EQ(statements.size(), 1u);
  ASSERT_TRUE(statements[0].source_location);
  EXPECT_EQ(statements[0].source_location->file, "main.cbl");
  EXPECT_EQ(statements[0].source_location->line, 12);
  // COPY is the sixth character of the stripped line; the six columns cut off earlier make it
  // column 12.
  EXPECT_EQ(statements[0].source_location->column, 12);

  // A COPY at the very end of the text has neither name nor period, so it gives a warning instead
  // of a statement.
  const std::string unfinished = stripped({" 01 A.", " COPY"});
  CopyStatementLexer bad(unfinished, "x.cpy", CopyLexerOptions{.line_numbers = &numbers});
  EXPECT_TRUE(bad.tokenize_copy_statements().empty());
  ASSERT_EQ(bad.warnings.size(), 1u);
  EXPECT_EQ(bad.warnings[0].code, ostrevan::core::DiagnosticCode::copy_statement_unreadable);
  EXPECT_EQ(bad.warnings[0].file, "x.cpy");
  EXPECT_EQ(bad.warnings[0].location, ostrevan::core::SourceLocation(12, 8));
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(bad.warnings[0].text().rfind("x.cpy:12: ", 0), 0u) << bad.warnings[0].text();
}

// ---------------------------------------------------------------------------------------
// REPLACING

TEST(Replacing, FollowsTextWordRules) {
  struct Case {
    const char* name;
    std::string text;
    // A clause written with two values replaces in the ordinary way; LEADING and TRAILING need the
    // third.
    std::vector<ReplacingClause> clauses;
    std::string expected;
  };
  using M = ReplacingMode;
  // Patterns match whole words, except that a tag in colons or parentheses is also found inside a
  // longer one: FLG-(TESTVAR1)-NOT-OK becomes FLG-ACCT-STATUS-NOT-OK. At each place clauses are
  // tried in order and inserted text is not searched again, so A to B with B to A swaps the two.
  // In " A B A." the clause for A B takes the first two words, and only the last A is left for the
  // second clause.
  const std::vector<Case> cases = {
      {"word, any case", " MOVE old-b TO C.", {{"OLD-B", "NEW-B"}}, " MOVE NEW-B TO C."},
      {"whole words only", " MOVE OLD-BX TO OLD-B.", {{"OLD-B", "N"}}, " MOVE OLD-BX TO N."},
      {"literal, exactly",
       " VALUE \"ABC\" \"abc\".",
       {{"\"ABC\"", "\"XYZ\""}},
       " VALUE \"XYZ\" \"abc\"."},
      {"never inside a literal", " VALUE 'OLD-B'.", {{"OLD-B", "N"}}, " VALUE 'OLD-B'."},
      {"colon tag", " 05 :PFX:-ID PIC 9(4).", {{":PFX:", "WS-OUT"}}, " 05 WS-OUT-ID PIC 9(4)."},
      {"parenthesised tag",
       " IF (FLG-(TESTVAR1)-NOT-OK",
       {{"(TESTVAR1)", "ACCT-STATUS"}},
       " IF (FLG-ACCT-STATUS-NOT-OK"},
      {"tag next to a word",
       " MOVE (SCRNVAR2)C OF (MAPNAME3)O",
       {{"(SCRNVAR2)", "ACSTTUS"}, {"(MAPNAME3)", "CACTUPA"}},
       " MOVE ACSTTUSC OF CACTUPAO"},
      {"several words, separators ignored", " MOVE A, B TO C.", {{"A B", "X"}}, " MOVE X TO C."},
      {"words with subscripts", " 05 A PIC 9(4).", {{"PIC 9(4)", "PIC 9(6)"}}, " 05 A PIC 9(6)."},
      {"period is a word", " 05 A PIC X. 05 B.", {{"X.", "X(2)."}}, " 05 A PIC X(2). 05 B."},
      {"LEADING",
       " 05 PRE-NAME PIC X. 05 PRE.",
       {{"PRE", "POST", M::LEADING}},
       " 05 POST-NAME PIC X. 05 POST."},
      {"TRAILING, any case",
       " 05 REC-in PIC X.",
       {{"-IN", "-OUT", M::TRAILING}},
       " 05 REC-OUT PIC X."},
      {"LEADING with nothing", " 05 WS-NAME PIC X.", {{"WS-", "", M::LEADING}}, " 05 NAME PIC X."},
      {"BY nothing deletes", " 05 A PIC X VALUE SPACE.", {{"VALUE SPACE", ""}}, " 05 A PIC X ."},
      {"never rescanned", " MOVE A TO B.", {{"A", "B"}, {"B", "A"}}, " MOVE B TO A."},
      {"first clause wins", " A B A.", {{"A B", "X"}, {"A", "Y"}}, " X Y."},
      {"comment lines and floating comments are not matched",
       "*MOVE A.\n MOVE A. *> A\n",
       {{"A", "B"}},
       "*MOVE A.\n MOVE B. *> A\n"},
      {"no match leaves the text alone", " MOVE A TO B.\r\n", {{"Q", "R"}}, " MOVE A TO B.\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply_replacing_clauses(c.text, c.clauses), c.expected) << c.name;
}

TEST(Replacing, MatchOverALineBreakKeepsTheRestInItsColumns) {
  const std::string source = stripped({" 05 A PIC", "     9(4) VALUE 1."});
  // Receives, for each line of the result, the index of the source line it comes from, counted
  // from 0.
  std::vector<std::size_t> sources;
  const std::string result =
      detail::apply_replacing_clauses(source, {{"PIC 9(4)", "PIC 9(6)"}}, 0, &sources);
  // The replacement goes where the match began. On the second line blanks stand in for 9(4), so
  // VALUE still starts at the eleventh character.
  EXPECT_EQ(result, stripped({" 05 A PIC 9(6)", "          VALUE 1."}));
  EXPECT_EQ(sources, (std::vector<std::size_t>{0, 1}));
}

TEST(Replacing, ContinuedWordIsMatchedAsOneWord) {
  const std::string source = stripped({" MOVE ALPHA-BE", "-    TA TO C."});
  // The lexer joins the two halves of a continued word, and so must the match. Comparing tokens
  // leaves the line layout of the result open.
  EXPECT_EQ(token_values(apply_replacing_clauses(source, {{"ALPHA-BETA", "GAMMA"}})),
            free_token_values("MOVE GAMMA TO C."));
}

TEST(Replacing, LongLinesAreReflowedWithinTheMargin) {
  // With 28 characters for each tag, the MOVE statement grows to 105 characters, far past the 66
  // of a line.
  const std::string long_name(28, 'N');
  struct Case {
    const char* name;
    std::string text;
    std::vector<ReplacingClause> clauses;
    std::string logical;  // the same program text on unbounded lines
  };
  // Breaking between words is enough for the first row, but the 110-character literal and the
  // 70-character word are longer than a line and need '-' lines. In the quote row the Qs end at
  // character 64 when the literal follows VALUE, so the margin falls among the eight quotes; a cut
  // inside a pair would leave a single quote that ends the literal.
  const std::vector<Case> cases = {
      {"words move to Area B",
       " MOVE :T:-A TO :T:-B OF :T:-C.",
       {{":T:", long_name}},
       " MOVE " + long_name + "-A TO " + long_name + "-B OF " + long_name + "-C."},
      {"a long literal is continued",
       " 05 A PIC X(120) VALUE :V:.",
       {{":V:", "'" + std::string(110, 'L') + "'"}},
       " 05 A PIC X(120) VALUE '" + std::string(110, 'L') + "'."},
      {"a doubled quote is never split",
       " 05 A VALUE :V:.",
       {{":V:", "'" + std::string(51, 'Q') + "''''''''" + std::string(40, 'R') + "'"}},
       " 05 A VALUE '" + std::string(51, 'Q') + "''''''''" + std::string(40, 'R') + "'."},
      {"a long word is continued",
       " MOVE :T: TO B.",
       {{":T:", std::string(70, 'W')}},
       " MOVE " + std::string(70, 'W') + " TO B."},
  };
  for (const auto& c : cases) {
    const std::string result = apply_replacing_clauses(stripped({c.text}), c.clauses);
    // Both checks are needed: this one holds the layout to the margin, the next one shows that the
    // breaks did not change the program.
    expect_within_margin(result);
    EXPECT_EQ(token_values(result), free_token_values(c.logical)) << c.name << "\n" << result;
  }
}

TEST(Replacing, ContinuedLiteralKeepsItsColumn) {
  // The literal runs to column 72 and goes on after the '-' line; its text must not change
  // when the words before it get shorter or longer.
  const std::string head = " 05 :T: PIC X(90) VALUE 'A";
  // The head has 26 characters, so 40 more fill the line to 66 and leave no blanks inside the
  // literal.
  const std::string first = head + std::string(66 - head.size(), 'A');
  const std::string source = stripped({first, "-    'BBBB'."});
  // The 1 is the A already at the end of the head: 41 As and BBBB make the whole value.
  const std::string literal = std::string(66 - head.size() + 1, 'A') + "BBBB";
  // X shortens the line by 2 characters, which must not turn into blanks in the literal; the 12 Ys
  // lengthen it by 9, and the As pushed past the margin must not be lost.
  for (const std::string& by : {std::string("X"), std::string(12, 'Y')}) {
    const std::string result = apply_replacing_clauses(source, {{":T:", by}});
    expect_within_margin(result);
    EXPECT_EQ(token_values(result),
              free_token_values("05 " + by + " PIC X(90) VALUE '" + literal + "'."))
        << result;
  }
}

}  // namespace
