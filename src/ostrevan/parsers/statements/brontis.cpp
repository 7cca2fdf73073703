/*
 * Turns a CALL statement into a node holding the program name, the arguments with their passing
 * modes, the result target and the handler bodies. do_parse reads the name, then loops over the
 * clauses until a period, END-CALL or a token that belongs to something else. Handler bodies go
 * through the registry, so a CALL inside a handler comes back to do_parse; the thread-local
 * nesting counter bounds that recursion. Problems are reported to the parse context when the
 * stream has one, and a node is returned even for an incomplete statement.
 */
#include "ostrevan/parsers/statements/brontis.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::CallStatement;
using models::SourceLocation;

// Nested CALL handlers are parsed recursively through the registry; past the guard's depth a
// handler body is left to the enclosing handler.
thread_local int handler_nesting = 0;

// `word` is upper case and not empty.
bool is_identifier_word(const Token* token, std::string_view word) {
  // The type test keeps a string literal with the same text from passing as a clause word.
  return token != nullptr && token->type == TokenType::IDENTIFIER &&
         _utils::value_upper_is(*token, word);
}

// True when the token is not null and its upper-cased value is `word` (upper case, not empty).
bool value_is(const Token* token, std::string_view word) {
  // Unlike is_identifier_word, this does not look at the token type.
  return token != nullptr && _utils::value_upper_is(*token, word);
}

// A clause word that may also arrive with its own token type.
bool is_word_or_type(const Token* token, TokenType type, std::string_view word) {
  return token != nullptr && (token->type == type || is_identifier_word(token, word));
}

// Dereferences `token`, so callers test it for null first.
bool is_statement_token_type(const Token* token) {
  return _utils::is_statement_token_type(token->type);
}

using _utils::is_scope_terminator;
using _utils::is_statement_keyword;

// Tests on a stop-word set with the upper-cased word, without allocating.
bool in_stop_words(const _utils::WordSet& stop_at, std::string_view word) {
  return stop_at.find(word) != stop_at.end();
}

// Where a USING item must stop: a clause word, a handler word, a verb or a scope terminator.
bool ends_using_phrase(const Token* token) {
  if (token->type == TokenType::IDENTIFIER && _utils::has_text(token)) {
    const _utils::UpperWord upper(*token);
    const std::string_view word = upper.view();
    return word == "RETURNING" || word == "GIVING" || word == "ON" || word == "NOT" ||
           word == "EXCEPTION" || word == "OVERFLOW" || is_statement_keyword(word) ||
           is_scope_terminator(word);
  }
  if (is_statement_token_type(token)) return true;
  // What is left may continue the phrase only if it can begin an item or a mode. An identifier
  // without text can get this far as well; read_parameter turns it into OMITTED.
  return token->type != TokenType::BY && token->type != TokenType::IDENTIFIER &&
         token->type != TokenType::STRING_LITERAL && token->type != TokenType::OMITTED &&
         token->type != TokenType::NUMERIC_LITERAL && token->type != TokenType::VALUE;
}

// The passing mode a mode word at the cursor names (REFERENCE, CONTENT, VALUE), or nothing.
std::optional<std::string_view> mode_word_at(const ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  if (token == nullptr ||
      (token->type != TokenType::IDENTIFIER && token->type != TokenType::VALUE)) {
    return std::nullopt;
  }
  // The returned view refers to a string literal, so it stays valid after the caller consumes the
  // token.
  for (std::string_view mode : {"REFERENCE", "CONTENT", "VALUE"}) {
    if (_utils::value_upper_is(*token, mode)) return mode;
  }
  return std::nullopt;
}

// Reads one USING item at the cursor: OMITTED, or an operand read whole (a literal by its
// value) and recorded on the statement. Nothing, and nothing consumed, when neither begins
// there.
std::optional<std::string> read_parameter(ITokenStream& token_stream, CallStatement& stmt) {
  const Token* token = token_stream.peek();
  if (token == nullptr) return std::nullopt;
  if (token->type == TokenType::OMITTED ||
      (token->type == TokenType::IDENTIFIER && !_utils::has_text(token))) {
    token_stream.consume();
    // The token is read after consume(), so the pointer must outlive the move of the cursor. An
    // omitted item is not recorded as an operand of the statement.
    return _utils::has_text(token) ? std::string(*token->value) : std::string("OMITTED");
  }
  std::optional<_operands::Operand> operand = _operands::read_operand(token_stream);
  if (!operand) return std::nullopt;
  // Recorded before the value is moved out below, while the operand is still whole.
  _clauses::record_operand(stmt, *operand);
  return std::move(operand->value);
}

