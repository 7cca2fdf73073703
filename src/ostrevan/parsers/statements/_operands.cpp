/*
 * Reads single operands, runs of operands and procedure names from the token stream. at_operand
 * decides by lookahead whether an operand begins at the cursor; read_operand relies on that
 * answer, picks the operand's kind and hands names to read_qualified_name and parenthesised parts
 * to read_group. Both feed a TextJoiner, which fixes the spacing, and collect the data names they
 * pass. Whether a word may be a name rests on the reserved word sets, with ReservedByKeyword as a
 * table in front of them that avoids upper-casing ordinary names.
 */
#include "ostrevan/parsers/statements/_operands.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements::_operands {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;

constexpr std::string_view kFigurativeConstants[] = {
    "ZERO",      "ZEROS",      "ZEROES", "SPACE",  "SPACES", "HIGH-VALUE", "HIGH-VALUES",
    "LOW-VALUE", "LOW-VALUES", "QUOTE",  "QUOTES", "NULL",   "NULLS"};

// Reserved words that stand in statements besides the verbs and scope terminators.
constexpr std::string_view kClauseWords[] = {"ADDRESS",
                                             "ADVANCING",
                                             "AFTER",
                                             "ALL",
                                             "ALPHABETIC",
                                             "ALPHABETIC-LOWER",
                                             "ALPHABETIC-UPPER",
                                             "ALSO",
                                             "AND",
                                             "ANY",
                                             "ARE",
                                             "AREA",
                                             "AREAS",
                                             "ASCENDING",
                                             "AT",
                                             "BEFORE",
                                             "BY",
                                             "CHARACTER",
                                             "CHARACTERS",
                                             "CLASS",
                                             "COLLATING",
                                             "CONTENT",
                                             "CONVERTING",
                                             "CORR",
                                             "CORRESPONDING",
                                             "COUNT",
                                             "DATA",
                                             "DATE",
                                             "DAY",
                                             "DAY-OF-WEEK",
                                             "DBCS",
                                             "DEBUGGING",
                                             "DECLARATIVES",
                                             "DELIMITED",
                                             "DELIMITER",
                                             "DEPENDING",
                                             "DESCENDING",
                                             "DIVISION",
                                             "DOWN",
                                             "DUPLICATES",
                                             "ELSE",
                                             "END",
                                             "END-OF-PAGE",
                                             "EOP",
                                             "EQUAL",
                                             "ERROR",
                                             "EXCEPTION",
                                             "EXTEND",
                                             "FALSE",
                                             "FILLER",
                                             "FIRST",
                                             "FOR",
                                             "FROM",
                                             "FUNCTION",
                                             "GIVING",
                                             "GLOBAL",
                                             "GREATER",
                                             "I-O",
                                             "IN",
                                             "INITIAL",
                                             "INPUT",
                                             "INTO",
                                             "INVALID",
                                             "IS",
                                             "KANJI",
                                             "KEY",
                                             "LEADING",
                                             "LENGTH",
                                             "LESS",
                                             "LOCK",
                                             "NEGATIVE",
                                             "NEXT",
                                             "NO",
                                             "NOT",
                                             "NUMERIC",
                                             "OF",
                                             "OMITTED",
                                             "ON",
                                             "OR",
                                             "ORDER",
                                             "OTHER",
                                             "OUTPUT",
                                             "OVERFLOW",
                                             "POINTER",
                                             "POSITIVE",
                                             "PROCEDURE",
                                             "PROCEDURES",
                                             "PROCEED",
                                             "RECORD",
                                             "REFERENCE",
                                             "REMAINDER",
                                             "REPLACING",
                                             "REPORTING",
                                             "RETURNING",
                                             "REWIND",
                                             "ROUNDED",
                                             "RUN",
                                             "SECTION",
                                             "SENTENCE",
                                             "SEQUENCE",
                                             "SIZE",
                                             "STANDARD",
                                             "TALLYING",
                                             "TEST",
                                             "THAN",
                                             "THEN",
                                             "THROUGH",
                                             "THRU",
                                             "TIME",
                                             "TIMES",
                                             "TO",
                                             "TRUE",
                                             "UNTIL",
                                             "UP",
                                             "UPON",
                                             "USE",
                                             "USING",
                                             "VALUE",
                                             "VARYING",
                                             "WHEN",
                                             "WITH"};

template <std::size_t N>
void add_words(std::unordered_set<std::string_view>& set, const std::string_view (&words)[N]) {
  for (std::string_view word : words)
    set.insert(word);
}

