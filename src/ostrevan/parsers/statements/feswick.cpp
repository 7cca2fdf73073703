/*
 * Turns an ACCEPT statement into one node in a fixed order: target, FROM phrase, screen phrases,
 * closing period. The helpers skip the white space behind what they consume, so the next peek sees
 * a meaningful token. The screen phrases may come in any order, since do_parse calls
 * parse_screen_phrase until it returns false. The token that stopped it stays in the stream.
 */
#include "ostrevan/parsers/statements/feswick.hpp"

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::IOAcceptStatement;
using models::SourceLocation;

void skip(ITokenStream& ts) {
  _utils::skip_whitespace(ts);
}

// Plain ASCII digits only: signs, decimal points and empty text are refused, so `-5` and `1.5` are
// not digit strings.
bool is_digit_string(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Consumes a digit-string operand at the cursor and returns its number. A token that is not a
// digit string stays in the stream; one whose number does not fit is consumed and yields none.
std::optional<std::int64_t> take_number(ITokenStream& ts) {
  const Token* token = ts.peek();
  if (!_utils::has_text(token) || !is_digit_string(*token->value)) return std::nullopt;
  // This view points into the token's own text and is still used after consume(), so the stream
  // must keep consumed tokens alive. Other code here relies on the same thing.
  const std::string_view digits = *token->value;
  std::int64_t number = 0;
  // The text is known to be all digits, so only the range can fail: 9223372036854775807 fits, and
  // one more does not.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  ts.consume();
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// Removes every quote character at both ends, of either kind, and keeps those inside. Text made of
// quotes alone becomes empty.
std::string_view strip_quotes(std::string_view text) {
  const auto first = text.find_first_not_of("\"'");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of("\"'");
  return text.substr(first, last - first + 1);
}

// Expects the cursor on FROM and consumes it unchecked. When no source follows, the node's from
// text stays unset.
void parse_from_phrase(ITokenStream& ts, IOAcceptStatement& stmt) {
  ts.consume();
  skip(ts);
  const Token* source = ts.peek();
  if (source == nullptr || source->type == TokenType::PERIOD ||
      _utils::is_statement_boundary(*source)) {
    return;
  }
  ts.consume();
  std::vector<std::string> from_parts{source->value.value_or("")};
  skip(ts);

  // The name goes into its own field, without quotes, and not into the from text: `ENVIRONMENT
  // "HOME"` stores HOME there and leaves ENVIRONMENT as the source.
  if (_utils::token_value_upper(*source) == "ENVIRONMENT") {
    const Token* name = ts.peek();
    if (_utils::has_text(name) &&
        (name->type == TokenType::STRING_LITERAL || name->type == TokenType::IDENTIFIER) &&
        !_utils::is_statement_boundary(*name)) {
      ts.consume();
      stmt.set_environment_name(std::string(strip_quotes(*name->value)));
      skip(ts);
    }
  }
  // Gathers sources of several words, so that `DATE YYYYMMDD` becomes one text with a single
  // space.
  for (const Token* word = ts.peek(); word != nullptr && word->type == TokenType::IDENTIFIER &&
                                      !_utils::is_statement_boundary(*word);
       word = ts.peek()) {
    ts.consume();
    from_parts.push_back(word->value.value_or(""));
    skip(ts);
  }

  std::string from_text;
  for (const std::string& part : from_parts) {
    if (part.empty()) continue;
    if (!from_text.empty()) from_text += ' ';
    from_text += part;
  }
  stmt.set_from(std::move(from_text));
}

// Reads one screen phrase at the cursor; false when the token there is none.
bool parse_screen_phrase(ITokenStream& ts, IOAcceptStatement& stmt) {
  // Not checked for null here, because the loop in do_parse has already done so.
  const Token* token = ts.peek();
  if (token->type == TokenType::WITH) {
    ts.consume();
    skip(ts);
    return true;
  }
  if (token->type == TokenType::AT) {
    ts.consume();
    skip(ts);
    // The last two digits are split off: 1025 gives 10 and 25, and 510 gives 5 and 10. Without a
    // number, AT is consumed and no position is set.
    if (const auto position = take_number(ts)) stmt.set_position(*position / 100, *position % 100);
    skip(ts);
    return true;
  }
  if (token->type != TokenType::IDENTIFIER || !_utils::has_text(token)) return false;
  const std::string word = _utils::token_value_upper(token);
  if (word == "SECURE") {
    stmt.set_secure(true);
  } else if (word == "NO-ECHO") {
    stmt.set_no_echo(true);
  } else if (word == "AUTO-SKIP") {
    stmt.set_auto_skip(true);
  } else if (word == "UPPER") {
    stmt.set_upper(true);
  } else if (word == "TIMEOUT") {
    ts.consume();
    skip(ts);
    if (const auto seconds = take_number(ts)) stmt.set_timeout(*seconds);
    skip(ts);
    return true;
  } else {
    return false;
  }
  // Shared ending of the four flag words, each of which is a single token.
  ts.consume();
  skip(ts);
  return true;
}

}  // namespace

bool AcceptStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::ACCEPT, "ACCEPT");
}

models::NodePtr AcceptStatementParser::do_parse(ITokenStream& ts) {
  const Token* start = ts.consume();
  auto stmt = core::create_node<IOAcceptStatement>(_utils::token_location(start));
  stmt->operands.emplace();
  skip(ts);

  if (const Token* target = ts.peek(); target != nullptr && target->type != TokenType::PERIOD &&
                                       !_utils::is_statement_boundary(*target)) {
    // When no operand begins here, the single token's text becomes the target and no operand is
    // recorded.
    if (std::optional<_operands::Operand> operand = _operands::read_operand(ts)) {
      _clauses::record_operand(*stmt, *operand);
      stmt->set_target(std::move(operand->value));
    } else {
      ts.consume();
      stmt->set_target(target->value.value_or(""));
    }
  }
  skip(ts);

  if (const Token* from = ts.peek();
      from != nullptr &&
      (from->type == TokenType::FROM || _utils::token_value_upper(from) == "FROM")) {
    parse_from_phrase(ts, *stmt);
  }
  skip(ts);

  // Each true result means that at least one token was consumed, so the loop cannot stall.
  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr || token->type == TokenType::PERIOD) break;
    if (!parse_screen_phrase(ts, *stmt)) break;
  }

  if (const Token* end = ts.peek(); end != nullptr && end->type == TokenType::PERIOD) {
    ts.consume();
  }
  return stmt;
}

}  // namespace ostrevan::parsers::statements
