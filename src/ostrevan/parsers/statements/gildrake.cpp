#include "ostrevan/parsers/statements/gildrake.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::MoveStatement;
using models::SourceLocation;

bool is_identifier_with_value(const Token& token) {
  return token.type == TokenType::IDENTIFIER && _utils::has_text(&token);
}

bool is_word_with_value(const Token& token) {
  return token.type != TokenType::STRING_LITERAL && token.type != TokenType::NUMERIC_LITERAL &&
         _utils::has_text(&token);
}

// Operand text built piece by piece: no blank around parentheses, commas and colons, none
// after a leading sign.
class SourceJoiner {
 public:
  void append(std::string_view part) {
    if (part.empty()) return;
    const bool after_opening = out_.empty() || prev_opening_;
    const bool is_leading_sign = (part == "-" || part == "+") && after_opening;
    const bool tight_part = part == "(" || part == ")" || part == "," || part == ":";
    if (!out_.empty() && !tight_part && !prev_tight_after_ && !prev_was_leading_sign_) out_ += ' ';
    out_ += part;
    prev_opening_ = part == "(" || part == "," || part == ":";
    prev_tight_after_ = part == "(" || part == ":";
    prev_was_leading_sign_ = is_leading_sign;
  }

  void append_token(const Token& token) { append(_utils::detail::source_text(token)); }

  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  bool prev_opening_ = false;
  bool prev_tight_after_ = false;
  bool prev_was_leading_sign_ = false;
};

bool is_stop_token_type(TokenType type) {
  static const _utils::TokenTypeFlags stops(STOP_TOKEN_TYPES());
  return stops.contains(type);
}

// The words of STOP_KEYWORDS and the scope terminators, tested without allocating.
bool is_stop_word(std::string_view upper) {
  return STOP_KEYWORDS().count(upper) != 0 || _utils::is_scope_terminator(upper);
}

// True when the text cannot be a stop word: it is longer than all of them
// and pure ASCII, so its upper-cased form is just as long. Spares the word tests for most names.
bool too_long_for_stop_word(std::string_view text) {
  static const std::size_t longest = [] {
    std::size_t out = 0;
    for (const auto* words : {&STOP_KEYWORDS(), &_utils::SCOPE_TERMINATORS()}) {
      for (const std::string& word : *words)
        out = std::max(out, word.size());
    }
    return out;
  }();
  if (text.size() <= longest) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The source operand up to TO or a period outside parentheses, as one text. Each operand the
// reader recognises is taken whole and, when `stmt` is given, recorded on it; any other token
// adds its text. Also stops, outside parentheses, before a token that begins another statement
// or closes an enclosing one, and before a paragraph header.
std::string read_source(ITokenStream& token_stream, MoveStatement* stmt) {
  SourceJoiner source;
  int paren_depth = 0;
  while (!token_stream.is_empty()) {
    _utils::skip_whitespace(token_stream);
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    if (paren_depth == 0) {
      if (token->type == TokenType::TO) break;
      if (token->type == TokenType::IDENTIFIER && _utils::value_upper_is(*token, "TO")) break;
      // A source never holds a verb, ELSE, WHEN or a scope terminator outside parentheses:
      // when TO is missing, the statement must not swallow the statements after it.
      if (_utils::is_statement_boundary(*token)) break;
      if (token->type == TokenType::IDENTIFIER &&
          _utils::looks_like_paragraph_boundary(token_stream)) {
        break;
      }
      if (std::optional<_operands::Operand> operand = _operands::read_operand(token_stream)) {
        if (stmt != nullptr) _clauses::record_operand(*stmt, *operand);
        source.append(operand->text);
        continue;
      }
    }
    if (token->type == TokenType::LEFT_PAREN) {
      ++paren_depth;
    } else if (token->type == TokenType::RIGHT_PAREN) {
      paren_depth = std::max(paren_depth - 1, 0);
    }
    if (paren_depth == 0 && token->type == TokenType::PERIOD) break;
    source.append_token(*token);
    token_stream.consume();
  }
  return source.take();
}

}  // namespace