// Built on the first call and shared afterwards. The set holds views, which stay valid because
// they point at string literals.
const std::unordered_set<std::string_view>& figurative_set() {
  static const std::unordered_set<std::string_view> words = [] {
    std::unordered_set<std::string_view> out;
    add_words(out, kFigurativeConstants);
    return out;
  }();
  return words;
}

const std::unordered_set<std::string_view>& clause_word_set() {
  static const std::unordered_set<std::string_view> words = [] {
    std::unordered_set<std::string_view> out;
    add_words(out, kClauseWords);
    // The figurative constants count as reserved too, so is_name_token refuses ZERO or SPACES as a
    // data name. at_operand therefore has to test for them separately after finding a word
    // reserved.
    add_words(out, kFigurativeConstants);
    return out;
  }();
  return words;
}

// What a token's keyword tells about its word, so that the common case, a data name the lexer
// found to be no keyword, needs no upper-cased copy.
class ReservedByKeyword {
 public:
  // Fills the table through is_reserved_word, which looks only at the word sets. Calling
  // reserved_token from here instead would enter reserved_by_keyword again while its static is
  // still being initialised.
  ReservedByKeyword() {
    // The slot number is the keyword's numeric value, so reserved() can index the array directly.
    // A keyword with empty text keeps false.
    for (std::size_t i = 0; i < reserved_.size(); ++i) {
      const std::string_view text = lexer::keyword_text(static_cast<lexer::Keyword>(i));
      reserved_[i] = !text.empty() && is_reserved_word(text);
    }
    // Every verb and scope terminator is a keyword; some clause words are not.
    for (std::string_view word : clause_word_set()) {
      // These are the reserved words a token's keyword can't reveal: such a token carries
      // Keyword::none, just as a data name does. They are filed by length so that reserved()
      // compares a word with few candidates.
      if (lexer::find_keyword(word) == lexer::Keyword::none)
        unlisted_[bucket(word)].push_back(word);
    }
    // One of these words missing from the lexer's keywords is enough to clear the flag.
    // no_operand_word then answers false for every token, and read_operand falls back to comparing
    // the upper-cased word.
    for (std::string_view word : {"ALL", "FUNCTION", "ADDRESS", "LENGTH"})
      operand_words_listed_ =
          operand_words_listed_ && lexer::find_keyword(word) != lexer::Keyword::none;
    for (std::string_view word : figurative_set())
      operand_words_listed_ =
          operand_words_listed_ && lexer::find_keyword(word) != lexer::Keyword::none;
  }

  // The token's word upper-cased is a reserved word; nothing when its keyword cannot tell (a
  // token made elsewhere, a word with a byte above 0x7F).
  std::optional<bool> reserved(const Token& token) const {
    if (!plain(token)) return std::nullopt;
    // plain() has ruled out Keyword::unknown, whose value equals the array's size and would index
    // one past its end.
    if (token.keyword != lexer::Keyword::none)
      return reserved_[static_cast<std::size_t>(token.keyword)];
    const std::string_view text = *token.value;
    if (text.empty()) return false;
    const char first = core::text::ascii_upper_char(text.front());
    // Only words of the same length can match, apart from the shared last bucket. The first letter
    // is compared before the whole word as a cheap filter.
    for (std::string_view word : unlisted_[bucket(text)]) {
      if (word.front() == first && lexer::upper_equals(text, word)) return true;
    }
    return false;
  }

  // The token's word is surely no figurative constant, ALL, FUNCTION, ADDRESS or LENGTH.
  bool no_operand_word(const Token& token) const {
    // False means only that the table can't tell, not that the word is one of these; the caller
    // must then look at the word itself.
    return operand_words_listed_ && token.keyword == lexer::Keyword::none && plain(token);
  }

 private:
  // Words are filed by length, the longest ones together.
  static std::size_t bucket(std::string_view word) {
    // 31 is the last index of `unlisted_`: a word of 12 letters goes to bucket 12, one of 40
    // letters to bucket 31. The same function must file and look up the words, or reserved() would
    // search the wrong bucket.
    return std::min<std::size_t>(word.size(), 31);
  }

  // A word qualifies when its keyword is known and its bytes are all ASCII. With other bytes,
  // upper-casing may yield a reserved word that the keyword doesn't show.
  static bool plain(const Token& token) {
    if (token.keyword == lexer::Keyword::unknown || !token.value) return false;
    for (char c : *token.value) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
  }

