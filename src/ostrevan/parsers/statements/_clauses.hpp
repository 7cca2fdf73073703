#pragma once

// Pieces the file, arithmetic and data-setting statement parsers share: node creation with the
// statement type set, operand recording, and the conditional phrases (AT END, INVALID KEY,
// ON SIZE ERROR, ...) whose statement bodies the registered parsers read.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statement_base.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements::_clauses {

// Consumes the verb's `verb_tokens` words ("XML GENERATE" is two) and makes the node at the
// first one's location, with statement_type set and operands present.
template <class T>
std::shared_ptr<T> start_statement(core::ITokenStream& token_stream, std::string statement_type,
                                   std::size_t verb_tokens = 1) {
  const lexer::Token* verb = token_stream.consume();
  for (std::size_t i = 1; i < verb_tokens; ++i)
    token_stream.consume();
  auto node = core::create_node<T>(_utils::token_location(verb));
  node->statement_type = std::move(statement_type);
  node->operands.emplace();
  return node;
}

// True when the token `offset` places after the cursor has the upper-cased value `upper`.
bool word_at(const core::ITokenStream& token_stream, std::string_view upper,
             std::size_t offset = 0);
// Consumes the word `upper` at the cursor; true when it was there.
bool take_word(core::ITokenStream& token_stream, std::string_view upper);
// Consumes the commas at the cursor (separators between operands); true when there was one.
bool skip_commas(core::ITokenStream& token_stream);

// Adds the operand's text to the statement's operands and, unless `data_name` is false (a file
// or report name), its names to data_references.
void record_operand(models::Statement& statement, const _operands::Operand& operand,
                    bool data_name = true);
// Reads the operand at the cursor and records it; its text, or nothing (and nothing consumed)
// when no operand begins there.
std::optional<std::string> take_operand(core::ITokenStream& token_stream,
                                        models::Statement& statement, bool data_name = true);

// The conditional phrases that hold statement bodies.
enum class Phrase : std::uint8_t {
  at_end,
  not_at_end,
  invalid_key,
  not_invalid_key,
  at_eop,
  not_at_eop,
  size_error,
  not_size_error,
  overflow,
  not_overflow,
  exception,
  not_exception,
};

// A set of phrases.
class Phrases {
 public:
  constexpr Phrases() = default;
  constexpr Phrases(std::initializer_list<Phrase> phrases) {
    for (Phrase phrase : phrases)
      bits_ |= bit(phrase);
  }
  constexpr void insert(Phrase phrase) { bits_ |= bit(phrase); }
  constexpr bool contains(Phrase phrase) const { return (bits_ & bit(phrase)) != 0; }

 private:
  static constexpr std::uint16_t bit(Phrase phrase) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(phrase));
  }
  std::uint16_t bits_ = 0;
};

// The phrase of `allowed` that begins at the cursor and the number of its words; nothing when
// none begins there. Consumes nothing.
std::optional<std::pair<Phrase, std::size_t>> phrase_at(const core::ITokenStream& token_stream,
                                                        Phrases allowed);

// Where the statements of one phrase go.
struct BodySlot {
  Phrase phrase;
  std::optional<models::StatementList>* body;
};

// Reads the end of a statement: the phrases of `slots`, in any order, each body read with the
// stream's registry and added to its slot (a phrase written twice adds to the same body); then
// the scope terminator `end_word` and a period after it, or a period alone. A body whose last
// statement took the period ends the statement there. Warns when a paragraph header follows
// without a period.
void read_statement_end(core::ITokenStream& token_stream, models::Statement& statement,
                        std::initializer_list<BodySlot> slots, std::string_view end_word);

}  // namespace ostrevan::parsers::statements::_clauses
