// Every control-flow statement of the CardDemo programs reaches its parser: the statements of
// each verb in the parsed trees match a line-by-line reading of the expanded source. Members of
// the CICS and MQ system libraries are not in the corpus: they are dropped with a warning.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;
namespace text = ostrevan::core::text;
namespace models = ostrevan::models;
namespace test_support = ostrevan::test_support;

// Must hold the same verbs as the class table in verb_of; a verb in just one of them would make
// the two counts differ.
const std::set<std::string> kVerbs = {"IF",   "PERFORM", "EVALUATE", "GO",    "EXIT",  "CONTINUE",
                                      "STOP", "GOBACK",  "SEARCH",   "ALTER", "ENTRY", "CANCEL"};

// The words of one reference-format line's program text (columns 8-72), literals blanked.
std::vector<std::string> line_words(std::string_view line) {
  // Index 6 is column 7, the indicator column, where an asterisk or slash marks a comment line.
  // Shorter lines have no program text.
  if (line.size() < 8 || line[6] == '*' || line[6] == '/') return {};
  std::string code(line.substr(7, 65));
  if (const auto comment = code.find("*>"); comment != std::string::npos) code.resize(comment);
  // Remembers which quote character opened the literal, so an apostrophe between double quotes
  // doesn't close it. A doubled quote closes and reopens the literal at once, which still blanks
  // both characters.
  char quote = 0;
  for (char& c : code) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      c = ' ';
    } else if (c == '\'' || c == '"') {
      quote = c;
      c = ' ';
    }
  }
  std::vector<std::string> words;
  std::string word;
  // The added space ends the last word of the line, which would otherwise never be pushed.
  for (char c : code + " ") {
    // Hyphens belong to the word, so END-IF or a paragraph named STOP-RUN isn't counted as a verb.
    // The casts are needed because the ctype functions are undefined for negative char values.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The verbs of kVerbs that begin statements in the PROCEDURE DIVISIONs of `source`, by a
// reading of its lines: EXEC blocks are passed over, and the PERFORM of EXIT PERFORM is no
// statement of its own.
std::map<std::string, std::size_t> count_by_lines(const std::string& source) {
  std::map<std::string, std::size_t> counts;
  bool in_procedure = false;
  // Kept outside the line loop, since an EXEC block can span several lines.
  bool in_exec = false;
  std::string previous;
  for (const auto line : text::splitlines(source)) {
    const std::vector<std::string> words = line_words(line);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      // Another DIVISION header switches counting off again, so the data divisions of a second
      // program in the same source are not counted. The index test guards the look at the
      // preceding word.
      if (word == "DIVISION" && i > 0) in_procedure = words[i - 1] == "PROCEDURE";
      if (word == "EXEC") in_exec = true;
      if (word == "END-EXEC") in_exec = false;
      if (in_procedure && !in_exec && kVerbs.count(word) != 0 &&
          !(word == "PERFORM" && previous == "EXIT")) {
        ++counts[word];
      }
      previous = word;
    }
  }
  return counts;
}

// Going by class rather than statement_type puts both forms of SEARCH under one verb, since SEARCH
// ALL has a statement_type of its own. Other classes give an empty string, which the caller skips.
std::string verb_of(const models::NodePtr& node) {
  const std::string_view name = node->class_name();
  static const std::map<std::string_view, std::string> kClasses = {
      {"IfStatement", "IF"},
      {"PerformStatement", "PERFORM"},
      {"EvaluateStatement", "EVALUATE"},
      {"GoStatement", "GO"},
      {"ExitStatement", "EXIT"},
      {"ContinueStatement", "CONTINUE"},
      {"StopStatement", "STOP"},
      {"GobackStatement", "GOBACK"},
      {"SearchStatement", "SEARCH"},
      {"AlterStatement", "ALTER"},
      {"EntryStatement", "ENTRY"},
      {"CancelStatement", "CANCEL"}};
  const auto found = kClasses.find(name);
  return found == kClasses.end() ? std::string() : found->second;
}

class CardDemoFlow : public test_support::CardDemoTest {};

TEST_F(CardDemoFlow, EveryControlFlowStatementReachesItsParser) {
  std::map<std::string, std::size_t> parsed_total;
  std::map<std::string, std::size_t> skipped_total;
  std::size_t programs = 0;
  for (const fs::path& program : test_support::carddemo_programs()) {
    ++programs;
    SCOPED_TRACE(program.string());
    const std::vector<std::string> dirs = test_support::carddemo_library_dirs(program);
    const std::string source = test_support::read_file(program);
    // The line count needs the copybooks' text, while the parser below expands the original source
    // itself. Both calls must use the same directories and options, or they would count different
    // texts.
    const std::string expanded =
        pp::expand_copybooks(source, dirs, {.skip_missing_copybooks = true}).expanded_source;
    const ostrevan::ParseResult result = pp::parse_cobol_with_expansion(
        source, program.string(), dirs, {.skip_missing_copybooks = true});

    std::map<std::string, std::size_t> parsed;
    for (const auto& parsed_program : result.programs) {
      for (const auto& statement : parsed_program->get_all_statements()) {
        if (std::string verb = verb_of(statement); !verb.empty()) ++parsed[verb];
      }
      const auto& division = parsed_program->procedure_division;
      // Skips just the paragraph checks; the statements of this program have already been counted.
      if (!division) continue;
      // Paragraphs outside sections and those inside them are kept in separate lists, so both are
      // gathered before the names are checked.
      std::vector<models::ParagraphPtr> paragraphs(division->paragraphs.begin(),
                                                   division->paragraphs.end());
      for (const auto& section : division->sections())
        paragraphs.insert(paragraphs.end(), section->paragraphs.begin(), section->paragraphs.end());
      for (const auto& paragraph : paragraphs) {
        // A paragraph with one of these names means that the parser took a piece of a statement or
        // a directive for a header.
        for (const char* invented : {".", "NEXT", "EJECT", "ELSE", "END-IF", "COPY"})
          EXPECT_NE(paragraph->paragraph_name, invented);
      }
    }
    // Both maps gain an entry only when a verb occurs, so a verb missing from both compares equal.
    EXPECT_EQ(parsed, count_by_lines(expanded));
    // Other verbs may be skipped and are only tallied, but a control-flow verb here means that its
    // parser was never reached.
    for (const auto& [verb, count] : result.statements_skipped) {
      EXPECT_EQ(kVerbs.count(verb), 0u) << verb << " skipped " << count << " times";
      skipped_total[verb] += count;
    }
    for (const auto& [verb, count] : parsed)
      parsed_total[verb] += count;
  }
  // Pins the size of the corpus; with an empty program list the loop would check nothing and the
  // test would still pass.
  EXPECT_EQ(programs, 44u);
  std::cout << "[ parsed   ]";
  for (const auto& [verb, count] : parsed_total)
    std::cout << " " << verb << " " << count;
  std::cout << "\n[ skipped  ]";
  for (const auto& [verb, count] : skipped_total)
    std::cout << " " << verb << " " << count;
  std::cout << "\n";
}

}  // namespace