  std::array<bool, static_cast<std::size_t>(lexer::Keyword::unknown)> reserved_{};
  std::array<std::vector<std::string_view>, 32> unlisted_;
  bool operand_words_listed_ = true;
};

const ReservedByKeyword& reserved_by_keyword() {
  static const ReservedByKeyword table;
  return table;
}

// is_reserved_word of the token's word upper-cased.
bool reserved_token(const Token& token) {
  // The table answers for ordinary tokens; only those it can't judge pay for an upper-cased copy.
  if (const std::optional<bool> known = reserved_by_keyword().reserved(token)) return *known;
  return is_reserved_word(_utils::UpperWord(token).view());
}

// Guards the places that dereference token->value: an absent token, a missing value and an empty
// value all give false.
bool has_value(const Token* token) {
  return token != nullptr && token->value && !token->value->empty();
}

// The type test keeps a string literal such as 'OF' from passing for the word OF.
bool is_word(const Token* token, std::string_view upper) {
  return has_value(token) && token->type == TokenType::IDENTIFIER &&
         _utils::value_upper_is(*token, upper);
}

bool is_literal(const Token* token) {
  return token != nullptr &&
         (token->type == TokenType::STRING_LITERAL || token->type == TokenType::NUMERIC_LITERAL);
}

bool is_figurative_token(const Token* token) {
  return has_value(token) && token->type == TokenType::IDENTIFIER &&
         is_figurative_constant(_utils::UpperWord(*token).view());
}

bool is_qualifier(const Token* token) {
  return is_word(token, "OF") || is_word(token, "IN");
}

// The period is tested by itself because is_statement_boundary covers verbs, EXEC blocks, scope
// terminators and ELSE or WHEN, but not the period.
bool is_closing_group(const Token& token) {
  return token.type == TokenType::PERIOD || _utils::is_statement_boundary(token);
}

// Canonical operand text: words one blank apart; no blank after "(" or ":", none before "(",
// ")", "," or ":"; a sign that opens a group or follows "(", "," or ":" sticks to what follows.
class TextJoiner {
 public:
  // The pieces T ( I , - 1 ) give "T(I, -1)": the comma is followed by a blank, and the minus
  // after it sticks to the 1. In T ( I - 1 ) the minus follows a name, so it stays an operator and
  // the text is "T(I - 1)".
  void append(std::string_view piece) {
    if (piece.empty()) return;
    const bool tight_before = piece == "(" || piece == ")" || piece == "," || piece == ":";
    const bool sign = piece == "-" || piece == "+";
    if (!out_.empty() && !tight_before && !tight_after_ && !sign_sticks_) out_ += ' ';
    out_ += piece;
    // This must run before `after_opening_` is updated, as it needs the state left by the previous
    // piece. The text being exactly as long as the piece means that the sign came first of all.
    sign_sticks_ = sign && (out_.size() == piece.size() || after_opening_);
    tight_after_ = piece == "(" || piece == ":";
    after_opening_ = piece == "(" || piece == "," || piece == ":";
  }
  std::string take() { return std::move(out_); }
  bool empty() const { return out_.empty(); }

 private:
  std::string out_;
  bool tight_after_ = false;
  bool after_opening_ = false;
  bool sign_sticks_ = false;
};

// Consumes one parenthesised group, nested groups included, appending its pieces and the data
// names inside it. A group never closed ends before a period or a statement boundary.
void read_group(ITokenStream& token_stream, TextJoiner& text, std::vector<std::string>& names) {
  std::size_t depth = 0;
  // Set while the token just consumed was FUNCTION, so that the function's name isn't recorded as
  // data. In T(FUNCTION MAX(A, B)) the names found in the group are A and B, not MAX.
  bool after_function = false;
  while (const Token* token = token_stream.peek()) {
    // With no "(" at the cursor nothing is consumed, so callers may call this without looking
    // first. It also means that a ")" is met only at depth 1 or more, and the unsigned `depth`
    // can't wrap.
    if (depth == 0 && token->type != TokenType::LEFT_PAREN) break;
    if (is_closing_group(*token)) break;
    if (token->type == TokenType::LEFT_PAREN) {
      ++depth;
    } else if (token->type == TokenType::RIGHT_PAREN) {
      --depth;
    } else if (token->type == TokenType::IDENTIFIER && has_value(token)) {
      const _utils::UpperWord upper(*token);
      if (upper == "FUNCTION") {
        after_function = true;
        text.append(*token->value);
        token_stream.consume();
        // Skips the reset below, which would clear the flag before the function's name is reached.
        continue;
      }
      if (!after_function && !is_reserved_word(upper.view()))
        names.push_back(std::string(std::string(*token->value)));
    }
    after_function = false;
    // source_text gives a string literal with its quotes, so an argument 'A' stays distinct from a
    // data name A.
    text.append(_utils::detail::source_text(*token));
    token_stream.consume();
    // A closed group ends the read unless another opens right behind it. For T(I)(1:2) the depth
    // runs 1, 0, 1, 0, and only the second 0 stops the loop.
    if (depth == 0) {
      if (const Token* next = token_stream.peek();
          next == nullptr || next->type != TokenType::LEFT_PAREN) {
        break;
      }
    }
  }
}

