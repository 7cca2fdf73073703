/*
 * Classifies tokens for the statement parsers and collects the statements nested inside a clause.
 * The word lists are folded into a table of bit flags per lexer keyword, and the boundary checks
 * combine those flags with token types, neighbouring tokens and source position to decide where a
 * statement, paragraph or division ends. collect_clause_stmts uses these checks to stop, and
 * otherwise passes the cursor to whichever registered parser accepts it. The remaining helpers
 * read subscripts, restore source text and report diagnostics through the stream's parse context.
 */
#include "ostrevan/parsers/statements/_utils.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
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
    "ACCEPT",   "ADD",     "ALLOCATE", "ALTER",    "CALL",  "CANCEL",     "CLOSE",    "COMPUTE",
    "CONTINUE", "DELETE",  "DISPLAY",  "DIVIDE",   "ENTRY", "EVALUATE",   "EXEC",     "EXECUTE",
    "EXIT",     "FREE",    "GO",       "GOBACK",   "IF",    "INITIALIZE", "INSPECT",  "INVOKE",
    "JSON",     "MERGE",   "MOVE",     "MULTIPLY", "OPEN",  "PERFORM",    "READ",     "RELEASE",
    "RETURN",   "REWRITE", "SEARCH",   "SET",      "SORT",  "START",      "STOP",     "STRING",
    "SUBTRACT", "UNLOCK",  "UNSTRING", "WRITE",    "XML",   "GENERATE",   "INITIATE", "TERMINATE"};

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

// Area A of fixed-format COBOL, columns 8 to 11, where paragraph and section names begin.
// header_position uses both bounds inclusively.
constexpr int kAreaAFirstColumn = 8;
constexpr int kAreaALastColumn = 11;

// Nesting of collect_clause_stmts on this thread. The recursion runs through the registered
// parsers, which pass no depth along, so the count lives outside the calls; each thread has its
// own.
thread_local int clause_body_nesting = 0;

template <std::size_t N>
WordSet word_set(const std::string_view (&words)[N]) {
  return WordSet(std::begin(words), std::end(words));
}

// The word lists above as one open-addressing table from word to the lists it is on.
enum WordKind : std::uint8_t {
  // Each kind is a separate bit because a word may be on several lists: ELSE is both a reserved
  // word and a branch word, 4 + 8 = 12.
  kStatementKeyword = 1,
  kScopeTerminator = 2,
  kReservedWord = 4,
  // ELSE and WHEN: they close the statement before them.
  kBranchWord = 8,
};

constexpr std::string_view kBranchWords[] = {"ELSE", "WHEN"};

// The kinds of every keyword, by keyword; every listed word is a keyword.
class WordKinds {
 public:
  WordKinds() {
    add(kStatementKeywords, kStatementKeyword);
    add(kScopeTerminators, kScopeTerminator);
    add(kReservedWords, kReservedWord);
    add(kBranchWords, kBranchWord);
  }

  std::uint8_t of(lexer::Keyword keyword) const {
    const auto index = static_cast<std::size_t>(keyword);
    // A keyword value beyond the table has no kinds, so callers needn't check the range.
    return index < kinds_.size() ? kinds_[index] : 0;
  }

 private:
  template <std::size_t N>
  void add(const std::string_view (&words)[N], std::uint8_t kind) {
    for (std::string_view word : words) {
      const lexer::Keyword keyword = lexer::find_keyword(word);
      // A word added to one of the lists must also be a keyword of the lexer, or it has no slot of
      // its own in the table. Builds with assertions stop here when it isn't.
      assert(keyword != lexer::Keyword::none && "every listed word is a keyword");
      // Or-ing keeps the bits from the lists added earlier; a plain assignment would leave ELSE
      // with the branch bit alone.
      kinds_[static_cast<std::size_t>(keyword)] |= kind;
    }
  }

  std::array<std::uint8_t, lexer::kKeywordCount + 1> kinds_{};
};

const WordKinds& word_table() {
  static const WordKinds kinds;
  return kinds;
}