const std::set<TokenType>& STOP_TOKEN_TYPES() {
  static const std::set<TokenType> types = [] {
    std::set<TokenType> out = _utils::STATEMENT_TOKEN_TYPES();
    constexpr std::array<std::string_view, 9> names = {
        "GO", "ELSE", "WHEN", "END_IF", "END_EVALUATE", "END_PERFORM", "NOT", "INVALID", "AT"};
    for (std::string_view name : names) {
      if (auto type = lexer::token_type_from_name(name)) out.insert(*type);
    }
    return out;
  }();
  return types;
}

const _utils::WordSet& STOP_KEYWORDS() {
  static const _utils::WordSet words = [] {
    _utils::WordSet out = _utils::STATEMENT_KEYWORDS();
    out.insert({"END-MOVE", "ON", "RETURNING", "GIVING", "END-IF", "ELSE", "THEN"});
    return out;
  }();
  return words;
}

std::string _join_source_parts(const std::vector<std::string>& parts) {
  SourceJoiner joined;
  for (const std::string& part : parts)
    joined.append(part);
  return joined.take();
}

bool MoveStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::MOVE, "MOVE");
}

models::NodePtr MoveStatementParser::do_parse(ITokenStream& token_stream) {
  const Token* start_token = token_stream.consume();
  const SourceLocation location = _utils::token_location(start_token);
  auto stmt = core::create_node<MoveStatement>(location);
  stmt->operands.emplace();
  const auto context = _utils::get_parse_context(token_stream);
  const SourceLocation report_at = stmt->location.value_or(SourceLocation(0, 0));

  _utils::skip_whitespace(token_stream);
  if (const Token* token = token_stream.peek();
      token != nullptr && is_identifier_with_value(*token)) {
    if (_utils::value_upper_is(*token, "CORRESPONDING") || _utils::value_upper_is(*token, "CORR")) {
      stmt->set_corresponding(true);
      token_stream.consume();
      _utils::skip_whitespace(token_stream);
    }
  }

  stmt->set_source(read_source(token_stream, stmt.get()));

  _utils::skip_whitespace(token_stream);
  if (!_utils::try_consume_keyword(token_stream, TokenType::TO, "TO")) {
    _utils::report_parse_error(context, "MOVE statement requires TO before its target(s)",
                               report_at);
    return stmt;
  }

  _utils::skip_whitespace(token_stream);
  int target_count = 0;
  while (!token_stream.is_empty()) {
    _utils::skip_whitespace(token_stream);
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    if (_utils::consume_period(token_stream)) break;
    if (is_stop_token_type(token->type)) break;
    // The lexer gives some stop words (ON) a type of their own: every word is tested.
    if (is_word_with_value(*token) && !too_long_for_stop_word(*token->value)) {
      const _utils::UpperWord upper(*token);
      if (is_stop_word(upper.view())) break;
    }
    if (token->type == TokenType::IDENTIFIER) {
      if (_utils::looks_like_paragraph_boundary(token_stream)) {
        _utils::warn_paragraph_boundary_swallowed(token_stream);
        break;
      }
      if (!_utils::has_text(token)) {
        token_stream.consume();
        ++target_count;
        continue;
      }
    }
    if (std::optional<_operands::Operand> target = _operands::read_operand(token_stream)) {
      // A literal cannot receive: it is read whole and dropped.
      if (target->kind == _operands::OperandKind::literal) continue;
      _clauses::record_operand(*stmt, *target);
      stmt->add_target(std::move(target->text));
      ++target_count;
      continue;
    }
    // A comma, or a qualifier or other clause word that belongs to no operand.
    token_stream.consume();
  }

  if (target_count == 0) {
    _utils::report_parse_error(context, "MOVE statement requires at least one target after TO",
                               report_at);
  }
  return stmt;
}

std::string MoveStatementParser::_parse_source(ITokenStream& token_stream) {
  return read_source(token_stream, nullptr);
}

}  // namespace ostrevan::parsers::statements
