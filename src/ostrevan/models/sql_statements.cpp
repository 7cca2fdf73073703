#include "ostrevan/models/sql_statements.hpp"

#include <vector>

#include "ostrevan/core/text.hpp"

namespace ostrevan::models {

namespace {
bool is_sql_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Up to `count` leading words, upper-cased.
std::vector<std::string> leading_words(std::string_view text, std::size_t count) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (words.size() < count) {
    while (pos < text.size() && is_sql_space(text[pos]))
      ++pos;
    if (pos == text.size()) break;
    const std::size_t begin = pos;
    while (pos < text.size() && !is_sql_space(text[pos]) && text[pos] != '(' && text[pos] != ';')
      ++pos;
    if (pos == begin) break;
    words.push_back(core::text::ascii_upper(text.substr(begin, pos - begin)));
  }
  return words;
}
}  // namespace

void ExecSQLStatement::set_sql_text(std::string text) {
  sql_text = std::move(text);
  const auto words = leading_words(sql_text, 3);
  if (words.empty()) {
    sql_type.reset();
    return;
  }
  if (words.size() == 3 && (words[0] == "BEGIN" || words[0] == "END") && words[1] == "DECLARE" &&
      words[2] == "SECTION") {
    sql_type = words[0] + " DECLARE SECTION";
    return;
  }
  sql_type = words[0];
}

}  // namespace ostrevan::models
