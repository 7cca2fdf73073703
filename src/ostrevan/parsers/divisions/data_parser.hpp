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

struct KeywordEntry {
  std::string_view word;
  Kw keyword = Kw::kNone;
};

inline constexpr KeywordEntry kKeywords[] = {
    {"PIC", Kw::kPicture},
    {"PICTURE", Kw::kPicture},
    {"USAGE", Kw::kUsage},
    {"BINARY", Kw::kUsageWord},
    {"COMP", Kw::kUsageWord},
    {"COMP-1", Kw::kUsageWord},
    {"COMP-2", Kw::kUsageWord},
    {"COMP-3", Kw::kUsageWord},
    {"COMP-4", Kw::kUsageWord},
    {"COMP-5", Kw::kUsageWord},
    {"COMPUTATIONAL", Kw::kUsageWord},
    {"COMPUTATIONAL-1", Kw::kUsageWord},
    {"COMPUTATIONAL-2", Kw::kUsageWord},
    {"COMPUTATIONAL-3", Kw::kUsageWord},
    {"COMPUTATIONAL-4", Kw::kUsageWord},
    {"COMPUTATIONAL-5", Kw::kUsageWord},
    {"DISPLAY", Kw::kUsageWord},
    {"DISPLAY-1", Kw::kUsageWord},
    {"FUNCTION-POINTER", Kw::kUsageWord},
    {"INDEX", Kw::kUsageWord},
    {"NATIONAL", Kw::kUsageWord},
    {"OBJECT", Kw::kUsageWord},
    {"PACKED-DECIMAL", Kw::kUsageWord},
    {"POINTER", Kw::kUsageWord},
    {"POINTER-32", Kw::kUsageWord},
    {"PROCEDURE-POINTER", Kw::kUsageWord},
    {"UTF-8", Kw::kUsageWord},
    {"VALUE", Kw::kValue},
    {"VALUES", Kw::kValue},
    {"REDEFINES", Kw::kRedefines},
    {"RENAMES", Kw::kRenames},
    {"OCCURS", Kw::kOccurs},
    {"SIGN", Kw::kSign},
    {"LEADING", Kw::kLeadingTrailing},
    {"TRAILING", Kw::kLeadingTrailing},
    {"JUSTIFIED", Kw::kJustified},
    {"JUST", Kw::kJustified},
    {"SYNCHRONIZED", Kw::kSynchronized},
    {"SYNC", Kw::kSynchronized},
    {"BLANK", Kw::kBlank},
    {"EXTERNAL", Kw::kExternal},
    {"GLOBAL", Kw::kGlobal},
    {"VOLATILE", Kw::kVolatile},
    {"GROUP-USAGE", Kw::kGroupUsage},
    {"DATE", Kw::kDate},
    {"IS", Kw::kIs},
    {"WHEN", Kw::kWhen},
    {"FALSE", Kw::kFalse},
    {"FILLER", Kw::kFiller},
    {"FD", Kw::kFileDescriptor},
    {"SD", Kw::kFileDescriptor},
    {"RD", Kw::kFileDescriptor},
    {"CD", Kw::kFileDescriptor},
    {"COPY", Kw::kCopy},
    {"REPLACE", Kw::kReplace},
    {"EJECT", Kw::kListingControl},
    {"SKIP1", Kw::kListingControl},
    {"SKIP2", Kw::kListingControl},
    {"SKIP3", Kw::kListingControl},
    {"TITLE", Kw::kTitle},
    {"IDENTIFICATION", Kw::kDivisionName},
    {"ID", Kw::kDivisionName},
    {"ENVIRONMENT", Kw::kDivisionName},
    {"DATA", Kw::kDivisionName},
    {"PROCEDURE", Kw::kDivisionName},
    {"END", Kw::kEnd},
    {"PROGRAM-ID", Kw::kProgramId},
};

// The keywords in an open-addressing table, hashed on the length and three characters so that
// a lookup neither copies nor walks the whole word.
class KeywordTable {
 public:
  constexpr KeywordTable() {
    for (const KeywordEntry& entry : kKeywords) {
      if (entry.word.size() < min_length_) min_length_ = entry.word.size();
      if (entry.word.size() > max_length_) max_length_ = entry.word.size();
      std::size_t slot = hash(entry.word) & kMask;
      while (slots_[slot].keyword != Kw::kNone)
        slot = (slot + 1) & kMask;
      slots_[slot] = entry;
    }
  }

