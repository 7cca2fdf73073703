#include "ostrevan/parsers/statements/_utils.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "ostrevan/core/registry.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::parsers::statements::_utils {

using lexer::Token;
using lexer::TokenType;

namespace {

constexpr std::string_view kStatementKeywords[] = {
    "ACCEPT",   "ADD",     "ALLOCATE", "ALTER",    "CALL",  "CANCEL",     "CLOSE",   "COMPUTE",
    "CONTINUE", "DELETE",  "DISPLAY",  "DIVIDE",   "ENTRY", "EVALUATE",   "EXEC",    "EXECUTE",
    "EXIT",     "FREE",    "GO",       "GOBACK",   "IF",    "INITIALIZE", "INSPECT", "INVOKE",
    "JSON",     "MERGE",   "MOVE",     "MULTIPLY", "OPEN",  "PERFORM",    "READ",    "RELEASE",
    "RETURN",   "REWRITE", "SEARCH",   "SET",      "SORT",  "START",      "STOP",    "STRING",
    "SUBTRACT", "UNLOCK",  "UNSTRING", "WRITE",    "XML"};

constexpr std::string_view kScopeTerminators[] = {
    "END-ACCEPT",  "END-ADD",      "END-CALL",     "END-COMPUTE", "END-DELETE",
    "END-DISPLAY", "END-DIVIDE",   "END-EVALUATE", "END-EXEC",    "END-IF",
    "END-INVOKE",  "END-JSON",     "END-MULTIPLY", "END-PERFORM", "END-READ",
    "END-RECEIVE", "END-RETURN",   "END-REWRITE",  "END-SEARCH",  "END-START",
    "END-STRING",  "END-SUBTRACT", "END-UNSTRING", "END-WRITE",   "END-XML"};

// Words that end statements or stand inside them and so never name a paragraph, even when one
// of them stands alone in Area A before a period.
constexpr std::string_view kReservedWords[] = {
    "ADDRESS",   "ALL",       "ALSO",        "AND",        "ARE",
    "AT",        "BEFORE",    "BY",          "CORR",       "CORRESPONDING",
    "DATA",      "DELIMITED", "DEPENDING",   "DIVISION",   "DOWN",
    "ELSE",      "END",       "END-OF-PAGE", "EOP",        "EQUAL",
    "ERROR",     "EXCEPTION", "FALSE",       "FILLER",     "FROM",
    "FUNCTION",  "GIVING",    "GREATER",     "HIGH-VALUE", "HIGH-VALUES",
    "IN",        "INTO",      "INVALID",     "IS",         "KEY",
    "LENGTH",    "LESS",      "LOW-VALUE",   "LOW-VALUES", "NEXT",
    "NOT",       "NULL",      "NULLS",       "OF",         "OMITTED",
    "ON",        "OR",        "OTHER",       "OVERFLOW",   "PROCEDURE",
    "PROGRAM",   "QUOTE",     "QUOTES",      "RECORD",     "RECORDS",
    "REFERENCE", "RETURNING", "RUN",         "SECTION",    "SENTENCE",
    "SIZE",      "SPACE",     "SPACES",      "THAN",       "THEN",
    "THROUGH",   "THRU",      "TIMES",       "TO",         "TRUE",
    "UNTIL",     "UP",        "USING",       "VARYING",    "WHEN",
    "WITH",      "ZERO",      "ZEROES",      "ZEROS"};

constexpr int kAreaAFirstColumn = 8;
constexpr int kAreaALastColumn = 11;
constexpr int kMaxClauseBodyNesting = 200;

thread_local int clause_body_nesting = 0;

class NestingGuard {
 public:
  NestingGuard() { ++clause_body_nesting; }
  ~NestingGuard() { --clause_body_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

template <std::size_t N>
WordSet word_set(const std::string_view (&words)[N]) {
  return WordSet(std::begin(words), std::end(words));
}

// The word lists above as one open-addressing table from word to the lists it is on.
enum WordKind : std::uint8_t {
  kStatementKeyword = 1,
  kScopeTerminator = 2,
  kReservedWord = 4,
};

class WordKinds {
 public:
  WordKinds() {
    add(kStatementKeywords, kStatementKeyword);
    add(kScopeTerminators, kScopeTerminator);
    add(kReservedWords, kReservedWord);
  }

  std::uint8_t of(std::string_view word) const {
    if (word.size() < min_length_ || word.size() > max_length_) return 0;
    for (std::size_t slot = hash(word) & kMask;; slot = (slot + 1) & kMask) {
      const Entry& entry = entries_[slot];
      if (entry.kinds == 0) return 0;
      if (entry.word == word) return entry.kinds;
    }
  }

 private:
  struct Entry {
    std::string_view word;
    std::uint8_t kinds = 0;
  };
  static constexpr std::size_t kSlots = 512;
  static constexpr std::size_t kMask = kSlots - 1;

  static std::size_t hash(std::string_view word) {
    std::uint32_t h = 2166136261u;
    for (char c : word)
      h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h ^ (h >> 15);
  }

  template <std::size_t N>
  void add(const std::string_view (&words)[N], std::uint8_t kind) {
    for (std::string_view word : words) {
      min_length_ = std::min(min_length_, word.size());
      max_length_ = std::max(max_length_, word.size());
      for (std::size_t slot = hash(word) & kMask;; slot = (slot + 1) & kMask) {
        Entry& entry = entries_[slot];
        if (entry.kinds == 0 || entry.word == word) {
          entry.word = word;
          entry.kinds |= kind;
          break;
        }
      }
    }
  }

  std::array<Entry, kSlots> entries_{};
  std::size_t min_length_ = std::string_view::npos;
  std::size_t max_length_ = 0;
};

std::uint8_t word_kinds(std::string_view upper_word) {
  static const WordKinds kinds;
  return kinds.of(upper_word);
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool is_statement_token_type(TokenType type) {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> verbs{};
    for (TokenType member : STATEMENT_TOKEN_TYPES())
      verbs[static_cast<std::size_t>(member)] = true;
    return verbs;
  }();
  return table[static_cast<std::size_t>(type)];
}

bool is_all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_period(const Token* token) {
  return token != nullptr && token->type == TokenType::PERIOD;
}

bool is_scope_marker_type(TokenType type) {
  return type == TokenType::ELSE || type == TokenType::WHEN || type == TokenType::END_IF ||
         type == TokenType::END_EVALUATE || type == TokenType::END_PERFORM;
}

// A token that ends a clause body besides the caller's stop words.
bool ends_clause_body(const Token& token, std::string_view word) {
  if (token.type == TokenType::PERIOD || token.type == TokenType::NOT ||
      is_scope_marker_type(token.type))
    return true;
  return word == "NOT" || word == "ELSE" || word == "WHEN" || is_scope_terminator(word);
}

// Source text of one token inside a subscript: a literal as written, else its value.
std::string subscript_piece(const Token& token) {
  if (token.type == TokenType::STRING_LITERAL) {
    if (token.raw_value && !token.raw_value->empty()) return *token.raw_value;
    return "\"" + token.value.value_or("") + "\"";
  }
  return token.value.value_or("");
}

// Joins the pieces of a subscript as written: no blank after "(" or ":" nor before ")", ",", ":"
// and "("; a sign that opens a group or follows "(", "," or ":" sticks to what follows.
std::string join_subscript(const std::vector<std::string>& pieces) {
  std::string out;
  const std::string* previous = nullptr;
  bool previous_was_leading_sign = false;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    const bool is_leading_sign =
        (piece == "-" || piece == "+") &&
        (previous == nullptr || *previous == "(" || *previous == "," || *previous == ":");
    const bool tight_before = piece == "(" || piece == ")" || piece == "," || piece == ":";
    const bool tight_after_previous = previous != nullptr && (*previous == "(" || *previous == ":");
    if (!out.empty() && !tight_before && !tight_after_previous && !previous_was_leading_sign)
      out += ' ';
    out += piece;
    previous = &piece;
    previous_was_leading_sign = is_leading_sign;
  }
  return out;
}

}  // namespace

const WordSet& STATEMENT_KEYWORDS() {
  static const WordSet words = word_set(kStatementKeywords);
  return words;
}

const WordSet& SCOPE_TERMINATORS() {
  static const WordSet words = word_set(kScopeTerminators);
  return words;
}

const TokenTypeSet& STATEMENT_TOKEN_TYPES() {
  static const TokenTypeSet types = [] {
    TokenTypeSet verbs;
    for (TokenType type : lexer::all_token_types()) {
      if (lexer::is_verb(type)) verbs.insert(type);
    }
    verbs.insert(TokenType::EXEC_BLOCK);
    return verbs;
  }();
  return types;
}

models::SourceLocation token_location(const Token& token) {
  return token.location.value_or(models::SourceLocation(0, 0));
}

models::SourceLocation token_location(const Token* token) {
  return token != nullptr ? token_location(*token) : models::SourceLocation(0, 0);
}

UpperWord::UpperWord(std::string_view text) {
  if (text.size() <= kInlineCapacity && is_ascii(text)) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      inline_[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    view_ = std::string_view(inline_, text.size());
  } else {
    heap_ = core::text::upper(text);
    view_ = heap_;
  }
}

UpperWord::UpperWord(const Token& token)
    : UpperWord(token.value ? std::string_view(*token.value) : std::string_view()) {}

bool value_upper_is(const Token& token, std::string_view upper_word) {
  const std::string_view text = token.value ? std::string_view(*token.value) : std::string_view();
  if (!is_ascii(text)) return core::text::upper(text) == upper_word;
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper_word[i])
      return false;
  }
  return true;
}

