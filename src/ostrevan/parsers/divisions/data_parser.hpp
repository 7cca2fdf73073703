#pragma once

// The DATA DIVISION parser's word tests and its working class, shared by data.cpp (driver,
// sections, file descriptions) and data_entries.cpp (data description entries and clauses).

#include <fmt/format.h>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/sql_statements.hpp"

#include "ostrevan/parsers/divisions/data.hpp"

namespace ostrevan::parsers::divisions::data_detail {

using lexer::Token;
using lexer::TokenType;
using models::CobolDataItem;
using models::DataItemPtr;
using models::SourceLocation;

// Words the parser reacts to. Words with several roles (ZERO, NATIONAL, ...) are tested by
// their text where the role is known.
enum class Kw : std::uint8_t {
  kNone,
  kPicture,
  kUsage,
  kUsageWord,
  kValue,
  kRedefines,
  kRenames,
  kOccurs,
  kSign,
  kLeadingTrailing,
  kJustified,
  kSynchronized,
  kBlank,
  kExternal,
  kGlobal,
  kVolatile,
  kGroupUsage,
  kDate,
  kIs,
  kWhen,
  kFalse,
  kFiller,
  kFileDescriptor,
  kCopy,
  kReplace,
  kListingControl,
  kTitle,
  kDivisionName,
  kEnd,
  kProgramId,
};

// The role of each keyword here, by keyword.
inline constexpr std::array<Kw, lexer::kKeywordCount + 1> kKeywordRoles = [] {
  std::array<Kw, lexer::kKeywordCount + 1> roles{};
  roles[static_cast<std::size_t>(lexer::Keyword::PIC)] = Kw::kPicture;
  roles[static_cast<std::size_t>(lexer::Keyword::PICTURE)] = Kw::kPicture;
  roles[static_cast<std::size_t>(lexer::Keyword::USAGE)] = Kw::kUsage;
  roles[static_cast<std::size_t>(lexer::Keyword::BINARY)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMP)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMP_1)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMP_2)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMP_3)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMP_4)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMP_5)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMPUTATIONAL)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMPUTATIONAL_1)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMPUTATIONAL_2)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMPUTATIONAL_3)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMPUTATIONAL_4)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::COMPUTATIONAL_5)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::DISPLAY)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::DISPLAY_1)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::FUNCTION_POINTER)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::INDEX)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::NATIONAL)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::OBJECT)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::PACKED_DECIMAL)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::POINTER)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::POINTER_32)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::PROCEDURE_POINTER)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::UTF_8)] = Kw::kUsageWord;
  roles[static_cast<std::size_t>(lexer::Keyword::VALUE)] = Kw::kValue;
  roles[static_cast<std::size_t>(lexer::Keyword::VALUES)] = Kw::kValue;
  roles[static_cast<std::size_t>(lexer::Keyword::REDEFINES)] = Kw::kRedefines;
  roles[static_cast<std::size_t>(lexer::Keyword::RENAMES)] = Kw::kRenames;
  roles[static_cast<std::size_t>(lexer::Keyword::OCCURS)] = Kw::kOccurs;
  roles[static_cast<std::size_t>(lexer::Keyword::SIGN)] = Kw::kSign;
  roles[static_cast<std::size_t>(lexer::Keyword::LEADING)] = Kw::kLeadingTrailing;
  roles[static_cast<std::size_t>(lexer::Keyword::TRAILING)] = Kw::kLeadingTrailing;
  roles[static_cast<std::size_t>(lexer::Keyword::JUSTIFIED)] = Kw::kJustified;
  roles[static_cast<std::size_t>(lexer::Keyword::JUST)] = Kw::kJustified;
  roles[static_cast<std::size_t>(lexer::Keyword::SYNCHRONIZED)] = Kw::kSynchronized;
  roles[static_cast<std::size_t>(lexer::Keyword::SYNC)] = Kw::kSynchronized;
  roles[static_cast<std::size_t>(lexer::Keyword::BLANK)] = Kw::kBlank;
  roles[static_cast<std::size_t>(lexer::Keyword::EXTERNAL)] = Kw::kExternal;
  roles[static_cast<std::size_t>(lexer::Keyword::GLOBAL)] = Kw::kGlobal;
  roles[static_cast<std::size_t>(lexer::Keyword::VOLATILE)] = Kw::kVolatile;
  roles[static_cast<std::size_t>(lexer::Keyword::GROUP_USAGE)] = Kw::kGroupUsage;
  roles[static_cast<std::size_t>(lexer::Keyword::DATE)] = Kw::kDate;
  roles[static_cast<std::size_t>(lexer::Keyword::IS)] = Kw::kIs;
  roles[static_cast<std::size_t>(lexer::Keyword::WHEN)] = Kw::kWhen;
  roles[static_cast<std::size_t>(lexer::Keyword::FALSE_)] = Kw::kFalse;
  roles[static_cast<std::size_t>(lexer::Keyword::FILLER)] = Kw::kFiller;
  roles[static_cast<std::size_t>(lexer::Keyword::FD)] = Kw::kFileDescriptor;
  roles[static_cast<std::size_t>(lexer::Keyword::SD)] = Kw::kFileDescriptor;
  roles[static_cast<std::size_t>(lexer::Keyword::RD)] = Kw::kFileDescriptor;
  roles[static_cast<std::size_t>(lexer::Keyword::CD)] = Kw::kFileDescriptor;
  roles[static_cast<std::size_t>(lexer::Keyword::COPY)] = Kw::kCopy;
  roles[static_cast<std::size_t>(lexer::Keyword::REPLACE)] = Kw::kReplace;
  roles[static_cast<std::size_t>(lexer::Keyword::EJECT)] = Kw::kListingControl;
  roles[static_cast<std::size_t>(lexer::Keyword::SKIP1)] = Kw::kListingControl;
  roles[static_cast<std::size_t>(lexer::Keyword::SKIP2)] = Kw::kListingControl;
  roles[static_cast<std::size_t>(lexer::Keyword::SKIP3)] = Kw::kListingControl;
  roles[static_cast<std::size_t>(lexer::Keyword::TITLE)] = Kw::kTitle;
  roles[static_cast<std::size_t>(lexer::Keyword::IDENTIFICATION)] = Kw::kDivisionName;
  roles[static_cast<std::size_t>(lexer::Keyword::ID)] = Kw::kDivisionName;
  roles[static_cast<std::size_t>(lexer::Keyword::ENVIRONMENT)] = Kw::kDivisionName;
  roles[static_cast<std::size_t>(lexer::Keyword::DATA)] = Kw::kDivisionName;
  roles[static_cast<std::size_t>(lexer::Keyword::PROCEDURE)] = Kw::kDivisionName;
  roles[static_cast<std::size_t>(lexer::Keyword::END)] = Kw::kEnd;
  roles[static_cast<std::size_t>(lexer::Keyword::PROGRAM_ID)] = Kw::kProgramId;
  return roles;
}();

