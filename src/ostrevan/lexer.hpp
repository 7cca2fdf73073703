#pragma once

// COBOL lexer: turns IBM Enterprise COBOL source text into a flat token list.
//
// Token kinds
//   - Only the words listed under "Reserved words with their own type" below get a type of their
//     own; every other COBOL word (END-CALL, THRU, INPUT, I-O, ALL, ALLOCATE, FREE, COPY,
//     figurative constants, ...) arrives as IDENTIFIER, its value spelled as in the source.
//   - STRING_LITERAL: `value` is the content with the quotes removed and doubled quotes undone;
//     `raw_value` is the literal as written on one line, prefix (X, N, G, Z, NX, ...) and quotes
//     included. For a literal continued over several lines `raw_value` is the logical literal.
//     Hex literals keep their hex digits in `value` (X'C1C2' has value "C1C2").
//   - NUMERIC_LITERAL: `value` and `raw_value` are the source text ("+12", "3.14", "1.5E+03").
//     A sign belongs to the literal only when it directly precedes the digits and follows a
//     separator. Digits followed by letters or hyphens form a word ("0100-INIT" is IDENTIFIER).
//     After DECIMAL-POINT [IS] COMMA a comma directly followed by a digit is the decimal point:
//     `raw_value` is "1,5", `value` "1.5"; a comma followed by a space still separates.
//     A literal continued on a '-' line may break at its decimal point ("123" / "." / "456").
//   - LEVEL_NUMBER: an unsigned integer of one or two digits that starts a data description entry,
//     i.e. the first token after a sentence-ending period (or first of the text) in the DATA
//     DIVISION (EJECT and SKIP1-3 between entries do not count). Text before any DIVISION header
//     counts as DATA DIVISION, so copybooks of data items lex the same alone and inlined.
//   - PICTURE_STRING: the character-string after PIC or PICTURE [IS], as one token, commas,
//     parentheses and inner periods included ("ZZ,ZZ9.99-"); a final period followed by a space
//     ends the sentence instead.
//   - PSEUDO_TEXT: `==...==`; `value` is the text between the delimiters (lines joined with
//     '\n', sequence and identification areas removed), `raw_value` the same with the delimiters.
//   - EXEC_BLOCK: EXEC ... END-EXEC as one token; `value` is the text between the two keywords with
//     every run of white space (line breaks included) made one blank, SQL "--" comments dropped,
//     trimmed ("SQL SELECT A INTO :B FROM T"); `raw_value` is "EXEC" through "END-EXEC" as written,
//     lines joined with '\n'. A period after END-EXEC stays a PERIOD token. An EXEC without
//     END-EXEC is reported and lexed as ordinary words.
//   - COMMENT_ENTRY: the free text after AUTHOR., INSTALLATION., DATE-WRITTEN., DATE-COMPILED.,
//     SECURITY. or REMARKS. in the IDENTIFICATION DIVISION, up to the next line with text in
//     Area A (free format: to the end of the line); lines joined with one blank, trimmed.
//   - PERIOD: a "." followed by a space, the end of a line or the end of the text. COMMA: every
//     "," outside literals and picture strings. Semicolons are separators and produce no token.
//   - A CBL or PROCESS compiler-options line (first word of its line, in any column, before the
//     first program or after a sentence) gives an IDENTIFIER "CBL" or "PROCESS" and a
//     COMMENT_ENTRY holding the options as written, trimmed ("APOST,NODYNAM"; "" when none).
//   - No EOF token is emitted; EOF_ exists for consumers that need the name "EOF".
//
// Comment lines (* or / in the indicator column), debugging lines (D) unless asked for, and
// floating comments ("*>" to the end of the line) produce no token. A word, number or picture
// string continued on a "-" line is one token; so is a continued literal.
//
// Locations are 1-based line and column of the original text, counted in characters (code
// points), with tabs expanded. In fixed format columns 1-6 and 73 onwards are ignored, column 7 is
// the indicator and Area A starts at column 8.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/core/heap_optional.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/lexer_format.hpp"
#include "ostrevan/lexer_keywords.hpp"

