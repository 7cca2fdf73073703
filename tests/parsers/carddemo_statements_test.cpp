// The statements of every CardDemo program reach a parser, and the file statements of the batch
// programs carry the members a line reading of their source gives. Members of the CICS and MQ
// system libraries are not in the corpus: the expansion passes over them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"
#include "support/token_streams.hpp"

namespace ostrevan {
namespace {

namespace fs = std::filesystem;
namespace pp = preprocess;
namespace text = core::text;

using test_support::carddemo_app;
using test_support::carddemo_programs;

// The path does three jobs: it names the file to read, is passed on as the name of the source, and
// selects the library directories searched for copybooks.
ParseResult parse_program(const fs::path& program) {
  pp::ExpansionParseOptions options;
  options.skip_missing_copybooks = true;
  return pp::parse_cobol_with_expansion(test_support::read_file(program), program.string(),
                                        test_support::carddemo_library_dirs(program), options);
}

// Flattens all programs of one source file into a single list, nested statements included.
// FileStatementMembersMatchTheSource calls this twice on one result, so the moves may only empty
// the returned list, never the tree.
std::vector<models::NodePtr> all_statements(const ParseResult& result) {
  std::vector<models::NodePtr> out;
  for (const auto& program : result.programs) {
    for (auto& statement : program->get_all_statements())
      out.push_back(std::move(statement));
  }
  return out;
}

// The verb a dispatched statement counts under: its statement type, else its class name.
std::string verb_of(const models::ASTNode& node) {
  // A node that is not a Statement, or a statement without a type, falls through to its class
  // name, so each node counts under some verb.
  const auto* statement = dynamic_cast<const models::Statement*>(&node);
  if (statement != nullptr && statement->statement_type) {
    const std::string& type = *statement->statement_type;
    // "XML GENERATE" counts as XML, as the skipped statements do; "EXEC SQL" stays whole.
    if (type.rfind("EXEC ", 0) == 0) return type;
    // For a one-word type find gives npos and substr keeps the whole string: READ stays READ,
    // while GO TO becomes GO.
    return type.substr(0, type.find(' '));
  }
  return std::string(node.class_name());
}

// True when the registry offers a parser for a statement beginning with `verb`.
bool has_parser(const core::StatementParserRegistry& registry, const std::string& verb) {
  // A bare verb is not enough for some lookups, so XML, JSON and EXEC are padded out to a whole
  // statement: "EXEC SQL" is looked up as "EXEC SQL X END-EXEC."
  std::string source = verb;
  if (verb == "XML" || verb == "JSON") source += " GENERATE A FROM B";
  if (verb.rfind("EXEC ", 0) == 0) source += " X END-EXEC";
  // Free format lets the text start in the first column, with no sequence or indicator area in
  // front.
  auto stream = test_support::lex_stream(source + ".", core::SourceFormat::free);
  return registry.find_parser(*stream) != nullptr;
}

// Adds nothing to the base fixture beyond a suite name of its own for the two tests below.
class CardDemoStatements : public test_support::CardDemoTest {};

// Tallies dispatched and skipped statements by verb over the whole corpus, prints the tallies,
// then checks them. The printing comes before the checks so the numbers are there when one of them
// fails.
TEST_F(CardDemoStatements, StatementsReachAParser) {
  std::map<std::string, std::size_t> dispatched;
  std::map<std::string, std::size_t> skipped;
  std::size_t top_level = 0;
  for (const fs::path& program : carddemo_programs()) {
    SCOPED_TRACE(program.string());
    const ParseResult result = parse_program(program);
    // This count goes only into the printed line. The ratio below uses the flattened list, where a
    // READ inside an IF counts as well as the IF.
    top_level += result.statements_dispatched;
    for (const auto& statement : all_statements(result))
      ++dispatched[verb_of(*statement)];
    for (const auto& [verb, count] : result.statements_skipped)
      skipped[verb] += count;
  }
  std::size_t nested_and_top = 0;
  std::size_t skipped_total = 0;
  for (const auto& [verb, count] : dispatched)
    nested_and_top += count;
  for (const auto& [verb, count] : skipped)
    skipped_total += count;
  std::cout << "[ verbs    ] dispatched " << nested_and_top << " (" << top_level
            << " at paragraph level), skipped " << skipped_total << "\n";
  // The union of both maps, so a verb found in just one of them still gets its line.
  std::set<std::string> verbs;
  for (const auto& [verb, count] : dispatched)
    verbs.insert(verb);
  for (const auto& [verb, count] : skipped)
    verbs.insert(verb);
  for (const std::string& verb : verbs) {
    // The lookup must not insert into skipped: a zero entry made by operator[] would be taken
    // below for a skipped verb and fail the has_parser check. Zero entries in dispatched do no
    // harm, as its total is already summed.
    const std::size_t passed_over = skipped.count(verb) != 0 ? skipped.at(verb) : 0;
    std::cout << "[ verb     ] " << verb << " dispatched " << dispatched[verb] << " skipped "
              << passed_over << "\n";
  }

  // At least 99.5% of the statements reach a parser (nested ones counted where they stand).
  ASSERT_GT(nested_and_top, 0u);
  // Both sides are made double first, since integer division would give 0 as soon as one statement
  // is skipped. 995 dispatched and 5 skipped is just enough; 994 and 6 fails. The assertion above
  // also rules out a division by zero.
  EXPECT_GE(
      static_cast<double>(nested_and_top) / static_cast<double>(nested_and_top + skipped_total),
      0.995);
  // No statement whose verb has a parser is passed over.
  const auto registry = parsers::divisions::create_statement_registry();
  // The ratio alone would let a few skipped READs through, so each skipped verb is also put to the
  // registry by itself.
  for (const auto& [verb, count] : skipped) {
    EXPECT_FALSE(has_parser(*registry, verb)) << verb << " skipped " << count << " times";
  }
  // The verbs of the file, arithmetic, display and data-setting parsers all occur.
  for (const char* verb : {"READ", "WRITE", "REWRITE", "CLOSE", "DISPLAY", "ADD", "SUBTRACT",
                           "COMPUTE", "SET", "DIVIDE"}) {
    // A verb that never occurred is inserted here with a count of 0 and fails the check.
    EXPECT_GT(dispatched[verb], 0u) << verb;
  }
}

// ---- File statements against a line reading of the source --------------------------------

// A word of the PROCEDURE DIVISION as written in columns 8-72, a quoted literal as one word;
// `period` when a period ends it.
struct Word {
  // Literals are upper-cased too, since the whole line is converted before it is split.
  std::string upper;
  bool period = false;
};

// Splits the source without the lexer, so that the expected values do not depend on the code under
// test.
std::vector<Word> procedure_words(const std::string& source) {
  std::vector<Word> words;
  bool in_procedure = false;
  for (const auto line : text::splitlines(source)) {
    // Index 6 is column 7, where an asterisk or slash marks a comment line. The length test comes
    // first so that this index exists, and drops lines with nothing from column 8 on.
    if (line.size() < 8 || line[6] == '*' || line[6] == '/') continue;
    // Index 7 with length 65 covers columns 8 to 72; the identification area after it is cut off.
    const std::string area = text::upper(std::string(line.substr(7, 65)));
    // The header line only switches collecting on: its own words are not returned, and nothing
    // switches it off again.
    if (!in_procedure) {
      in_procedure = area.find("PROCEDURE DIVISION") != std::string::npos;
      continue;
    }
    for (std::size_t i = 0; i < area.size();) {
      if (area[i] == ' ') {
        ++i;
        continue;
      }
      std::size_t end = i;
      // A quoted literal runs to its closing quote, so blanks inside do not split it; with no
      // closing quote it takes the rest of the line.
      if (area[i] == '\'' || area[i] == '"') {
        end = area.find(area[i], i + 1);
        end = end == std::string::npos ? area.size() : end + 1;
      }
      // The search for a blank resumes behind the quote, which keeps a period with its literal: 'A
      // B'. is one word, later stored as 'A B' with period set. At the end of the line find gives
      // npos, and min turns that into the line length.
      end = std::min(area.find(' ', end), area.size());
      Word word{area.substr(i, end - i)};
      if (word.upper.size() > 1 && word.upper.back() == '.') {
        word.upper.pop_back();
        word.period = true;
      }
      words.push_back(std::move(word));
      i = end;
    }
  }
  return words;
}

using Operation = std::tuple<std::string, std::string, std::string>;

// Stops at a following verb, at the start of an exception phrase such as AT END or INVALID KEY, or
// at a scope terminator; the END- prefix test covers END-READ, END-IF and the rest without listing
// them.
bool ends_reading(const Word& word) {
  static const std::set<std::string> stops = {
      "AT",     "END",      "INVALID",    "NOT",     "READ", "WRITE",    "REWRITE",
      "DELETE", "START",    "CLOSE",      "OPEN",    "MOVE", "DISPLAY",  "IF",
      "ELSE",   "PERFORM",  "ADD",        "SET",     "CALL", "EVALUATE", "WHEN",
      "GO",     "CONTINUE", "INITIALIZE", "COMPUTE", "EXIT", "GOBACK",   "STOP"};
  return stops.count(word.upper) != 0 || word.upper.rfind("END-", 0) == 0;
}

// (verb, file or record, INTO / FROM / KEY operand or "-"); one entry per file of a CLOSE.
std::vector<Operation> read_file_operations(const std::string& source) {
  // READ ACCT-FILE INTO ACCT-REC AT END collects ACCT-FILE, INTO and ACCT-REC, stops at AT, and
  // gives (READ, ACCT-FILE, ACCT-REC).
  const std::vector<Word> words = procedure_words(source);
  std::vector<Operation> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& verb = words[i].upper;
    if (verb != "READ" && verb != "WRITE" && verb != "REWRITE" && verb != "DELETE" &&
        verb != "START" && verb != "CLOSE")
      continue;
    std::vector<std::string> phrase;
    // A stop word is left out of the phrase, but a word ending in a period still belongs to it, so
    // the period is tested after the push.
    for (std::size_t j = i + 1; j < words.size() && !ends_reading(words[j]); ++j) {
      phrase.push_back(words[j].upper);
      if (words[j].period) break;
    }
    if (phrase.empty()) continue;
    if (verb == "CLOSE") {
      for (const std::string& file : phrase)
        out.emplace_back(verb, file, "-");
      continue;
    }
    std::string other = "-";
    const char* link = verb == "READ" ? "INTO" : verb == "START" ? "KEY" : "FROM";
    // Starts at 1 because the first word is the file or record itself; the upper bound keeps the
    // word after the link within the phrase.
    for (std::size_t k = 1; k + 1 < phrase.size(); ++k) {
      if (phrase[k] != link) continue;
      other = phrase[k + 1];
      // KEY IS >= FD-KEY is resolved in two steps: IS gives way to the word two places after KEY,
      // and as that is an operator, the name three places after KEY is taken.
      if (other == "IS" && k + 2 < phrase.size()) other = phrase[k + 2];
      if (verb == "START" && (other == "=" || other == ">" || other == ">=") &&
          k + 3 < phrase.size())
        other = phrase[k + 3];
    }
    out.emplace_back(verb, phrase[0], other);
  }
  return out;
}

// An absent member becomes the same dash that read_file_operations writes, so both sides compare
// equal when the source has no such phrase.
std::string upper_or_dash(const std::optional<std::string>& value) {
  return value ? text::upper(*value) : "-";
}

// Builds the same triples from the parsed nodes. The shapes have to match the reading's: a CLOSE
// of two files gives two entries, and a DELETE has a dash as its third part.
std::vector<Operation> parsed_file_operations(const ParseResult& result) {
  std::vector<Operation> out;
  for (const auto& node : all_statements(result)) {
    if (auto read = std::dynamic_pointer_cast<models::IOReadStatement>(node)) {
      out.emplace_back("READ", upper_or_dash(read->file_name), upper_or_dash(read->into_target));
    } else if (auto write = std::dynamic_pointer_cast<models::IOWriteStatement>(node)) {
      out.emplace_back("WRITE", upper_or_dash(write->record_name),
                       upper_or_dash(write->from_clause));
    } else if (auto rewrite = std::dynamic_pointer_cast<models::IORewriteStatement>(node)) {
      out.emplace_back("REWRITE", upper_or_dash(rewrite->record_name),
                       upper_or_dash(rewrite->from_clause));
    } else if (auto del = std::dynamic_pointer_cast<models::IODeleteStatement>(node)) {
      out.emplace_back("DELETE", upper_or_dash(del->file_name), "-");
    } else if (auto start = std::dynamic_pointer_cast<models::IOStartStatement>(node)) {
      out.emplace_back("START", upper_or_dash(start->file_name), upper_or_dash(start->key_name));
    } else if (auto close = std::dynamic_pointer_cast<models::IOCloseStatement>(node)) {
      for (const std::string& file : close->file_names)
        out.emplace_back("CLOSE", text::upper(file), "-");
    }
  }
  return out;
}

TEST_F(CardDemoStatements, FileStatementMembersMatchTheSource) {
  std::size_t with_file_control = 0;
  std::size_t operations = 0;
  for (const fs::path& program : carddemo_programs()) {
    // Programs in other directories of the corpus are left out, and the FILE-CONTROL test then
    // drops those without files before the cost of a parse.
    if (program.parent_path() != carddemo_app() / "cbl") continue;
    const std::string source = test_support::read_file(program);
    if (text::upper(source).find("FILE-CONTROL") == std::string::npos) continue;
    ++with_file_control;
    SCOPED_TRACE(program.string());
    const ParseResult result = parse_program(program);
    // The expected side reads the program text as written, while the parsed side comes from the
    // expanded source. A file statement brought in by a copybook would therefore appear on the
    // parsed side only.
    std::vector<Operation> expected = read_file_operations(source);
    std::vector<Operation> parsed = parsed_file_operations(result);
    // Sorting takes order out of the comparison but keeps duplicates, so a file read twice must
    // show up twice on both sides.
    std::sort(expected.begin(), expected.end());
    std::sort(parsed.begin(), parsed.end());
    EXPECT_EQ(parsed, expected);
    operations += parsed.size();

    // Every WRITE and REWRITE record belongs to an FD of the program, and every READ file has
    // one: the FILE SECTION fills the other side.
    for (const auto& node : all_statements(result)) {
      if (auto write = std::dynamic_pointer_cast<models::IOWriteStatement>(node)) {
        EXPECT_TRUE(write->file_name.has_value()) << write->record_name.value_or("?");
      } else if (auto rewrite = std::dynamic_pointer_cast<models::IORewriteStatement>(node)) {
        EXPECT_TRUE(rewrite->file_name.has_value()) << rewrite->record_name.value_or("?");
      } else if (auto read_stmt = std::dynamic_pointer_cast<models::IOReadStatement>(node)) {
        EXPECT_TRUE(read_stmt->record_name.has_value()) << read_stmt->file_name.value_or("?");
      }
    }
  }
  // Guards the filters above: if they let nothing through, the loop would pass without comparing
  // anything. The number follows the corpus and changes with it.
  EXPECT_EQ(with_file_control, 12u);
  std::cout << "[ file ops ] " << operations << " in " << with_file_control << " programs\n";
}

}  // namespace
}  // namespace ostrevan