inline constexpr std::array kFigurativeConstants = {
    lexer::Keyword::ZERO,        lexer::Keyword::ZEROS,     lexer::Keyword::ZEROES,
    lexer::Keyword::SPACE,       lexer::Keyword::SPACES,    lexer::Keyword::HIGH_VALUE,
    lexer::Keyword::HIGH_VALUES, lexer::Keyword::LOW_VALUE, lexer::Keyword::LOW_VALUES,
    lexer::Keyword::QUOTE,       lexer::Keyword::QUOTES,    lexer::Keyword::NULL_,
    lexer::Keyword::NULLS,
};

// Token kinds whose text is never a COBOL word.
inline bool is_word_token(const Token* token) {
  if (token == nullptr || !token->value) return false;
  switch (token->type) {
    case TokenType::STRING_LITERAL:
    case TokenType::NUMERIC_LITERAL:
    case TokenType::LEVEL_NUMBER:
    case TokenType::PICTURE_STRING:
    case TokenType::PSEUDO_TEXT:
    case TokenType::EXEC_BLOCK:
    case TokenType::COMMENT_ENTRY:
    case TokenType::PERIOD:
    case TokenType::COMMA:
    case TokenType::LEFT_PAREN:
    case TokenType::RIGHT_PAREN:
    case TokenType::COLON:
    case TokenType::PLUS:
    case TokenType::MINUS:
    case TokenType::ASTERISK:
    case TokenType::SLASH:
    case TokenType::POWER:
    case TokenType::AMPERSAND:
    case TokenType::EQUALS:
    case TokenType::LESS_THAN:
    case TokenType::GREATER_THAN:
    case TokenType::LESS_OR_EQUAL:
    case TokenType::GREATER_OR_EQUAL:
      return false;
    default:
      return true;
  }
}

// The keyword a word token spells; none for other tokens.
inline lexer::Keyword word_keyword(const Token* token) {
  return is_word_token(token) ? lexer::keyword_of(*token) : lexer::Keyword::none;
}

// The upper-case spelling of the keyword a word token spells; "" for other words and tokens.
inline std::string_view keyword_spelling(const Token* token) {
  return lexer::keyword_text(word_keyword(token));
}

