#include "ostrevan/parsers/divisions/data.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/sql_statements.hpp"

namespace ostrevan::parsers::divisions {

namespace {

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

constexpr KeywordEntry kKeywords[] = {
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

constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool equals_ignore_case(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper_ascii(text[i]) != upper_word[i]) return false;
  }
  return true;
}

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
      if (equals_ignore_case(text, entry.word)) return entry.keyword;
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
      return static_cast<std::uint32_t>(static_cast<unsigned char>(upper_ascii(word[i])));
    };
    const std::uint32_t key = static_cast<std::uint32_t>(word.size()) | at(0) << 8 |
                              at(word.size() / 2) << 16 | at(word.size() - 1) << 24;
    return (key * 2654435769u) >> (32 - kSlotBits);
  }

  std::array<KeywordEntry, kSlots> slots_{};
  std::size_t min_length_ = std::string_view::npos;
  std::size_t max_length_ = 0;
};

constexpr KeywordTable kKeywordTable;

constexpr std::array kFigurativeConstants = {
    std::string_view{"ZERO"},        std::string_view{"ZEROS"},     std::string_view{"ZEROES"},
    std::string_view{"SPACE"},       std::string_view{"SPACES"},    std::string_view{"HIGH-VALUE"},
    std::string_view{"HIGH-VALUES"}, std::string_view{"LOW-VALUE"}, std::string_view{"LOW-VALUES"},
    std::string_view{"QUOTE"},       std::string_view{"QUOTES"},    std::string_view{"NULL"},
    std::string_view{"NULLS"},
};

