// Data description entries: level, name and clauses, and their place in the record.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_arena.hpp"
#include "ostrevan/parsers/divisions/data_parser.hpp"

namespace ostrevan::parsers::divisions::data_detail {

namespace {

// The UTF-8 character at `i`, for a message.
std::string_view character_at(std::string_view text, std::size_t i) {
  // Starts one past `i` and steps over continuation bytes (10xxxxxx), so a multi-byte character is
  // quoted whole in the message instead of being cut after its first byte.
  std::size_t end = i + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    ++end;
  return text.substr(i, end - i);
}

// Expects an upper-case character, since lower-case letters fall through to the digit test and
// fail. C, D and R are absent on purpose: picture_fault accepts them only as the pairs CR and DB.
bool is_picture_symbol(char upper) {
  switch (upper) {
    case 'A':
    case 'B':
    case 'E':
    case 'G':
    case 'N':
    case 'P':
    case 'S':
    case 'U':
    case 'V':
    case 'X':
    case 'Z':
    case '/':
    case ',':
    case '.':
    case '+':
    case '-':
    case '*':
    case '$':
      return true;
    default:
      return upper >= '0' && upper <= '9';
  }
}

// What is wrong with a PICTURE character-string; nothing when it reads well. A CURRENCY clause
// may have declared any other character as a symbol, so `currency_declared` lets them pass.
std::optional<std::string> picture_fault(std::string_view picture, bool currency_declared) {
  // True while the previous character can take a repetition count. It is cleared after a count, so
  // "X(2)(3)" is rejected at its second parenthesis, as is a picture that begins with "(".
  bool after_symbol = false;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = core::text::ascii_upper_char(picture[i]);
    const char next = i + 1 < picture.size() ? core::text::ascii_upper_char(picture[i + 1]) : ' ';
    if (c == '(') {
      if (!after_symbol) return "a repetition count must follow a symbol";
      const std::size_t close = picture.find(')', i + 1);
      if (close == std::string_view::npos) return "the parenthesis is not closed";
      const std::string_view count = picture.substr(i + 1, close - i - 1);
      // The count must be all digits or begin with a letter. "9(5)" and "9(LEN)" pass, while "9()"
      // and "9(5A)" are reported as not a number.
      const bool digits =
          !count.empty() && count.find_first_not_of("0123456789") == std::string_view::npos;
      // A constant's name may stand for the count.
      const bool name = !count.empty() && core::text::ascii_upper_char(count[0]) >= 'A' &&
                        core::text::ascii_upper_char(count[0]) <= 'Z' &&
                        count.find_first_of("() ") == std::string_view::npos;
      if (!digits && !name) return fmt::format("the repetition count '{}' is not a number", count);
      // Catches "0" as well as "00"; leading zeros before another digit, as in "05", are accepted.
      if (digits && count.find_first_not_of('0') == std::string_view::npos)
        return "the repetition count is zero";
      // Jumps to the closing parenthesis and the loop's increment moves past it. In "S9(5)V99" the
      // scan goes from "(" straight to "V", so the count is not checked as picture symbols.
      i = close;
      after_symbol = false;
      continue;
    }
    if (c == ')') return "a closing parenthesis has no opening one";
    after_symbol = true;
    // CR and DB are two-character symbols, so the second letter is skipped here. A lone C or D
    // goes on to the symbol test below and fails unless a currency sign was declared.
    if ((c == 'C' && next == 'R') || (c == 'D' && next == 'B')) {
      ++i;
    } else if (!is_picture_symbol(c) && !currency_declared) {
      return fmt::format("'{}' is not a PICTURE symbol", character_at(picture, i));
    }
  }
  return std::nullopt;
}

}  // namespace