std::string unsupported_statement_warning(std::string_view verb, const Token* token) {
  std::string text = "Unsupported statement '";
  text.append(verb).push_back('\'');
  _utils::detail::append_line_suffix(text, token);
  text +=
      " skipped inside a CALL exception/overflow handler: no parser is registered for this "
      "verb; its tokens were discarded up to the next statement boundary";
  return text;
}

// NOT is a stop word here because NOT EXCEPTION may follow an EXCEPTION body and has to get back
// to do_parse.
const _utils::WordSet& exception_stop_words() {
  static const _utils::WordSet words{"NOT", "END-CALL"};
  return words;
}

// Used for the NOT EXCEPTION and OVERFLOW bodies, where NOT does not count as a stop word.
const _utils::WordSet& end_call_stop_words() {
  static const _utils::WordSet words{"END-CALL"};
  return words;
}

// A handler that was written but holds no statements is stored like one that was never written.
std::optional<models::StatementList> non_empty_or_absent(models::StatementList body) {
  if (body.empty()) return std::nullopt;
  return body;
}

// Handler statements are held twice, in their handler's list and as children of the CALL, so code
// that visits both meets them twice.
void add_children(CallStatement& stmt, const models::StatementList& body) {
  for (const auto& child : body)
    stmt.add_child(child);
}

// True, with the missing-period warning sent, when the cursor stands on the next paragraph's or
// section's header: a CALL whose period is missing must stop before it.
bool stops_at_header(ITokenStream& token_stream) {
  if (!_utils::looks_like_paragraph_boundary(token_stream)) return false;
  _utils::warn_paragraph_boundary_swallowed(token_stream);
  return true;
}

}  // namespace

bool CallStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::CALL, "CALL");
}

