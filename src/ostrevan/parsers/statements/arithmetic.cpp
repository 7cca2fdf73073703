/*
 * Turns ADD, SUBTRACT, MULTIPLY, DIVIDE and COMPUTE statements into syntax tree nodes. The first
 * four share one reader, which sorts operands into sources and receiving fields; COMPUTE reads its
 * receiving fields the same way and then an expression. Each parse moves the stream's cursor
 * strictly left to right: verb, operands, optional clauses, then the size-error phrases and the
 * END- word. The helpers keep no state of their own, so their calls must follow the order of the
 * COBOL phrases. An optional word that is absent is simply passed over, without an error being
 * reported here.
 */
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_compute.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_conditions.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"
#include "ostrevan/parsers/statements/compute_parsers.hpp"

namespace ostrevan::parsers::statements {

namespace {

using _clauses::Phrase;
using _clauses::skip_commas;
using _clauses::take_operand;
using _clauses::take_word;
using _clauses::word_at;
using core::ITokenStream;
using lexer::TokenType;
using models::ArithmeticStatement;
using models::ArithmeticTarget;
using models::Statement;

// Operands one after another, commas between them skipped, appended to `out`.
template <class Out>
void take_operands(ITokenStream& ts, Statement& statement, Out& out) {
  // The list has no count or terminator: it ends where take_operand yields nothing, so an empty
  // list is accepted and `out` stays as it was.
  for (;;) {
    skip_commas(ts);
    std::optional<std::string> operand = take_operand(ts, statement);
    if (!operand) return;
    out.push_back(std::move(*operand));
  }
}

// Receiving fields, each with an optional ROUNDED [MODE [IS] mode].
std::vector<ArithmeticTarget> take_targets(ITokenStream& ts, Statement& statement) {
  std::vector<ArithmeticTarget> targets;
  for (;;) {
    skip_commas(ts);
    std::optional<std::string> name = take_operand(ts, statement);
    if (!name) return targets;
    ArithmeticTarget target{std::move(*name), false};
    if (take_word(ts, "ROUNDED")) {
      target.rounded = true;
      if (take_word(ts, "MODE")) {
        take_word(ts, "IS");
        // The mode word is consumed but not stored; the target keeps only the rounded flag. The
        // boundary test keeps a verb that follows an incomplete MODE phrase from being swallowed
        // as the mode.
        if (ts.peek() != nullptr && ts.peek()->type == TokenType::IDENTIFIER &&
            !_utils::is_statement_boundary(*ts.peek()))
          ts.consume();
      }
    }
    targets.push_back(std::move(target));
  }
}

// The word at the cursor when it is one of `words`, consumed; nothing otherwise.
std::optional<std::string> take_one_of(ITokenStream& ts,
                                       std::initializer_list<std::string_view> words) {
  // The result is the spelling in `words`, not the source text, so callers can compare it with
  // their own literals.
  for (std::string_view word : words) {
    if (take_word(ts, word)) return std::string(word);
  }
  return std::nullopt;
}

// [CORR] sources connective fields [ROUNDED]... [GIVING fields [ROUNDED]...], for ADD (TO),
// SUBTRACT (FROM), MULTIPLY (BY) and DIVIDE (INTO, BY). Returns the connective read.
std::optional<std::string> read_arithmetic_operands(
    ITokenStream& ts, ArithmeticStatement& stmt,
    std::initializer_list<std::string_view> connectives) {
  stmt.corresponding = take_one_of(ts, {"CORRESPONDING", "CORR"}).has_value();
  take_operands(ts, stmt, stmt.sources);
  std::optional<std::string> connective = take_one_of(ts, connectives);
  // Without a connective, as in ADD A B GIVING C, the targets stay unread here and GIVING supplies
  // them.
  if (connective) stmt.targets = take_targets(ts, stmt);
  if (take_word(ts, "GIVING")) {
    stmt.giving = true;
    // With GIVING, the fields after the connective are inputs too. ADD A TO B GIVING C first has
    // sources A and targets B, then ends with sources A, B and targets C. The names must move
    // before the next assignment replaces the targets; their rounded flags are dropped.
    for (ArithmeticTarget& operand : stmt.targets)
      stmt.sources.push_back(std::move(operand.name));
    stmt.targets = take_targets(ts, stmt);
  }
  return connective;
}

template <class Node>
void read_size_error_end(ITokenStream& ts, Node& stmt, std::string_view end_word) {
  _clauses::read_statement_end(ts, stmt,
                               {{Phrase::size_error, &stmt.on_size_error},
                                {Phrase::not_size_error, &stmt.not_on_size_error}},
                               end_word);
}

template <class Node>
models::NodePtr parse_arithmetic(ITokenStream& ts, std::string verb,
                                 std::initializer_list<std::string_view> connectives) {
  // Built before `verb` is moved into start_statement, after which its text can no longer be
  // relied on.
  const std::string end_word = "END-" + verb;
  auto stmt = _clauses::start_statement<Node>(ts, std::move(verb));
  read_arithmetic_operands(ts, *stmt, connectives);
  read_size_error_end(ts, *stmt, end_word);
  return stmt;
}

}  // namespace

bool AddStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::ADD, "ADD");
}