// Token kinds whose text is never a COBOL word.
bool is_word_token(const Token* token) {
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

bool word_is(const Token* token, std::string_view upper_word) {
  return is_word_token(token) && equals_ignore_case(*token->value, upper_word);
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

Kw keyword_of(const Token* token) {
  return is_word_token(token) ? kKeywordTable.find(*token->value) : Kw::kNone;
}

bool is_figurative(const Token* token) {
  if (!is_word_token(token)) return false;
  for (const auto figurative : kFigurativeConstants) {
    if (equals_ignore_case(*token->value, figurative)) return true;
  }
  return false;
}

// "PIC." reaches us as a picture string "." that really is the entry's period.
bool is_lone_period_picture(const Token* token) {
  return token != nullptr && token->type == TokenType::PICTURE_STRING && token->value &&
         token->value->size() == 1 && (*token->value)[0] == '.';
}

std::optional<int> small_integer(std::string_view text) {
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

bool is_valid_level(int level) {
  return (level >= 1 && level <= 49) || level == 66 || level == 77 || level == 88;
}

// One or two digits, nothing else.
bool has_level_shape(const Token* token) {
  if (token == nullptr || !token->value) return false;
  const std::string& text = *token->value;
  if (text.empty() || text.size() > 2) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int line_of(const Token* token) {
  return token != nullptr && token->location ? token->location->line : 0;
}

std::string describe(const Token* token) {
  if (token == nullptr) return "end of text";
  if (token->raw_value) return *token->raw_value;
  if (token->value) return *token->value;
  return std::string(lexer::name(token->type));
}

std::string entry_label(const CobolDataItem& item) {
  if (item.name) return *item.name;
  return fmt::format("level {:02d} FILLER", item.level);
}

// Text of a token as written, for clause texts.
std::string written(const Token& token) {
  if (token.type == TokenType::STRING_LITERAL || token.type == TokenType::NUMERIC_LITERAL) {
    if (token.raw_value) return *token.raw_value;
  }
  if (token.value) return *token.value;
  return token.raw_value.value_or("");
}

// COMPUTATIONAL[-n] becomes COMP[-n]; the other words are only upper-cased.
std::string normalized_usage(std::string_view upper_word) {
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

  void run(std::optional<SourceLocation> location) {
    if (!location) {
      if (const Token* first = peek(); first != nullptr && first->location) {
        location = first->location;
      }
    }
    result_.division = std::make_shared<models::CobolDataDivision>(location);
    while (!stream_.is_empty() && !at_division_end()) {
      const std::size_t before = consumed_;
      parse_division_item();
      if (consumed_ == before) advance();
    }
  }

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

  bool at_division_end() {
    const Token* token = peek();
    return at_division_end(cached_keyword(token));
  }

  bool at_division_end(Kw keyword) {
    switch (keyword) {
      case Kw::kDivisionName:
        return word_is(peek(1), "DIVISION");
      case Kw::kEnd:
        return word_is(peek(1), "PROGRAM");
      case Kw::kProgramId:
        return true;
      default:
        return false;
    }
  }

  bool at_section_header() { return at_section_header(peek()); }

  bool at_section_header(const Token* token) {
    return token != nullptr && token->type == TokenType::IDENTIFIER && word_is(peek(1), "SECTION");
  }

  // A level number whose period went missing: one or two digits first on their line, then a
  // word that can name an entry.
  bool at_unmarked_entry_start() { return at_unmarked_entry_start(peek()); }

  bool at_unmarked_entry_start(const Token* token) {
    if (token == nullptr || token->type != TokenType::NUMERIC_LITERAL) return false;
    if (!has_level_shape(token) || line_of(token) <= last_line_) return false;
    const auto level = small_integer(*token->value);
    if (!level || !is_valid_level(*level)) return false;
    const Token* next = peek(1);
    if (next == nullptr || next->type != TokenType::IDENTIFIER) return false;
    for (const auto word : {"THRU", "THROUGH", "CHARACTERS", "RECORDS", "TIMES", "LINES"}) {
      if (word_is(next, word)) return false;
    }
    return true;
  }

  bool at_lone_period_picture() { return is_lone_period_picture(peek()); }

  bool at_entry_start() { return at_entry_start(peek()); }

  bool at_entry_start(const Token* token) {
    return (token != nullptr && token->type == TokenType::LEVEL_NUMBER) ||
           at_unmarked_entry_start(token);
  }

  // Where an entry or clause list ends although no period was seen.
  bool at_unterminated_end() { return at_unterminated_end(peek()); }

  bool at_unterminated_end(const Token* token) {
    if (stream_.is_empty()) return true;
    if (at_entry_start(token) || (token != nullptr && token->type == TokenType::EXEC_BLOCK)) {
      return true;
    }
    const Kw keyword = cached_keyword(token);
    if (at_division_end(keyword) || at_section_header(token)) return true;
    return keyword == Kw::kFileDescriptor || keyword == Kw::kCopy || keyword == Kw::kReplace;
  }

  // Skips to the next period (consumed) or the next place parsing can resume.
  void skip_to_resume_point() {
    while (!stream_.is_empty()) {
      if (at(TokenType::PERIOD)) {
        advance();
        return;
      }
      if (at_unterminated_end()) return;
      advance();
    }
  }

  // ---- containers ---------------------------------------------------------------------------

  models::DataSectionPtr current_section(int line) {
    if (!section_) {
      warn(fmt::format(
          "Entry at line {} stands before any section header; kept in the WORKING-STORAGE "
          "SECTION",
          line));
      open_section("WORKING-STORAGE", std::nullopt);
      implicit_section_ = section_;
    }
    return section_;
  }

  void open_section(const std::string& name, std::optional<SourceLocation> location) {
    auto& division = *result_.division;
    levels_.clear();
    reported_orphans_ = false;
    file_description_.reset();
    if (auto existing = division.section(name)) {
      if (existing == implicit_section_) {
        // The header of the section that took the entries before it.
        existing->location = location;
        implicit_section_.reset();
        section_ = std::move(existing);
        return;
      }
      warn(fmt::format("{} SECTION at line {} is written twice; its entries are merged", name,
                       location ? location->line : 0));
      section_ = std::move(existing);
      return;
    }
    section_ = std::make_shared<models::CobolDataSection>(name, location);
    division.add_child(section_);
    if (name == "FILE") {
      division.file_section = section_;
    } else if (name == "WORKING-STORAGE") {
      division.working_storage_section = section_;
    } else if (name == "LOCAL-STORAGE") {
      division.local_storage_section = section_;
    } else if (name == "LINKAGE") {
      division.linkage_section = section_;
    } else {
      warn(fmt::format(
          "{} SECTION at line {} is not a DATA DIVISION section of this dialect; its entries are "
          "read as data description entries",
          name, location ? location->line : 0));
    }
  }

  // ---- division level -----------------------------------------------------------------------

  void parse_division_item() {
    if (at_section_header()) {
      parse_section_header();
      return;
    }
    if (at_entry_start()) {
      parse_entry();
      return;
    }
    const Token* token = peek();
    switch (token->type) {
      case TokenType::EXEC_BLOCK:
        parse_exec_block();
        return;
      case TokenType::PERIOD:
        advance();
        return;
      default:
        break;
    }
    switch (cached_keyword(token)) {
      case Kw::kFileDescriptor:
        parse_file_description();
        return;
      case Kw::kCopy:
        skip_copy_statement();
        return;
      case Kw::kReplace:
        warn(fmt::format("REPLACE at line {} is not applied here; passed over", line_of(token)));
        advance();
        skip_to_resume_point();
        return;
      case Kw::kListingControl:
        advance();
        if (at(TokenType::PERIOD)) advance();
        return;
      case Kw::kTitle:
        advance();
        if (at(TokenType::STRING_LITERAL)) advance();
        if (at(TokenType::PERIOD)) advance();
        return;
      default:
        break;
    }
    warn(fmt::format("Unexpected '{}' at line {} in the DATA DIVISION; skipped to the next entry",
                     describe(token), line_of(token)));
    advance();
    skip_to_resume_point();
  }

  void parse_section_header() {
    const Token* token = peek();
    const std::string name = core::text::ascii_upper(*token->value);
    const auto location = token->location;
    advance();  // name
    advance();  // SECTION
    if (at(TokenType::PERIOD)) {
      advance();
    } else {
      warn(fmt::format("Missing period after {} SECTION at line {}", name,
                       location ? location->line : 0));
      sentence_ended_ = true;
    }
    open_section(name, location);
  }

  // ---- data description entries -------------------------------------------------------------

  void parse_entry() {
    const Token* level_token = peek();
    const auto location = level_token->location;
    const int line = line_of(level_token);
    const std::string_view level_text =
        level_token->value ? std::string_view(*level_token->value) : std::string_view();
    // An EXEC SQL block may end without a period.
    if (level_token->type == TokenType::NUMERIC_LITERAL && !sentence_ended_) {
      warn(fmt::format("Missing period before level number {} at line {}", level_text, line));
    }
    advance();  // level_text views the token, which outlives the move
    const auto level = small_integer(level_text);
    if (!level || !is_valid_level(*level)) {
      warn(fmt::format("Invalid level number {} at line {}; entry skipped", level_text, line));
      skip_to_resume_point();
      return;
    }
    auto item = std::make_shared<CobolDataItem>(std::nullopt, *level, location);
    parse_entry_name(*item, line);
    const bool explicit_usage = parse_entry_clauses(*item, line);
    place(item, explicit_usage, line);
  }

  void parse_entry_name(CobolDataItem& item, int line) {
    const Token* token = peek();
    const Kw keyword = cached_keyword(token);
    if (token != nullptr && token->type == TokenType::IDENTIFIER &&
        (keyword == Kw::kNone || keyword == Kw::kTitle) && !at_section_header()) {
      item.name = *token->value;
      advance();
      return;
    }
    item.is_filler = true;
    if (keyword == Kw::kFiller) {
      advance();
      return;
    }
    if (item.level == 66 || item.level == 77 || item.level == 88) {
      warn(fmt::format("Level {} entry at line {} has no name", item.level, line));
    } else if (token != nullptr && token->type != TokenType::PERIOD && keyword == Kw::kNone) {
      warn(fmt::format("Level {:02d} entry at line {} has no name before '{}'", item.level, line,
                       describe(token)));
    }
  }

  // Reads clauses up to the entry's period; returns whether a USAGE was written.
  bool parse_entry_clauses(CobolDataItem& item, int line) {
    bool explicit_usage = false;
    bool reported_junk = false;
    while (true) {
      const Token* token = peek();
      if (token != nullptr && (token->type == TokenType::PERIOD || is_lone_period_picture(token))) {
        advance();
        return explicit_usage;
      }
      const Kw keyword = cached_keyword(token);
      if (keyword == Kw::kCopy) {
        skip_copy_statement();
        return explicit_usage;
      }
      if (at_unterminated_end(token)) {
        warn(fmt::format("Missing period after data description entry {} at line {}",
                         entry_label(item), line));
        sentence_ended_ = true;
        return explicit_usage;
      }
      switch (keyword) {
        case Kw::kPicture:
          parse_picture(item, line);
          continue;
        case Kw::kUsage:
          advance();
          accept_word("IS");
          if (cached_keyword(peek()) == Kw::kUsageWord) {
            parse_usage_word(item);
            explicit_usage = true;
          } else {
            warn(fmt::format("USAGE without a usage word in entry {} at line {}", entry_label(item),
                             line));
          }
          continue;
        case Kw::kUsageWord:
          parse_usage_word(item);
          explicit_usage = true;
          continue;
        case Kw::kValue:
          parse_value(item, line);
          continue;
        case Kw::kWhen:
        case Kw::kFalse:
          parse_false_value(item, line);
          continue;
        case Kw::kRedefines:
          advance();
          item.redefines = expect_name(item, "REDEFINES", line);
          continue;
        case Kw::kRenames:
          advance();
          item.renames = expect_name(item, "RENAMES", line);
          if (accept_word("THRU") || accept_word("THROUGH")) {
            item.renames_thru = expect_name(item, "RENAMES ... THRU", line);
          }
          continue;
        case Kw::kOccurs:
          parse_occurs(item, line);
          continue;
        case Kw::kSign:
          advance();
          accept_word("IS");
          if (cached_keyword(peek()) == Kw::kLeadingTrailing) {
            parse_sign(item);
          } else {
            warn(fmt::format("SIGN without LEADING or TRAILING in entry {} at line {}",
                             entry_label(item), line));
          }
          continue;
        case Kw::kLeadingTrailing:
          parse_sign(item);
          continue;
        case Kw::kJustified:
          advance();
          item.justified = true;
          accept_word("RIGHT");
          continue;
        case Kw::kSynchronized:
          advance();
          item.synchronized = true;
          if (word_is(peek(), "LEFT") || word_is(peek(), "RIGHT")) {
            item.synchronized_side = core::text::ascii_upper(*peek()->value);
            advance();
          }
          continue;
        case Kw::kBlank:
          advance();
          accept_word("WHEN");
          if (accept_word("ZERO") || accept_word("ZEROS") || accept_word("ZEROES")) {
            item.blank_when_zero = true;
          } else {
            warn(fmt::format("BLANK without WHEN ZERO in entry {} at line {}", entry_label(item),
                             line));
          }
          continue;
        case Kw::kExternal:
          advance();
          item.is_external = true;
          continue;
        case Kw::kGlobal:
          advance();
          item.is_global = true;
          continue;
        case Kw::kVolatile:
          advance();
          item.is_volatile = true;
          continue;
        case Kw::kGroupUsage:
          advance();
          accept_word("IS");
          if (word_is(peek(), "NATIONAL") || word_is(peek(), "UTF-8")) {
            item.group_usage = core::text::ascii_upper(*peek()->value);
            advance();
          } else {
            warn(fmt::format("GROUP-USAGE without NATIONAL or UTF-8 in entry {} at line {}",
                             entry_label(item), line));
          }
          continue;
        case Kw::kDate:
          if (word_is(peek(1), "FORMAT")) {
            advance();
            advance();
            accept_word("IS");
            if (const Token* pattern = peek(); is_word_token(pattern)) {
              item.date_format = *pattern->value;
              advance();
            } else {
              warn(fmt::format("DATE FORMAT without a pattern in entry {} at line {}",
                               entry_label(item), line));
            }
            continue;
          }
          break;
        case Kw::kIs:
        case Kw::kListingControl:
          advance();
          continue;
        default:
          if (token->type == TokenType::COMMA) {
            advance();
            continue;
          }
          break;
      }
      if (!reported_junk) {
        warn(fmt::format("Unexpected '{}' at line {} in data description entry {}; skipped",
                         describe(token), line_of(token), entry_label(item)));
        reported_junk = true;
      }
      advance();
    }
  }

  std::optional<std::string> expect_name(const CobolDataItem& item, std::string_view clause,
                                         int line) {
    const Token* token = peek();
    if (token == nullptr || token->type != TokenType::IDENTIFIER ||
        cached_keyword(token) != Kw::kNone) {
      warn(fmt::format("{} without a data name in entry {} at line {}", clause, entry_label(item),
                       line));
      return std::nullopt;
    }
    std::string name = *token->value;
    advance();
    append_qualifiers(name);
    return name;
  }

  // OF or IN qualifiers after a name, kept in the text: "A OF B".
  void append_qualifiers(std::string& name) {
    while ((word_is(peek(), "OF") || word_is(peek(), "IN")) && peek(1) != nullptr &&
           peek(1)->type == TokenType::IDENTIFIER) {
      name += ' ';
      name += core::text::ascii_upper(*peek()->value);
      advance();
      name += ' ';
      name += *peek()->value;
      advance();
    }
  }

  void parse_picture(CobolDataItem& item, int line) {
    advance();
    accept_word("IS");
    const Token* token = peek();
    if (token != nullptr && token->type == TokenType::PICTURE_STRING && token->value &&
        !at_lone_period_picture()) {
      item.picture_clause = models::PictureClause{*token->value};
      advance();
      return;
    }
    warn(fmt::format("PICTURE without a character string in entry {} at line {}", entry_label(item),
                     line));
  }

  void parse_usage_word(CobolDataItem& item) {
    const UpperWord word(peek());
    std::string usage = normalized_usage(word.view());
    advance();
    if (usage == "OBJECT") {
      if (accept_word("REFERENCE")) usage += " REFERENCE";
      if (word_is(peek(), "FACTORY")) {
        advance();
        accept_word("OF");
      }
      const Token* class_name = peek();
      if (class_name != nullptr && class_name->type == TokenType::IDENTIFIER &&
          cached_keyword(class_name) == Kw::kNone && !at_unterminated_end()) {
        advance();
      }
      accept_word("ONLY");
    }
    item.usage = std::move(usage);
  }

  // A literal operand as written: quotes and prefix kept, figurative constants upper-cased, a
  // separate sign joined to its number, ALL before its literal.
  std::optional<std::string> parse_literal() {
    const Token* token = peek();
    if (token == nullptr) return std::nullopt;
    switch (token->type) {
      case TokenType::STRING_LITERAL:
      case TokenType::NUMERIC_LITERAL: {
        if (at_unmarked_entry_start()) return std::nullopt;
        std::string text = written(*token);
        advance();
        return text;
      }
      case TokenType::PLUS:
      case TokenType::MINUS: {
        const Token* number = peek(1);
        if (number == nullptr || number->type != TokenType::NUMERIC_LITERAL) return std::nullopt;
        const std::string digits = written(*number);
        std::string text;
        text.reserve(digits.size() + 1);
        text += token->type == TokenType::MINUS ? '-' : '+';
        text += digits;
        advance();
        advance();
        return text;
      }
      default:
        break;
    }
    if (is_figurative(token)) {
      std::string text(UpperWord(token).view());
      advance();
      return text;
    }
    if (word_is(token, "ALL")) {
      const Token* next = peek(1);
      if (next == nullptr) return std::nullopt;
      if (next->type == TokenType::STRING_LITERAL || is_figurative(next)) {
        advance();
        auto rest = parse_literal();
        return "ALL " + rest.value_or("");
      }
    }
    return std::nullopt;
  }

  void parse_value(CobolDataItem& item, int line) {
    advance();
    if (!accept_word("IS")) accept_word("ARE");
    bool any = false;
    while (true) {
      skip_commas();
      auto value = parse_literal();
      if (!value) break;
      models::ConditionValue entry{std::move(*value), std::nullopt};
      if (accept_word("THRU") || accept_word("THROUGH")) {
        entry.thru = parse_literal();
        if (!entry.thru) {
          warn(fmt::format("THRU without a literal in entry {} at line {}", entry_label(item),
                           line));
        }
      }
      if (!item.value_clause) item.value_clause = entry.value;
      item.values.push_back(std::move(entry));
      any = true;
    }
    if (!any) {
      warn(fmt::format("VALUE without a literal in entry {} at line {}", entry_label(item), line));
    }
  }

  // [WHEN SET TO] FALSE IS literal, of a condition name.
  void parse_false_value(CobolDataItem& item, int line) {
    if (accept_word("WHEN")) {
      accept_word("SET");
      accept_word("TO");
    }
    if (!accept_word("FALSE")) {
      warn(
          fmt::format("WHEN without SET TO FALSE in entry {} at line {}", entry_label(item), line));
      return;
    }
    accept_word("IS");
    item.false_value = parse_literal();
    if (!item.false_value) {
      warn(fmt::format("FALSE without a literal in entry {} at line {}", entry_label(item), line));
    }
  }

  std::optional<std::int64_t> parse_count(const CobolDataItem& item, int line) {
    const Token* token = peek();
    if (token == nullptr || token->type != TokenType::NUMERIC_LITERAL || !token->value) {
      return std::nullopt;
    }
    const std::string& text = *token->value;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    advance();
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
      warn(fmt::format("OCCURS count {} in entry {} at line {} is not a usable integer", text,
                       entry_label(item), line));
      return std::nullopt;
    }
    return value;
  }

  void parse_occurs(CobolDataItem& item, int line) {
    advance();
    models::OccursClause occurs;
    if (!at(TokenType::NUMERIC_LITERAL)) {
      warn(fmt::format("OCCURS without a count in entry {} at line {}", entry_label(item), line));
    } else {
      occurs.max_times = parse_count(item, line);
      if (at(TokenType::TO)) {
        advance();
        occurs.min_times = occurs.max_times;
        occurs.max_times.reset();
        if (accept_word("UNBOUNDED")) {
          occurs.unbounded = true;
        } else if (at(TokenType::NUMERIC_LITERAL)) {
          occurs.max_times = parse_count(item, line);
        } else {
          warn(fmt::format("OCCURS ... TO without an upper bound in entry {} at line {}",
                           entry_label(item), line));
        }
      }
    }
    accept_word("TIMES");
    while (true) {
      skip_commas();
      if (accept_word("DEPENDING")) {
        if (at(TokenType::ON)) advance();
        occurs.depending_on = expect_name(item, "DEPENDING ON", line);
        continue;
      }
      if (word_is(peek(), "ASCENDING") || word_is(peek(), "DESCENDING")) {
        models::OccursKey key{std::string(UpperWord(peek()).view()), {}};
        advance();
        accept_word("KEY");
        accept_word("IS");
        collect_names(key.names);
        if (key.names.empty()) {
          warn(fmt::format("{} KEY without a data name in entry {} at line {}", key.order,
                           entry_label(item), line));
        }
        occurs.keys.push_back(std::move(key));
        continue;
      }
      if (accept_word("INDEXED")) {
        if (at(TokenType::BY)) advance();
        collect_names(occurs.indexed_by);
        if (occurs.indexed_by.empty()) {
          warn(fmt::format("INDEXED BY without an index name in entry {} at line {}",
                           entry_label(item), line));
        }
        continue;
      }
      break;
    }
    item.occurs = std::move(occurs);
  }

  // Plain data names (each with its qualifiers), separated by blanks or commas.
  void collect_names(std::vector<std::string>& names) {
    while (true) {
      skip_commas();
      const Token* token = peek();
      if (token == nullptr || token->type != TokenType::IDENTIFIER ||
          cached_keyword(token) != Kw::kNone || word_is(token, "ASCENDING") ||
          word_is(token, "DESCENDING") || word_is(token, "INDEXED") ||
          word_is(token, "DEPENDING") || at_unterminated_end()) {
        return;
      }
      std::string name = *token->value;
      advance();
      append_qualifiers(name);
      names.push_back(std::move(name));
    }
  }

  void parse_sign(CobolDataItem& item) {
    models::SignClause sign{std::string(UpperWord(peek()).view()), false};
    advance();
    if (accept_word("SEPARATE")) {
      sign.separate = true;
      accept_word("CHARACTER");
    }
    item.sign = std::move(sign);
  }

  // Links the entry into the tree by its level.
  void place(const DataItemPtr& item, bool explicit_usage, int line) {
    models::ASTNode& container = file_description_
                                     ? static_cast<models::ASTNode&>(*file_description_)
                                     : static_cast<models::ASTNode&>(*current_section(line));
    const int level = item->level;
    if (level == 1 || level == 77) {
      reported_orphans_ = false;
      if (!file_description_ && section_ && section_->section_name == "FILE" && level == 1) {
        warn(fmt::format("Record {} at line {} stands before any FD or SD entry",
                         entry_label(*item), line));
      }
      levels_.clear();
      container.add_child(item);
      levels_.push_back(item);
      return;
    }
    if (level == 88 || level == 66) {
      if (levels_.empty()) {
        warn(fmt::format("{} {} at line {} follows no data item; kept at section level",
                         level == 88 ? "Condition name" : "RENAMES entry", entry_label(*item),
                         line));
        container.add_child(item);
        return;
      }
      (level == 88 ? levels_.back() : levels_.front())->add_child(item);
      return;
    }
    while (!levels_.empty() && levels_.back()->level >= level)
      levels_.pop_back();
    if (levels_.empty()) {
      // Once per run of such items: a copybook of subordinate items has nothing but these.
      if (!reported_orphans_) {
        warn(fmt::format(
            "Level {:02d} item {} at line {} has no group above it; kept at section level", level,
            entry_label(*item), line));
        reported_orphans_ = true;
      }
      container.add_child(item);
    } else {
      const DataItemPtr& parent = levels_.back();
      if (!explicit_usage) item->usage = parent->usage;
      parent->add_child(item);
    }
    levels_.push_back(item);
  }

  // ---- file description entries -------------------------------------------------------------

  void parse_file_description() {
    const Token* token = peek();
    const std::string descriptor = core::text::ascii_upper(*token->value);
    const auto location = token->location;
    const int line = line_of(token);
    advance();
    std::string file_name;
    if (const Token* name = peek(); name != nullptr && name->type == TokenType::IDENTIFIER &&
                                    cached_keyword(name) == Kw::kNone && !at_division_end() &&
                                    !at_section_header()) {
      file_name = *name->value;
      advance();
    } else {
      warn(fmt::format("{} entry at line {} names no file", descriptor, line));
    }
    auto entry = std::make_shared<models::CobolFileDescription>(descriptor, file_name, location);
    parse_file_description_clauses(*entry, line);
    auto section = current_section(line);
    if (section->section_name != "FILE") {
      warn(fmt::format("{} entry {} at line {} stands outside the FILE SECTION", descriptor,
                       file_name, line));
    }
    levels_.clear();
    reported_orphans_ = false;
    section->add_child(entry);
    file_description_ = std::move(entry);
  }

  void parse_file_description_clauses(models::CobolFileDescription& entry, int line) {
    static constexpr std::array kClauseWords = {
        std::string_view{"BLOCK"},     std::string_view{"RECORD"},   std::string_view{"LABEL"},
        std::string_view{"VALUE"},     std::string_view{"DATA"},     std::string_view{"LINAGE"},
        std::string_view{"RECORDING"}, std::string_view{"CODE-SET"}, std::string_view{"EXTERNAL"},
        std::string_view{"GLOBAL"},
    };
    models::FileDescriptionClause* clause = nullptr;
    std::size_t clause_words = 0;
    bool reported_junk = false;
    while (true) {
      if (at(TokenType::PERIOD)) {
        advance();
        break;
      }
      if (at_unterminated_end()) {
        warn(fmt::format("Missing period after {} entry {} at line {}", entry.descriptor,
                         entry.file_name, line));
        sentence_ended_ = true;
        break;
      }
      const Token* token = peek();
      if (token->type == TokenType::COMMA) {
        advance();
        continue;
      }
      const UpperWord word(token);
      bool starts_clause = false;
      for (const auto clause_word : kClauseWords) {
        if (word.view() == clause_word) starts_clause = true;
      }
      // DATA RECORD IS ..., LABEL RECORDS ARE ...
      if (starts_clause && word.view() == "RECORD" && clause != nullptr && clause_words == 1 &&
          (clause->keyword == "DATA" || clause->keyword == "LABEL")) {
        starts_clause = false;
      }
      if (word.view() == "IS" && (word_is(peek(1), "EXTERNAL") || word_is(peek(1), "GLOBAL"))) {
        advance();
        continue;
      }
      if (starts_clause) {
        entry.clauses.push_back({std::string(word.view()), written(*token)});
        clause = &entry.clauses.back();
        clause_words = 1;
        if (word.view() == "EXTERNAL") entry.is_external = true;
        if (word.view() == "GLOBAL") entry.is_global = true;
        advance();
        continue;
      }
      if (clause == nullptr) {
        if (!reported_junk) {
          warn(fmt::format("Unexpected '{}' at line {} in {} entry {}; skipped", describe(token),
                           line_of(token), entry.descriptor, entry.file_name));
          reported_junk = true;
        }
        advance();
        continue;
      }
      if (clause->keyword == "RECORDING" && word.view() != "MODE" && word.view() != "IS") {
        entry.recording_mode = core::text::ascii_upper(written(*token));
      }
      clause->text += ' ';
      clause->text += written(*token);
      ++clause_words;
      advance();
    }
  }

  // ---- other statements ---------------------------------------------------------------------

  void parse_exec_block() {
    const Token* token = peek();
    const std::string_view text = token->value ? std::string_view(*token->value) : "";
    const int line = line_of(token);
    std::size_t word_end = 0;
    while (word_end < text.size() && text[word_end] != ' ')
      ++word_end;
    const std::string kind = core::text::ascii_upper(text.substr(0, word_end));
    if (kind == "SQL") {
      auto statement = std::make_shared<models::ExecSQLStatement>(token->location);
      statement->set_sql_text(std::string(core::text::strip(text.substr(word_end))));
      current_section(line)->add_child(std::move(statement));
    } else {
      warn(fmt::format("EXEC {} block at line {} in the DATA DIVISION skipped", kind, line));
    }
    advance();
    if (at(TokenType::PERIOD)) advance();
  }

  // COPY name [OF|IN library] [SUPPRESS] [REPLACING ...] .
  void skip_copy_statement() {
    const int line = line_of(peek());
    advance();
    std::string member;
    if (const Token* name = peek();
        name != nullptr && (name->type == TokenType::STRING_LITERAL || is_word_token(name))) {
      member = *name->value;
      advance();
      if ((word_is(peek(), "OF") || word_is(peek(), "IN")) && peek(1) != nullptr &&
          peek(1)->value) {
        advance();
        member += " OF " + *peek()->value;
        advance();
      }
    }
    warn(fmt::format("COPY {} at line {} is not expanded; passed over",
                     member.empty() ? std::string("without a member name") : member, line));
    skip_to_resume_point();
  }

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

}  // namespace

DataDivisionResult DataDivisionParser::parse_division(
    core::ITokenStream& token_stream, std::optional<models::SourceLocation> location) const {
  DataDivisionResult result;
  Parser parser(token_stream, host_, result);
  parser.run(location);
  return result;
}

}  // namespace ostrevan::parsers::divisions
