/*
 * Reads the parts that several statement parsers have in common: operands, and the conditional
 * phrases with statement bodies that close a statement. Phrases are recognised by lookahead alone:
 * phrase_at counts the words without moving the cursor, and read_statement_end then consumes them
 * and collects the body into the slot for that phrase. Operands are read from the stream and
 * recorded on the statement passed in. Nothing is kept between calls, so progress lives in the
 * token stream's cursor and results in the statement and its slots.
 */
#include "ostrevan/parsers/statements/_clauses.hpp"

#include <algorithm>

namespace ostrevan::parsers::statements::_clauses {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;

// Words that open a phrase; a clause body stops before them.
const _utils::WordSet& phrase_words() {
  // SIZE, OVERFLOW and END are listed beside ON and AT because those leading words are optional in
  // positive_phrase_at.
  static const _utils::WordSet words = {"AT",          "END",  "INVALID",  "EOP",      "ON",
                                        "END-OF-PAGE", "SIZE", "OVERFLOW", "EXCEPTION"};
  return words;
}

bool is_period(const Token* token) {
  return token != nullptr && token->type == TokenType::PERIOD;
}

// END that is no END PROGRAM / END DECLARATIVES.
bool bare_end_at(const ITokenStream& ts, std::size_t offset) {
  // A lone END counts as AT END, so without these two checks END PROGRAM or END DECLARATIVES would
  // be taken for a phrase of the statement before it.
  return word_at(ts, "END", offset) && !word_at(ts, "PROGRAM", offset + 1) &&
         !word_at(ts, "DECLARATIVES", offset + 1);
}

// The positive phrase at `offset`; its words counted.
std::optional<std::pair<Phrase, std::size_t>> positive_phrase_at(const ITokenStream& ts,
                                                                 std::size_t offset) {
  if (word_at(ts, "AT", offset)) {
    if (bare_end_at(ts, offset + 1)) return std::pair{Phrase::at_end, std::size_t{2}};
    if (word_at(ts, "END-OF-PAGE", offset + 1) || word_at(ts, "EOP", offset + 1))
      return std::pair{Phrase::at_eop, std::size_t{2}};
    // Once AT is seen, no other phrase is tried.
    return std::nullopt;
  }
  if (bare_end_at(ts, offset)) return std::pair{Phrase::at_end, std::size_t{1}};
  if (word_at(ts, "END-OF-PAGE", offset) || word_at(ts, "EOP", offset))
    return std::pair{Phrase::at_eop, std::size_t{1}};
  if (word_at(ts, "INVALID", offset))
    return std::pair{Phrase::invalid_key, std::size_t{word_at(ts, "KEY", offset + 1) ? 2u : 1u}};
  // ON is optional and adds one to the count: ON SIZE ERROR gives 1 + 2 = 3 words, SIZE ERROR
  // gives 2.
  const std::size_t on = word_at(ts, "ON", offset) ? 1 : 0;
  if (word_at(ts, "SIZE", offset + on) && word_at(ts, "ERROR", offset + on + 1))
    return std::pair{Phrase::size_error, on + 2};
  if (word_at(ts, "OVERFLOW", offset + on)) return std::pair{Phrase::overflow, on + 1};
  if (word_at(ts, "EXCEPTION", offset + on)) return std::pair{Phrase::exception, on + 1};
  return std::nullopt;
}

Phrase negated(Phrase phrase) {
  switch (phrase) {
    case Phrase::at_end:
      return Phrase::not_at_end;
    case Phrase::invalid_key:
      return Phrase::not_invalid_key;
    case Phrase::at_eop:
      return Phrase::not_at_eop;
    case Phrase::size_error:
      return Phrase::not_size_error;
    case Phrase::overflow:
      return Phrase::not_overflow;
    // Only exception gets here, since positive_phrase_at returns no negated phrase.
    default:
      return Phrase::not_exception;
  }
}

}  // namespace

bool word_at(const ITokenStream& token_stream, std::string_view upper, std::size_t offset) {
  const Token* token = token_stream.peek(offset);
  // A string literal never matches, so a quoted "END" is not read as the keyword. Past the last
  // token the answer is false.
  return token != nullptr && token->type != TokenType::STRING_LITERAL && _utils::has_text(token) &&
         _utils::value_upper_is(*token, upper);
}

