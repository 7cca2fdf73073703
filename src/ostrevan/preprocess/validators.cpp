/*
 * Checks a copybook in two independent ways and returns the findings as warnings. The content
 * check counts control characters and overlong lines in the raw bytes, and throws when the share
 * of control characters is too high for COBOL text. The level check takes the first level number
 * of the copybook and compares it with what look_back finds nearest before the COPY statement. It
 * expects normalized lines, whose first character is the indicator. The two checks share no state.
 */
#include "ostrevan/preprocess/validators.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess {

namespace lines = detail::lines;

namespace {

constexpr std::size_t kMaxReportedLines = 5;
constexpr std::size_t kReferenceLineColumns = 80;

// Tabs, line ends, vertical tabs, form feeds and U+0085 are layout and do not count; the rest of
// the C0 and C1 ranges and DEL do.
bool is_control(char32_t c) {
  if (c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085') {
    return false;
  }
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

// Collects per-line findings and reports the first few.
class LineReport {
 public:
  explicit LineReport(std::string what) : what_(std::move(what)) {}
  void add(std::int64_t line) {
    // Keeps the first five line numbers but counts all, so seven findings end in "and 2 more".
    if (lines_.size() < kMaxReportedLines) lines_.push_back(line);
    ++count_;
  }
  void emit(const std::string& path, std::vector<core::Diagnostic>& out) const {
    if (count_ == 0) return;
    std::string shown;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) shown += ", ";
      shown += std::to_string(lines_[i]);
    }
    if (count_ > lines_.size()) shown += fmt::format(" and {} more", count_ - lines_.size());
    // front() is valid because a count above zero means at least one line was stored. The
    // diagnostic points at that first line.
    out.push_back(core::Diagnostic::in_file(
        core::DiagnosticCode::copybook_content, path, lines_.front(),
        fmt::format("{} on line{} {}", what_, count_ == 1 ? "" : "s", shown)));
  }

 private:
  std::string what_;
  std::vector<std::int64_t> lines_;
  std::size_t count_ = 0;
};

}  // namespace

std::vector<core::Diagnostic> validate_copybook_content(std::string_view text,
                                                        const std::string& path,
                                                        std::string_view raw_content,
                                                        bool reference_format) {
  (void)text;
  std::vector<core::Diagnostic> warnings;
  LineReport controls("control characters");
  LineReport long_lines("text past column 80, which is not read");
  std::size_t characters = 0;
  std::size_t control_count = 0;
  std::size_t nul_count = 0;
  std::int64_t number = 0;
  for (const lines::Line& line : lines::each_line(raw_content)) {
    ++number;
    // Decoding first makes both the counts and the 80-column limit work in characters, not bytes.
    const std::u32string decoded = core::text::decode_utf8(lines::content_of(raw_content, line));
    // The extra one stands for the line end, whatever its length in bytes.
    characters += decoded.size() + 1;
    bool has_control = false;
    for (const char32_t c : decoded) {
      if (!is_control(c)) continue;
      has_control = true;
      ++control_count;
      if (c == 0) ++nul_count;
    }
    if (has_control) controls.add(number);
    if (reference_format && decoded.size() > kReferenceLineColumns) {
      // Blanks and tabs past column 80 lose nothing when unread, so they give no warning.
      const bool text_past_80 = std::any_of(decoded.begin() + kReferenceLineColumns, decoded.end(),
                                            [](char32_t c) { return c != U' ' && c != U'\t'; });
      if (text_past_80) long_lines.add(number);
    }
  }
  // Throws when NULs exceed 1 percent or control characters 10 percent: of 1000 characters, 11
  // NULs are too many and 10 are not. This comes before the reports are emitted, so the caller
  // gets either the exception or the warnings.
  if (characters > 0 && (nul_count * 100 > characters || control_count * 10 > characters)) {
    throw CopybookSyntaxError(
        path, fmt::format("not COBOL text: {} of {} characters are control characters ({} NUL); "
                          "a binary file, or decoded with the wrong codec",
                          control_count, characters, nul_count));
  }
  controls.emit(path, warnings);
  long_lines.emit(path, warnings);
  return warnings;
}