// Name [OF|IN name]... with subscripts and reference modifications wherever they stand.
void read_qualified_name(ITokenStream& token_stream, Operand& operand, TextJoiner& text) {
  // The caller must have established that the token at the cursor is a name with a value, as it is
  // dereferenced unchecked. at_operand and at_special_register do this for read_operand.
  const Token* name = token_stream.consume();
  text.append(*name->value);
  operand.data_names.push_back(std::string(std::string(*name->value)));
  while (const Token* token = token_stream.peek()) {
    // Each pass takes either parentheses or one qualifier, so subscripts may follow any of the
    // names: A(1) OF B gives the text "A(1) OF B" and the data names A and B.
    if (token->type == TokenType::LEFT_PAREN) {
      read_group(token_stream, text, operand.data_names);
      continue;
    }
    const Token* qualifier = token_stream.peek(1);
    // OF or IN is taken only together with a name behind it. Otherwise both tokens stay in the
    // stream for the statement parser.
    if (!is_qualifier(token) || qualifier == nullptr || !is_name_token(*qualifier)) break;
    // `token` and `qualifier` are still read after these two calls, so the code depends on the
    // stream keeping consumed tokens alive.
    token_stream.consume();
    token_stream.consume();
    text.append(*token->value);
    text.append(*qualifier->value);
    operand.data_names.push_back(std::string(std::string(*qualifier->value)));
  }
}

// All three tokens are needed, since LENGTH and ADDRESS also stand in statements as plain clause
// words. Without OF and a name they begin no operand.
bool at_special_register(const ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  return (is_word(token, "ADDRESS") || is_word(token, "LENGTH")) &&
         is_word(token_stream.peek(1), "OF") && token_stream.peek(2) != nullptr &&
         is_name_token(*token_stream.peek(2));
}

}  // namespace

// The argument must already be upper-cased: the sets compare exactly, and a lower-case word would
// pass as a name.
bool is_reserved_word(std::string_view upper_word) {
  return clause_word_set().count(upper_word) != 0 || _utils::is_statement_keyword(upper_word) ||
         _utils::is_scope_terminator(upper_word);
}

bool is_figurative_constant(std::string_view upper_word) {
  return figurative_set().count(upper_word) != 0;
}

bool is_name_token(const Token& token) {
  return token.type == TokenType::IDENTIFIER && has_value(&token) && !reserved_token(token);
}

// Each case accepted here must have a matching branch in read_operand, which consumes the tokens
// this function peeked at without testing them again. A new kind of operand therefore needs a
// change in both.
bool at_operand(const ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  if (token == nullptr) return false;
  if (is_literal(token)) return true;
  if (token->type != TokenType::IDENTIFIER || !has_value(token)) return false;
  // A word that isn't reserved is a data name, so the checks that need an upper-cased copy are
  // left to reserved words.
  if (!reserved_token(*token)) return true;
  const _utils::UpperWord upper(*token);
  if (is_figurative_constant(upper.view())) return true;
  if (upper == "FUNCTION") {
    const Token* name = token_stream.peek(1);
    // read_operand dereferences the function name's value, so FUNCTION counts only when an
    // identifier with a value follows.
    return name != nullptr && name->type == TokenType::IDENTIFIER && has_value(name);
  }
  if (upper == "ALL") {
    const Token* next = token_stream.peek(1);
    // ALL before anything but a literal or figurative constant is a clause word, as in REPLACING
    // ALL X, and begins no operand.
    return is_literal(next) || is_figurative_token(next);
  }
  return at_special_register(token_stream);
}