bool is_statement_keyword(std::string_view upper_word) {
  return (word_kinds(upper_word) & kStatementKeyword) != 0;
}

bool is_scope_terminator(std::string_view upper_word) {
  return (word_kinds(upper_word) & kScopeTerminator) != 0;
}

std::string token_value_upper(const Token& token) {
  return token.value ? core::text::upper(*token.value) : std::string();
}

std::string token_value_upper(const Token* token) {
  return token != nullptr ? token_value_upper(*token) : std::string();
}

bool has_text(const Token* token) {
  return token != nullptr && token->value && !token->value->empty();
}

const Token* peek_token(const core::ITokenStream& token_stream) {
  return token_stream.peek();
}

void skip_whitespace(core::ITokenStream&) {}

bool matches_keyword(const core::ITokenStream& token_stream, TokenType type,
                     std::string_view word) {
  const Token* token = token_stream.peek();
  if (token == nullptr) return false;
  if (token->type == type) return true;
  return token->type == TokenType::IDENTIFIER && has_text(token) && value_upper_is(*token, word);
}

bool try_consume_keyword(core::ITokenStream& token_stream, TokenType type, std::string_view word) {
  if (!matches_keyword(token_stream, type, word)) return false;
  token_stream.consume();
  return true;
}

bool consume_period(core::ITokenStream& token_stream) {
  if (!is_period(token_stream.peek())) return false;
  token_stream.consume();
  return true;
}