namespace ostrevan::lexer {

// X(enumerator, name). The name is the enumerator's own spelling except for EOF_.
#define OSTREVAN_TOKEN_TYPES(X)                            \
  /* Literals, words and special units */                  \
  X(IDENTIFIER, "IDENTIFIER")                              \
  X(STRING_LITERAL, "STRING_LITERAL")                      \
  X(NUMERIC_LITERAL, "NUMERIC_LITERAL")                    \
  X(LEVEL_NUMBER, "LEVEL_NUMBER")                          \
  X(PICTURE_STRING, "PICTURE_STRING")                      \
  X(PSEUDO_TEXT, "PSEUDO_TEXT")                            \
  X(EXEC_BLOCK, "EXEC_BLOCK")                              \
  X(COMMENT_ENTRY, "COMMENT_ENTRY")                        \
  /* Separators and operators */                           \
  X(PERIOD, "PERIOD")                                      \
  X(COMMA, "COMMA")                                        \
  X(LEFT_PAREN, "LEFT_PAREN")                              \
  X(RIGHT_PAREN, "RIGHT_PAREN")                            \
  X(COLON, "COLON")                                        \
  X(PLUS, "PLUS")                                          \
  X(MINUS, "MINUS")                                        \
  X(ASTERISK, "ASTERISK")                                  \
  X(SLASH, "SLASH")                                        \
  X(POWER, "POWER")                                        \
  X(AMPERSAND, "AMPERSAND")                                \
  X(EQUALS, "EQUALS")                                      \
  X(LESS_THAN, "LESS_THAN")                                \
  X(GREATER_THAN, "GREATER_THAN")                          \
  X(LESS_OR_EQUAL, "LESS_OR_EQUAL")                        \
  X(GREATER_OR_EQUAL, "GREATER_OR_EQUAL")                  \
  X(EOF_, "EOF")                                           \
  /* Reserved words with their own type */                 \
  X(AT, "AT")                                              \
  X(BY, "BY")                                              \
  X(ELSE, "ELSE")                                          \
  X(END_EVALUATE, "END_EVALUATE")                          \
  X(END_IF, "END_IF")                                      \
  X(END_PERFORM, "END_PERFORM")                            \
  X(FROM, "FROM")                                          \
  X(INVALID, "INVALID")                                    \
  X(NOT, "NOT")                                            \
  X(OMITTED, "OMITTED")                                    \
  X(ON, "ON")                                              \
  X(TO, "TO")                                              \
  X(USING, "USING")                                        \
  X(VALUE, "VALUE")                                        \
  X(WHEN, "WHEN")                                          \
  X(WITH, "WITH")                                          \
  /* Statement verbs (ALLOCATE and FREE are IDENTIFIER) */ \
  X(ACCEPT, "ACCEPT")                                      \
  X(ADD, "ADD")                                            \
  X(CALL, "CALL")                                          \
  X(CANCEL, "CANCEL")                                      \
  X(CLOSE, "CLOSE")                                        \
  X(COMPUTE, "COMPUTE")                                    \
  X(CONTINUE, "CONTINUE")                                  \
  X(DELETE, "DELETE")                                      \
  X(DISPLAY, "DISPLAY")                                    \
  X(DIVIDE, "DIVIDE")                                      \
  X(ENTRY, "ENTRY")                                        \
  X(EVALUATE, "EVALUATE")                                  \
  X(EXIT, "EXIT")                                          \
  X(GO, "GO")                                              \
  X(GOBACK, "GOBACK")                                      \
  X(IF, "IF")                                              \
  X(INITIALIZE, "INITIALIZE")                              \
  X(INSPECT, "INSPECT")                                    \
  X(INVOKE, "INVOKE")                                      \
  X(MERGE, "MERGE")                                        \
  X(MOVE, "MOVE")                                          \
  X(MULTIPLY, "MULTIPLY")                                  \
  X(OPEN, "OPEN")                                          \
  X(PERFORM, "PERFORM")                                    \
  X(READ, "READ")                                          \
  X(RELEASE, "RELEASE")                                    \
  X(RETURN, "RETURN")                                      \
  X(REWRITE, "REWRITE")                                    \
  X(SEARCH, "SEARCH")                                      \
  X(SET, "SET")                                            \
  X(SORT, "SORT")                                          \
  X(START, "START")                                        \
  X(STOP, "STOP")                                          \
  X(STRING, "STRING")                                      \
  X(SUBTRACT, "SUBTRACT")                                  \
  X(UNLOCK, "UNLOCK")                                      \
  X(UNSTRING, "UNSTRING")                                  \
  X(WRITE, "WRITE")

enum class TokenType : std::uint8_t {
#define OSTREVAN_TOKEN_ENUMERATOR(member, text) member,
  OSTREVAN_TOKEN_TYPES(OSTREVAN_TOKEN_ENUMERATOR)
#undef OSTREVAN_TOKEN_ENUMERATOR
};

// The member's name: "IDENTIFIER", "PERIOD", "EOF" for EOF_, ...
std::string_view name(TokenType type);

// The member with that exact name ("EOF" gives EOF_); nothing for an unknown name.
std::optional<TokenType> token_type_from_name(std::string_view text);

// Every member in declaration order.
const std::vector<TokenType>& all_token_types();

// True for the statement-verb members (ACCEPT .. WRITE above).
bool is_verb(TokenType type);

// A token's text: a view into the lexed source or into the text its token list keeps, or
// absent. Reads like a std::optional<std::string> whose value is a std::string_view.
class TokenText {
 public:
  constexpr TokenText() noexcept = default;
  constexpr TokenText(std::nullopt_t) noexcept {}
  // Views `text`, which must outlive the token.
  constexpr TokenText(std::string_view text) noexcept
      : view_(text.data() != nullptr ? text : std::string_view("", 0)) {}
  constexpr TokenText(const char* text) noexcept : TokenText(std::string_view(text)) {}
  TokenText(const std::string& text) noexcept : TokenText(std::string_view(text)) {}
  // A temporary string would leave the token dangling.
  TokenText(std::string&&) = delete;
  TokenText(const std::optional<std::string>&) = delete;

