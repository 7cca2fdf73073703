// Token scanning: words, literals, pictures, pseudo-text, EXEC blocks and punctuation.

#include <algorithm>
#include <string>
#include <string_view>

#include "ostrevan/lexer_keyword_table.hpp"
#include "ostrevan/lexer_scanner.hpp"

namespace ostrevan::lexer::detail {

// Each pass takes one token or one run of blanks from pos_ and must move pos_ forward, or the loop
// would not end. The scanning methods set pos_ themselves and may replace line_ with a later line,
// so the loop condition and the text view are read afresh on every pass.
void Lexer::scan_tokens() {
  while (pos_ < line_->text_end) {
    const std::string_view text = line_->text;
    const char c = text[pos_];
    if (is_blank(c)) {
      pos_ = skip_spaces(pos_ + 1);
      continue;
    }
    line_has_text_ = true;
    // Beyond the code area this yields a blank, so a period in the last code position counts as
    // followed by a space.
    const auto next_char = [&] { return pos_ + 1 < line_->code_end ? text[pos_ + 1] : ' '; };
    // The picture test comes before the other cases because a string such as +9(5).99 would
    // otherwise break up into signs, parentheses and numbers. The words IS and SYMBOL and an
    // opening quote still take the normal path.
    if (expect_picture_ && !is_quote(c) && !starts_picture_clause_word(c)) {
      scan_picture();
      continue;
    }
    if (is_word_start(c) && !is_digit(c)) {
      scan_word(pos_);
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        scan_literal(pos_, pos_);
        continue;
      case '.':
        // A period directly before a digit opens a number, so .5 is one token. Otherwise it is a
        // PERIOD token, emitted even when the diagnostic is raised.
        if (is_digit(next_char())) {
          scan_number(pos_);
        } else {
          if (!is_blank(next_char())) {
            diagnose(Code::period_without_space, "Period not followed by a space", line_->number,
                     line_->column(pos_));
          }
          emit_simple(TokenType::PERIOD, pos_, pos_ + 1);
        }
        continue;
      case ',':
        // ",5" after DECIMAL-POINT IS COMMA; "I,5" keeps its separator.
        if (decimal_comma_ && is_digit(next_char()) &&
            (pos_ == line_->code_begin || is_blank(text[pos_ - 1]) || text[pos_ - 1] == '(')) {
          scan_number(pos_);
        } else {
          emit_simple(TokenType::COMMA, pos_, pos_ + 1);
        }
        continue;
      // A semicolon is passed over without a token, unlike a comma.
      case ';':
        ++pos_;
        continue;
      case '(':
        emit_simple(TokenType::LEFT_PAREN, pos_, pos_ + 1);
        continue;
      case ')':
        emit_simple(TokenType::RIGHT_PAREN, pos_, pos_ + 1);
        continue;
      case ':':
        emit_simple(TokenType::COLON, pos_, pos_ + 1);
        continue;
      case '&':
        emit_simple(TokenType::AMPERSAND, pos_, pos_ + 1);
        continue;
      case '/':
        emit_simple(TokenType::SLASH, pos_, pos_ + 1);
        continue;
      case '*':
        if (next_char() == '>') {
          pos_ = line_->code_end;  // floating comment
        } else if (next_char() == '*') {
          emit_simple(TokenType::POWER, pos_, pos_ + 2);
        } else {
          emit_simple(TokenType::ASTERISK, pos_, pos_ + 1);
        }
        continue;
      case '=':
        if (next_char() == '=') {
          scan_pseudo_text();
        } else {
          emit_simple(TokenType::EQUALS, pos_, pos_ + 1);
        }
        continue;
      case '<':
        if (next_char() == '=') {
          emit_simple(TokenType::LESS_OR_EQUAL, pos_, pos_ + 2);
        } else {
          emit_simple(TokenType::LESS_THAN, pos_, pos_ + 1);
        }
        continue;
      case '>':
        if (next_char() == '=') {
          emit_simple(TokenType::GREATER_OR_EQUAL, pos_, pos_ + 2);
        } else {
          emit_simple(TokenType::GREATER_THAN, pos_, pos_ + 1);
        }
        continue;
      case '+':
      case '-':
        // A sign joins the number only where it cannot be an operator: after a blank, -5 is one
        // literal, but in )-5 the minus is a token of its own.
        if (starts_signed_number()) {
          scan_number(pos_);
        } else {
          emit_simple(c == '+' ? TokenType::PLUS : TokenType::MINUS, pos_, pos_ + 1);
        }
        continue;
      default:
        break;
    }
    if (is_digit(c)) {
      scan_number(pos_);
    } else {
      // No token is made for the character; stepping over it lets the rest of the line still be
      // scanned.
      diagnose(Code::unexpected_character, "Unexpected character " + show_character(c),
               line_->number, line_->column(pos_));
      ++pos_;
    }
  }
}

// Returns the first position from pos that holds no space, or text_end. It tests eight bytes at
// once by XOR with a word of spaces, which is zero only if all eight are spaces. Only the space
// character is skipped here.
std::size_t Lexer::skip_spaces(std::size_t pos) const {
  constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
  const char* text = line_->text.data();
  const std::size_t end = line_->text_end;
  // The bound keeps the eight-byte read inside the text, and the memcpy makes it valid at an
  // unaligned address.
  while (pos + 8 <= end) {
    std::uint64_t word;
    std::memcpy(&word, text + pos, 8);
    const std::uint64_t other = word ^ kSpaces;
    if (other != 0) {
      // On a little-endian machine the first byte in memory is the lowest one. With three spaces
      // and then A, the lowest set bit is bit 24, and 24 / 8 gives offset 3. Other byte orders
      // leave the loop and finish byte by byte.
      if constexpr (std::endian::native == std::endian::little) {
        return pos + static_cast<std::size_t>(std::countr_zero(other) / 8);
      }
      break;
    }
    pos += 8;
  }
  while (pos < end && text[pos] == ' ')
    ++pos;
  return pos;
}

// Looks at the word at pos_, with the first letter as a cheap filter before the full comparison.
bool Lexer::starts_picture_clause_word(char first) const {
  const char upper = core::text::ascii_upper_char(first);
  return (upper == 'I' && starts_word(pos_, "IS")) || (upper == 'S' && starts_word(pos_, "SYMBOL"));
}

// Compares the whole word, so ISX does not match IS. An empty run at pos matches nothing.
bool Lexer::starts_word(std::size_t pos, std::string_view upper) const {
  const std::size_t end = word_end(pos);
  return end > pos && core::text::equals_ascii_upper(line_->text.substr(pos, end - pos), upper);
}

std::size_t Lexer::word_end(std::size_t pos) const {
  return word_run_end(line_->text.data(), pos, line_->code_end, line_->text.size());
}

// Expects pos_ on a sign. True when a digit follows, directly or after one decimal mark as in +.5,
// and the character before the sign does not end an operand.
bool Lexer::starts_signed_number() const {
  const std::string_view text = line_->text;
  const std::size_t end = line_->code_end;
  std::size_t digit = pos_ + 1;
  if (digit < end && is_decimal_mark(text[digit])) ++digit;
  if (digit >= end || !is_digit(text[digit])) return false;
  // At code_begin there is no earlier character in the code area to inspect, so the sign may open
  // a number.
  if (pos_ > line_->code_begin) {
    const char before = text[pos_ - 1];
    if (is_word_char(before) || before == ')' || is_quote(before)) return false;
  }
  return true;
}

// Finds the end of a number starting at a sign, decimal mark or digit, then picks one of three
// ways on: scan_word if the digits run into a word, finish_character_string if the number may be
// continued or needs its comma replaced, or emit_number directly.
[[gnu::always_inline]] inline void Lexer::scan_number(std::size_t begin) {
  const std::string_view text = line_->text;
  const std::size_t end = line_->code_end;
  std::size_t i = begin;
  if (text[i] == '+' || text[i] == '-') ++i;
  while (i < end && is_digit(text[i]))
    ++i;
  bool point = false;
  // Handles a number broken right after its decimal mark. The mark is taken into the number here,
  // since otherwise 12. at the end of the line would become 12 and a PERIOD.
  if (i > begin && i < end && is_decimal_mark(text[i]) && mark_continues_number(i)) {
    point = true;
    ++i;  // the digits after the point follow on the continuation line
  } else if (i + 1 < end && is_decimal_mark(text[i]) && is_digit(text[i + 1])) {
    point = true;
    ++i;
    while (i < end && is_digit(text[i]))
      ++i;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
      std::size_t exponent = i + 1;
      if (exponent < end && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
      // The exponent is accepted only with at least one digit. 1.5E+3 is one number, while in 1.5E
      // the scan stops before the E.
      if (exponent < end && is_digit(text[exponent])) {
        i = exponent;
        while (i < end && is_digit(text[i]))
          ++i;
      }
    }
  }
  // Digits may begin a word: 100-MAIN is rescanned from its first digit as a single word. A signed
  // or fractional number does not take this path.
  if (!point && is_digit(text[begin]) && i < end && is_word_char(text[i])) {
    scan_word(begin);
    return;
  }
  // With decimal_comma_ set, classify must turn the comma into a point before the literal is
  // checked, so the direct path below is not enough.
  if (decimal_comma_ || (rest_is_blank(i) && next_is_continuation())) {
    finish_character_string(begin, i);
    return;
  }
  // What the scan above accepts is a numeric literal as written.
  const core::SourceLocation where = location(begin);
  pos_ = i;
  const std::string_view number = text.substr(begin, i - begin);
  emit_number(number, number, where);
}

// Handles a word on one line directly and hands the rest on: a literal prefix touching a quote
// goes to scan_literal, and a word that ends its line before a continuation goes to
// finish_character_string.
[[gnu::always_inline]] inline void Lexer::scan_word(std::size_t begin) {
  const std::size_t end = word_end(begin);
  const std::string_view text = line_->text;
  const std::string_view word(text.data() + begin, end - begin);
  if (end < line_->code_end && is_quote(text[end])) {
    if (role_of(keyword_table::lookup(word)).word == Word::kLiteralPrefix) {
      scan_literal(begin, end);
      return;
    }
  }
  if (rest_is_blank(end) && next_is_continuation()) {
    finish_character_string(begin, end);
    return;
  }
  // A word that no continuation line extends: it holds a letter, '-' or '_' (scan_number hands
  // over only digits that run into one), so it is no number.
  const core::SourceLocation where = location(begin);
  pos_ = end;
  emit_word(word, where, false);
}

// Looks up the keyword and emits the token with its role. An EXEC written on one line opens a
// block instead; one pieced together from continued lines is emitted as an ordinary token.
[[gnu::always_inline]] inline void Lexer::emit_word(std::string_view text,
                                                    core::SourceLocation where, bool continued) {
  const Keyword keyword = keyword_table::lookup(text);
  const WordRole& role = role_of(keyword);
  if (role.word == Word::kExec && !continued) {
    start_exec(text, where);
    return;
  }
  emit(role.type, text, where, role.word, keyword);
  // COMMA is recognised by spelling because the lookup gives it no keyword. The check follows
  // emit, as note_decimal_point_clause expects COMMA to be the last token in the list.
  if (keyword == Keyword::none && text.size() == 5 &&
      core::text::equals_ascii_upper(text, "COMMA")) {
    note_decimal_point_clause();
  }
}

// Joins a word or number with its pieces on continuation lines and passes the whole to classify.
// The location is taken first, because loading a line changes line_ and the token must point at
// its start.
void Lexer::finish_character_string(std::size_t begin, std::size_t end) {
  const core::SourceLocation where = location(begin);
  pos_ = end;
  if (!rest_is_blank(pos_) || !next_is_continuation()) {
    classify(line_->text.substr(begin, end - begin), where, false);
    return;
  }
  std::string text(line_->text.substr(begin, end - begin));
  bool continued = false;
  while (rest_is_blank(pos_) && next_is_continuation()) {
    load_next_code_line();
    line_has_text_ = true;
    pos_ = first_nonblank(line_->code_begin);
    // Judged anew from the text gathered so far, since a later piece may add letters. Only while
    // it still looks like a number can a decimal comma or a mark at the line end be part of the
    // next piece.
    const bool number = text.find_first_not_of("+-0123456789.,") == std::string::npos;
    const std::size_t piece_end = continuation_piece_end(pos_, number);
    // The continuation line starts with something that cannot extend the text. pos_ already stands
    // on it, so scan_tokens goes on from there.
    if (piece_end == pos_) break;
    text.append(line_->text.substr(pos_, piece_end - pos_));
    continued = true;
    pos_ = piece_end;
  }
  classify(text, where, continued);
}

// Returns the end of the piece at pos, or pos itself if there is none. After 12, a line holding
// 3.5 gives the piece 3.5 and the joined number 123.5, whereas a period followed by a blank ends
// the piece.
std::size_t Lexer::continuation_piece_end(std::size_t pos, bool number) {
  const std::string_view text = line_->text;
  while (pos < line_->code_end) {
    const char c = text[pos];
    const bool mark = c == '.' || (number && is_decimal_mark(c));
    if (is_word_char(c)) {
      ++pos;
    } else if (mark && pos + 1 < line_->code_end && is_digit(text[pos + 1])) {
      pos += 2;
    } else if (mark && number && mark_continues_number(pos)) {
      ++pos;
    } else {
      break;
    }
  }
  return pos;
}

// True if the mark is the last text on its line and the continuation line opens with a digit. It
// only peeks and leaves line_ in place. The next_is_continuation test must come before peek_line_
// is dereferenced.
bool Lexer::mark_continues_number(std::size_t mark) {
  if (mark + 1 < line_->text_end || !next_is_continuation()) return false;
  const Line& next = *peek_line_;
  std::size_t i = next.code_begin;
  while (i < next.code_end && is_blank(next.text[i]))
    ++i;
  return i < next.code_end && is_digit(next.text[i]);
}

// Looks back from the COMMA just emitted for DECIMAL-POINT, with or without IS between them. The
// flag changes how numbers are read from this point on; tokens already emitted stay as they are.
void Lexer::note_decimal_point_clause() {
  const TokenList& tokens = result_.tokens;
  if (tokens.size() < 2) return;
  std::size_t at = tokens.size() - 2;
  if (at > 0 && tokens[at].keyword == Keyword::IS) --at;
  if (tokens[at].keyword != Keyword::DECIMAL_POINT || !tokens[at].location) return;
  decimal_comma_ = true;
  result_.decimal_point_is_comma.push_back(*tokens[at].location);
}

// Decides between number and word for finish_character_string. With decimal_comma_ set, 1,5 is
// checked as 1.5, and the token carries 1.5 as its value while its source text stays 1,5.
void Lexer::classify(std::string_view text, core::SourceLocation where, bool continued) {
  const char first = text.empty() ? ' ' : text[0];
  const bool may_be_number =
      is_digit(first) || first == '+' || first == '-' || first == '.' || first == ',';
  std::string with_point;
  std::string_view number = text;
  if (may_be_number && decimal_comma_ && text.find(',') != std::string_view::npos) {
    with_point.assign(text);
    std::replace(with_point.begin(), with_point.end(), ',', '.');
    number = with_point;
  }
  if (may_be_number && is_numeric_literal(number)) {
    emit_number(text, number, where);
    return;
  }
  emit_word(text, where, continued);
}

// The same digits can be a level number or a literal: 05 at the start of an entry, in the data
// division or before any division, is a LEVEL_NUMBER, and elsewhere a NUMERIC_LITERAL.
void Lexer::emit_number(std::string_view text, std::string_view number,
                        core::SourceLocation where) {
  const bool level = entry_start_ &&
                     (division_ == Division::kNone || division_ == Division::kData) &&
                     is_level_number_text(text);
  if (level) {
    emit(TokenType::LEVEL_NUMBER, text, where);
  } else {
    emit(TokenType::NUMERIC_LITERAL, number, text, where);
  }
}

// begin and quote differ when a prefix stands before the quotation mark; the raw text then
// includes the prefix, the value does not. A simple literal is emitted as slices of the line, and
// the loop below handles doubled quotes and continuation.
void Lexer::scan_literal(std::size_t begin, std::size_t quote) {
  const core::SourceLocation where = location(begin);
  const char mark = line_->text[quote];
  {
    // Closed on this line without doubled quotes: both texts are plain slices.
    const std::string_view text = line_->text;
    const std::size_t end = line_->code_end;
    const auto* close =
        static_cast<const char*>(std::memchr(text.data() + quote + 1, mark, end - (quote + 1)));
    if (close != nullptr) {
      const auto j = static_cast<std::size_t>(close - text.data());
      // A quote counts as closing only if it is not the first half of a pair, either on this line
      // or split across the margin.
      if ((j + 1 >= end || text[j + 1] != mark) && !doubled_quote_splits(j, mark)) {
        pos_ = j + 1;
        emit(TokenType::STRING_LITERAL, text.substr(quote + 1, j - quote - 1),
             text.substr(begin, j + 1 - begin), where);
        return;
      }
    }
  }
  // value collects the content with each doubled quote reduced to one, while raw keeps both. For
  // 'IT''S' the value is IT'S.
  std::string value;
  std::string raw(line_->text.substr(begin, quote + 1 - begin));
  std::size_t i = quote + 1;
  for (;;) {
    const std::string_view text = line_->text;
    const std::size_t end = line_->code_end;
    std::size_t j = i;
    while (j < end && text[j] != mark)
      ++j;
    if (j < end) {
      if (j + 1 < end && text[j + 1] == mark) {
        value.append(text.substr(i, j + 1 - i));
        raw.append(text.substr(i, j + 2 - i));
        i = j + 2;
        continue;
      }
      // The second half of the pair is on the next line, after that line's own opening quote.
      // Scanning therefore resumes two characters past its first nonblank, and raw gets the second
      // quote by hand.
      if (doubled_quote_splits(j, mark)) {
        value.append(text.substr(i, j + 1 - i));
        raw.append(text.substr(i, j + 1 - i));
        raw.push_back(mark);
        load_next_code_line();
        line_has_text_ = true;
        i = first_nonblank(line_->code_begin) + 2;
        continue;
      }
      value.append(text.substr(i, j - i));
      raw.append(text.substr(i, j + 1 - i));
      pos_ = j + 1;
      emit(TokenType::STRING_LITERAL, value, raw, where);
      return;
    }
    value.append(text.substr(i, end - i));
    raw.append(text.substr(i, end - i));
    pos_ = end;
    // The token is emitted even after the diagnostic, with the content gathered so far.
    if (!next_is_continuation()) {
      diagnose(Code::unterminated_literal, "Unterminated literal", where.line, where.column);
      emit(TokenType::STRING_LITERAL, value, raw, where);
      return;
    }
    // The continued line's literal runs through the right margin.
    const int last_column = line_->column(end) - 1;
    // Trailing blanks up to the margin belong to the value. If the last code column is two short
    // of kRightMargin, two spaces are added.
    if (last_column < kRightMargin) {
      const auto pad = static_cast<std::size_t>(kRightMargin - last_column);
      value.append(pad, ' ');
      raw.append(pad, ' ');
    }
    load_next_code_line();
    line_has_text_ = true;
    const std::size_t resume = first_nonblank(line_->code_begin);
    // The quote that reopens the literal must be the same mark as the first one and is left out of
    // both texts.
    if (resume < line_->code_end && line_->text[resume] == mark) {
      i = resume + 1;
      continue;
    }
    diagnose(Code::bad_literal_continuation,
             "Continuation of a literal must begin with a quotation mark", line_->number,
             line_->column(resume));
    // The text of this line was not part of the literal, so it is scanned as ordinary tokens.
    pos_ = resume;
    emit(TokenType::STRING_LITERAL, value, raw, where);
    return;
  }
}

// True if the quote at close is in the last code position, at the right margin, and the
// continuation line starts with two quotes: one reopens the literal and the other completes the
// pair. Nothing is loaded here.
bool Lexer::doubled_quote_splits(std::size_t close, char mark) {
  if (close + 1 != line_->code_end || line_->column(close) != kRightMargin ||
      !next_is_continuation()) {
    return false;
  }
  const Line& next = *peek_line_;
  std::size_t i = next.code_begin;
  while (i < next.code_end && is_blank(next.text[i]))
    ++i;
  return i + 1 < next.code_end && next.text[i] == mark && next.text[i + 1] == mark;
}

// Tries to read the line as an option word followed by its options, adding one token for each
// part. On false no token or flag has been touched, so the caller can scan the line normally.
// lone_allowed decides whether the word may stand without options.
bool Lexer::scan_compiler_options(std::size_t word, std::size_t length, bool lone_allowed) {
  const std::string_view text = line_->text;
  const std::size_t end = line_->code_end;
  std::size_t options_begin = word + length;
  while (options_begin < end && is_blank(text[options_begin]))
    ++options_begin;
  std::size_t options_end = end;
  // A floating comment ends the options and is left out of them.
  for (std::size_t i = options_begin; i + 1 < end; ++i) {
    if (text[i] == '*' && text[i + 1] == '>') {
      options_end = i;
      break;
    }
  }
  const std::string_view options = trim(text.substr(options_begin, options_end - options_begin));
  // A paragraph or section named PROCESS, not an options line.
  if (options.empty() ? !lone_allowed
                      : options[0] == '.' || starts_word(options_begin, "SECTION") ||
                            starts_word(options_begin, "DIVISION")) {
    return false;
  }
  add(TokenType::IDENTIFIER, location(word)).value = keep(text.substr(word, length));
  add(TokenType::COMMENT_ENTRY, location(options_begin)).value = keep(options);
  line_has_text_ = true;
  after_options_line_ = true;
  return true;
}

// Takes everything up to a blank or quote as one picture, including parentheses and inner points,
// and joins continued pieces.
void Lexer::scan_picture() {
  const std::size_t begin = pos_;
  const core::SourceLocation where = location(begin);
  // Reads line_ on each call, so it also works after a continuation line has been loaded.
  auto run_end = [this](std::size_t pos) {
    while (pos < line_->code_end && !is_blank(line_->text[pos]) && !is_quote(line_->text[pos])) {
      ++pos;
    }
    return pos;
  };
  std::size_t end = run_end(begin);
  std::string_view text = line_->text.substr(begin, end - begin);
  pos_ = end;
  std::string joined;  // the pieces of a picture continued on the next lines
  if (rest_is_blank(pos_) && next_is_continuation()) {
    joined.assign(text);
    while (rest_is_blank(pos_) && next_is_continuation()) {
      load_next_code_line();
      line_has_text_ = true;
      pos_ = first_nonblank(line_->code_begin);
      end = run_end(pos_);
      if (end == pos_) break;
      joined.append(line_->text.substr(pos_, end - pos_));
      pos_ = end;
    }
    text = joined;
  }
  // A final period, comma or semicolon is a separator, not part of the picture: 9(5). gives the
  // picture 9(5) and then a PERIOD. A picture of one character is kept whole.
  const bool separator_follows =
      text.size() > 1 && (text.back() == '.' || text.back() == ',' || text.back() == ';');
  // Stepping back is right only if pos_ is directly behind that character, which fails when the
  // last continuation line added nothing.
  if (separator_follows && pos_ > line_->code_begin && line_->text[pos_ - 1] == text.back()) {
    --pos_;  // rescanned as the separator
    text.remove_suffix(1);
  }
  emit(TokenType::PICTURE_STRING, text, where);
}

// Collects text up to the closing ==, across any number of lines and without continuation markers,
// joined by newlines. If no close is found, the scanner returns to the opening mark and skips just
// its two characters.
void Lexer::scan_pseudo_text() {
  const core::SourceLocation where = location(pos_);
  const Mark start = mark();
  // An earlier opener at or before this offset already ran to the end of the input without a
  // close. Repeating that search for each later opener would make the scan quadratic.
  if (pseudo_text_unclosed_from_ <= line_->offset) {
    diagnose(Code::unterminated_pseudo_text, "Unterminated pseudo-text", where.line, where.column);
    pos_ += 2;
    return;
  }
  std::string value;
  std::size_t i = pos_ + 2;
  for (;;) {
    const std::string_view text = line_->text;
    const std::size_t end = line_->code_end;
    std::size_t j = i;
    while (j + 1 < end && !(text[j] == '=' && text[j + 1] == '='))
      ++j;
    if (j + 1 < end) {
      value.append(text.substr(i, j - i));
      pos_ = j + 2;
      std::string raw = "==" + value + "==";
      emit(TokenType::PSEUDO_TEXT, value, raw, where);
      return;
    }
    value.append(rest_of_code(i));
    value.push_back('\n');
    if (!load_next_code_line()) break;
    line_has_text_ = true;
    i = line_->code_begin;
  }
  pseudo_text_unclosed_from_ = start.offset;
  // Goes back to the line of the opening mark, so the text read in the search is scanned again as
  // ordinary tokens.
  reset_to(start);
  diagnose(Code::unterminated_pseudo_text, "Unterminated pseudo-text", where.line, where.column);
  pos_ += 2;
}

// Makes an owned string of the word, because scan_exec moves through further lines and still needs
// it for raw and for the fallback token.
void Lexer::start_exec(std::string_view word, core::SourceLocation where) {
  scan_exec(std::string(word), where);
}

// Reads up to END-EXEC. value gets the body with blanks and line breaks reduced to single spaces
// and comments dropped; raw keeps the source text. EXEC SQL  COMMIT END-EXEC gives the value SQL
// COMMIT. Without a proper end, it rewinds to just after EXEC and emits that word alone.
void Lexer::scan_exec(std::string word, core::SourceLocation where) {
  const Mark start = mark();
  bool open = exec_unclosed_from_ > line_->offset;
  if (open) {
    // Kept between blocks, so that their room is allocated once.
    std::string& value = exec_value_;
    std::string& raw = exec_raw_;
    value.clear();
    raw.assign(word);
    bool pending_space = false;
    bool first_word = true;
    bool sql = false;
    std::size_t i = pos_;
    // Start of the part of this line not yet copied to raw; i is where scanning for value begins.
    std::size_t segment = pos_;
    auto append = [&](std::string_view piece) {
      if (pending_space && !value.empty()) value.push_back(' ');
      pending_space = false;
      value.append(piece);
    };
    for (;;) {
      const std::string_view text = line_->text;
      const std::size_t end = line_->code_end;
      std::size_t k = i;
      while (k < end) {
        const char c = text[k];
        if (is_blank(c)) {
          pending_space = true;
          k = k + 1 < line_->text_end ? skip_spaces(k + 1) : end;  // blank from text_end on
        } else if (is_quote(c)) {
          std::size_t close = k + 1;
          while (close < end && text[close] != c)
            ++close;
          close = close < end ? close + 1 : end;
          append(text.substr(k, close - k));
          k = close;
        } else if (sql && c == '-' && k + 1 < end && text[k + 1] == '-') {
          k = end;
        } else if (c == '.' && (k + 1 >= end || is_blank(text[k + 1]))) {
          open = false;
          break;
        } else if (c == '*' && k + 1 < end && text[k + 1] == '>') {
          k = end;
        } else if (is_word_char(c)) {
          const std::size_t stop = word_end(k);
          const std::string_view piece = text.substr(k, stop - k);
          if (core::text::equals_ascii_upper(piece, "END-EXEC")) {
            raw.append(text.substr(segment, stop - segment));
            pos_ = stop;
            emit(TokenType::EXEC_BLOCK, value, raw, where);
            return;
          }
          // A second EXEC before END-EXEC means the first block was never closed.
          if (core::text::equals_ascii_upper(piece, "EXEC")) {
            open = false;
            break;
          }
          if (first_word) {
            sql = core::text::equals_ascii_upper(piece, "SQL");
            first_word = false;
          }
          append(piece);
          k = stop;
        } else {
          append(text.substr(k, 1));
          ++k;
        }
      }
      if (!open) break;
      raw.append(rest_of_code(segment));
      raw.push_back('\n');
      pending_space = true;
      // Only running out of lines is remembered. After a stop at a period or another EXEC, a later
      // block may still have its END-EXEC.
      if (!load_next_code_line()) {
        exec_unclosed_from_ = start.offset;  // no END-EXEC follows at all
        break;
      }
      line_has_text_ = true;
      i = segment = line_->code_begin;
    }
    reset_to(start);
  }
  diagnose(Code::exec_without_end_exec, "EXEC without END-EXEC", where.line, where.column);
  emit(TokenType::IDENTIFIER, word, where, Word::kExec, Keyword::EXEC);
}

// Gathers free text from pos_ onward, with one space between the pieces of different lines. In
// fixed format it also takes the following lines while their area A is blank; a free-format line
// or the end of the input stops it.
void Lexer::scan_comment_entry() {
  std::string value;
  std::optional<core::SourceLocation> where;
  auto take = [&](std::size_t from) {
    const std::size_t begin = first_nonblank(from);
    const std::string_view piece = trim(line_->text.substr(begin, line_->code_end - begin));
    if (piece.empty()) return;
    // The token is placed at the first text found, which may be on a later line than pos_.
    if (!where) where = location(begin);
    if (!value.empty()) value.push_back(' ');
    value.append(piece);
  };
  take(pos_);
  pos_ = line_->code_end;
  while (!line_->free) {
    Line* next = peek_code_line();
    if (next == nullptr || next->free) break;
    bool area_a_blank = true;
    // Text between code_begin and area_b starts something new, so that line is only peeked at and
    // left for normal scanning.
    for (std::size_t i = next->code_begin; i < next->area_b; ++i) {
      if (!is_blank(next->text[i])) area_a_blank = false;
    }
    if (!area_a_blank) break;
    load_next_code_line();
    take(line_->code_begin);
    pos_ = line_->code_end;
  }
  // where is set only when some text was found, so a blank entry produces no token.
  if (where) {
    add(TokenType::COMMENT_ENTRY, *where).value = keep(value);
    last_word_ = Word::kNone;
    entry_start_ = false;
  }
}

}  // namespace ostrevan::lexer::detail
