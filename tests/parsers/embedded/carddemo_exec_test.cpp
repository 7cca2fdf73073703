// Every EXEC SQL, EXEC CICS and EXEC DLI block of the CardDemo programs, their copybooks and their
// SQL INCLUDE members becomes a node; the DB2 programs' tables arrive through EXEC SQL INCLUDE.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/exec_statements.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"

namespace ostrevan {
namespace {

namespace fs = std::filesystem;
using Counts = std::map<std::string, std::size_t>;

// The hyphen counts as part of a word, so END-EXEC is read as one word and not as a fresh EXEC.
bool is_word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// EXEC blocks by language in expanded reference-format text, read line by line: comment lines,
// literals and floating comments left out.
Counts blocks_in_text(std::string_view text) {
  Counts counts;
  // Kept across lines, so an EXEC that ends one line and a SQL that opens the next still count as
  // one block.
  std::string previous;
  for (std::string_view line : core::text::splitlines(text)) {
    // Index 6 is column 7, the indicator area, where an asterisk or slash turns the whole line
    // into a comment.
    if (line.size() > 6 && (line[6] == '*' || line[6] == '/')) continue;
    // Columns 8 to 72 hold the code; anything from column 73 on is ignored. The length test is
    // needed because substr throws when its start lies beyond the end of the line.
    const std::string_view code = line.size() > 7 ? line.substr(7, 65) : std::string_view();
    for (std::size_t i = 0; i < code.size();) {
      const char c = code[i];
      if (c == '\'' || c == '"') {
        // The closing quote is sought on the same line only, and a literal left open takes the
        // rest of it. A doubled quote needs no special case: 'IT''S' reads as two literals side by
        // side.
        const std::size_t close = code.find(c, i + 1);
        i = close == std::string_view::npos ? code.size() : close + 1;
      } else if (c == '*' && i + 1 < code.size() && code[i + 1] == '>') {
        break;
      } else if (is_word_byte(c)) {
        std::size_t end = i;
        while (end < code.size() && is_word_byte(code[end]))
          ++end;
        const std::string word = core::text::ascii_upper(code.substr(i, end - i));
        if (previous == "EXEC" && (word == "SQL" || word == "CICS" || word == "DLI"))
          ++counts["EXEC " + word];
        previous = word;
        i = end;
      } else {
        ++i;
      }
    }
  }
  return counts;
}

Counts nodes_in_tree(const ParseResult& result) {
  Counts counts;
  // Identity, not content, decides what is counted, so a node reached twice, for instance through
  // two entries of programs, adds one.
  std::set<const models::ASTNode*> seen;
  for (const auto& program : result.programs) {
    for (const auto& node : program->descendants()) {
      if (!seen.insert(node.get()).second) continue;
      if (dynamic_cast<const models::ExecSQLStatement*>(node.get()) != nullptr)
        ++counts["EXEC SQL"];
      if (dynamic_cast<const models::ExecCICSStatement*>(node.get()) != nullptr)
        ++counts["EXEC CICS"];
      if (dynamic_cast<const models::ExecDLIStatement*>(node.get()) != nullptr)
        ++counts["EXEC DLI"];
    }
  }
  return counts;
}

class CardDemoExec : public test_support::CardDemoTest {};

TEST_F(CardDemoExec, EveryBlockBecomesANodeAndTablesArriveThroughInclude) {
  Counts total;
  std::map<std::string, std::set<std::string>> tables_by_program;
  for (const fs::path& program : test_support::carddemo_programs()) {
    SCOPED_TRACE(program.string());
    const preprocess::CopybookExpansion expansion = preprocess::expand_copybooks(
        test_support::read_file(program), test_support::carddemo_library_dirs(program),
        {.skip_missing_copybooks = true});
    const ParseResult result = parse_cobol(expansion.expanded_source, program.string(),
                                           {.free_format = expansion.free_format});
    const Counts expected = blocks_in_text(expansion.expanded_source);
    // Both counts come from the same expanded text, so blocks brought in by copybooks are on both
    // sides. The maps compare keys as well as numbers, which works because neither function adds
    // an entry for a kind it has not met.
    EXPECT_EQ(nodes_in_tree(result), expected);
    for (const auto& [kind, count] : expected)
      total[kind] += count;
    for (const auto& [verb, count] : result.statements_skipped)
      EXPECT_FALSE(verb.starts_with("EXEC")) << verb << " skipped " << count << " times";
    // Tables are grouped under the file name without its extension, and the set keeps one entry
    // per table name however often it is declared.
    for (const auto& node : result.program->descendants()) {
      if (const auto* table = dynamic_cast<const models::DeclareTableStatement*>(node.get()))
        tables_by_program[program.stem().string()].insert(table->table_name.value_or(""));
    }
  }
  std::cout << "EXEC blocks by kind:";
  for (const auto& [kind, count] : total)
    std::cout << " " << kind << " " << count;
  std::cout << "\n";
  // Guards against an empty pass: with no programs or no blocks, the comparisons above would have
  // nothing to disprove.
  EXPECT_GT(total["EXEC SQL"], 0u);
  EXPECT_GT(total["EXEC CICS"], 0u);
  EXPECT_GT(total["EXEC DLI"], 0u);
  // The DB2 programs declare their tables only through their DCLGEN members.
  EXPECT_EQ(tables_by_program["COTRTLIC"], (std::set<std::string>{"CARDDEMO.TRANSACTION_TYPE"}));
  // Subscripting creates an empty set for a program that was not met, so a missing program fails
  // here as a mismatch.
  EXPECT_EQ(
      tables_by_program["COTRTUPC"],
      (std::set<std::string>{"CARDDEMO.TRANSACTION_TYPE", "CARDDEMO.TRANSACTION_TYPE_CATEGORY"}));
  EXPECT_EQ(tables_by_program["COBTUPDT"], (std::set<std::string>{"CARDDEMO.TRANSACTION_TYPE"}));
  EXPECT_EQ(tables_by_program["COPAUS2C"], (std::set<std::string>{"CARDDEMO.AUTHFRDS"}));
}

}  // namespace
}  // namespace ostrevan