// The caller must have the cursor on a level number, because the token is dereferenced without a
// null check. The entry is read completely before it is linked into the tree, as place needs both
// its level and whether a USAGE was written.
void Parser::parse_entry() {
  const Token* level_token = peek();
  const auto location = level_token->location;
  const int line = line_of(level_token);
  const std::string_view level_text =
      level_token->value ? std::string_view(*level_token->value) : std::string_view();
  // An EXEC SQL block may end without a period.
  if (level_token->type == TokenType::NUMERIC_LITERAL && !sentence_ended_) {
    warn(location,
         fmt::format("Missing period before level number {} at line {}", level_text, line));
  }
  advance();  // level_text views the token, which outlives the move
  const auto level = small_integer(level_text);
  // Levels 1 to 49, 66, 77 and 88 pass. "01" is read as 1, while "50" or text that is not an
  // integer makes the whole entry be skipped, and no item is created for it.
  if (!level || !is_valid_level(*level)) {
    warn(location,
         fmt::format("Invalid level number {} at line {}; entry skipped", level_text, line));
    skip_to_resume_point();
    return;
  }
  auto item = models::make_node<CobolDataItem>(std::nullopt, *level, location);
  parse_entry_name(*item, line);
  const bool explicit_usage = parse_entry_clauses(*item, line);
  // The usage flag is passed on because an item without its own USAGE takes that of its group,
  // which is known only once the parent has been found.
  place(item, explicit_usage, line);
}

void Parser::parse_entry_name(CobolDataItem& item, int line) {
  const Token* token = peek();
  const Kw keyword = cached_keyword(token);
  // A word with a role in this parser is taken as the start of a clause, not as a name; TITLE is
  // the one exception. The section header test keeps a header that follows a bare level number
  // from being swallowed as a name.
  if (token != nullptr && token->type == TokenType::IDENTIFIER &&
      (keyword == Kw::kNone || keyword == Kw::kTitle) && !at_section_header()) {
    item.name = *token->value;
    advance();
    return;
  }
  // An item without a name is marked as filler whether or not FILLER was written, and entry_label
  // then describes it as, for example, "level 05 FILLER".
  item.is_filler = true;
  if (keyword == Kw::kFiller) {
    advance();
    return;
  }
  // These three levels draw a warning whenever the name is missing, even when FILLER stands in the
  // source only if that branch above was not taken. Other levels may go straight to a clause or
  // the period, so they are reported only when an unrecognised token stands in the way. That token
  // stays at the cursor for parse_entry_clauses.
  if (item.level == 66 || item.level == 77 || item.level == 88) {
    warn(item.location, fmt::format("Level {} entry at line {} has no name", item.level, line));
  } else if (token != nullptr && token->type != TokenType::PERIOD && keyword == Kw::kNone) {
    warn(item.location, fmt::format("Level {:02d} entry at line {} has no name before '{}'",
                                    item.level, line, describe(token)));
  }
}