bool is_statement_boundary(const Token& token) {
  if (is_statement_token_type(token.type) || is_scope_marker_type(token.type)) return true;
  if (token.type != TokenType::IDENTIFIER || !has_text(&token)) return false;
  const UpperWord word(token);
  return (word_kinds(word.view()) & (kStatementKeyword | kScopeTerminator)) != 0 ||
         word == "ELSE" || word == "WHEN";
}

bool looks_like_paragraph_boundary(const core::ITokenStream& token_stream) {
  if (detail::section_header_at_cursor(token_stream)) return true;
  const Token* token = token_stream.peek();
  if (token == nullptr || !is_period(token_stream.peek(1))) return false;
  if (!detail::is_procedure_name_word(*token)) return false;
  if (const auto context = get_parse_context(token_stream);
      context != nullptr && context->is_known_data_name(token_value_upper(*token)))
    return false;
  return detail::in_header_position(token_stream);
}

void warn_paragraph_boundary_swallowed(core::ITokenStream& token_stream) {
  const Token* header = token_stream.peek();
  if (header == nullptr) return;
  if (!token_stream.claim_boundary_warning(token_stream.position())) return;
  const auto context = get_parse_context(token_stream);
  if (context == nullptr) return;
  const char* kind =
      detail::section_header_at_cursor(token_stream) ? "section header" : "paragraph header";
  core::send_host_warning(
      context->host, std::string("Possible missing period: statement ran into ") + kind + " '" +
                         token_value_upper(*header) + "'" + detail::line_suffix(header));
}

