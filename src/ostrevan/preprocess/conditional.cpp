/*
 * Walks a text once, line by line, and blanks what conditional directives switch off. directive_of
 * finds a directive, words_of cuts it up, and the main loop acts on its first word. A >>IF hands
 * its words to ConditionEvaluator, which reads them against the symbol table as it stands at that
 * line, so a >>DEFINE counts for the lines after it. The flag `active` tells whether the current
 * line is kept, and the stack of Branch records restores it as nested blocks close.
 */
#include "ostrevan/preprocess/conditional.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess {

namespace lines = detail::lines;

namespace {

// The directive of a line: its text from ">>" on, or empty when the line holds none. The
// directive must be the first thing in the line's program text: after columns 1-7 of a line
// as written, or after the indicator of a stripped line.
std::string_view directive_of(std::string_view line) {
  const auto first_text = [](std::string_view s) -> std::string_view {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
      ++i;
    return s.substr(i);
  };
  // The line is tried whole first, which serves a stripped line; the second try skips seven bytes,
  // so a sequence number does not hide the directive.
  std::string_view text = first_text(line);
  if (text.substr(0, 2) == ">>") return text;
  // Columns 1-6 may hold a sequence number; column 7 must be blank.
  if (line.size() > 7 && line[6] == ' ') {
    text = first_text(line.substr(7));
    if (text.substr(0, 2) == ">>") return text;
  }
  return {};
}

// Cuts a directive into words: IF A="x y" gives IF, A, = and "x y". Literals keep their quotes, so
// value_of can tell them from plain words and a quoted keyword is not taken for the keyword.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == ',' || c == ';') {
      ++i;
      continue;
    }
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '>') break;
    std::size_t j = i;
    if (c == '"' || c == '\'') {
      j = i + 1;
      while (j < text.size()) {
        if (text[j] == c) {
          // A doubled quote stands for one quote inside the literal, so both are passed over and
          // the literal stays open.
          if (j + 1 < text.size() && text[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
    } else if (c == '=' || c == '<' || c == '>') {
      // Comparison signs in a row make one word, so <> reaches the evaluator as a single operator.
      j = i + 1;
      while (j < text.size() && (text[j] == '=' || text[j] == '<' || text[j] == '>'))
        ++j;
    } else {
      while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '=' &&
             text[j] != '<' && text[j] != '>' && text[j] != '"' && text[j] != '\'') {
        ++j;
      }
      // A final separator period belongs to no word.
      if (j > i + 1 && text[j - 1] == '.' && (j == text.size() || text[j] == ' ')) --j;
      if (j == i) j = i + 1;
    }
    words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

std::string upper(std::string_view s) {
  return core::text::ascii_upper(s);
}

// A literal's value, or the word itself.
std::string value_of(const std::string& word) {
  if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'') &&
      word.back() == word.front()) {
    const char quote = word.front();
    std::string value;
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
      value += word[i];
      // The test against the word's end keeps the closing quote out of a pair: 'it''s' has its
      // pair at 3 and 4 and gives it's.
      if (word[i] == quote && i + 2 < word.size() && word[i + 1] == quote) ++i;
    }
    return value;
  }
  return word;
}

// Recursive descent over the words: disjunction calls conjunction, which calls comparison, so AND
// binds before OR. The methods share the cursor pos_ and pass an absent value upwards when a part
// cannot be read. Words and symbols are held by reference and must outlive the object; the
// symbols' names must be in upper case.
class ConditionEvaluator {
 public:
  ConditionEvaluator(const std::vector<std::string>& words, std::size_t start,
                     const std::map<std::string, std::string>& symbols)
      : words_(words), pos_(start), symbols_(symbols) {}

  // The value of the whole condition; absent when it cannot be read.
  std::optional<bool> evaluate() {
    auto value = disjunction();
    if (!value || pos_ != words_.size()) return std::nullopt;
    return value;
  }

 private:
  bool at(std::string_view keyword) const {
    return pos_ < words_.size() && upper(words_[pos_]) == keyword;
  }

  std::optional<bool> disjunction() {
    auto value = conjunction();
    while (value && at("OR")) {
      ++pos_;
      // Read even when the left side already decides the result, because the cursor must move past
      // the right side and an unreadable one must be noticed.
      auto right = conjunction();
      if (!right) return std::nullopt;
      value = *value || *right;
    }
    return value;
  }

  std::optional<bool> conjunction() {
    auto value = comparison();
    while (value && at("AND")) {
      ++pos_;
      auto right = comparison();
      if (!right) return std::nullopt;
      value = *value && *right;
    }
    return value;
  }