bool take_word(ITokenStream& token_stream, std::string_view upper) {
  if (!word_at(token_stream, upper)) return false;
  token_stream.consume();
  return true;
}

bool skip_commas(ITokenStream& token_stream) {
  bool skipped = false;
  while (token_stream.peek() != nullptr && token_stream.peek()->type == TokenType::COMMA) {
    token_stream.consume();
    skipped = true;
  }
  return skipped;
}

void record_operand(models::Statement& statement, const _operands::Operand& operand,
                    bool data_name) {
  // Room for two at once: the second operand, which most statements have, then moves nothing.
  constexpr std::size_t kFirstRoom = 2;
  if (!statement.operands) {
    statement.operands.emplace();
    statement.operands->reserve(kFirstRoom);
  }
  statement.operands->push_back(operand.text);
  if (!data_name) return;
  std::vector<std::string>& references = statement.data_references;
  // Reserves only before the first allocation; later growth is left to the vector. A first operand
  // with three names reserves 3, one with a single name reserves 2.
  if (references.capacity() == 0)
    references.reserve(std::max(kFirstRoom, operand.data_names.size()));
  references.insert(references.end(), operand.data_names.begin(), operand.data_names.end());
}

std::optional<std::string> take_operand(ITokenStream& token_stream, models::Statement& statement,
                                        bool data_name) {
  // A paragraph header looks like an identifier too. It is left at the cursor, with a warning, so
  // that its name does not become an operand.
  if (const Token* token = token_stream.peek();
      token != nullptr && token->type == TokenType::IDENTIFIER &&
      _utils::looks_like_paragraph_boundary(token_stream)) {
    _utils::warn_paragraph_boundary_swallowed(token_stream);
    return std::nullopt;
  }
  std::optional<_operands::Operand> operand = _operands::read_operand(token_stream);
  if (!operand) return std::nullopt;
  record_operand(statement, *operand, data_name);
  // The text may be moved out only now, after record_operand has copied it.
  return std::move(operand->text);
}

std::optional<std::pair<Phrase, std::size_t>> phrase_at(const ITokenStream& token_stream,
                                                        Phrases allowed) {
  std::optional<std::pair<Phrase, std::size_t>> found;
  if (word_at(token_stream, "NOT")) {
    found = positive_phrase_at(token_stream, 1);
    // NOT adds one word: NOT ON SIZE ERROR is 3 + 1 = 4.
    if (found) found = std::pair{negated(found->first), found->second + 1};
  } else {
    found = positive_phrase_at(token_stream, 0);
  }
  // Tested after the negation, so allowing at_end does not also allow not_at_end.
  if (!found || !allowed.contains(found->first)) return std::nullopt;
  return found;
}

void read_statement_end(ITokenStream& token_stream, models::Statement& statement,
                        std::initializer_list<BodySlot> slots, std::string_view end_word) {
  Phrases allowed{};
  for (const BodySlot& slot : slots)
    allowed.insert(slot.phrase);
  // Every phrase has at least one word, so each round moves the cursor and the loop ends.
  while (const auto phrase = phrase_at(token_stream, allowed)) {
    for (std::size_t i = 0; i < phrase->second; ++i)
      token_stream.consume();
    models::StatementList body = _utils::collect_clause_stmts(token_stream, phrase_words());
    // The body is moved into its slot, so no two slots may name the same phrase.
    for (const BodySlot& slot : slots) {
      if (slot.phrase == phrase->first) statement.add_to_clause(*slot.body, std::move(body));
    }
    // Going on after that period would let this statement take a phrase or terminator that stands
    // beyond its sentence.
    if (is_period(token_stream.previous())) return;
  }
  if (!end_word.empty() && take_word(token_stream, end_word)) {
    _utils::consume_period(token_stream);
    return;
  }
  // A missing period is no error in itself; only a paragraph header right after it brings a
  // warning.
  if (_utils::consume_period(token_stream)) return;
  if (const Token* token = token_stream.peek(); token != nullptr &&
                                                token->type == TokenType::IDENTIFIER &&
                                                _utils::looks_like_paragraph_boundary(token_stream))
    _utils::warn_paragraph_boundary_swallowed(token_stream);
}

}  // namespace ostrevan::parsers::statements::_clauses