namespace {

// Bounds the backward search in a long program; blank and comment lines count towards it.
constexpr std::size_t kMaxLinesLookedBack = 2000;

// Accepts one or two digits, so 1 and 01 are the same level. Numbers such as 00 and 50 are no
// levels and give nothing.
std::optional<int> level_number(std::string_view word) {
  if (word.empty() || word.size() > 2) return std::nullopt;
  int value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if ((value >= 1 && value <= 49) || value == 66 || value == 77 || value == 88) return value;
  return std::nullopt;
}

struct Word {
  // A view into the scanned line, whose storage must outlive the word.
  std::string_view text;
  // Followed by a separator period.
  bool ends_entry = false;
};

// Words of a line's program text (indicator first), up to a floating comment; literals are
// skipped.
std::vector<Word> line_words(std::string_view line) {
  std::vector<Word> words;
  if (line.empty()) return words;
  // The first character is always taken as the indicator and never becomes part of a word.
  const char indicator = line[0];
  if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd') return words;
  std::size_t i = 1;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '*' && i + 1 < line.size() && line[i + 1] == '>') break;
    if (c == '"' || c == '\'') {
      // A doubled quote reads as two adjacent literals, which are both skipped. An unclosed
      // literal takes the rest of the line and ends the loop.
      std::size_t j = i + 1;
      while (j < line.size() && line[j] != c)
        ++j;
      i = j + 1;
      // In VALUE 'A'. the period follows a skipped literal, so it is credited to VALUE, the last
      // word kept.
      if (i < line.size() && line[i] == '.' && !words.empty()) words.back().ends_entry = true;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '"' &&
           line[j] != '\'')
      ++j;
    Word word{line.substr(i, j - i), false};
    // Only a period before a blank or the line end closes the entry, so the one inside 9.99 stays
    // in the word.
    if (word.text.size() >= 1 && word.text.back() == '.' &&
        (j == line.size() || line[j] == ' ' || line[j] == '\t')) {
      word.text.remove_suffix(1);
      word.ends_entry = true;
    }
    if (!word.text.empty()) {
      words.push_back(word);
    } else if (word.ends_entry && !words.empty()) {
      // A period standing alone closes the entry of the word before it.
      words.back().ends_entry = true;
    }
    i = j;
  }
  return words;
}

std::string upper(std::string_view s) {
  return core::text::ascii_upper(s);
}

// Expects the word in upper case; look_back uses it on the first word of a line to tell procedure
// code from data entries.
bool is_procedure_word(std::string_view word) {
  static constexpr std::array<std::string_view, 30> kVerbs = {
      "MOVE",    "PERFORM",  "IF",       "ELSE",   "END-IF",   "DISPLAY",    "CALL",   "COMPUTE",
      "ADD",     "SUBTRACT", "MULTIPLY", "DIVIDE", "EVALUATE", "WHEN",       "GO",     "EXEC",
      "READ",    "WRITE",    "OPEN",     "CLOSE",  "SET",      "INITIALIZE", "STRING", "UNSTRING",
      "INSPECT", "EXIT",     "STOP",     "GOBACK", "CONTINUE", "ACCEPT"};
  return std::find(kVerbs.begin(), kVerbs.end(), word) != kVerbs.end();
}

