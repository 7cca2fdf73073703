/*
 * Builds statement nodes for DISPLAY and SET by moving the token cursor forward once, with no
 * backtracking. Each parser starts its node, collects operands until take_operand yields nothing,
 * reads the phrases that follow and leaves the ending to read_statement_end. The operand reader is
 * given the node as well as the stream. What a parser cannot place stays at the cursor for
 * read_statement_end to deal with.
 */
#include <optional>
#include <string>
#include <utility>

#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_compute.hpp"
#include "ostrevan/models/statements_io.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"
#include "ostrevan/parsers/statements/compute_parsers.hpp"

namespace ostrevan::parsers::statements {

namespace {

using _clauses::take_operand;
using _clauses::take_word;
using _clauses::word_at;
using core::ITokenStream;
using lexer::TokenType;

bool take_comma(ITokenStream& ts) {
  if (ts.peek() == nullptr || ts.peek()->type != TokenType::COMMA) return false;
  ts.consume();
  return true;
}

// The sending side of SET ... TO: TRUE, FALSE, ON, OFF (the clause's type) or an operand,
// ENTRY literal-or-identifier included.
void read_set_to(ITokenStream& ts, models::Statement& stmt, models::SetClause& clause) {
  // These words are tried before the operand reader so that TRUE or ON is not taken for a data
  // name; the clause then has a type and no value.
  for (std::string_view word : {"TRUE", "FALSE", "ON", "OFF"}) {
    if (take_word(ts, word)) {
      clause.set_type = std::string(word);
      return;
    }
  }
  clause.set_type = "TO";
  if (take_word(ts, "ENTRY")) {
    // ENTRY with no operand after it leaves the value unset, while the type is still TO.
    if (auto entry = take_operand(ts, stmt, false)) clause.value = "ENTRY " + *entry;
    return;
  }
  clause.value = take_operand(ts, stmt);
}

}  // namespace

// ---- DISPLAY ------------------------------------------------------------------------------

bool DisplayStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::DISPLAY, "DISPLAY");
}

models::NodePtr DisplayStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::DisplayStatement>(ts, "DISPLAY");
  for (;;) {
    // Commas are only separators: `A, B` and `A B` give the same two items.
    if (take_comma(ts)) continue;
    std::optional<std::string> item = take_operand(ts, *stmt);
    if (!item) break;
    stmt->display_items.push_back(std::move(*item));
  }
  // UPON and NO ADVANCING may come in either order; a repeated UPON replaces the earlier device.
  for (;;) {
    if (take_word(ts, "UPON")) {
      stmt->output_device = take_operand(ts, *stmt, false);
    } else if (word_at(ts, "NO") || (word_at(ts, "WITH") && word_at(ts, "NO", 1))) {
      // WITH and ADVANCING are optional, so `NO`, `WITH NO` and `NO ADVANCING` all set the flag.
      take_word(ts, "WITH");
      take_word(ts, "NO");
      take_word(ts, "ADVANCING");
      stmt->no_advancing = true;
    } else {
      break;
    }
  }
  _clauses::read_statement_end(ts, *stmt, {}, "END-DISPLAY");
  return stmt;
}

// ---- SET ----------------------------------------------------------------------------------

bool SetStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::SET, "SET");
}

models::NodePtr SetStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::SetStatement>(ts, "SET");
  for (;;) {
    // Each pass builds one clause: `SET A B TO 1 C UP BY 2` gives A and B with TO and 1, then C
    // with UP BY and 2.
    models::SetClause clause;
    for (;;) {
      if (take_comma(ts)) continue;
      std::optional<std::string> target = take_operand(ts, *stmt);
      if (!target) break;
      clause.targets.push_back(std::move(*target));
    }
    if (clause.targets.empty()) break;
    if (take_word(ts, "TO")) {
      read_set_to(ts, *stmt, clause);
    } else if (word_at(ts, "UP") || word_at(ts, "DOWN")) {
      // BY is part of the stored type even when the source leaves it out.
      clause.set_type = _utils::token_value_upper(ts.consume()) + " BY";
      take_word(ts, "BY");
      clause.value = take_operand(ts, *stmt);
    }
    // Read before the clause is moved into the list. Targets without TO, UP or DOWN are still
    // kept, but they end the statement.
    const bool complete = clause.set_type.has_value();
    stmt->clauses.push_back(std::move(clause));
    if (!complete) break;
  }
  _clauses::read_statement_end(ts, *stmt, {}, "");
  return stmt;
}

}  // namespace ostrevan::parsers::statements