  constexpr bool has_value() const noexcept { return view_.data() != nullptr; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr const std::string_view& operator*() const noexcept { return view_; }
  constexpr const std::string_view* operator->() const noexcept { return &view_; }
  // An owning copy of the text, or of `fallback` when absent.
  std::string value_or(std::string_view fallback) const {
    return std::string(has_value() ? view_ : fallback);
  }
  // The text as an owning optional.
  std::optional<std::string> to_optional() const {
    return has_value() ? std::optional<std::string>(std::in_place, view_) : std::nullopt;
  }
  void reset() noexcept { view_ = {}; }

  friend constexpr bool operator==(const TokenText& a, const TokenText& b) noexcept {
    return a.has_value() == b.has_value() && a.view_ == b.view_;
  }
  // Present and equal to the text.
  template <class Text>
  requires std::convertible_to<const Text&, std::string_view>
  friend constexpr bool operator==(const TokenText& a, const Text& b) noexcept {
    return a.has_value() && a.view_ == std::string_view(b);
  }
  // Both absent, or both present and equal.
  friend bool operator==(const TokenText& a, const std::optional<std::string>& b) noexcept {
    return a.has_value() == b.has_value() && (!b || a.view_ == *b);
  }

 private:
  std::string_view view_;
};

struct Token {
  Token() = default;
  // A token made outside the lexer; its keyword is looked up when asked for (keyword_of).
  Token(TokenType type_, TokenText value_, TokenText raw_value_ = {},
        std::optional<core::SourceLocation> location_ = std::nullopt)
      : type(type_), location(location_), value(value_), raw_value(raw_value_) {}

