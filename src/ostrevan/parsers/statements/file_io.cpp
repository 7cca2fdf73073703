/*
 * Reads the file and record verbs, from READ to RELEASE, each into its own node. Every do_parse
 * follows the same course: start the node, read the file or record name, read the optional
 * phrases, and let read_statement_end finish. Where a verb has conditional phrases, that last call
 * gets a table pairing each phrase with the address of the node field meant for it, so the node
 * must already exist and stay in place during the call. No state is kept between statements.
 */
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_io.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"
#include "ostrevan/parsers/statements/file_parsers.hpp"

namespace ostrevan::parsers::statements {

namespace {

using _clauses::Phrase;
using _clauses::skip_commas;
using _clauses::take_operand;
using _clauses::take_word;
using _clauses::word_at;
using core::ITokenStream;
using lexer::TokenType;
using models::Statement;

// Given as the last argument of take_operand wherever a file name is read; the reads of record
// names and data items leave that argument at its default.
constexpr bool kFileName = false;

// INTO x or FROM x at the cursor: the operand's text; nothing when the phrase is not there.
std::optional<std::string> take_phrase_operand(ITokenStream& ts, Statement& statement,
                                               std::string_view word) {
  // An empty result can mean a missing word or a word with no operand. Callers that must tell
  // these apart test with word_at first.
  if (!take_word(ts, word)) return std::nullopt;
  return take_operand(ts, statement);
}

// The relation of START ... KEY [IS], in symbols; nothing consumed when none is there.
std::optional<std::string> take_relation(ITokenStream& ts) {
  std::string relation;
  // NOT is kept as a prefix and joined to the symbol at the end: `NOT LESS THAN` gives `NOT <`,
  // and `GREATER THAN OR EQUAL TO` gives `>=`.
  if (take_word(ts, "NOT")) relation = "NOT ";
  // The pointer is kept because the word it refers to is examined again after it has been
  // consumed.
  const lexer::Token* token = ts.peek();
  if (token == nullptr) return std::nullopt;
  std::string symbol;
  switch (token->type) {
    case TokenType::EQUALS:
      symbol = "=";
      break;
    case TokenType::GREATER_THAN:
      symbol = ">";
      break;
    case TokenType::LESS_THAN:
      symbol = "<";
      break;
    case TokenType::GREATER_OR_EQUAL:
      symbol = ">=";
      break;
    case TokenType::LESS_OR_EQUAL:
      symbol = "<=";
      break;
    default:
      break;
  }
  // A symbol found by the switch is a single token still waiting to be consumed. The spelled-out
  // forms below consume their words as they match them.
  if (!symbol.empty()) {
    ts.consume();
  } else if (take_word(ts, "EQUAL")) {
    symbol = "=";
    take_word(ts, "TO");
  } else if (take_word(ts, "GREATER") || take_word(ts, "LESS")) {
    // Either word may have matched above, so the saved token decides which one it was.
    symbol = _utils::value_upper_is(*token, "GREATER") ? ">" : "<";
    take_word(ts, "THAN");
    // Both words are checked before either is consumed, so an OR without EQUAL stays in the
    // stream.
    if (word_at(ts, "OR") && word_at(ts, "EQUAL", 1)) {
      ts.consume();
      ts.consume();
      take_word(ts, "TO");
      symbol += "=";
    }
  } else {
    // NOT with no relation after it means `NOT =`. With no NOT either, the result is empty and the
    // START parser supplies the default.
    return relation.empty() ? std::nullopt : std::optional<std::string>(relation + "=");
  }
  return relation + symbol;
}

}  // namespace

// ---- READ ---------------------------------------------------------------------------------

bool ReadStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::READ, "READ");
}