// The kinds of a word already upper-cased ("move" has none).
std::uint8_t word_kinds(std::string_view upper_word) {
  const lexer::Keyword keyword = lexer::find_keyword(upper_word);
  // The comparison with the keyword's own spelling is what turns away a word that isn't
  // upper-cased, even if the lookup finds a keyword for it.
  return lexer::keyword_text(keyword) == upper_word ? word_table().of(keyword) : 0;
}

// The kinds of the token's upper-cased value ("" when it has none).
std::uint8_t token_word_kinds(const Token& token) {
  const lexer::Keyword keyword = lexer::keyword_of(token);
  // The keyword settles the usual case without building an upper-cased copy of the value.
  if (keyword != lexer::Keyword::none) return word_table().of(keyword);
  // A word with a byte above 0x7F may still upper-case to a keyword ("\u0131F" to "IF").
  const std::string_view text = token.value ? std::string_view(*token.value) : std::string_view();
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return word_kinds(UpperWord(text).view());
  }
  return 0;
}

bool statement_token_type(TokenType type) {
  // The set is turned into flags once, since this test runs for nearly every token examined.
  static const TokenTypeFlags verbs(STATEMENT_TOKEN_TYPES());
  return verbs.contains(type);
}

bool is_all_digits(std::string_view text) {
  // Without this an empty text would pass the loop and count as a number.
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
  // NOT ends the body because it opens the opposite phrase of the enclosing statement, such as NOT
  // AT END after AT END. The token types are tested as well as the words, so `word` must be the
  // token's upper-cased value.
  if (token.type == TokenType::PERIOD || token.type == TokenType::NOT ||
      is_scope_marker_type(token.type))
    return true;
  return word == "NOT" || word == "ELSE" || word == "WHEN" || is_scope_terminator(word);
}

