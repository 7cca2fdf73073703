#include "ostrevan/preprocess/sql_include.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess {

namespace {

namespace lines = detail::lines;

bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || u >= 0x80;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

bool iequals(std::string_view text, std::string_view upper_word) {
  return text.size() == upper_word.size() &&
         std::equal(text.begin(), text.end(), upper_word.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

struct Word {
  std::string_view text;
  std::size_t line_begin = 0;
  std::size_t line_index = 0;
};

// The last five words, with nothing but blanks and line ends between them.
class RecentWords {
 public:
  void push(Word word) {
    std::shift_left(words_.begin(), words_.end(), 1);
    words_.back() = word;
    count_ = std::min(count_ + 1, words_.size());
  }
  void clear() { count_ = 0; }

  // EXEC SQL INCLUDE member END-EXEC: the words that end here.
  bool is_include() const {
    return count_ == words_.size() && iequals(words_[0].text, "EXEC") &&
           iequals(words_[1].text, "SQL") && iequals(words_[2].text, "INCLUDE") &&
           iequals(words_[4].text, "END-EXEC");
  }
  const Word& exec() const { return words_[0]; }
  const Word& member() const { return words_[3]; }

 private:
  std::array<Word, 5> words_{};
  std::size_t count_ = 0;
};

}  // namespace

std::vector<CopyStatement> find_sql_includes(std::string_view text, const std::string& source_file,
                                             const CopyLexerOptions& options) {
  std::vector<CopyStatement> out;
  RecentWords recent;
  const auto indicator = static_cast<std::size_t>(std::max(options.indicator_position, 0));
  std::size_t line_index = 0;
  for (const lines::Line line : lines::each_line(text)) {
    const std::size_t index = line_index++;
    std::size_t code_begin = line.begin;
    std::size_t code_end = line.content_end;
    if (options.indicator_position >= 0) {
      const std::size_t at =
          lines::advance_codepoints(text, line.begin, line.content_end, indicator);
      if (at >= line.content_end) continue;
      const char mark = text[at];
      if (mark == '*' || mark == '/' || mark == 'D' || mark == 'd') continue;
      code_begin = at + 1;
      code_end =
          lines::advance_codepoints(text, code_begin, line.content_end, lines::kProgramColumns);
    }
    std::size_t i = code_begin;
    while (i < code_end) {
      const char c = text[i];
      if (is_blank(c)) {
        ++i;
      } else if (c == '*' && i + 1 < code_end && text[i + 1] == '>') {
        break;
      } else if (is_word_byte(c)) {
        std::size_t end = i;
        while (end < code_end && is_word_byte(text[end]))
          ++end;
        recent.push({text.substr(i, end - i), line.begin, index});
        i = end;
        if (!recent.is_include()) continue;
        const Word& exec = recent.exec();
        CopyStatement statement;
        statement.member_name = std::string(recent.member().text);
        statement.start_index = statement.end_index = line.next;
        statement.original_text.clear();
        const std::size_t column =
            lines::codepoint_count(text, exec.line_begin,
                                   static_cast<std::size_t>(exec.text.data() - text.data())) -
            indicator + 7;
        const std::int64_t number =
            options.line_numbers != nullptr && exec.line_index < options.line_numbers->size()
                ? (*options.line_numbers)[exec.line_index]
                : static_cast<std::int64_t>(exec.line_index) + 1;
        statement.source_location =
            CopyStatementLocation{source_file, number, static_cast<std::int64_t>(column)};
        out.push_back(std::move(statement));
        recent.clear();
      } else {
        if (c == '\'' || c == '"') {
          const std::size_t close = text.find(c, i + 1);
          i = close == std::string_view::npos || close >= code_end ? code_end : close;
        }
        ++i;
        recent.clear();
      }
    }
  }
  return out;
}

void add_sql_includes(std::vector<CopyStatement>& statements, std::string_view text,
                      const std::string& source_file, const CopyLexerOptions& options,
                      const PathResolver& path_resolver, std::vector<core::Diagnostic>* warnings) {
  if (!core::text::contains_ascii_upper(text, "INCLUDE")) return;
  std::vector<CopyStatement> includes = find_sql_includes(text, source_file, options);
  if (includes.empty()) return;
  std::vector<CopyStatement> found;
  for (CopyStatement& include : includes) {
    try {
      path_resolver.resolve(include.member_name, std::nullopt);
      found.push_back(std::move(include));
    } catch (const CopybookNotFoundError& error) {
      if (warnings == nullptr) continue;
      const CopyStatementLocation where = include.source_location.value_or(CopyStatementLocation{});
      warnings->push_back(core::Diagnostic::in_file(
          core::DiagnosticCode::sql_include_not_found, where.file, where.line,
          fmt::format("EXEC SQL INCLUDE {}: {}; left unexpanded", include.member_name,
                      error.what()),
          where.column));
    }
  }
  if (found.empty()) return;
  std::vector<CopyStatement> merged;
  merged.reserve(statements.size() + found.size());
  // An INCLUDE's member comes before a COPY that starts where it is inserted.
  std::merge(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()),
             std::make_move_iterator(statements.begin()), std::make_move_iterator(statements.end()),
             std::back_inserter(merged), [](const CopyStatement& a, const CopyStatement& b) {
               return a.start_index < b.start_index;
             });
  statements = std::move(merged);
}

}  // namespace ostrevan::preprocess