models::NodePtr AddStatementParser::do_parse(ITokenStream& ts) {
  return parse_arithmetic<models::AddStatement>(ts, "ADD", {"TO"});
}

bool SubtractStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::SUBTRACT, "SUBTRACT");
}

models::NodePtr SubtractStatementParser::do_parse(ITokenStream& ts) {
  return parse_arithmetic<models::SubtractStatement>(ts, "SUBTRACT", {"FROM"});
}

bool MultiplyStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::MULTIPLY, "MULTIPLY");
}

models::NodePtr MultiplyStatementParser::do_parse(ITokenStream& ts) {
  return parse_arithmetic<models::MultiplyStatement>(ts, "MULTIPLY", {"BY"});
}

bool DivideStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::DIVIDE, "DIVIDE");
}

models::NodePtr DivideStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::DivideStatement>(ts, "DIVIDE");
  // The connective is kept because the operand order alone is ambiguous: DIVIDE A INTO B GIVING C
  // and DIVIDE A BY B GIVING C both give sources A, B, yet mean B / A and A / B.
  stmt->operation = read_arithmetic_operands(ts, *stmt, {"INTO", "BY"});
  // REMAINDER stands between the receiving fields and the size-error phrases, which is why DIVIDE
  // does not go through parse_arithmetic.
  if (take_word(ts, "REMAINDER")) stmt->remainder = take_operand(ts, *stmt);
  read_size_error_end(ts, *stmt, "END-DIVIDE");
  return stmt;
}

bool ComputeStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::COMPUTE, "COMPUTE");
}

models::NodePtr ComputeStatementParser::do_parse(ITokenStream& ts) {
  // These words can open [NOT] [ON] SIZE ERROR, so the expression has to stop at them for
  // read_size_error_end to find the phrase.
  static const _utils::WordSet kExpressionStops = {"ON", "SIZE", "NOT"};
  auto stmt = _clauses::start_statement<models::ComputeStatement>(ts, "COMPUTE");
  stmt->targets = take_targets(ts, *stmt);
  const lexer::Token* equals = ts.peek();
  // take_word has already consumed EQUAL when it succeeds, whereas the sign has only been peeked
  // at; hence the second type test, which consumes just the sign. With neither present, the
  // expression is left unset.
  if (equals != nullptr && (equals->type == TokenType::EQUALS || take_word(ts, "EQUAL"))) {
    if (equals->type == TokenType::EQUALS) ts.consume();
    const _conditions::ConditionText expression = _conditions::read_condition(ts, kExpressionStops);
    _conditions::append_references(expression, *stmt->operands, stmt->data_references);
    stmt->expression = expression.to_expression();
  }
  read_size_error_end(ts, *stmt, "END-COMPUTE");
  return stmt;
}

}  // namespace ostrevan::parsers::statements