// Expects upper case. The words beside PIC and PICTURE let an entry count as elementary without a
// picture.
bool is_elementary_word(std::string_view word) {
  static constexpr std::array<std::string_view, 11> kWords = {
      "PIC",    "PICTURE",         "INDEX",           "POINTER",          "COMP-1",
      "COMP-2", "COMPUTATIONAL-1", "COMPUTATIONAL-2", "FUNCTION-POINTER", "PROCEDURE-POINTER",
      "OBJECT"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (const lines::Line& line : lines::each_line(text)) {
    out.push_back(lines::content_of(text, line));
  }
  return out;
}

struct Entry {
  int level = 0;
  std::string name;
  // Assumed until read_entry meets one of the elementary words.
  bool group = true;
};

// What stands before the COPY statement.
struct Before {
  // look_back sets at most one of these three, and none when it finds nothing that decides.
  std::optional<Entry> entry;
  bool after_header = false;
  bool procedure = false;
};

// The entry that starts at word `k` of `words` (line `line_index` of `all`): its group or
// elementary kind from its words up to the period.
Entry read_entry(const std::vector<std::string_view>& all, std::size_t line_index,
                 std::vector<Word> words, std::size_t k) {
  Entry entry;
  // words[k] must be a level number, as look_back has made sure; the optional is read unchecked.
  entry.level = *level_number(words[k].text);
  // A level number that is the last word on its line gets the name FILLER.
  entry.name = k + 1 < words.size() ? std::string(words[k + 1].text) : std::string("FILLER");
  // Reads at most 50 lines, the first included, so a missing period cannot pull in the rest of the
  // program. What was found by then is returned.
  for (std::size_t i = line_index; i < all.size() && i < line_index + 50; ++i) {
    if (i > line_index) {
      words = line_words(all[i]);
      k = 0;
    }
    for (std::size_t w = k; w < words.size(); ++w) {
      const bool own_level = i == line_index && w == k;
      // Tested before the period, because one word can carry both, as POINTER. does.
      if (!own_level && is_elementary_word(upper(words[w].text))) entry.group = false;
      if (words[w].ends_entry) return entry;
    }
    k = 0;
  }
  return entry;
}

Before look_back(std::string_view pre_context) {
  Before before;
  const std::vector<std::string_view> all = split_lines(pre_context);
  std::size_t looked = 0;
  // Walks upwards from the line nearest the COPY statement, so the first line that decides wins.
  for (std::size_t i = all.size(); i-- > 0 && looked < kMaxLinesLookedBack; ++looked) {
    // A continuation line may start with the tail of a split word, which could be mistaken for a
    // level number or a verb.
    if (!all[i].empty() && all[i][0] == '-') continue;
    const std::vector<Word> words = line_words(all[i]);
    if (words.empty()) continue;
    // The last entry that starts on this line.
    std::optional<std::size_t> start;
    for (std::size_t k = 0; k < words.size(); ++k) {
      // Later entries overwrite earlier ones: in 01 A. 05 B PIC X. the result is the 05, since A
      // ends its entry.
      if ((k == 0 || words[k - 1].ends_entry) && level_number(words[k].text)) start = k;
    }
    if (start) {
      Entry entry = read_entry(all, i, words, *start);
      if (entry.level == 88 || entry.level == 66) {
        // A condition name or RENAMES entry: the item before it decides.
        continue;
      }
      before.entry = std::move(entry);
      return before;
    }
    // A line without a level number may still be a header or a statement. If it is neither, such
    // as a lone PIC clause, the search moves on upwards.
    const std::string first = upper(words[0].text);
    for (std::size_t k = 0; k < words.size(); ++k) {
      const std::string word = upper(words[k].text);
      // Has to come before the general DIVISION test, which would report a data header instead.
      if (word == "DIVISION" && k > 0 && upper(words[k - 1].text) == "PROCEDURE") {
        before.procedure = true;
        return before;
      }
      if (word == "SECTION" || word == "DIVISION") {
        before.after_header = true;
        return before;
      }
    }
    if (first == "FD" || first == "SD" || first == "RD" || first == "CD") {
      before.after_header = true;
      return before;
    }
    if (is_procedure_word(first)) {
      before.procedure = true;
      return before;
    }
  }
  return before;
}

std::optional<int> first_level(std::string_view text) {
  for (const lines::Line& line : lines::each_line(text)) {
    const std::vector<Word> words = line_words(lines::content_of(text, line));
    if (words.empty()) continue;
    // The first line with words decides alone; if it does not start with a level number, the
    // copybook is taken to have none.
    return level_number(words[0].text);
  }
  return std::nullopt;
}

}  // namespace

std::vector<core::Diagnostic> validate_level_numbers(std::string_view pre_context,
                                                     std::string_view text,
                                                     const std::string& path) {
  std::vector<core::Diagnostic> warnings;
  const auto warn = [&](std::string message) {
    warnings.push_back(core::Diagnostic::in_file(core::DiagnosticCode::copybook_level, path, 0,
                                                 std::move(message)));
  };
  const std::optional<int> level = first_level(text);
  // Levels 66 and 88 refer to items already described, so their number says nothing about nesting.
  if (!level || *level == 66 || *level == 88) return warnings;
  const Before before = look_back(pre_context);
  // Among procedure statements there is no data item to compare with.
  if (before.procedure) return warnings;
  if (before.after_header && !before.entry) {
    if (*level != 1 && *level != 77) {
      warn(fmt::format(
          "the copybook starts at level {:02d} right after a section or file header, where "
          "level 01 or 77 is expected",
          *level));
    }
    return warnings;
  }
  if (!before.entry) return warnings;
  const Entry& entry = *before.entry;
  if (entry.level == 77) {
    if (*level != 1 && *level != 77) {
      warn(fmt::format(
          "the copybook starts at level {:02d} right after level-77 item {}, where level 01 "
          "or 77 is expected",
          *level, entry.name));
    }
  } else if (entry.group && *level <= entry.level) {
    // After a group at level 05, a copybook starting at 05 or 01 leaves the group empty, while one
    // starting at 10 fills it.
    warn(
        fmt::format("the copybook starts at level {:02d} right after group item {} (level {:02d}), "
                    "which is left without subordinate items",
                    *level, entry.name, entry.level));
  } else if (!entry.group && *level > entry.level && *level != 77) {
    // After an elementary item at level 05, a start at 10 is reported and one at 05 or 01 is not.
    // Level 77 is exempt because it stands alone despite its high number.
    warn(fmt::format(
        "the copybook's first item (level {:02d}) would be subordinate to elementary item "
        "{} (level {:02d})",
        *level, entry.name, entry.level));
  }
  return warnings;
}

}  // namespace ostrevan::preprocess
