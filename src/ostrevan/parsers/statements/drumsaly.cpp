/*
 * Reads INITIALIZE and INSPECT statements into nodes, using small helpers that leave the cursor on
 * the next token that is not white space. Each do_parse consumes the verb, reads the targets and
 * then passes the node by reference to a phrase reader, which adds clauses until it meets a token
 * it cannot use. Control then returns to do_parse, which finishes the statement: INITIALIZE stops
 * there, while INSPECT drops what is left up to a period or a boundary. The phrase readers depend
 * on their introducing word having been consumed already.
 */
#include "ostrevan/parsers/statements/drumsaly.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::InitializeStatement;
using models::InspectStatement;
using models::SourceLocation;

// A token that carries no value counts as empty text.
std::string text_of(const Token& token) {
  return token.value.value_or("");
}

// Consumes the token at the cursor and the white space after it.
void take(ITokenStream& ts) {
  ts.consume();
  _utils::skip_whitespace(ts);
}

// Reads the operand at the cursor whole, records it on `stmt` and skips the white space
// after it; nothing (and nothing consumed) when no operand begins there.
std::optional<_operands::Operand> take_operand(ITokenStream& ts, models::Statement& stmt) {
  std::optional<_operands::Operand> operand = _operands::read_operand(ts);
  if (!operand) return std::nullopt;
  _clauses::record_operand(stmt, *operand);
  _utils::skip_whitespace(ts);
  return operand;
}

// The value of the operand take_operand reads; nothing when none begins at the cursor.
std::optional<std::string> take_operand_value(ITokenStream& ts, models::Statement& stmt) {
  std::optional<_operands::Operand> operand = take_operand(ts, stmt);
  if (!operand) return std::nullopt;
  return std::move(operand->value);
}

// Reserved words of the TALLYING phrase; none of them can name a counter.
bool is_tallying_word(const std::string& word) {
  return word == "CHARACTERS" || word == "ALL" || word == "LEADING" || word == "FIRST" ||
         word == "BEFORE" || word == "AFTER" || word == "INITIAL" || word == "FOR";
}

}  // namespace

// The set is built on the first call and lives until the program ends, so callers may hold the
// reference. The words are in upper case because callers look up text that has been upper-cased.
const _utils::WordSet& REPLACING_CATEGORIES() {
  static const _utils::WordSet words = {"ALPHABETIC",
                                        "ALPHANUMERIC",
                                        "ALPHANUMERIC-EDITED",
                                        "NATIONAL",
                                        "NATIONAL-EDITED",
                                        "NUMERIC",
                                        "NUMERIC-EDITED",
                                        "DBCS",
                                        "EGCS"};
  return words;
}

// ---- INITIALIZE ---------------------------------------------------------------------------

bool InitializeStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::INITIALIZE, "INITIALIZE");
}

// Targets come first, then WITH FILLER, then REPLACING, and this order is fixed. A period straight
// after the targets ends the statement at once.
models::NodePtr InitializeStatementParser::do_parse(ITokenStream& ts) {
  const Token* start = ts.consume();
  auto stmt = core::create_node<InitializeStatement>(_utils::token_location(start));
  // Creates the operand list before anything is read, so a statement without operands has an empty
  // list and not a missing one.
  stmt->operands.emplace();
  _utils::skip_whitespace(ts);

  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) break;
    const std::string word = _utils::token_value_upper(*token);
    if (_utils::consume_period(ts)) return stmt;
    // Both words stay in the stream, because the code after the loop looks for them there.
    if (word == "REPLACING" || word == "WITH") break;
    if (token->type == TokenType::IDENTIFIER) {
      // Only identifiers need these checks: of the other tokens, the loop goes on past commas and
      // string literals alone and stops at the rest.
      if (_utils::is_statement_boundary(*token)) break;
      // A missing period before the next paragraph must not make its header a target.
      if (_utils::looks_like_paragraph_boundary(ts)) {
        _utils::warn_paragraph_boundary_swallowed(ts);
        break;
      }
      // ALL and the category words open a TO VALUE phrase; they never name a data item.
      if (word == "ALL" || REPLACING_CATEGORIES().count(word) != 0) break;
    }
    if (token->type == TokenType::COMMA) {
      take(ts);
      continue;
    }
    if (token->type == TokenType::IDENTIFIER || token->type == TokenType::STRING_LITERAL) {
      // A failed operand read consumes nothing, so the other branch has to take the token itself,
      // or the loop would meet the same one forever.
      if (std::optional<_operands::Operand> target = take_operand(ts, *stmt)) {
        stmt->add_target(std::move(target->value));
      } else {
        // A qualifier or clause word that belongs to no target.
        take(ts);
      }
      continue;
    }
    break;
  }

  // The WITH FILLER test comes before the REPLACING test, so `WITH FILLER REPLACING ...` is read
  // in full.
  if (const Token* token = ts.peek();
      token != nullptr && _utils::token_value_upper(token) == "WITH") {
    take(ts);
    if (const Token* filler = ts.peek();
        filler != nullptr && _utils::token_value_upper(filler) == "FILLER") {
      stmt->with_filler = true;
      take(ts);
    }
  }
  if (const Token* token = ts.peek();
      token != nullptr && _utils::token_value_upper(token) == "REPLACING") {
    take(ts);
    _parse_replacing(ts, *stmt);
  }
  _utils::consume_period(ts);
  return stmt;
}

