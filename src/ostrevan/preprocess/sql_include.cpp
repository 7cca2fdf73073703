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
  // An INCLUDE among them, which the next words may complete.
  bool holds_include() const {
    return std::any_of(words_.end() - static_cast<std::ptrdiff_t>(count_), words_.end(),
                       [](const Word& word) { return iequals(word.text, "INCLUDE"); });
  }
  const Word& exec() const { return words_[0]; }
  const Word& member() const { return words_[3]; }

 private:
  std::array<Word, 5> words_{};
  std::size_t count_ = 0;
};

// The start of the line that holds text[pos].
std::size_t line_start(std::string_view text, std::size_t pos) {
  for (std::size_t i = pos; i > 0; --i) {
    const char c = text[i - 1];
    if (c == '\n' || c == '\r' || (c == '\x85' && i >= 2 && text[i - 2] == '\xC2')) return i;
  }
  return 0;
}

// The start of the line before the one that starts at `start` (> 0).
std::size_t previous_line_start(std::string_view text, std::size_t start) {
  std::size_t end = start - 1;
  if (end > 0 && ((text[end] == '\n' && text[end - 1] == '\r') ||
                  (text[end] == '\x85' && text[end - 1] == '\xC2'))) {
    --end;
  }
  return line_start(text, end);
}

// Line indexes of line starts, counted on from the last one asked for.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}

  std::size_t index_of(std::size_t line_begin) {
    if (line_begin < at_) at_ = index_ = 0;
    while (at_ < line_begin) {
      const std::size_t length = lines::break_length(text_, at_);
      at_ += length > 0 ? length : 1;
      index_ += length > 0 ? 1 : 0;
    }
    return index_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t index_ = 0;
};

// Reads the words of the code area of lines, as a run of words that blanks and line ends alone
// separate; any other character (a literal, a period, ...) ends the run.
class IncludeReader {
 public:
  IncludeReader(std::string_view text, const std::string& source_file,
                const CopyLexerOptions& options)
      : text_(text),
        source_file_(source_file),
        options_(options),
        indicator_(static_cast<std::size_t>(std::max(options.indicator_position, 0))),
        counter_(text) {}

  // An INCLUDE block takes an INCLUDE word, so only the lines about each place where the word
  // occurs are read. The words before a line count only when no run of words ends between them
  // and the INCLUDE: reading starts early enough for one to end first, or where the reading of
  // the lines before stopped.
  std::vector<CopyStatement> find() {
    std::size_t read_to = 0;
    RecentWords words_there;
    for (std::size_t at = core::text::find_ascii_upper(text_, "INCLUDE"); at != npos;
         at = core::text::find_ascii_upper(text_, "INCLUDE", read_to)) {
      std::size_t start = std::max(line_start(text_, at), read_to);
      for (std::size_t lines_back = 1;; lines_back *= 2) {
        const std::size_t kept = found_.size();
        recent_ = start == read_to ? words_there : RecentWords();
        first_run_end_ = npos;
        const std::size_t stop = read_lines(start, at);
        if (start == read_to || first_run_end_ < at) {
          read_to = stop;
          words_there = recent_;
          break;
        }
        found_.resize(kept);
        for (std::size_t n = 0; n < lines_back && start > read_to; ++n)
          start = std::max(previous_line_start(text_, start), read_to);
      }
      if (read_to >= text_.size()) break;
    }
    return std::move(found_);
  }

  std::vector<CopyStatement> find_in_every_line() {
    read_lines(0, npos);
    return std::move(found_);
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  // Reads the lines from the line start `from` on, up to the end of the first line past `past`
  // after which no INCLUDE waits for its member and END-EXEC; returns where it stopped.
  std::size_t read_lines(std::size_t from, std::size_t past) {
    for (const lines::Line line : lines::each_line(text_, from)) {
      read_line(line);
      if (line.next > past && !recent_.holds_include()) return line.next;
    }
    return text_.size();
  }

  void end_run(std::size_t at) {
    recent_.clear();
    first_run_end_ = std::min(first_run_end_, at);
  }

  void read_line(const lines::Line& line) {
    std::size_t code_begin = line.begin;
    std::size_t code_end = line.content_end;
    if (options_.indicator_position >= 0) {
      const std::size_t at =
          lines::advance_codepoints(text_, line.begin, line.content_end, indicator_);
      if (at >= line.content_end) return;
      const char mark = text_[at];
      if (mark == '*' || mark == '/' || mark == 'D' || mark == 'd') return;
      code_begin = at + 1;
      code_end =
          lines::advance_codepoints(text_, code_begin, line.content_end, lines::kProgramColumns);
    }
    std::size_t i = code_begin;
    while (i < code_end) {
      const char c = text_[i];
      if (is_blank(c)) {
        ++i;
      } else if (c == '*' && i + 1 < code_end && text_[i + 1] == '>') {
        break;
      } else if (is_word_byte(c)) {
        std::size_t end = i;
        while (end < code_end && is_word_byte(text_[end]))
          ++end;
        recent_.push({text_.substr(i, end - i), line.begin});
        i = end;
        if (!recent_.is_include()) continue;
        add_statement(line);
        end_run(i);
      } else {
        end_run(i);
        if (c == '\'' || c == '"') {
          const std::size_t close = text_.substr(0, code_end).find(c, i + 1);
          i = close == npos ? code_end : close;
        }
        ++i;
      }
    }
  }

  void add_statement(const lines::Line& line) {
    const Word& exec = recent_.exec();
    CopyStatement statement;
    statement.member_name = std::string(recent_.member().text);
    statement.start_index = statement.end_index = line.next;
    statement.original_text.clear();
    const std::size_t column =
        lines::codepoint_count(text_, exec.line_begin,
                               static_cast<std::size_t>(exec.text.data() - text_.data())) -
        indicator_ + 7;
    const std::size_t index = counter_.index_of(exec.line_begin);
    const std::int64_t number =
        options_.line_numbers != nullptr && index < options_.line_numbers->size()
            ? (*options_.line_numbers)[index]
            : static_cast<std::int64_t>(index) + 1;
    statement.source_location =
        CopyStatementLocation{source_file_, number, static_cast<std::int64_t>(column)};
    found_.push_back(std::move(statement));
  }

  std::string_view text_;
  const std::string& source_file_;
  const CopyLexerOptions& options_;
  std::size_t indicator_;
  LineCounter counter_;
  RecentWords recent_;
  // Where the first run of words ended in the lines read since the last start.
  std::size_t first_run_end_ = npos;
  std::vector<CopyStatement> found_;
};

}  // namespace

std::vector<CopyStatement> find_sql_includes(std::string_view text, const std::string& source_file,
                                             const CopyLexerOptions& options) {
  return IncludeReader(text, source_file, options).find();
}

namespace detail {

std::vector<CopyStatement> find_sql_includes_in_every_line(std::string_view text,
                                                           const std::string& source_file,
                                                           const CopyLexerOptions& options) {
  return IncludeReader(text, source_file, options).find_in_every_line();
}

}  // namespace detail

void add_sql_includes(std::vector<CopyStatement>& statements, std::string_view text,
                      const std::string& source_file, const CopyLexerOptions& options,
                      const PathResolver& path_resolver, std::vector<core::Diagnostic>* warnings) {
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