// Joins the pieces of a subscript as written: no blank after "(" or ":" nor before ")", ",", ":"
// and "("; a sign that opens a group or follows "(", "," or ":" sticks to what follows.
std::string join_subscript(const std::vector<std::string>& pieces) {
  std::string out;
  // Points at the last piece that wasn't empty, so an empty piece between "(" and a sign doesn't
  // alter the spacing. The pointer stays valid because `pieces` isn't changed here.
  const std::string* previous = nullptr;
  bool previous_was_leading_sign = false;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    // Worked through, the pieces ( I + 1 : - 2 ) give "(I + 1:-2)": the plus follows a name and
    // gets blanks on both sides, the minus follows ":" and sticks to the 2.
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

// The checks below back the exported functions of the same meaning; calls between them stay
// inside this file.

bool token_upper_is(const Token& token, std::string_view upper_word) {
  const lexer::Keyword keyword = lexer::keyword_of(token);
  // A token with a keyword is compared by the keyword's spelling, whatever case the source used.
  // Only other words need the comparison that ignores case.
  if (keyword != lexer::Keyword::none) return lexer::keyword_text(keyword) == upper_word;
  return lexer::upper_equals(token.value ? std::string_view(*token.value) : std::string_view(),
                             upper_word);
}

bool token_has_text(const Token& token) {
  return token.value && !token.value->empty();
}

bool boundary_token(const Token& token) {
  // Types are tested first because these tokens count even without a value.
  if (statement_token_type(token.type) || is_scope_marker_type(token.type)) return true;
  if (token.type != TokenType::IDENTIFIER || !token_has_text(token)) return false;
  // The reserved-word bit is left out on purpose: TO has 4 and gives 0 under this mask of 11, so
  // it doesn't end a statement, while ELSE with 12 leaves 8 and does.
  return (token_word_kinds(token) & (kStatementKeyword | kScopeTerminator | kBranchWord)) != 0;
}

bool procedure_name_word(const Token& token) {
  if (!token_has_text(token)) return false;
  // A paragraph may be named by a number, which the lexer may type as a level number as well as a
  // numeric literal. A decimal point or a sign rules it out.
  if (token.type == TokenType::NUMERIC_LITERAL || token.type == TokenType::LEVEL_NUMBER)
    return is_all_digits(*token.value);
  if (token.type != TokenType::IDENTIFIER) return false;
  // Being on any list disqualifies the word, so verbs, scope terminators and reserved words are
  // never taken for paragraph names.
  return token_word_kinds(token) == 0;
}

bool header_position(const core::ITokenStream& token_stream, const Token& token) {
  // Without a usable line the position can't speak against a header, so the decision is left to
  // the other checks.
  if (!token.location || token.location->line <= 0) return true;
  if (const Token* before = token_stream.previous();
      before != nullptr && before->location && before->location->line >= token.location->line)
    return false;
  // Free format has no Area A, so being first on the line is enough there.
  if (!token_stream.fixed_format()) return true;
  const int column = token.location->column;
  return column >= kAreaAFirstColumn && column <= kAreaALastColumn;
}

// The word SECTION behind a name is taken as proof enough: neither the position nor the known data
// names are consulted, unlike for a paragraph.
bool section_header(const Token* name, const Token* keyword) {
  return name != nullptr && keyword != nullptr && token_upper_is(*keyword, "SECTION") &&
         procedure_name_word(*name);
}

bool paragraph_boundary(const core::ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  const Token* next = token_stream.peek(1);
  if (token == nullptr || next == nullptr) return false;
  // Tested before the period, because in a section header the word SECTION stands between the name
  // and the period.
  if (section_header(token, next)) return true;
  if (next->type != TokenType::PERIOD || !procedure_name_word(*token)) return false;
  if (!header_position(token_stream, *token)) return false;
  const std::shared_ptr<core::ParseContext>& context =
      token_stream.context ? token_stream.context : token_stream._context;
  // An operand wrapped onto its own line looks just like a paragraph header: "MOVE A TO" followed
  // by "B." on the next line. A name the context knows as data is therefore no boundary; without a
  // context the layout alone decides.
  return context == nullptr || !context->is_known_data_name(*token->value);
}

bool program_or_division_end(const core::ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  if (token == nullptr || token->type != TokenType::IDENTIFIER) return false;
  const Token* next = token_stream.peek(1);
  if (next == nullptr) return false;
  // END and DATA also occur inside statements, as in AT END, so the second word is needed before
  // the program or division is taken to end.
  if (token_upper_is(*token, "END"))
    return token_upper_is(*next, "PROGRAM") || token_upper_is(*next, "DECLARATIVES");
  if (!token_upper_is(*next, "DIVISION")) return false;
  const UpperWord word(*token);
  return word == "IDENTIFICATION" || word == "ID" || word == "ENVIRONMENT" || word == "DATA" ||
         word == "PROCEDURE";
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
    // An EXEC block begins a statement of its own, so its type is added whatever lexer::is_verb
    // says of it.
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

bool value_upper_is(const Token& token, std::string_view upper_word) {
  return token_upper_is(token, upper_word);
}

bool is_statement_keyword(std::string_view upper_word) {
  return (word_kinds(upper_word) & kStatementKeyword) != 0;
}

bool is_scope_terminator(std::string_view upper_word) {
  return (word_kinds(upper_word) & kScopeTerminator) != 0;
}

std::string token_value_upper(const Token& token) {
  return UpperWord(token).str();
}

std::string token_value_upper(const Token* token) {
  return token != nullptr ? token_value_upper(*token) : std::string();
}

void skip_whitespace(core::ITokenStream&) {}

bool try_consume_keyword(core::ITokenStream& token_stream, TokenType type, std::string_view word) {
  // On a mismatch the cursor stays put, so callers can try one optional word after another.
  if (!matches_keyword(token_stream, type, word)) return false;
  token_stream.consume();
  return true;
}

bool consume_period(core::ITokenStream& token_stream) {
  if (!is_period(token_stream.peek())) return false;
  token_stream.consume();
  return true;
}

bool is_statement_token_type(TokenType type) {
  return statement_token_type(type);
}

bool is_statement_boundary(const Token& token) {
  return boundary_token(token);
}

bool looks_like_paragraph_boundary(const core::ITokenStream& token_stream) {
  return paragraph_boundary(token_stream);
}

void warn_paragraph_boundary_swallowed(core::ITokenStream& token_stream) {
  const Token* header = token_stream.peek();
  if (header == nullptr) return;
  // A refused claim for this cursor position ends the call without a diagnostic. The header itself
  // is never consumed, so it is still there for the caller.
  if (!token_stream.claim_boundary_warning(token_stream.position())) return;
  const auto context = get_parse_context(token_stream);
  if (context == nullptr) return;
  const char* kind =
      detail::section_header_at_cursor(token_stream) ? "section header" : "paragraph header";
  core::send_host_diagnostic(
      context->host, core::Diagnostic::warning(
                         core::DiagnosticCode::missing_period,
                         std::string("Possible missing period: statement ran into ") + kind + " '" +
                             token_value_upper(*header) + "'" + detail::line_suffix(header),
                         header->location));
}

// Returns the statements up to a stop word, a period, NOT, ELSE, WHEN, a scope terminator, a
// header or the end of the program or division, and leaves that token at the cursor. The exception
// is a period that the last statement's parser has already consumed.
models::StatementList collect_clause_stmts(core::ITokenStream& token_stream,
                                           const WordSet& stop_words) {
  models::StatementList statements;
  // At the limit the list comes back empty and nothing is consumed, so the tokens of the inner
  // body are left to the caller. The check keeps deeply nested input from exhausting the call
  // stack.
  if (NestingGuard::at_limit(clause_body_nesting)) {
    const Token* token = token_stream.peek();
    report_parse_error(get_parse_context(token_stream),
                       "Clause bodies nested more than " + std::to_string(NestingGuard::kMaxDepth) +
                           " levels deep; the inner body is read as part of the enclosing "
                           "statement",
                       token_location(token));
    return statements;
  }
  // The guard must be a named object that lives until the function returns; a temporary would be
  // gone before the first nested parser runs.
  const NestingGuard guard(clause_body_nesting);

  // With no registry `parser` is null for every token, and the loop merely skips forward to the
  // end of the body.
  const std::shared_ptr<core::StatementParserRegistry> registry =
      token_stream._registry.value_or(nullptr);
  while (!token_stream.is_empty()) {
    skip_whitespace(token_stream);
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    const UpperWord word(*token);
    if (stop_words.count(word.view()) != 0 || ends_clause_body(*token, word.view())) break;
    // Limits the damage of a missing period: the body stops before the next paragraph instead of
    // taking in its statements.
    if (program_or_division_end(token_stream) || paragraph_boundary(token_stream)) break;

    core::IStatementParser* parser = registry ? registry->find_parser(token_stream) : nullptr;
    if (parser == nullptr) {
      // ELSE, WHEN and scope terminators have already left the loop, so a boundary token here
      // begins a statement. Its remaining words are then skipped one at a time without further
      // reports.
      if (boundary_token(*token)) {
        const auto context = get_parse_context(token_stream);
        if (context != nullptr)
          core::send_host_diagnostic(
              context->host,
              unsupported_statement(word.view(),
                                    "Unsupported statement '" + word.str() + "'" +
                                        detail::line_suffix(token) +
                                        " skipped inside a clause body: no parser is registered "
                                        "for this verb",
                                    token));
      }
      token_stream.consume();
      continue;
    }
    const std::size_t before = token_stream.position();
    // A parser may return null after consuming tokens; nothing is added then, and reading goes on
    // from where it stopped.
    if (models::NodePtr statement = parser->parse(token_stream)) {
      statements.push_back(std::move(statement));
    }
    // A parser that consumed nothing would be chosen again at the same position forever, so one
    // token is dropped to guarantee progress.
    if (token_stream.position() == before) {
      token_stream.consume();
      continue;
    }
    // A period consumed by the nested statement ends the enclosing sentence too. Going on would
    // pull the next sentence into this body.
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
    // Another "(" straight after a closed group carries on the loop, so T(I)(1:2) adds the single
    // entry "(I)(1:2)" to `parts`. This test also keeps the unsigned `depth` from being
    // decremented at zero.
    if (depth == 0 && token->type != TokenType::LEFT_PAREN) break;
    // A group that is never closed stops here, and what was read up to then is still added to
    // `parts`.
    if (token->type == TokenType::PERIOD || boundary_token(*token)) break;
    if (token->type == TokenType::LEFT_PAREN) {
      ++depth;
    } else if (token->type == TokenType::RIGHT_PAREN) {
      --depth;
    }
    pieces.push_back(detail::source_text(*token));
    token_stream.consume();
  }
  parts.push_back(join_subscript(pieces));
  return true;
}

core::Diagnostic unsupported_statement(std::string_view upper_verb, std::string text,
                                       const Token* token) {
  // For "SQL SELECT ..." the blank is at index 3, so the name counted is "EXEC SQL". A plain verb
  // has no blank and stays as it is.
  std::string counted(upper_verb);
  // An EXEC block's value is the whole block ("SQL SELECT ..."): count it by its language.
  if (const std::size_t blank = counted.find(' '); blank != std::string::npos)
    counted = "EXEC " + counted.substr(0, blank);
  std::optional<core::SourceLocation> location;
  if (token != nullptr) location = token->location;
  return core::Diagnostic::warning(core::DiagnosticCode::unsupported_statement, std::move(text),
                                   location, {std::move(counted)});
}

void report_parse_error(const std::shared_ptr<core::ParseContext>& context,
                        const std::string& message,
                        std::optional<models::SourceLocation> location) {
  // With no context to receive it the message is dropped, so callers may pass the result of
  // get_parse_context unchecked.
  if (context != nullptr) context->error(message, location);
}

std::shared_ptr<core::ParseContext> get_parse_context(const core::ITokenStream& token_stream) {
  // The result can be null when neither member is set; code that uses context->host has to test
  // for that first.
  return token_stream.context ? token_stream.context : token_stream._context;
}

const Token* previous_meaningful_token(const core::ITokenStream& token_stream) {
  return token_stream.previous();
}

namespace detail {

bool is_procedure_name_word(const Token& token) {
  return procedure_name_word(token);
}

bool in_header_position(const core::ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  return token != nullptr && header_position(token_stream, *token);
}

bool section_header_at_cursor(const core::ITokenStream& token_stream) {
  return section_header(token_stream.peek(), token_stream.peek(1));
}

bool at_program_or_division_end(const core::ITokenStream& token_stream) {
  return program_or_division_end(token_stream);
}

bool ends_skipped_statement(const core::ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  // Neither a period nor the end of the stream counts here, so a loop that skips a statement must
  // test for both itself.
  return token != nullptr && (boundary_token(*token) || paragraph_boundary(token_stream) ||
                              program_or_division_end(token_stream));
}

std::string source_text(const Token& token) {
  if (token.type == TokenType::STRING_LITERAL) {
    // The raw spelling is preferred because it keeps the original quotes and prefix. A literal
    // without one gets double quotes, so the value ABC becomes "ABC" with the quotes included.
    if (token.raw_value && !token.raw_value->empty())
      return std::string(std::string(*token.raw_value));
    const std::string_view value = token.value ? std::string_view(*token.value) : "";
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted.append(1, '"').append(value).append(1, '"');
    return quoted;
  }
  // A token without a value yields an empty string, which the joiners leave out without adding a
  // blank.
  return token.value.value_or("");
}

std::string line_suffix(const Token* token) {
  std::string suffix;
  append_line_suffix(suffix, token);
  return suffix;
}

void append_line_suffix(std::string& out, const Token* token) {
  if (token == nullptr || !token->location || token->location->line == 0) return;
  // Even a 64-bit line number takes at most 20 characters, so the conversion always fits and its
  // error code needn't be checked.
  char digits[24];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), token->location->line);
  out.append(" at line ");
  out.append(digits, result.ptr);
}

}  // namespace detail

}  // namespace ostrevan::parsers::statements::_utils