// Each pass reads one category with its value: `NUMERIC DATA BY 0 ALPHABETIC BY X` adds NUMERIC
// with 0 and ALPHABETIC with X. The first word that is no category ends the phrase and is left for
// the caller.
void InitializeStatementParser::_parse_replacing(ITokenStream& ts, InitializeStatement& stmt) {
  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr || token->type == TokenType::PERIOD) return;
    const std::string category = _utils::token_value_upper(*token);
    if (REPLACING_CATEGORIES().count(category) == 0) return;
    take(ts);
    // DATA and BY are each optional, but are looked for in this order only.
    if (_utils::token_value_upper(ts.peek()) == "DATA") take(ts);
    if (_utils::token_value_upper(ts.peek()) == "BY") take(ts);
    if (std::optional<_operands::Operand> value = take_operand(ts, stmt)) {
      // Where no operand begins, the raw text of the next token serves as the value. A period is
      // never used that way: it stays for do_parse, and the category adds no clause.
      stmt.add_replacing_clause(category, std::move(value->value));
    } else if (const Token* word = ts.peek(); word != nullptr && word->type != TokenType::PERIOD) {
      stmt.add_replacing_clause(category, text_of(*word));
      take(ts);
    }
  }
}

// ---- INSPECT ------------------------------------------------------------------------------

bool InspectStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::INSPECT, "INSPECT");
}

// Reads the target, then at most one leading phrase by its kind, and then runs a loop that clears
// the rest of the statement. That loop also picks up a REPLACING that follows TALLYING.
models::NodePtr InspectStatementParser::do_parse(ITokenStream& ts) {
  const Token* start = ts.consume();
  auto stmt = core::create_node<InspectStatement>(_utils::token_location(start));
  stmt->operands.emplace();

  _utils::skip_whitespace(ts);
  // The pointer stays good for the fallback below, because a failed take_operand leaves the cursor
  // on this same token. Its text is copied before the token is consumed.
  if (const Token* target = ts.peek(); target != nullptr && target->type != TokenType::PERIOD) {
    if (std::optional<_operands::Operand> operand = take_operand(ts, *stmt)) {
      stmt->set_target(std::move(operand->value));
    } else {
      stmt->set_target(text_of(*target));
      ts.consume();
    }
  }
  _utils::skip_whitespace(ts);
  if (ts.peek() == nullptr) return stmt;

  // Any other word here leaves the type unset and falls through to the loop below. The type is set
  // before the phrase is read, so it stands even when the phrase adds no clause.
  const std::string kind = _utils::token_value_upper(ts.peek());
  if (kind == "TALLYING") {
    stmt->set_inspect_type("TALLYING");
    take(ts);
    _parse_tallying(ts, *stmt);
  } else if (kind == "REPLACING") {
    stmt->set_inspect_type("REPLACING");
    take(ts);
    _parse_replacing(ts, *stmt);
  } else if (kind == "CONVERTING") {
    stmt->set_inspect_type("CONVERTING");
    take(ts);
    _parse_converting(ts, *stmt);
  }

  // Every pass either leaves the loop or consumes at least one token, which is what makes it end.
  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) break;
    if (_utils::consume_period(ts)) break;
    // This can happen once only: the new type no longer equals TALLYING, so a further REPLACING
    // does not enter this branch.
    if (_utils::token_value_upper(token) == "REPLACING" && stmt->inspect_type == "TALLYING") {
      stmt->set_inspect_type("TALLYING_REPLACING");
      take(ts);
      _parse_replacing(ts, *stmt);
      continue;
    }
    // The boundary token is left in the stream, since it belongs to whatever follows this
    // statement.
    if (_utils::is_statement_boundary(*token)) break;
    // NOT is no INSPECT word: it opens the enclosing statement's NOT phrase
    // (NOT AT END, NOT ON EXCEPTION, ...), which must stay for that statement.
    if (token->type == TokenType::NOT) break;
    if (token->type == TokenType::IDENTIFIER && _utils::looks_like_paragraph_boundary(ts)) {
      _utils::warn_paragraph_boundary_swallowed(ts);
      break;
    }
    take(ts);
  }
  return stmt;
}