models::NodePtr CallStatementParser::do_parse(ITokenStream& token_stream) {
  const Token* verb = token_stream.consume();
  const SourceLocation verb_location = _utils::token_location(verb);
  const auto stmt = core::create_node<CallStatement>(verb_location);
  // Done before the early returns, so that a CALL without a usable program name has its operands
  // set up too.
  stmt->operands.emplace();
  const std::shared_ptr<core::ParseContext> context = _utils::get_parse_context(token_stream);

  try {
    _utils::skip_whitespace(token_stream);
    const Token* name = token_stream.peek();
    if (name == nullptr || stops_at_header(token_stream)) {
      if (context)
        context->error("CALL statement requires a program name (literal or variable)",
                       verb_location);
      return stmt;
    }
    // A literal names the program itself; an identifier is a data item whose content names it at
    // run time, hence the dynamic flag.
    if (name->type == TokenType::STRING_LITERAL || name->type == TokenType::IDENTIFIER) {
      const bool is_dynamic = name->type == TokenType::IDENTIFIER;
      if (std::optional<_operands::Operand> operand = _operands::read_operand(token_stream)) {
        _clauses::record_operand(*stmt, *operand);
        stmt->set_called_program(std::move(operand->value), is_dynamic);
      } else {
        // The operand reader found nothing to take, so the token's own value serves as the name.
        // It is consumed here, or the clause loop would meet the name again.
        stmt->set_called_program(name->value.value_or(""), is_dynamic);
        token_stream.consume();
      }
    } else {
      if (context) {
        context->error("Expected program name (literal or identifier), found " +
                           std::string(lexer::name(name->type)),
                       name->location.value_or(SourceLocation(0, 0)));
      }
      // The unusable token is dropped and no clause is read; the rest of the statement stays in
      // the stream for the caller.
      token_stream.consume();
      return stmt;
    }

    while (!token_stream.is_empty()) {
      _utils::skip_whitespace(token_stream);
      const Token* token = token_stream.peek();
      if (token == nullptr) break;
      if (_utils::consume_period(token_stream)) break;
      if (is_statement_token_type(token)) break;
      if (stops_at_header(token_stream)) break;
      const _utils::UpperWord word(*token);
      // RETURNING and GIVING are exempt so that they reach their own branch below even when they
      // count as statement keywords.
      if (token->type == TokenType::IDENTIFIER && !word.empty() &&
          is_statement_keyword(word.view()) && word.view() != "RETURNING" &&
          word.view() != "GIVING") {
        break;
      }
      if (is_word_or_type(token, TokenType::USING, "USING")) {
        token_stream.consume();
        _parse_using_clause(token_stream, *stmt);
        continue;
      }
      if (is_identifier_word(token, "RETURNING") || is_identifier_word(token, "GIVING")) {
        const bool returning = word == "RETURNING";
        token_stream.consume();
        _utils::skip_whitespace(token_stream);
        const Token* target = token_stream.peek();
        // Without a usable target the clause word alone is consumed, nothing is stored, and the
        // loop judges the next token afresh. For RETURNING followed by a period, the period then
        // ends the statement.
        if (target != nullptr && target->type == TokenType::IDENTIFIER &&
            !stops_at_header(token_stream)) {
          if (std::optional<_operands::Operand> operand = _operands::read_operand(token_stream)) {
            _clauses::record_operand(*stmt, *operand);
            if (returning) {
              stmt->set_returning_parameter(std::move(operand->value));
            } else {
              stmt->set_giving_parameter(std::move(operand->value));
            }
          }
        }
        continue;
      }
      // [ON] EXCEPTION, [ON] OVERFLOW and NOT [ON] EXCEPTION: ON is optional.
      const bool negated = is_word_or_type(token, TokenType::NOT, "NOT");
      // Offsets from the cursor, found by peeking. NOT ON EXCEPTION gives on_at 1 and handler_at
      // 2, so three tokens are consumed; a bare OVERFLOW gives 0 and 0, so one is.
      const std::size_t on_at = negated ? 1 : 0;
      const std::size_t handler_at =
          on_at + (is_word_or_type(token_stream.peek(on_at), TokenType::ON, "ON") ? 1 : 0);
      const Token* handler = token_stream.peek(handler_at);
      // Nothing is consumed until the whole phrase is recognised. NOT before OVERFLOW does not
      // match, so the loop ends with NOT still in the stream.
      if (value_is(handler, "EXCEPTION") || (!negated && value_is(handler, "OVERFLOW"))) {
        const bool overflow = value_is(handler, "OVERFLOW");
        for (std::size_t i = 0; i <= handler_at; ++i)
          token_stream.consume();
        models::StatementList body = _parse_nested_stmts(
            token_stream, negated || overflow ? end_call_stop_words() : exception_stop_words());
        if (overflow) {
          // An overflow body is assigned as it is, even when empty, unlike the two exception
          // bodies, which become absent.
          stmt->on_overflow = body;
        } else if (negated) {
          stmt->not_on_exception = non_empty_or_absent(body);
        } else {
          stmt->on_exception = non_empty_or_absent(body);
        }
        add_children(*stmt, body);
        continue;
      }
      // Consumed by the innermost open CALL, so a nested CALL takes its own END-CALL and the
      // enclosing handler body continues after it.
      if (is_identifier_word(token, "END-CALL")) {
        token_stream.consume();
        break;
      }
      // Any other token is not part of a CALL and is left for the caller.
      break;
    }
  } catch (const core::exceptions::ParseError&) {
    // The statement ends where the error arose; what was read so far is kept.
  }
  return stmt;
}