models::StatementList collect_clause_stmts(core::ITokenStream& token_stream,
                                           const WordSet& stop_words) {
  models::StatementList statements;
  if (clause_body_nesting >= kMaxClauseBodyNesting) {
    const Token* token = token_stream.peek();
    report_parse_error(get_parse_context(token_stream),
                       "Clause bodies nested more than " + std::to_string(kMaxClauseBodyNesting) +
                           " levels deep; the inner body is read as part of the enclosing "
                           "statement",
                       token_location(token));
    return statements;
  }
  NestingGuard guard;

  const std::shared_ptr<core::StatementParserRegistry> registry =
      token_stream._registry.value_or(nullptr);
  while (!token_stream.is_empty()) {
    skip_whitespace(token_stream);
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    const UpperWord word(*token);
    if (stop_words.count(word.view()) != 0 || ends_clause_body(*token, word.view())) break;
    if (detail::at_program_or_division_end(token_stream) ||
        looks_like_paragraph_boundary(token_stream))
      break;

    core::IStatementParser* parser = registry ? registry->find_parser(token_stream) : nullptr;
    if (parser == nullptr) {
      if (is_statement_boundary(*token)) {
        const auto context = get_parse_context(token_stream);
        if (context != nullptr)
          core::send_host_warning(context->host, "Unsupported statement '" + word.str() + "'" +
                                                     detail::line_suffix(token) +
                                                     " skipped inside a clause body: no parser "
                                                     "is registered for this verb");
      }
      token_stream.consume();
      continue;
    }
    const std::size_t before = token_stream.position();
    if (models::NodePtr statement = parser->parse(token_stream)) {
      statements.push_back(std::move(statement));
    }
    if (token_stream.position() == before) {
      token_stream.consume();
      continue;
    }
    if (is_period(previous_meaningful_token(token_stream))) break;
  }
  return statements;
}

bool consume_optional_subscript(core::ITokenStream& token_stream, std::vector<std::string>& parts) {
  const Token* token = token_stream.peek();
  if (token == nullptr || token->type != TokenType::LEFT_PAREN) return false;
  std::vector<std::string> pieces;
  std::size_t depth = 0;
  while ((token = token_stream.peek()) != nullptr) {
    if (depth == 0 && token->type != TokenType::LEFT_PAREN) break;
    if (token->type == TokenType::PERIOD || is_statement_boundary(*token)) break;
    if (token->type == TokenType::LEFT_PAREN) {
      ++depth;
    } else if (token->type == TokenType::RIGHT_PAREN) {
      --depth;
    }
    pieces.push_back(subscript_piece(*token));
    token_stream.consume();
  }
  parts.push_back(join_subscript(pieces));
  return true;
}

void report_parse_error(const std::shared_ptr<core::ParseContext>& context,
                        const std::string& message,
                        std::optional<models::SourceLocation> location) {
  if (context != nullptr) context->error(message, location);
}

std::pair<models::NodePtr, const Token*> create_statement(core::ITokenStream& token_stream,
                                                          const core::NodeClass& node_class) {
  const Token* verb = token_stream.consume();
  return {core::get_factory().create(node_class, token_location(verb)), verb};
}

std::shared_ptr<core::ParseContext> get_parse_context(const core::ITokenStream& token_stream) {
  return token_stream.context ? token_stream.context : token_stream._context;
}

const Token* previous_meaningful_token(const core::ITokenStream& token_stream) {
  return token_stream.previous();
}

namespace detail {

bool is_procedure_name_word(const Token& token) {
  if (!has_text(&token)) return false;
  if (token.type == TokenType::NUMERIC_LITERAL || token.type == TokenType::LEVEL_NUMBER)
    return is_all_digits(*token.value);
  if (token.type != TokenType::IDENTIFIER) return false;
  return word_kinds(UpperWord(token).view()) == 0;
}

bool in_header_position(const core::ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  if (token == nullptr) return false;
  if (!token->location || token->location->line <= 0) return true;
  if (const Token* before = token_stream.previous();
      before != nullptr && before->location && before->location->line >= token->location->line)
    return false;
  if (!token_stream.fixed_format()) return true;
  const int column = token->location->column;
  return column >= kAreaAFirstColumn && column <= kAreaALastColumn;
}

bool section_header_at_cursor(const core::ITokenStream& token_stream) {
  const Token* name = token_stream.peek();
  const Token* keyword = token_stream.peek(1);
  return name != nullptr && keyword != nullptr && value_upper_is(*keyword, "SECTION") &&
         is_procedure_name_word(*name);
}

bool at_program_or_division_end(const core::ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  const Token* next = token_stream.peek(1);
  if (token == nullptr || next == nullptr || token->type != TokenType::IDENTIFIER) return false;
  if (value_upper_is(*token, "END"))
    return value_upper_is(*next, "PROGRAM") || value_upper_is(*next, "DECLARATIVES");
  if (!value_upper_is(*next, "DIVISION")) return false;
  const UpperWord word(*token);
  return word == "IDENTIFICATION" || word == "ID" || word == "ENVIRONMENT" || word == "DATA" ||
         word == "PROCEDURE";
}

std::string line_suffix(const Token* token) {
  if (token == nullptr || !token->location || token->location->line == 0) return "";
  return " at line " + std::to_string(token->location->line);
}

}  // namespace detail

}  // namespace ostrevan::parsers::statements::_utils