models::NodePtr ReadStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::IOReadStatement>(ts, "READ");
  stmt->file_name = take_operand(ts, *stmt, kFileName);
  // The phrases may come in any order, and a repeated one replaces the earlier value. RECORD is
  // consumed without being stored, as it adds no meaning.
  for (;;) {
    if (word_at(ts, "NEXT") || word_at(ts, "PREVIOUS")) {
      stmt->access_mode = _utils::token_value_upper(ts.consume());
    } else if (take_word(ts, "RECORD")) {
    } else if (word_at(ts, "INTO")) {
      // The word is tested before this call so that the loop goes on even when INTO has no
      // operand.
      stmt->into_target = take_phrase_operand(ts, *stmt, "INTO");
    } else if (word_at(ts, "WITH") || word_at(ts, "NO") || word_at(ts, "KEPT")) {
      take_word(ts, "WITH");
      // NO is tried first, and KEPT only if NO is absent. `WITH NO LOCK` gives `NO LOCK`, `KEPT
      // LOCK` stays as it is and `WITH LOCK` gives `LOCK`; without LOCK the mode is not set.
      std::string mode = take_word(ts, "NO") ? "NO " : take_word(ts, "KEPT") ? "KEPT " : "";
      if (take_word(ts, "LOCK")) stmt->lock_mode = mode + "LOCK";
    } else if (take_word(ts, "KEY")) {
      take_word(ts, "IS");
      // The key is recorded as an operand of the statement, unlike words such as NEXT or LOCK,
      // which are kept as text only.
      stmt->key = take_operand(ts, *stmt);
    } else {
      break;
    }
  }
  // Each entry points at a field of this node, and both the positive and the NOT form of a phrase
  // have a field of their own.
  _clauses::read_statement_end(ts, *stmt,
                               {{Phrase::at_end, &stmt->at_end_clause},
                                {Phrase::not_at_end, &stmt->not_at_end_clause},
                                {Phrase::invalid_key, &stmt->invalid_key_clause},
                                {Phrase::not_invalid_key, &stmt->not_invalid_key_clause}},
                               "END-READ");
  return stmt;
}

// ---- WRITE --------------------------------------------------------------------------------

bool WriteStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::WRITE, "WRITE");
}

models::NodePtr WriteStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::IOWriteStatement>(ts, "WRITE");
  stmt->record_name = take_operand(ts, *stmt);
  // FROM and the advancing phrase are accepted in either order.
  for (;;) {
    if (word_at(ts, "FROM")) {
      stmt->from_clause = take_phrase_operand(ts, *stmt, "FROM");
    } else if (word_at(ts, "BEFORE") || word_at(ts, "AFTER")) {
      // Keeps which of the two words was used, BEFORE or AFTER; the amount goes into a separate
      // field.
      stmt->advancing = _utils::token_value_upper(ts.consume());
      take_word(ts, "ADVANCING");
      // PAGE is tested ahead of the operand read so that it is kept as a word and not recorded as
      // a data name.
      if (word_at(ts, "PAGE")) {
        stmt->advancing_amount = _utils::token_value_upper(ts.consume());
      } else if (auto amount = take_operand(ts, *stmt)) {
        // The unit is joined to the amount: `AFTER ADVANCING 2 LINES` stores AFTER and `2 LINES`,
        // while `AFTER 2` stores just `2`.
        if (word_at(ts, "LINE") || word_at(ts, "LINES"))
          *amount += " " + _utils::token_value_upper(ts.consume());
        stmt->advancing_amount = std::move(amount);
      }
    } else {
      break;
    }
  }
  // WRITE has end-of-page phrases where READ has end-of-file ones; the invalid-key pair is the
  // same in both.
  _clauses::read_statement_end(ts, *stmt,
                               {{Phrase::at_eop, &stmt->at_eop_clause},
                                {Phrase::not_at_eop, &stmt->not_at_eop_clause},
                                {Phrase::invalid_key, &stmt->invalid_key_clause},
                                {Phrase::not_invalid_key, &stmt->not_invalid_key_clause}},
                               "END-WRITE");
  return stmt;
}

// ---- REWRITE ------------------------------------------------------------------------------

bool RewriteStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::REWRITE, "REWRITE");
}

models::NodePtr RewriteStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::IORewriteStatement>(ts, "REWRITE");
  stmt->record_name = take_operand(ts, *stmt);
  // There is no loop here, as FROM is the only optional phrase and is read at most once.
  if (word_at(ts, "FROM")) stmt->from_clause = take_phrase_operand(ts, *stmt, "FROM");
  _clauses::read_statement_end(ts, *stmt,
                               {{Phrase::invalid_key, &stmt->invalid_key_clause},
                                {Phrase::not_invalid_key, &stmt->not_invalid_key_clause}},
                               "END-REWRITE");
  return stmt;
}

// ---- DELETE -------------------------------------------------------------------------------

bool DeleteStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::DELETE, "DELETE");
}

models::NodePtr DeleteStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::IODeleteStatement>(ts, "DELETE");
  stmt->file_name = take_operand(ts, *stmt, kFileName);
  // RECORD is optional and its presence is not stored, so the result is ignored.
  take_word(ts, "RECORD");
  _clauses::read_statement_end(ts, *stmt,
                               {{Phrase::invalid_key, &stmt->invalid_key_clause},
                                {Phrase::not_invalid_key, &stmt->not_invalid_key_clause}},
                               "END-DELETE");
  return stmt;
}