  std::optional<bool> comparison() {
    bool negate = false;
    while (at("NOT")) {
      negate = !negate;
      ++pos_;
    }
    if (pos_ >= words_.size()) return std::nullopt;
    const std::string name = upper(words_[pos_++]);
    const auto symbol = symbols_.find(name);
    if (at("IS")) ++pos_;
    bool invert = false;
    if (at("NOT")) {
      invert = true;
      ++pos_;
    }
    std::optional<bool> result;
    if (at("DEFINED")) {
      ++pos_;
      result = symbol != symbols_.end();
    } else if (at("=") || at("<>")) {
      const bool equal_test = at("=");
      ++pos_;
      if (pos_ >= words_.size()) return std::nullopt;
      const std::string value = value_of(words_[pos_++]);
      // A symbol that is not defined equals nothing, so = gives false and <> gives true for it.
      // Values compare without regard to case.
      const bool equal = symbol != symbols_.end() && upper(symbol->second) == upper(value);
      result = equal_test ? equal : !equal;
    } else {
      return std::nullopt;
    }
    // With X set to 5, NOT X IS NOT = 5 starts as true, becomes false by `invert` and true again
    // by `negate`.
    return (*result != invert) != negate;
  }

  const std::vector<std::string>& words_;
  std::size_t pos_;
  const std::map<std::string, std::string>& symbols_;
};

// One open >>IF. Its parent_active is the state outside the block: it limits the >>ELSE part and
// is put back at >>END-IF.
struct Branch {
  bool parent_active = true;
  bool taken = false;  // the IF part was active
  bool in_else = false;
  std::int64_t line = 0;
};

}  // namespace

std::string preprocess_conditional_compilation(std::string_view text,
                                               const std::map<std::string, std::string>& symbols,
                                               const ConditionalOptions& options) {
  // Most texts have no directive at all.
  std::map<std::string, std::string> defined;
  for (const auto& [name, value] : symbols)
    defined[upper(name)] = value;
  // The upper-cased table is built before this shortcut, since final_symbols is filled even for a
  // text without directives.
  if (text.find(">>") == std::string_view::npos) {
    if (options.final_symbols != nullptr) *options.final_symbols = std::move(defined);
    return std::string(text);
  }
  const auto original = [&](std::int64_t line) {
    const auto index = static_cast<std::size_t>(line - 1);
    if (options.line_numbers != nullptr && index < options.line_numbers->size())
      return (*options.line_numbers)[index];
    return line;
  };
  const auto warn = [&](std::int64_t line, const std::string& message) {
    if (options.warnings == nullptr) return;
    options.warnings->push_back(
        core::Diagnostic::in_file(core::DiagnosticCode::conditional_directive, options.source_label,
                                  original(line), message));
  };

  std::vector<Branch> branches;
  bool active = true;
  std::string out;
  out.reserve(text.size());
  std::int64_t number = 0;
  for (const lines::Line& line : lines::each_line(text)) {
    ++number;
    const std::string_view content = lines::content_of(text, line);
    const std::string_view line_end = text.substr(line.content_end, line.next - line.content_end);
    const std::string_view directive = directive_of(content);
    const std::vector<std::string> words =
        directive.empty() ? std::vector<std::string>{} : words_of(directive.substr(2));
    const std::string keyword = words.empty() ? std::string() : upper(words[0]);

    if (keyword == "IF") {
      // An >>IF in an inactive part is pushed too, so that its >>END-IF closes the right block,
      // but its condition is not evaluated and brings no warning.
      Branch branch{active, false, false, number};
      std::optional<bool> condition;
      if (active) {
        condition = ConditionEvaluator(words, 1, defined).evaluate();
        if (!condition) {
          warn(number, "cannot read the >>IF condition " +
                           core::text::py_repr(std::string(directive)) + "; taken as false");
        }
      }
      branch.taken = active && condition.value_or(false);
      active = branch.taken;
      branches.push_back(branch);
    } else if (keyword == "ELSE") {
      if (branches.empty()) {
        warn(number, ">>ELSE without >>IF");
      } else {
        Branch& branch = branches.back();
        if (branch.in_else)
          warn(number,
               "second >>ELSE for the >>IF of line " + std::to_string(original(branch.line)));
        branch.in_else = true;
        // Worked out from the branch, not by flipping `active`, so a second >>ELSE leaves the
        // state as the first one set it.
        active = branch.parent_active && !branch.taken;
      }
    } else if (keyword == "END-IF") {
      if (branches.empty()) {
        warn(number, ">>END-IF without >>IF");
      } else {
        active = branches.back().parent_active;
        branches.pop_back();
      }
    } else if (keyword == "DEFINE") {
      if (active) {
        std::size_t k = 1;
        if (k < words.size() && upper(words[k]) == "CONSTANT") ++k;
        if (k >= words.size()) {
          warn(number, ">>DEFINE without a name");
        } else {
          const std::string name = upper(words[k++]);
          if (k < words.size() && upper(words[k]) == "AS") ++k;
          if (k < words.size() && upper(words[k]) == "OFF") {
            defined.erase(name);
          } else {
            // A name without a value gets an empty one and still counts as DEFINED.
            defined[name] = k < words.size() ? value_of(words[k]) : std::string();
          }
        }
      }
    } else if (active) {
      out.append(content);
      out.append(line_end);
      continue;
    }
    out.append(line_end);
  }
  // Blocks still open are reported from the innermost outwards.
  for (auto it = branches.rbegin(); it != branches.rend(); ++it) {
    warn(it->line, ">>IF without >>END-IF");
  }
  if (options.final_symbols != nullptr) *options.final_symbols = std::move(defined);
  return out;
}

}  // namespace ostrevan::preprocess
