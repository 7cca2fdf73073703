/*
 * Turns words into keyword identities and back, and upper-cases words that may not be keywords.
 * Both directions use the shared compile-time table, so a number found by lookup indexes the
 * spelling it came from. The upper-casing helpers fold ASCII byte by byte and hand the whole
 * original text to core::text::upper once they meet a byte of 0x80 or above.
 */
#include "ostrevan/lexer_keywords.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/lexer_keyword_table.hpp"

namespace ostrevan::lexer {

Keyword find_keyword(std::string_view word) {
  return keyword_table::lookup(word);
}

std::string_view keyword_text(Keyword keyword) {
  const auto index = static_cast<std::size_t>(keyword);
  // Keyword::unknown is numbered just past the last spelling, so the bound sends it to the empty
  // view.
  return index < keyword_table::kSpellings.size() ? keyword_table::kSpellings[index]
                                                  : std::string_view{};
}

UpperWord::UpperWord(std::string_view text) {
  assign(text);
}

UpperWord::UpperWord(const Token& token) {
  const Keyword keyword = keyword_of(token);
  if (keyword != Keyword::none) {
    view_ = keyword_text(keyword);
  } else if (token.value) {
    assign(*token.value);
  }
}

void UpperWord::assign(std::string_view text) {
  if (text.size() <= kInlineCapacity) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (static_cast<unsigned char>(c) >= 0x80) break;
      inline_[i] = core::text::ascii_upper_char(c);
    }
    if (i == text.size()) {
      view_ = std::string_view(inline_, text.size());
      return;
    }
  }
  // Reached for text over 48 bytes or with a non-ASCII byte; a prefix already written to inline_
  // is ignored.
  heap_ = core::text::upper(text);
  view_ = heap_;
}

bool upper_equals(std::string_view text, std::string_view upper_word) {
  // Upper-casing maps each code point on its own, so an ASCII prefix that already differs
  // decides the answer; only text with a non-ASCII byte before that point needs the full map.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) return core::text::upper(text) == upper_word;
    // The size test comes first: "ENDS" against "END" fails at i = 3 before upper_word is indexed.
    if (i >= upper_word.size() || core::text::ascii_upper_char(c) != upper_word[i]) return false;
  }
  return text.size() == upper_word.size();
}

std::string upper_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) return core::text::upper(text);
    c = core::text::ascii_upper_char(c);
  }
  return out;
}

}  // namespace ostrevan::lexer