std::optional<Operand> read_operand(ITokenStream& token_stream) {
  if (!at_operand(token_stream)) return std::nullopt;
  const Token* token = token_stream.peek();
  Operand operand;
  operand.location = token->location;
  TextJoiner text;
  if (is_literal(token)) {
    operand.kind = OperandKind::literal;
    // For a literal the value and the text differ, so this branch sets both and returns before the
    // shared ending that copies the text into the value.
    operand.value = token->value.value_or("");
    text.append(_utils::detail::source_text(*token_stream.consume()));
    operand.text = text.take();
    return operand;
  }
  // at_operand has accepted the token and it is no literal, so once the special words are excluded
  // only a data name remains. This spares the common case the upper-cased copy made below.
  if (reserved_by_keyword().no_operand_word(*token)) {
    read_qualified_name(token_stream, operand, text);
    operand.text = text.take();
    operand.value = operand.text;
    return operand;
  }
  const _utils::UpperWord upper(*token);
  // Both ALL "*" and ALL SPACES come through here as a literal; the second token's text follows
  // after a blank, and `value` keeps the word ALL as well.
  if (upper == "ALL") {
    token_stream.consume();
    operand.kind = OperandKind::literal;
    text.append(*token->value);
    text.append(_utils::detail::source_text(*token_stream.consume()));
  } else if (is_figurative_constant(upper.view())) {
    operand.kind = OperandKind::figurative;
    text.append(*token_stream.consume()->value);
  } else if (upper == "FUNCTION") {
    operand.kind = OperandKind::function;
    text.append(*token_stream.consume()->value);
    text.append(*token_stream.consume()->value);
    // Takes arguments and a reference modification alike, and nothing if no parenthesis follows.
    // FUNCTION CURRENT-DATE(1:8) ends with no data names, since the function's own name isn't
    // recorded.
    read_group(token_stream, text, operand.data_names);
  } else if (upper == "ADDRESS" || upper == "LENGTH") {
    operand.kind = OperandKind::special_register;
    text.append(*token_stream.consume()->value);
    // The second call takes OF. The name behind it then goes through the ordinary reader, so
    // LENGTH OF A OF B is one operand with the data names A and B.
    text.append(*token_stream.consume()->value);
    read_qualified_name(token_stream, operand, text);
  } else {
    // Names arrive here when no_operand_word couldn't decide, for example with a byte above 0x7F
    // in the word.
    read_qualified_name(token_stream, operand, text);
  }
  operand.text = text.take();
  operand.value = operand.text;
  return operand;
}

// For A, B TO C this appends A and B, returns 2 and leaves TO at the cursor. The count covers this
// call only, as `out` may already hold operands.
std::size_t read_operands(ITokenStream& token_stream, std::vector<Operand>& out) {
  std::size_t count = 0;
  while (const Token* token = token_stream.peek()) {
    if (token->type == TokenType::COMMA) {
      // A comma is consumed before it is known whether an operand follows, so a trailing comma is
      // gone from the stream even when the next token begins none.
      token_stream.consume();
      continue;
    }
    // This has to come before read_operand: a paragraph name looks like any data name and would be
    // read as one more operand of the statement above it.
    if (token->type == TokenType::IDENTIFIER &&
        _utils::looks_like_paragraph_boundary(token_stream)) {
      _utils::warn_paragraph_boundary_swallowed(token_stream);
      break;
    }
    std::optional<Operand> operand = read_operand(token_stream);
    if (!operand) break;
    out.push_back(std::move(*operand));
    ++count;
  }
  return count;
}

std::string ProcedureName::text() const {
  return section ? name + " OF " + *section : name;
}

std::optional<ProcedureName> read_procedure_name(ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  if (token == nullptr || !has_value(token)) return std::nullopt;
  // Only digits make a number a procedure name, so 100 passes while 1.5 or -5 doesn't.
  const bool numeric_name = token->type == TokenType::NUMERIC_LITERAL &&
                            token->value->find_first_not_of("0123456789") == std::string::npos;
  if (!numeric_name && !is_name_token(*token)) return std::nullopt;
  ProcedureName out{std::string(std::string(*token->value)), std::nullopt, token->location};
  token_stream.consume();
  // The qualifier is consumed only once a usable section name is seen behind it; otherwise OF or
  // IN stays at the cursor and the name is returned without a section.
  if (is_qualifier(token_stream.peek())) {
    const Token* section = token_stream.peek(1);
    if (section != nullptr && has_value(section) &&
        (is_name_token(*section) || section->type == TokenType::NUMERIC_LITERAL)) {
      token_stream.consume();
      out.section = *token_stream.consume()->value;
    }
  }
  return out;
}

}  // namespace ostrevan::parsers::statements::_operands