inline bool word_is(const Token* token, std::string_view upper_word) {
  if (!is_word_token(token)) return false;
  const lexer::Keyword keyword = lexer::keyword_of(*token);
  if (keyword != lexer::Keyword::none) return lexer::keyword_text(keyword) == upper_word;
  return core::text::equals_ascii_upper(*token->value, upper_word);
}

inline Kw keyword_of(const Token* token) {
  return kKeywordRoles[static_cast<std::size_t>(word_keyword(token))];
}

inline bool is_figurative(const Token* token) {
  const lexer::Keyword keyword = word_keyword(token);
  for (const auto figurative : kFigurativeConstants) {
    if (keyword == figurative) return true;
  }
  return false;
}

// "PIC." reaches us as a picture string "." that really is the entry's period.
inline bool is_lone_period_picture(const Token* token) {
  return token != nullptr && token->type == TokenType::PICTURE_STRING && token->value &&
         token->value->size() == 1 && (*token->value)[0] == '.';
}

inline std::optional<int> small_integer(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() == 1 && digit(text[0])) return text[0] - '0';
  if (text.size() == 2 && digit(text[0]) && digit(text[1])) {
    return (text[0] - '0') * 10 + (text[1] - '0');
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

inline bool is_valid_level(int level) {
  return (level >= 1 && level <= 49) || level == 66 || level == 77 || level == 88;
}

// One or two digits, nothing else.
inline bool has_level_shape(const Token* token) {
  if (token == nullptr || !token->value) return false;
  const std::string_view text = *token->value;
  if (text.empty() || text.size() > 2) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline int line_of(const Token* token) {
  return token != nullptr && token->location ? token->location->line : 0;
}

inline std::string describe(const Token* token) {
  if (token == nullptr) return "end of text";
  if (token->raw_value) return std::string(*token->raw_value);
  if (token->value) return std::string(*token->value);
  return std::string(lexer::name(token->type));
}

inline std::string entry_label(const CobolDataItem& item) {
  if (item.name) return *item.name;
  return fmt::format("level {:02d} FILLER", item.level);
}

// Text of a token as written, for clause texts.
inline std::string written(const Token& token) {
  if (token.type == TokenType::STRING_LITERAL || token.type == TokenType::NUMERIC_LITERAL) {
    if (token.raw_value) return std::string(*token.raw_value);
  }
  if (token.value) return std::string(*token.value);
  return token.raw_value.value_or("");
}

// COMPUTATIONAL[-n] becomes COMP[-n]; the other words are only upper-cased.
inline std::string normalized_usage(std::string_view upper_word) {
  constexpr std::string_view kLong = "COMPUTATIONAL";
  if (upper_word.substr(0, kLong.size()) == kLong) {
    return "COMP" + std::string(upper_word.substr(kLong.size()));
  }
  return std::string(upper_word);
}

class Parser {
 public:
  Parser(core::ITokenStream& stream, core::IParserHost* host, DataDivisionResult& result,
         bool currency_declared = false)
      : stream_(stream), host_(host), result_(result), currency_declared_(currency_declared) {}

  void run(std::optional<SourceLocation> location);

 private:
  // ---- stream -------------------------------------------------------------------------------

  // The token at the cursor is looked at many times between two moves; it is fetched once.
  const Token* peek(std::size_t offset = 0) {
    if (offset != 0) return stream_.peek(offset);
    if (!cursor_known_) {
      cursor_ = stream_.peek();
      cursor_known_ = true;
    }
    return cursor_;
  }

  void advance() {
    if (const Token* token = peek(); token != nullptr) {
      if (token->location) last_line_ = token->location->line;
      sentence_ended_ = token->type == TokenType::PERIOD || token->type == TokenType::EXEC_BLOCK ||
                        is_lone_period_picture(token);
    }
    stream_.consume();
    cursor_known_ = false;
    ++consumed_;
  }

  // keyword_of, remembered for the last token asked about: the clause loop asks several times.
  Kw cached_keyword(const Token* token) {
    if (token != keyword_token_) {
      keyword_token_ = token;
      keyword_ = keyword_of(token);
    }
    return keyword_;
  }

  bool at(TokenType type, std::size_t offset = 0) {
    const Token* token = peek(offset);
    return token != nullptr && token->type == type;
  }

  bool accept_word(std::string_view upper_word) {
    if (!word_is(peek(), upper_word)) return false;
    advance();
    return true;
  }

  void skip_commas() {
    while (at(TokenType::COMMA))
      advance();
  }

  // `location`: the token or entry the message is about, the place its text names.
  void warn(const std::optional<SourceLocation>& location, std::string message) {
    result_.warnings.push_back(
        core::Diagnostic::warning(core::DiagnosticCode::data_entry, std::move(message), location));
    core::send_host_diagnostic(host_, result_.warnings.back());
  }

  void error(core::DiagnosticCode code, std::string message,
             std::optional<SourceLocation> location) {
    result_.errors.push_back(core::Diagnostic::error(code, std::move(message), location));
    core::send_host_diagnostic(host_, result_.errors.back());
  }

  // ---- boundaries ---------------------------------------------------------------------------

  bool at_division_end();
  bool at_division_end(Kw keyword);

  bool at_section_header() { return at_section_header(peek()); }

  bool at_section_header(const Token* token);

  // A level number whose period went missing: one or two digits first on their line, then a
  // word that can name an entry.
  bool at_unmarked_entry_start() { return at_unmarked_entry_start(peek()); }

  bool at_unmarked_entry_start(const Token* token);

  bool at_lone_period_picture() { return is_lone_period_picture(peek()); }

  bool at_entry_start() { return at_entry_start(peek()); }

  bool at_entry_start(const Token* token);

  // Where an entry or clause list ends although no period was seen.
  bool at_unterminated_end() { return at_unterminated_end(peek()); }

  bool at_unterminated_end(const Token* token);

  // Skips to the next period (consumed) or the next place parsing can resume.
  void skip_to_resume_point();

  // ---- containers ---------------------------------------------------------------------------

  // The section entries go to; `location` is the entry's, for the warning when none is open.
  models::DataSectionPtr current_section(const std::optional<SourceLocation>& location);
  void open_section(const std::string& name, std::optional<SourceLocation> location);

  // ---- division level -----------------------------------------------------------------------

  void parse_division_item();
  void parse_section_header();

  // ---- data description entries -------------------------------------------------------------

  void parse_entry();
  void parse_entry_name(CobolDataItem& item, int line);

  // Reads clauses up to the entry's period; returns whether a USAGE was written.
  bool parse_entry_clauses(CobolDataItem& item, int line);
  std::optional<std::string> expect_name(const CobolDataItem& item, std::string_view clause,
                                         int line);

  // OF or IN qualifiers after a name, kept in the text: "A OF B".
  void append_qualifiers(std::string& name);
  void parse_picture(CobolDataItem& item, int line);
  void parse_usage_word(CobolDataItem& item);

  // A literal operand as written: quotes and prefix kept, figurative constants upper-cased, a
  // separate sign joined to its number, ALL before its literal.
  std::optional<std::string> parse_literal();
  void parse_value(CobolDataItem& item, int line);

  // [WHEN SET TO] FALSE IS literal, of a condition name.
  void parse_false_value(CobolDataItem& item, int line);
  std::optional<std::int64_t> parse_count(const CobolDataItem& item, int line);
  void parse_occurs(CobolDataItem& item, int line);

  // Plain data names (each with its qualifiers), separated by blanks or commas.
  void collect_names(std::vector<std::string>& names);
  void parse_sign(CobolDataItem& item);

  // Links the entry into the tree by its level.
  void place(const DataItemPtr& item, bool explicit_usage, int line);

  // ---- file description entries -------------------------------------------------------------

  void parse_file_description();
  void parse_file_description_clauses(models::CobolFileDescription& entry, int line);

  // ---- other statements ---------------------------------------------------------------------

  void parse_exec_block();

  // COPY name [OF|IN library] [SUPPRESS] [REPLACING ...] .
  void skip_copy_statement();
  core::ITokenStream& stream_;
  core::IParserHost* host_;
  DataDivisionResult& result_;
  bool currency_declared_;
  std::size_t consumed_ = 0;
  const Token* cursor_ = nullptr;
  bool cursor_known_ = false;
  const Token* keyword_token_ = nullptr;
  Kw keyword_ = Kw::kNone;
  int last_line_ = 0;
  // The last token read ended a sentence, or its missing period was reported already.
  bool sentence_ended_ = true;
  models::DataSectionPtr section_;
  // The WORKING-STORAGE SECTION opened for entries that came before any section header.
  models::DataSectionPtr implicit_section_;
  models::FileDescriptionPtr file_description_;
  // The open items of the current record, outermost first; condition names never stand here.
  std::vector<DataItemPtr> levels_;
  bool reported_orphans_ = false;
};

}  // namespace ostrevan::parsers::divisions::data_detail