  // The keyword the text spells in any letter case; kNone when it is none.
  constexpr Kw find(std::string_view text) const {
    if (text.size() < min_length_ || text.size() > max_length_) return Kw::kNone;
    for (std::size_t slot = hash(text) & kMask;; slot = (slot + 1) & kMask) {
      const KeywordEntry& entry = slots_[slot];
      if (entry.keyword == Kw::kNone) return Kw::kNone;
      if (core::text::equals_ascii_upper(text, entry.word)) return entry.keyword;
    }
  }

 private:
  static constexpr unsigned kSlotBits = 8;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static constexpr std::size_t kMask = kSlots - 1;

  // Same value for any letter case; `word` is never empty here. The length and three letters,
  // spread over the slots by a Fibonacci multiply.
  static constexpr std::size_t hash(std::string_view word) {
    const auto at = [word](std::size_t i) {
      return static_cast<std::uint32_t>(
          static_cast<unsigned char>(core::text::ascii_upper_char(word[i])));
    };
    const std::uint32_t key = static_cast<std::uint32_t>(word.size()) | at(0) << 8 |
                              at(word.size() / 2) << 16 | at(word.size() - 1) << 24;
    return (key * 2654435769u) >> (32 - kSlotBits);
  }

  std::array<KeywordEntry, kSlots> slots_{};
  std::size_t min_length_ = std::string_view::npos;
  std::size_t max_length_ = 0;
};

inline constexpr KeywordTable kKeywordTable;

inline constexpr std::array kFigurativeConstants = {
    std::string_view{"ZERO"},        std::string_view{"ZEROS"},     std::string_view{"ZEROES"},
    std::string_view{"SPACE"},       std::string_view{"SPACES"},    std::string_view{"HIGH-VALUE"},
    std::string_view{"HIGH-VALUES"}, std::string_view{"LOW-VALUE"}, std::string_view{"LOW-VALUES"},
    std::string_view{"QUOTE"},       std::string_view{"QUOTES"},    std::string_view{"NULL"},
    std::string_view{"NULLS"},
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

inline bool word_is(const Token* token, std::string_view upper_word) {
  return is_word_token(token) && core::text::equals_ascii_upper(*token->value, upper_word);
}

// The word upper-cased into a small buffer, or empty when it is no word or too long to be a
// keyword.
class UpperWord {
 public:
  explicit UpperWord(const Token* token) {
    if (!is_word_token(token) || token->value->size() > buffer_.size()) return;
    const std::string& text = *token->value;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      buffer_[i] = c;
    }
    size_ = text.size();
  }
  std::string_view view() const { return {buffer_.data(), size_}; }

 private:
  std::array<char, 24> buffer_{};
  std::size_t size_ = 0;
};

inline Kw keyword_of(const Token* token) {
  return is_word_token(token) ? kKeywordTable.find(*token->value) : Kw::kNone;
}

inline bool is_figurative(const Token* token) {
  if (!is_word_token(token)) return false;
  for (const auto figurative : kFigurativeConstants) {
    if (core::text::equals_ascii_upper(*token->value, figurative)) return true;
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
  const std::string& text = *token->value;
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
  if (token->raw_value) return *token->raw_value;
  if (token->value) return *token->value;
  return std::string(lexer::name(token->type));
}

inline std::string entry_label(const CobolDataItem& item) {
  if (item.name) return *item.name;
  return fmt::format("level {:02d} FILLER", item.level);
}

// Text of a token as written, for clause texts.
inline std::string written(const Token& token) {
  if (token.type == TokenType::STRING_LITERAL || token.type == TokenType::NUMERIC_LITERAL) {
    if (token.raw_value) return *token.raw_value;
  }
  if (token.value) return *token.value;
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
  Parser(core::ITokenStream& stream, core::IParserHost* host, DataDivisionResult& result)
      : stream_(stream), host_(host), result_(result) {}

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

  void warn(std::string message) {
    result_.warnings.push_back(
        core::Diagnostic::warning(core::DiagnosticCode::data_entry, std::move(message)));
    core::send_host_diagnostic(host_, result_.warnings.back());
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

  models::DataSectionPtr current_section(int line);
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