// Each pass reads one counter with one kind. `N FOR ALL "x" M FOR CHARACTERS BEFORE "y"` adds N,
// ALL, "x" and then M, CHARACTERS with no value and "y" as its before operand.
void InspectStatementParser::_parse_tallying(ITokenStream& ts, InspectStatement& stmt) {
  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr || token->type == TokenType::PERIOD) return;
    // These tests run before the operand read so that the next phrase, statement or paragraph name
    // is not taken for a counter. REPLACING stays at the cursor for the loop in do_parse.
    const std::string word = _utils::token_value_upper(*token);
    if (word == "REPLACING" || token->type != TokenType::IDENTIFIER ||
        _utils::is_statement_boundary(*token) || _utils::looks_like_paragraph_boundary(ts)) {
      return;
    }
    // A second kind after a counter's first (FOR ALL x ALL y) is no counter.
    if (is_tallying_word(word)) return;

    std::optional<_operands::Operand> counter = take_operand(ts, stmt);
    if (!counter) return;

    if (_utils::token_value_upper(ts.peek()) != "FOR") {
      // A counter without FOR is recorded as counting CHARACTERS, and it ends the phrase.
      stmt.add_tallying_clause(std::move(counter->value), "CHARACTERS");
      return;
    }
    take(ts);
    const Token* kind_token = ts.peek();
    if (kind_token == nullptr) return;
    std::string for_type = _utils::token_value_upper(*kind_token);
    // FIRST is not among the kinds accepted here, although the REPLACING phrase takes it. An
    // unknown kind stays in the stream and no clause is added.
    if (for_type != "CHARACTERS" && for_type != "ALL" && for_type != "LEADING") return;
    take(ts);

    std::optional<std::string> value;
    // CHARACTERS counts positions and has nothing to search for, so its value stays unset.
    if (for_type != "CHARACTERS") value = take_operand_value(ts, stmt);
    auto [before, after] = _parse_before_after(ts, stmt);
    stmt.add_tallying_clause(std::move(counter->value), std::move(for_type), std::move(value),
                             std::move(before), std::move(after));
  }
}

// Reads one clause per kind word: `ALL "a" BY "b" FIRST "c" BY "d"` adds two clauses. A clause is
// added even when an operand is missing, with empty text in its place.
void InspectStatementParser::_parse_replacing(ITokenStream& ts, InspectStatement& stmt) {
  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr || token->type == TokenType::PERIOD) return;
    std::string replace_type = _utils::token_value_upper(*token);
    if (replace_type != "CHARACTERS" && replace_type != "ALL" && replace_type != "LEADING" &&
        replace_type != "FIRST") {
      return;
    }
    take(ts);

    std::string from_value;
    // CHARACTERS has no search operand, so the word itself fills the from value and the next token
    // is expected to be BY.
    if (replace_type == "CHARACTERS") {
      from_value = "CHARACTERS";
    } else {
      from_value = take_operand_value(ts, stmt).value_or("");
    }
    std::string to_value;
    if (_utils::token_value_upper(ts.peek()) == "BY") {
      take(ts);
      to_value = take_operand_value(ts, stmt).value_or("");
    }
    auto [before, after] = _parse_before_after(ts, stmt);
    stmt.add_replacing_clause(std::move(replace_type), std::move(from_value), std::move(to_value),
                              std::move(before), std::move(after));
  }
}

// The pair is always before first and after second, whatever the source order: `AFTER "y" BEFORE
// INITIAL "x"` returns "x" and "y". A phrase that is absent gives an empty optional.
std::pair<std::optional<std::string>, std::optional<std::string>>
InspectStatementParser::_parse_before_after(ITokenStream& ts, InspectStatement& stmt) {
  std::optional<std::string> before;
  std::optional<std::string> after;
  while (true) {
    const std::string qualifier = _utils::token_value_upper(ts.peek());
    // A side that already has a value no longer matches, so a second BEFORE ends the loop and
    // stays in the stream for the caller.
    const bool is_before = qualifier == "BEFORE" && !before;
    const bool is_after = qualifier == "AFTER" && !after;
    if (!is_before && !is_after) break;
    take(ts);
    if (_utils::token_value_upper(ts.peek()) == "INITIAL") take(ts);
    std::optional<std::string> value = take_operand_value(ts, stmt);
    if (!value) break;
    (is_before ? before : after) = std::move(value);
  }
  return {std::move(before), std::move(after)};
}

// Works on an all-or-nothing basis: the node gets its converting pair only when both operands and
// the TO between them are read. On an early return the tokens taken so far stay consumed, and
// do_parse drops the rest.
void InspectStatementParser::_parse_converting(ITokenStream& ts, InspectStatement& stmt) {
  // Checked before each read because only an identifier or a string literal is accepted here,
  // whatever else the operand reader might take.
  const auto is_converting_operand = [](const Token* token) {
    return token != nullptr &&
           (token->type == TokenType::IDENTIFIER || token->type == TokenType::STRING_LITERAL);
  };
  if (!is_converting_operand(ts.peek())) return;
  std::optional<std::string> from = take_operand_value(ts, stmt);
  if (!from) return;
  if (ts.peek() == nullptr || _utils::token_value_upper(ts.peek()) != "TO") return;
  take(ts);
  if (!is_converting_operand(ts.peek())) return;
  std::optional<std::string> to = take_operand_value(ts, stmt);
  if (!to) return;
  stmt.set_converting(std::move(*from), std::move(*to));
}

}  // namespace ostrevan::parsers::statements
