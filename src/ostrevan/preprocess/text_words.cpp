/*
 * Splits text into words one line at a time, on demand. WordScanner::next hands out words from
 * ready_ and calls scan_line when that runs dry. In reference mode the last word of a line, or a
 * literal left open there, waits in held_ until a later program line shows whether it is
 * continued. Only then does it enter ready_, ahead of that line's own words, so words come out in
 * text order. The free functions compare, join and unquote the words found.
 */
#include "ostrevan/preprocess/text_words.hpp"

#include <algorithm>
#include <utility>

#include "ostrevan/core/text.hpp"

namespace ostrevan::preprocess::detail::words {

namespace {

bool is_literal_prefix(std::string_view word) {
  if (word.empty() || word.size() > 2) return false;
  const std::string upper = core::text::ascii_upper(word);
  return upper == "X" || upper == "N" || upper == "G" || upper == "Z" || upper == "B" ||
         upper == "U" || upper == "NX" || upper == "BX";
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Loops because a line may yield no word, or only one that is held back. ready_ is emptied before
// each refill, so it never gathers the words of the whole text. At the end of the text a held word
// is delivered as it stands, and later calls return false.
bool WordScanner::next(TextWord& word) {
  while (head_ == ready_.size()) {
    ready_.clear();
    head_ = 0;
    if (pos_ >= text_.size()) {
      if (!held_) return false;
      ready_.push_back(std::move(*held_));
      held_.reset();
      break;
    }
    scan_line();
  }
  word = std::move(ready_[head_++]);
  return true;
}

void WordScanner::scan_line() {
  const lines::Line line = lines::next_line(text_, pos_);
  pos_ = line.next;
  const std::size_t index = line_index_++;
  if (lines_out_ != nullptr) lines_out_->push_back({line, std::nullopt});

  std::size_t code_begin = line.begin;
  std::size_t code_end = line.content_end;
  char indicator = ' ';
  if (indicator_position_ >= 0) {
    const std::size_t at = lines::advance_codepoints(text_, line.begin, line.content_end,
                                                     static_cast<std::size_t>(indicator_position_));
    // Lines too short to have an indicator, comment lines and blank lines return without touching
    // held_, so a word can be continued across them.
    if (at >= line.content_end) return;
    indicator = text_[at];
    // Steps over the indicator by code point, then takes at most 65 more, which leaves out columns
    // 73 and up.
    code_begin = lines::advance_codepoints(text_, at, line.content_end, 1);
    code_end =
        lines::advance_codepoints(text_, code_begin, line.content_end, lines::kProgramColumns);
    if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd') return;
  }
  std::size_t i = code_begin;
  while (i < code_end && is_blank(text_[i]))
    ++i;
  if (i == code_end) return;

  if (held_) {
    if (indicator == '-') {
      i = continue_held(i, code_begin, code_end, index);
      if (held_) return;  // still open at the end of this line too
    } else {
      // Without a '-' the held word is complete. It must be queued before this line is scanned to
      // keep the text order.
      ready_.push_back(std::move(*held_));
      held_.reset();
    }
  }
  scan_code(i, code_end, code_begin, index, line.begin);
}

// Continues the held word or literal at the first non-blank `i` of a '-' line; returns where
// ordinary scanning resumes.
std::size_t WordScanner::continue_held(std::size_t i, std::size_t code_begin, std::size_t code_end,
                                       std::size_t index) {
  TextWord& held = *held_;
  const char c = text_[i];
  if (held.kind == WordKind::LITERAL && held.open) {
    const char quote = held_quote_;
    // A continued literal has to resume with its own quote character. Otherwise it is delivered
    // still open and the line is scanned as ordinary text.
    if (c != quote) {
      ready_.push_back(std::move(held));
      held_.reset();
      return i;
    }
    // The order matters: begin_join copies the first part using held.end, which is moved further
    // down. The padding then stands for the blanks up to the margin, and the repeated quote is
    // left out. 'AB filled to column 72 and continued by 'CD' becomes 'ABCD'.
    begin_join(held);
    held.joined.append(held_pad_, ' ');
    const auto [end, closed] = scan_literal_body(i + 1, code_end, quote);
    held.joined.append(text_.substr(i + 1, end - (i + 1)));
    held.end = end;
    held.end_line = index;
    if (lines_out_ != nullptr) (*lines_out_)[held.line].open_quote = held.begin;
    if (!closed) {
      // The padding is worked out anew for this line. held_ stays set, which tells scan_line to
      // stop here.
      held_pad_ = pad_to_margin(code_begin, end);
      return code_end;
    }
    held.open = false;
    ready_.push_back(std::move(held));
    held_.reset();
    return end;
  }
  if (held.kind == WordKind::WORD && starts_word(i, code_end)) {
    // The parts of a word join without a blank: CUSTOM followed by ER-ID on a '-' line gives
    // CUSTOMER-ID.
    const std::size_t end = scan_word_end(i, code_end);
    begin_join(held);
    held.joined.append(text_.substr(i, end - i));
    held.end = end;
    held.end_line = index;
    std::size_t after = end;
    while (after < code_end && is_blank(text_[after]))
      ++after;
    // With nothing after it on the line, the word may go on over a further '-' line.
    if (after >= code_end) return code_end;  // still the last word of a line: stays held
    ready_.push_back(std::move(held));
    held_.reset();
    return end;
  }
  ready_.push_back(std::move(held));
  held_.reset();
  return i;
}

void WordScanner::begin_join(TextWord& held) {
  if (!held.continued) {
    held.joined.assign(text_.substr(held.begin, held.end - held.begin));
    held.continued = true;
  }
}

// Blanks that a literal open at `end` holds up to column 72 of the line whose program text
// starts at `code_begin`.
std::size_t WordScanner::pad_to_margin(std::size_t code_begin, std::size_t end) const {
  if (indicator_position_ < 0) return 0;
  // Counted in code points, as columns are: a literal that ends after 60 of the 65 program columns
  // gets 5 blanks, and one that fills them gets none.
  const std::size_t used = lines::codepoint_count(text_, code_begin, end);
  return used < lines::kProgramColumns ? lines::kProgramColumns - used : 0;
}

// Refuses exactly what stops scan_word_end at its first byte, so a word accepted here has at least
// one character.
bool WordScanner::starts_word(std::size_t i, std::size_t end) const {
  const char c = text_[i];
  if (is_blank(c) || c == '(' || c == ')' || c == ':' || c == '"' || c == '\'') return false;
  if ((c == ',' || c == ';' || c == '.') && separator_follows(i + 1, end)) return false;
  if (c == '=' && i + 1 < end && text_[i + 1] == '=') return false;
  return true;
}

// A comma, semicolon or period separates only before a blank, the end of the program text or ==.
// That keeps 1,5 and 9.99 whole.
bool WordScanner::separator_follows(std::size_t j, std::size_t end) const {
  return j >= end || is_blank(text_[j]) || (text_[j] == '=' && j + 1 < end && text_[j + 1] == '=');
}

// End of the word that starts at `word_begin` and is read on from `i`.
std::size_t WordScanner::scan_word_end(std::size_t i, std::size_t end) const {
  std::size_t j = i;
  while (j < end) {
    const char c = text_[j];
    if (is_blank(c) || c == '(' || c == ')' || c == ':' || c == '"' || c == '\'') break;
    if ((c == ',' || c == ';' || c == '.') && separator_follows(j + 1, end)) break;
    if (c == '=' && j + 1 < end && text_[j + 1] == '=') break;
    ++j;
  }
  return j;
}

// Literal content from `i` (after the opening quote): where it ends and whether it closed.
std::pair<std::size_t, bool> WordScanner::scan_literal_body(std::size_t i, std::size_t end,
                                                            char quote) const {
  std::size_t j = i;
  while (j < end) {
    if (text_[j] == quote) {
      // A doubled quote is a character of the literal. A quote at the last position has no partner
      // and closes it.
      if (j + 1 < end && text_[j + 1] == quote) {
        j += 2;
        continue;
      }
      return {j + 1, true};
    }
    ++j;
  }
  return {end, false};
}

void WordScanner::emit(WordKind kind, std::size_t begin, std::size_t end, std::size_t index,
                       std::size_t line_begin) {
  TextWord word;
  word.kind = kind;
  word.begin = begin;
  word.end = end;
  word.line = index;
  word.end_line = index;
  word.line_begin = line_begin;
  ready_.push_back(std::move(word));
}

void WordScanner::scan_code(std::size_t i, std::size_t end, std::size_t code_begin,
                            std::size_t index, std::size_t line_begin) {
  // ready_ may already have a continued word that was just completed. Only words added below may
  // be held again.
  const std::size_t first_of_line = ready_.size();
  while (i < end) {
    const char c = text_[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if ((c == ',' || c == ';') && separator_follows(i + 1, end)) {
      ++i;
      continue;
    }
    // Starts a comment only where a word could start; inside a word the two characters are read as
    // part of it.
    if (c == '*' && i + 1 < end && text_[i + 1] == '>') break;
    if (c == '.' && separator_follows(i + 1, end)) {
      emit(WordKind::PERIOD, i, i + 1, index, line_begin);
      ++i;
      continue;
    }
    if (c == '(' || c == ')' || c == ':') {
      emit(c == '('   ? WordKind::LEFT_PAREN
           : c == ')' ? WordKind::RIGHT_PAREN
                      : WordKind::COLON,
           i, i + 1, index, line_begin);
      ++i;
      continue;
    }
    if (c == '=' && i + 1 < end && text_[i + 1] == '=') {
      emit(WordKind::PSEUDO_TEXT_DELIMITER, i, i + 2, index, line_begin);
      i += 2;
      continue;
    }
    std::size_t word_begin = i;
    std::size_t quote_at = i;
    if (c != '"' && c != '\'') {
      // The cases handled above are those that would end a word at once, so this scan moves at
      // least one byte and the loop advances.
      const std::size_t word_end = scan_word_end(i, end);
      // A prefix directly before the quote belongs to the literal: X'1F' is one literal, while
      // ABC'D' is the word ABC and then a literal.
      if (word_end < end && (text_[word_end] == '"' || text_[word_end] == '\'') &&
          is_literal_prefix(text_.substr(i, word_end - i))) {
        quote_at = word_end;
      } else {
        emit(WordKind::WORD, i, word_end, index, line_begin);
        i = word_end;
        continue;
      }
    }
    const char quote = text_[quote_at];
    const auto [literal_end, closed] = scan_literal_body(quote_at + 1, end, quote);
    emit(WordKind::LITERAL, word_begin, literal_end, index, line_begin);
    if (!closed) {
      ready_.back().open = true;
      held_quote_ = quote;
      held_pad_ = pad_to_margin(code_begin, literal_end);
    }
    i = literal_end;
  }
  // Plain mode has no continuation lines, so nothing is held there.
  if (indicator_position_ < 0 || ready_.size() == first_of_line) return;
  TextWord& last = ready_.back();
  // Punctuation and closed literals cannot be continued and stay in ready_.
  if (last.kind == WordKind::WORD || (last.kind == WordKind::LITERAL && last.open)) {
    held_ = std::move(last);
    ready_.pop_back();
  }
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool words_equal(std::string_view a, std::string_view b) {
  if (ascii_iequals(a, b)) return true;
  // Two ASCII words that differ here cannot become equal by Unicode upper-casing, so the costlier
  // step is skipped.
  if (is_ascii(a) && is_ascii(b)) return false;
  return core::text::upper(a) == core::text::upper(b);
}

bool is_keyword(const TextWord& word, std::string_view source, std::string_view keyword) {
  // A literal never counts as a keyword, whatever its text; a keyword split over a '-' line does,
  // as its joined text is compared.
  return word.kind == WordKind::WORD && ascii_iequals(word.text(source), keyword);
}

std::string join_words(const std::vector<TextWord>& words, std::string_view source) {
  std::string out;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) {
      const TextWord& before = words[k - 1];
      const TextWord& word = words[k];
      // Copying the source between the words keeps commas and semicolons, which the scanner drops.
      // The position test keeps the unsigned length from wrapping around.
      if (word.line == before.end_line && word.begin >= before.end) {
        out.append(source.substr(before.end, word.begin - before.end));
      } else {
        out += ' ';
      }
    }
    out.append(words[k].text(source));
  }
  return out;
}

// Skips any prefix, so X'1F' gives the characters 1F, not a decoded byte, and 'IT''S' gives IT'S.
// Without a quote the input comes back unchanged; without a closing quote the value runs to the
// end.
std::string literal_value(std::string_view literal) {
  std::size_t quote_at = 0;
  while (quote_at < literal.size() && literal[quote_at] != '"' && literal[quote_at] != '\'') {
    ++quote_at;
  }
  if (quote_at >= literal.size()) return std::string(literal);
  const char quote = literal[quote_at];
  std::string value;
  std::size_t i = quote_at + 1;
  while (i < literal.size()) {
    if (literal[i] == quote) {
      if (i + 1 < literal.size() && literal[i + 1] == quote) {
        value += quote;
        i += 2;
        continue;
      }
      break;
    }
    value += literal[i++];
  }
  return value;
}

}  // namespace ostrevan::preprocess::detail::words