models::StatementList CallStatementParser::_parse_nested_stmts(ITokenStream& token_stream,
                                                               const _utils::WordSet& stop_at) {
  models::StatementList result;
  // Returning an empty body without consuming sends do_parse back to the handler's first verb,
  // where the inner CALL ends. The enclosing handler's loop then reads those statements as its
  // own.
  if (_utils::NestingGuard::at_limit(handler_nesting)) {
    if (auto context = _utils::get_parse_context(token_stream)) {
      const Token* token = token_stream.peek();
      context->error("CALL handlers nested more than " +
                         std::to_string(_utils::NestingGuard::kMaxDepth) +
                         " levels deep; the inner handler is read as part of the outer one",
                     token != nullptr && token->location ? *token->location : SourceLocation(0, 0));
    }
    return result;
  }
  // Taken only after the limit test, and held while the body is parsed so that nested calls see
  // the raised count.
  const _utils::NestingGuard guard(handler_nesting);

  // Without a registry no parser can be found, so each statement in the body takes the
  // warn-and-skip path.
  const std::shared_ptr<core::StatementParserRegistry> registry =
      token_stream._registry.value_or(nullptr);
  while (!token_stream.is_empty()) {
    _utils::skip_whitespace(token_stream);
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    const _utils::UpperWord upper(*token);
    const std::string_view word = upper.view();
    if (in_stop_words(stop_at, word) || word == ".") break;
    // ELSE, WHEN and other scope terminators belong to an enclosing statement.
    if (word == "ELSE" || word == "WHEN" || is_scope_terminator(word)) break;
    if (_utils::detail::at_program_or_division_end(token_stream) || stops_at_header(token_stream))
      break;

    core::IStatementParser* parser = registry ? registry->find_parser(token_stream) : nullptr;
    if (parser == nullptr) {
      _warn_and_skip_handler_statement(token_stream, token, stop_at);
      continue;
    }
    // Remembered to detect a parser that returns without moving the cursor; the forced consume()
    // at the end of the loop keeps such a case from repeating forever.
    const std::size_t before = token_stream.position();
    try {
      if (models::NodePtr statement = parser->parse(token_stream)) {
        result.push_back(std::move(statement));
      }
      // A period closes the whole sentence, the surrounding CALL included. A statement that
      // consumed its own period therefore ends the handler body too.
      const Token* last = _utils::previous_meaningful_token(token_stream);
      if (last != nullptr && last->type == TokenType::PERIOD) break;
    } catch (const core::exceptions::ParseError&) {
      // After a parse error one token is dropped and parsing resumes at the next; the statements
      // collected so far are kept.
      token_stream.consume();
      continue;
    }
    if (token_stream.position() == before) token_stream.consume();
  }
  return result;
}

void CallStatementParser::_warn_and_skip_handler_statement(ITokenStream& token_stream,
                                                           const Token* token,
                                                           const _utils::WordSet& stop_at) {
  if (token != nullptr) {
    const _utils::UpperWord verb(*token);
    if (!verb.empty()) {
      const std::shared_ptr<core::ParseContext> context = _utils::get_parse_context(token_stream);
      if (context) {
        core::send_host_diagnostic(
            context->host,
            _utils::unsupported_statement(
                verb.view(), unsupported_statement_warning(verb.view(), token), token));
      }
    }
  }
  // The verb goes without any test, so the caller's loop advances even if the very next token
  // already ends the skip.
  token_stream.consume();
  while (!token_stream.is_empty()) {
    const Token* next = token_stream.peek();
    if (next == nullptr) break;
    const _utils::UpperWord upper(*next);
    const std::string_view word = upper.view();
    // The ending token stays in the stream, because the caller has to apply its own stop tests to
    // it.
    if (in_stop_words(stop_at, word) || word == "." ||
        _utils::detail::ends_skipped_statement(token_stream))
      break;
    token_stream.consume();
  }
}

void CallStatementParser::_parse_using_clause(ITokenStream& token_stream, CallStatement& stmt) {
  // The mode carries over from item to item: USING A BY CONTENT B C BY VALUE D passes A by
  // REFERENCE, B and C by CONTENT, and D by VALUE.
  std::string mode = "REFERENCE";
  while (!token_stream.is_empty()) {
    _utils::skip_whitespace(token_stream);
    const Token* token = token_stream.peek();
    if (token == nullptr || token->type == TokenType::PERIOD) return;
    if (token->type == TokenType::COMMA) {
      token_stream.consume();
      continue;
    }
    if (ends_using_phrase(token) || stops_at_header(token_stream)) return;

    // [BY] REFERENCE | CONTENT | VALUE: BY is optional, and the mode holds for the parameters
    // after it.
    const bool by = is_word_or_type(token, TokenType::BY, "BY");
    if (by) {
      token_stream.consume();
      _utils::skip_whitespace(token_stream);
    }
    if (const std::optional<std::string_view> mode_word = mode_word_at(token_stream)) {
      mode = *mode_word;
      token_stream.consume();
      _utils::skip_whitespace(token_stream);
      // After a bare mode word the loop starts over, so a comma, period or clause word behind it
      // is handled by the tests above. After BY the item is read straight away.
      if (!by) continue;
    }
    // The cursor has moved past BY since the first header test, so the token now under it needs
    // its own.
    if (by && stops_at_header(token_stream)) return;
    std::optional<std::string> parameter = read_parameter(token_stream, stmt);
    // Nothing was consumed for this item; do_parse decides what the token means.
    if (!parameter) return;
    stmt.add_using_parameter(std::move(*parameter), mode);
  }
}

}  // namespace ostrevan::parsers::statements