// ---- START --------------------------------------------------------------------------------

bool StartStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::START, "START");
}

models::NodePtr StartStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::IOStartStatement>(ts, "START");
  stmt->file_name = take_operand(ts, *stmt, kFileName);
  if (take_word(ts, "KEY")) {
    take_word(ts, "IS");
    // The relation has to be read before the name, since it stands between KEY and the name in the
    // source.
    stmt->key_relation = take_relation(ts);
    stmt->key_name = take_operand(ts, *stmt);
    // Joins both parts into one text. `KEY IS K` gives `= K` while key_relation itself stays
    // empty, so a reader of the node can still tell that the relation was implied. `KEY NOT < K`
    // gives `NOT < K`, and with neither part the condition stays unset.
    if (stmt->key_relation || stmt->key_name)
      stmt->key_condition = stmt->key_relation.value_or("=") + " " + stmt->key_name.value_or("");
  }
  _clauses::read_statement_end(ts, *stmt,
                               {{Phrase::invalid_key, &stmt->invalid_key_clause},
                                {Phrase::not_invalid_key, &stmt->not_invalid_key_clause}},
                               "END-START");
  return stmt;
}

// ---- CLOSE --------------------------------------------------------------------------------

bool CloseStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::CLOSE, "CLOSE");
}

models::NodePtr CloseStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::IOCloseStatement>(ts, "CLOSE");
  // Each pass reads one file with its own option, so `CLOSE A WITH LOCK, B` gives A with LOCK and
  // B with no option.
  for (;;) {
    skip_commas(ts);
    auto file = take_operand(ts, *stmt, kFileName);
    if (!file) break;
    std::optional<std::string> option;
    if (word_at(ts, "REEL") || word_at(ts, "UNIT")) {
      option = _utils::token_value_upper(ts.consume());
      // Words are taken from left to right and a condition stops at the first one that is missing.
      // The longer text is added only when the whole phrase was read; otherwise the option is just
      // REEL or UNIT.
      if (take_word(ts, "FOR") && take_word(ts, "REMOVAL")) {
        *option += " FOR REMOVAL";
      } else if (take_word(ts, "WITH") && take_word(ts, "NO") && take_word(ts, "REWIND")) {
        *option += " WITH NO REWIND";
      }
    } else if (word_at(ts, "WITH") || word_at(ts, "NO") || word_at(ts, "LOCK")) {
      // WITH is optional and dropped from the text: `WITH NO REWIND` and `NO REWIND` are both
      // stored as `NO REWIND`.
      take_word(ts, "WITH");
      if (take_word(ts, "LOCK")) {
        option = "LOCK";
      } else if (take_word(ts, "NO") && take_word(ts, "REWIND")) {
        option = "NO REWIND";
      }
    }
    // The two lists run in parallel, so the option at an index belongs to the file at the same
    // index. An empty option is therefore pushed too; skipping it would shift every later one.
    stmt->file_names.push_back(std::move(*file));
    stmt->file_options.push_back(std::move(option));
  }
  _clauses::read_statement_end(ts, *stmt, {}, "");
  return stmt;
}

// ---- RETURN -------------------------------------------------------------------------------

bool ReturnStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::RETURN, "RETURN");
}

models::NodePtr ReturnStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::ReturnStatement>(ts, "RETURN");
  stmt->file_name = take_operand(ts, *stmt, kFileName);
  take_word(ts, "RECORD");
  if (word_at(ts, "INTO")) stmt->into_target = take_phrase_operand(ts, *stmt, "INTO");
  // RETURN has only the end-of-file pair and no invalid-key phrases.
  _clauses::read_statement_end(
      ts, *stmt,
      {{Phrase::at_end, &stmt->at_end_clause}, {Phrase::not_at_end, &stmt->not_at_end_clause}},
      "END-RETURN");
  return stmt;
}

// ---- RELEASE ------------------------------------------------------------------------------

bool ReleaseStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::RELEASE, "RELEASE");
}

models::NodePtr ReleaseStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::ReleaseStatement>(ts, "RELEASE");
  stmt->record_name = take_operand(ts, *stmt);
  // The FROM operand is optional, and without it from_clause keeps its initial state.
  if (word_at(ts, "FROM")) stmt->from_clause = take_phrase_operand(ts, *stmt, "FROM");
  _clauses::read_statement_end(ts, *stmt, {}, "");
  return stmt;
}

}  // namespace ostrevan::parsers::statements