// Clauses are accepted in any order and a repeated one is not reported. Each pass either returns
// or consumes at least one token, which is what makes the loop end; a new case must keep to this.
bool Parser::parse_entry_clauses(CobolDataItem& item, int line) {
  bool explicit_usage = false;
  bool reported_junk = false;
  while (true) {
    const Token* token = peek();
    // The lone "." picture counts as the end here because parse_picture leaves it unread when PIC
    // has no character string.
    if (token != nullptr && (token->type == TokenType::PERIOD || is_lone_period_picture(token))) {
      advance();
      return explicit_usage;
    }
    const Kw keyword = cached_keyword(token);
    // A COPY inside an entry ends it: the statement is skipped and the clauses read so far stand.
    if (keyword == Kw::kCopy) {
      skip_copy_statement();
      return explicit_usage;
    }
    // The end of the text has to be caught here, since the code after the switch dereferences the
    // token without a null check.
    if (at_unterminated_end(token)) {
      warn(item.location, fmt::format("Missing period after data description entry {} at line {}",
                                      entry_label(item), line));
      // Marks the missing period as reported; otherwise parse_entry would warn a second time when
      // it reaches the next level number.
      sentence_ended_ = true;
      return explicit_usage;
    }
    // Inside the switch, `continue` goes on to the next clause, while `break` falls through to the
    // report of an unexpected token below.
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
          warn(item.location, fmt::format("USAGE without a usage word in entry {} at line {}",
                                          entry_label(item), line));
        }
        continue;
      // A usage word may stand without USAGE before it, as in "05 N PIC 9(4) COMP.", and counts as
      // explicit just the same.
      case Kw::kUsageWord:
        parse_usage_word(item);
        explicit_usage = true;
        continue;
      case Kw::kValue:
        parse_value(item, line);
        continue;
      // FALSE can open the phrase without WHEN SET TO, so both words lead to the same method,
      // which consumes at least the one it was called for.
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
          warn(item.location, fmt::format("SIGN without LEADING or TRAILING in entry {} at line {}",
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
        // WHEN is taken here as part of BLANK; left unread, it would be picked up by the kWhen
        // case as the start of a FALSE phrase.
        accept_word("WHEN");
        if (accept_word("ZERO") || accept_word("ZEROS") || accept_word("ZEROES")) {
          item.blank_when_zero = true;
        } else {
          warn(item.location, fmt::format("BLANK without WHEN ZERO in entry {} at line {}",
                                          entry_label(item), line));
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
        // NATIONAL and UTF-8 also have the usage word role. They are consumed here so that the
        // loop does not read them as the item's own USAGE and set explicit_usage.
        if (word_is(peek(), "NATIONAL") || word_is(peek(), "UTF-8")) {
          item.group_usage = core::text::ascii_upper(*peek()->value);
          advance();
        } else {
          warn(item.location,
               fmt::format("GROUP-USAGE without NATIONAL or UTF-8 in entry {} at line {}",
                           entry_label(item), line));
        }
        continue;
      case Kw::kDate:
        // DATE opens a clause only when FORMAT follows; otherwise it is reported as unexpected.
        if (word_is(peek(1), "FORMAT")) {
          advance();
          advance();
          accept_word("IS");
          if (const Token* pattern = peek(); is_word_token(pattern)) {
            item.date_format = *pattern->value;
            advance();
          } else {
            warn(item.location, fmt::format("DATE FORMAT without a pattern in entry {} at line {}",
                                            entry_label(item), line));
          }
          continue;
        }
        break;
      // Covers the optional IS before words such as EXTERNAL or GLOBAL, and listing directives
      // that fall in the middle of an entry. Neither leaves a trace in the item.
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
    // Only the first unexpected token of an entry is reported, but each one is consumed, so a
    // garbled entry gives one warning and the clauses after the junk are still read.
    if (!reported_junk) {
      warn(token->location,
           fmt::format("Unexpected '{}' at line {} in data description entry {}; skipped",
                       describe(token), line_of(token), entry_label(item)));
      reported_junk = true;
    }
    advance();
  }
}

// On failure the cursor stays where it is, so the clause loop can judge the token that stood in
// place of the name.
std::optional<std::string> Parser::expect_name(const CobolDataItem& item, std::string_view clause,
                                               int line) {
  const Token* token = peek();
  if (token == nullptr || token->type != TokenType::IDENTIFIER ||
      cached_keyword(token) != Kw::kNone) {
    warn(item.location, fmt::format("{} without a data name in entry {} at line {}", clause,
                                    entry_label(item), line));
    return std::nullopt;
  }
  std::string name(*token->value);
  advance();
  append_qualifiers(name);
  return name;
}

void Parser::append_qualifiers(std::string& name) {
  // Looks one token past OF or IN before consuming it, so a qualifier word with no name behind it
  // is left for the caller. The connecting word is upper-cased and the names keep their spelling:
  // "a of b in c" becomes "a OF b IN c".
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

void Parser::parse_picture(CobolDataItem& item, int line) {
  advance();
  accept_word("IS");
  const Token* token = peek();
  // For "PIC." the period is left unread so that parse_entry_clauses can end the entry with it.
  if (token != nullptr && token->type == TokenType::PICTURE_STRING && token->value &&
      !at_lone_period_picture()) {
    // The picture is stored before it is checked, so a faulty one stays on the item. The fault is
    // recorded as an error, whereas a missing character string is only a warning.
    item.picture_clause = models::PictureClause{std::string(*token->value)};
    if (const auto fault = picture_fault(*token->value, currency_declared_)) {
      error(core::DiagnosticCode::invalid_picture,
            fmt::format("Invalid PICTURE string '{}' in entry {} at line {}: {}", *token->value,
                        entry_label(item), line, *fault),
            item.location);
    }
    advance();
    return;
  }
  warn(item.location, fmt::format("PICTURE without a character string in entry {} at line {}",
                                  entry_label(item), line));
}

// The cursor must stand on a usage word. Its spelling is normalised, so COMPUTATIONAL-3 and COMP-3
// both give "COMP-3".
void Parser::parse_usage_word(CobolDataItem& item) {
  const std::string_view word = keyword_spelling(peek());
  std::string usage = normalized_usage(word);
  advance();
  // OBJECT may be followed by REFERENCE, FACTORY OF, a class name and ONLY. These are consumed so
  // that the clause loop does not report them, but only REFERENCE is kept in the usage text.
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

// An empty result means that nothing was consumed. parse_value relies on this to stop at the first
// token that is not a literal and leave it to the clause loop.
std::optional<std::string> Parser::parse_literal() {
  const Token* token = peek();
  if (token == nullptr) return std::nullopt;
  switch (token->type) {
    case TokenType::STRING_LITERAL:
    case TokenType::NUMERIC_LITERAL: {
      // When a period is missing, the level number of the next entry looks like one more value.
      // After "VALUE 1", a "05" that opens the next line before a name must end the list instead
      // of joining it.
      if (at_unmarked_entry_start()) return std::nullopt;
      std::string text = written(*token);
      advance();
      return text;
    }
    case TokenType::PLUS:
    case TokenType::MINUS: {
      // The sign is taken only with a number directly behind it. "-" followed by "5" gives "-5"; a
      // sign alone is left unread.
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
    std::string text(keyword_spelling(token));
    advance();
    return text;
  }
  if (word_is(token, "ALL")) {
    const Token* next = peek(1);
    if (next == nullptr) return std::nullopt;
    // The operand is checked before ALL is consumed, so ALL before anything else stays in place.
    // The recursive call then reads the operand, and ALL '*' gives "ALL '*'" with its quotes.
    if (next->type == TokenType::STRING_LITERAL || is_figurative(next)) {
      advance();
      auto rest = parse_literal();
      return "ALL " + rest.value_or("");
    }
  }
  return std::nullopt;
}

// Reads a list of single values and ranges, with commas optional between them. VALUES 'A' THRU
// 'F', 'X' yields two entries: 'A' with thru 'F', and 'X' alone.
void Parser::parse_value(CobolDataItem& item, int line) {
  advance();
  if (!accept_word("IS")) accept_word("ARE");
  bool any = false;
  while (true) {
    skip_commas();
    auto value = parse_literal();
    if (!value) break;
    models::ConditionValue entry{std::move(*value), std::nullopt};
    if (accept_word("THRU") || accept_word("THROUGH")) {
      // If the upper literal is missing, the entry is still kept as a single value after the
      // warning.
      entry.thru = parse_literal();
      if (!entry.thru) {
        warn(item.location,
             fmt::format("THRU without a literal in entry {} at line {}", entry_label(item), line));
      }
    }
    // value_clause holds the first literal only, while the full list is in values. The copy must
    // come before the next line moves the entry away.
    if (!item.value_clause) item.value_clause = entry.value;
    item.values.push_back(std::move(entry));
    any = true;
  }
  if (!any) {
    warn(item.location,
         fmt::format("VALUE without a literal in entry {} at line {}", entry_label(item), line));
  }
}

void Parser::parse_false_value(CobolDataItem& item, int line) {
  // SET and TO are looked for only after WHEN, and each may be left out without a warning; FALSE
  // itself is required.
  if (accept_word("WHEN")) {
    accept_word("SET");
    accept_word("TO");
  }
  if (!accept_word("FALSE")) {
    warn(item.location,
         fmt::format("WHEN without SET TO FALSE in entry {} at line {}", entry_label(item), line));
    return;
  }
  accept_word("IS");
  item.false_value = parse_literal();
  if (!item.false_value) {
    warn(item.location,
         fmt::format("FALSE without a literal in entry {} at line {}", entry_label(item), line));
  }
}

// A token that is not a number gives an empty result with no message, so parse_occurs tests the
// token type first. A number that cannot be used is reported here.
std::optional<std::int64_t> Parser::parse_count(const CobolDataItem& item, int line) {
  const Token* token = peek();
  if (token == nullptr || token->type != TokenType::NUMERIC_LITERAL || !token->value) {
    return std::nullopt;
  }
  const std::string_view text = *token->value;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number is consumed before it is judged, so a bad count is not met again as an unexpected
  // token. The whole text must convert: "2.5" stops at the point and is rejected, as is a value
  // too large for 64 bits.
  advance();
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    warn(item.location,
         fmt::format("OCCURS count {} in entry {} at line {} is not a usable integer", text,
                     entry_label(item), line));
    return std::nullopt;
  }
  return value;
}

void Parser::parse_occurs(CobolDataItem& item, int line) {
  advance();
  models::OccursClause occurs;
  if (!at(TokenType::NUMERIC_LITERAL)) {
    warn(item.location,
         fmt::format("OCCURS without a count in entry {} at line {}", entry_label(item), line));
  } else {
    occurs.max_times = parse_count(item, line);
    if (at(TokenType::TO)) {
      advance();
      // The first number was read as the maximum and becomes the minimum once TO appears. "OCCURS
      // 1 TO 10" ends with minimum 1 and maximum 10, while "OCCURS 5" has maximum 5 and no
      // minimum. The reset below keeps the lower bound from also standing as the upper one when
      // none follows.
      occurs.min_times = occurs.max_times;
      occurs.max_times.reset();
      if (accept_word("UNBOUNDED")) {
        occurs.unbounded = true;
      } else if (at(TokenType::NUMERIC_LITERAL)) {
        occurs.max_times = parse_count(item, line);
      } else {
        warn(item.location,
             fmt::format("OCCURS ... TO without an upper bound in entry {} at line {}",
                         entry_label(item), line));
      }
    }
  }
  accept_word("TIMES");
  // The DEPENDING, KEY and INDEXED phrases may come in any order. Several KEY phrases add up in
  // source order, and a later DEPENDING replaces an earlier one.
  while (true) {
    skip_commas();
    if (accept_word("DEPENDING")) {
      if (at(TokenType::ON)) advance();
      occurs.depending_on = expect_name(item, "DEPENDING ON", line);
      continue;
    }
    if (word_is(peek(), "ASCENDING") || word_is(peek(), "DESCENDING")) {
      models::OccursKey key{std::string(keyword_spelling(peek())), {}};
      advance();
      accept_word("KEY");
      accept_word("IS");
      collect_names(key.names);
      if (key.names.empty()) {
        warn(item.location, fmt::format("{} KEY without a data name in entry {} at line {}",
                                        key.order, entry_label(item), line));
      }
      occurs.keys.push_back(std::move(key));
      continue;
    }
    if (accept_word("INDEXED")) {
      if (at(TokenType::BY)) advance();
      collect_names(occurs.indexed_by);
      if (occurs.indexed_by.empty()) {
        warn(item.location, fmt::format("INDEXED BY without an index name in entry {} at line {}",
                                        entry_label(item), line));
      }
      continue;
    }
    break;
  }
  // The clause is stored even when its count was missing or unusable, so the item still shows as a
  // table, with an empty maximum.
  item.occurs = std::move(occurs);
}

void Parser::collect_names(std::vector<std::string>& names) {
  while (true) {
    skip_commas();
    const Token* token = peek();
    // ASCENDING, DESCENDING, INDEXED and DEPENDING have no role in kKeywordRoles, so they are
    // tested by text; otherwise the next phrase of OCCURS would be read as more names. The last
    // test stops the list where the entry ends without a period.
    if (token == nullptr || token->type != TokenType::IDENTIFIER ||
        cached_keyword(token) != Kw::kNone || word_is(token, "ASCENDING") ||
        word_is(token, "DESCENDING") || word_is(token, "INDEXED") || word_is(token, "DEPENDING") ||
        at_unterminated_end()) {
      return;
    }
    std::string name(*token->value);
    advance();
    append_qualifiers(name);
    names.push_back(std::move(name));
  }
}

// The cursor must stand on LEADING or TRAILING, whose spelling is taken before advance() moves on.
// SEPARATE is optional, and so is CHARACTER after it.
void Parser::parse_sign(CobolDataItem& item) {
  models::SignClause sign{std::string(keyword_spelling(peek())), false};
  advance();
  if (accept_word("SEPARATE")) {
    sign.separate = true;
    accept_word("CHARACTER");
  }
  item.sign = std::move(sign);
}

// levels_ holds the chain of open items from the record down to the latest one, and the parent is
// found by comparing level numbers. Entries that cannot be nested go to the open file description
// or, without one, to the current section.
void Parser::place(const DataItemPtr& item, bool explicit_usage, int line) {
  models::ASTNode& container =
      file_description_ ? static_cast<models::ASTNode&>(*file_description_)
                        : static_cast<models::ASTNode&>(*current_section(item->location));
  const int level = item->level;
  // Levels 1 and 77 start afresh: the previous chain is dropped, and a later run of orphans may be
  // reported again.
  if (level == 1 || level == 77) {
    reported_orphans_ = false;
    if (!file_description_ && section_ && section_->section_name == "FILE" && level == 1) {
      warn(item->location, fmt::format("Record {} at line {} stands before any FD or SD entry",
                                       entry_label(*item), line));
    }
    levels_.clear();
    container.add_child(item);
    levels_.push_back(item);
    return;
  }
  // A condition name belongs to the latest open item, a RENAMES entry to the outermost one.
  // Neither is pushed on levels_, so the next ordinary item finds its parent as if they were not
  // there.
  if (level == 88 || level == 66) {
    if (levels_.empty()) {
      warn(item->location,
           fmt::format("{} {} at line {} follows no data item; kept at section level",
                       level == 88 ? "Condition name" : "RENAMES entry", entry_label(*item), line));
      container.add_child(item);
      return;
    }
    (level == 88 ? levels_.back() : levels_.front())->add_child(item);
    return;
  }
  // Closes the items that cannot contain this one. With 01, 05 and 10 open, a new 05 removes the
  // 10 and the old 05 and becomes a child of the 01. A level 77 is removed by any level up to 49,
  // so it does not become a parent.
  while (!levels_.empty() && levels_.back()->level >= level)
    levels_.pop_back();
  if (levels_.empty()) {
    // Once per run of such items: a copybook of subordinate items has nothing but these.
    if (!reported_orphans_) {
      warn(item->location,
           fmt::format(
               "Level {:02d} item {} at line {} has no group above it; kept at section level",
               level, entry_label(*item), line));
      reported_orphans_ = true;
    }
    container.add_child(item);
  } else {
    const DataItemPtr& parent = levels_.back();
    // The parent has already taken its own group's usage if it had none, so a USAGE on an outer
    // group reaches nested items one level at a time.
    if (!explicit_usage) item->usage = parent->usage;
    parent->add_child(item);
  }
  // An item without a group is pushed as well, so its subordinates still nest: in a copybook with
  // 05 A and 10 B, B becomes a child of A.
  levels_.push_back(item);
}

}  // namespace ostrevan::parsers::divisions::data_detail
