// Every operand of the data-movement, text and CALL statements of the CardDemo programs is read
// whole: none of them is a lone qualifier or clause word or a subscript without its name.
// Members of the CICS and MQ system libraries are not in the corpus: they are dropped with a
// warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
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

using Texts = std::vector<std::string>;

// The texts a statement keeps for its operands, in its own members and in `operands`.
class OperandTexts {
 public:
  void add(const std::string& value) { texts_.push_back(value); }
  void add(const std::optional<std::string>& value) {
    if (value) texts_.push_back(*value);
  }
  void add(const Texts& values) { texts_.insert(texts_.end(), values.begin(), values.end()); }
  const Texts& texts() const { return texts_; }

 private:
  Texts texts_;
};

// The verb when the node is one of the statements checked, with its operand texts; "" else.
std::string collect(const models::NodePtr& node, OperandTexts& out) {
  const auto* statement = dynamic_cast<const models::Statement*>(node.get());
  if (statement == nullptr) return "";
  if (const auto* s = dynamic_cast<const models::MoveStatement*>(statement)) {
    out.add(s->source);
    out.add(s->targets);
  } else if (const auto* s = dynamic_cast<const models::InitializeStatement*>(statement)) {
    out.add(s->targets);
    for (const auto& clause : s->replacing_clauses)
      out.add(clause.value);
  } else if (const auto* s = dynamic_cast<const models::InspectStatement*>(statement)) {
    out.add(s->target);
    for (const auto& clause : s->tallying_clauses) {
      out.add(clause.counter);
      out.add(clause.value);
      out.add(clause.before);
      out.add(clause.after);
    }
    for (const auto& clause : s->replacing_clauses) {
      out.add(clause.from_value);
      out.add(clause.to_value);
      out.add(clause.before);
      out.add(clause.after);
    }
    out.add(s->converting_from);
    out.add(s->converting_to);
  } else if (const auto* s = dynamic_cast<const models::StringStatement*>(statement)) {
    out.add(s->operands);
    out.add(s->delimiters);
    out.add(s->into_target);
    out.add(s->pointer_variable);
  } else if (const auto* s = dynamic_cast<const models::UnstringStatement*>(statement)) {
    out.add(s->source);
    out.add(s->delimiters);
    for (const auto& target : s->into_targets) {
      out.add(target.name);
      out.add(target.delimiter_in);
      out.add(target.count_in);
    }
    out.add(s->pointer_variable);
    out.add(s->tallying_variable);
  } else if (const auto* s = dynamic_cast<const models::IOAcceptStatement*>(statement)) {
    out.add(s->target);
  } else if (const auto* s = dynamic_cast<const models::CallStatement*>(statement)) {
    out.add(s->called_program);
    for (const auto& parameter : s->using_parameters)
      out.add(parameter.name);
    out.add(s->returning_parameter);
    out.add(s->giving_parameter);
  } else {
    return "";
  }
  if (statement->operands) out.add(*statement->operands);
  return statement->statement_type.value_or(std::string(statement->class_name()));
}

// A text that is no operand: a lone qualifier or clause word, or a subscript without its name.
bool is_broken_operand(const std::string& operand) {
  static const std::set<std::string> kWords = {"OF",      "IN",       "BY",        "WITH",
                                               "POINTER", "TALLYING", "REFERENCE", "CONTENT"};
  return kWords.count(text::upper(operand)) != 0 || (!operand.empty() && operand.front() == '(');
}

// True when `text` is the value of one of the statement's literal operands, which the node's
// own members keep without their quotes ('(' is read as "(").
bool is_literal_value(const std::string& text, const Texts& operands) {
  for (const char quote : {'\'', '"'}) {
    const std::string literal = std::string(1, quote) + text + quote;
    if (std::find(operands.begin(), operands.end(), literal) != operands.end()) return true;
  }
  return false;
}

class CardDemoOperands : public test_support::CardDemoTest {};

TEST_F(CardDemoOperands, NoOperandIsALoneWordOrABareSubscript) {
  std::map<std::string, std::size_t> statements;
  std::size_t operands = 0;
  std::size_t programs = 0;
  for (const fs::path& program : test_support::carddemo_programs()) {
    ++programs;
    SCOPED_TRACE(program.string());
    const ostrevan::ParseResult result = pp::parse_cobol_with_expansion(
        test_support::read_file(program), program.string(),
        test_support::carddemo_library_dirs(program), {.skip_missing_copybooks = true});
    EXPECT_FALSE(result.programs.empty());
    for (const auto& parsed_program : result.programs) {
      for (const auto& node : parsed_program->get_all_statements()) {
        OperandTexts texts;
        const std::string verb = collect(node, texts);
        if (verb.empty()) continue;
        ++statements[verb];
        const auto& location = node->location;
        const Texts quoted =
            dynamic_cast<const models::Statement&>(*node).operands.value_or(Texts{});
        for (const std::string& operand : texts.texts()) {
          ++operands;
          if (is_literal_value(operand, quoted)) continue;
          EXPECT_FALSE(is_broken_operand(operand))
              << verb << " at line " << (location ? location->line : 0) << ": \"" << operand
              << "\"";
        }
      }
    }
  }
  EXPECT_EQ(programs, 44u);
  for (const char* verb :
       {"MOVE", "STRING", "UNSTRING", "INSPECT", "INITIALIZE", "ACCEPT", "CALL"}) {
    EXPECT_GT(statements[verb], 0u) << verb;
  }
  std::cout << "[ checked  ] " << operands << " operand texts of";
  for (const auto& [verb, count] : statements)
    std::cout << " " << verb << " " << count;
  std::cout << "\n";
}

}  // namespace