  TokenType type = TokenType::IDENTIFIER;
  // The keyword the value spells, as the lexer found it; unknown for a token made elsewhere.
  Keyword keyword = Keyword::unknown;
  std::optional<core::SourceLocation> location;
  TokenText value;
  // The text as written where it differs from value (literals, pseudo-text, EXEC blocks).
  TokenText raw_value;
};

// The token's keyword: none for literals, punctuation and words that are no keyword.
inline Keyword keyword_of(const Token& token) {
  if (token.keyword != Keyword::unknown) return token.keyword;
  return token.value ? find_keyword(*token.value) : Keyword::none;
}

struct LexOptions {
  // Free format: no sequence, indicator or identification areas; comments only as "*>".
  bool free_format = false;
  // The format of each line, from each change's line on (ascending; `free_format` before the
  // first). Empty: the lexer follows the text's `>>SOURCE [FORMAT] [IS] FREE|FIXED` directives
  // itself, each from its own line on. Directive lines hold no tokens either way.
  std::vector<FormatChange> format_changes{};
  // Lines with D or d in the indicator column are code instead of comments (WITH DEBUGGING MODE).
  bool debugging_lines = false;
  // Tab stops every tab_width columns (clamped to 1..80).
  int tab_width = 8;
  // Threads that lex a large text, in pieces: 0 for the machine's hardware threads, 1 for the
  // calling thread alone. The result is the same for any number.
  unsigned threads = 0;
};

// Copies of text that no source holds: continued words and literals, literals with doubled
// quotes, pseudo-text, EXEC blocks, comment entries and words of tab-expanded lines. Each copy
// keeps its address for the life of the store.
class TokenTextStore {
 public:
  std::string_view keep(std::string_view text);
  // Takes over the copies `other` keeps, which stay where they are.
  void adopt(TokenTextStore& other);
  // A source handed over to tokenize as a temporary, which the tokens view.
  std::string source;

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// The tokens of one text and the store their texts may view. Copies share the store, so a copy
// stays valid as long as the source it was lexed from (the store holds a temporary source).
class TokenList {
 public:
  using value_type = Token;
  using iterator = std::vector<Token>::iterator;
  using const_iterator = std::vector<Token>::const_iterator;

  TokenList() = default;
  // Tokens made elsewhere: their texts must outlive the list.
  TokenList(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}
  TokenList(std::initializer_list<Token> tokens) : tokens_(tokens) {}

  std::size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  const Token& operator[](std::size_t i) const { return tokens_[i]; }
  Token& operator[](std::size_t i) { return tokens_[i]; }
  const Token& at(std::size_t i) const { return tokens_.at(i); }
  const Token& front() const { return tokens_.front(); }
  const Token& back() const { return tokens_.back(); }
  const Token* data() const { return tokens_.data(); }
  iterator begin() { return tokens_.begin(); }
  iterator end() { return tokens_.end(); }
  const_iterator begin() const { return tokens_.begin(); }
  const_iterator end() const { return tokens_.end(); }
  void push_back(const Token& token) { tokens_.push_back(token); }
  Token& emplace_back() { return tokens_.emplace_back(); }
  void resize(std::size_t size) { tokens_.resize(size); }
  void reserve(std::size_t size) { tokens_.reserve(size); }
  std::size_t capacity() const { return tokens_.capacity(); }
  iterator erase(const_iterator first, const_iterator last) { return tokens_.erase(first, last); }

  const std::vector<Token>& vector() const { return tokens_; }
  std::vector<Token>& vector() { return tokens_; }

  // Makes `store` the one this list's tokens may view.
  void use_store(std::shared_ptr<TokenTextStore> store) { text_ = std::move(store); }
  // The store this list's tokens may view, made on first use.
  TokenTextStore& text_store() {
    if (!text_) text_ = std::make_shared<TokenTextStore>();
    return *text_;
  }

 private:
  std::vector<Token> tokens_;
  std::shared_ptr<TokenTextStore> text_;
};

struct LexResult {
  TokenList tokens;
  // Warnings about bad source, with their line and column (no file).
  std::vector<core::Diagnostic> diagnostics;
  // The DECIMAL-POINT word of each DECIMAL-POINT IS COMMA clause, which the numeric literals
  // after it honour.
  std::vector<core::SourceLocation> decimal_point_is_comma;
  // Some line was read in free format.
  bool free_format_lines = false;
};

LexResult tokenize_owned(std::string source, const LexOptions& options);

// Lexes the whole text. Never throws on bad source: problems become diagnostics and lexing goes
// on with the rest of the text.
// The tokens view `source`, which must outlive them; a std::string handed over as a temporary is
// kept by the token list instead.
LexResult tokenize(std::string_view source, const LexOptions& options = {});
template <class Source>
requires std::same_as<Source, std::string> LexResult tokenize(Source&& source,
                                                              const LexOptions& options = {}) {
  return tokenize_owned(std::move(source), options);
}

}  // namespace ostrevan::lexer
