/*
 * Replaces text words by COPY REPLACING clauses and rebuilds the lines around the edits. Clause
 * patterns are cut into words once per span; the text's own words then stream through a short
 * look-ahead window, and the first clause that matches at its front adds an edit to the EditList.
 * Only after the scan has run to the end of the text does LineBuilder replay the edits, in
 * ascending order, into output lines that remember their source line. Changed lines of
 * fixed-format text are last fitted to the margin; without edits, the text comes back as it was.
 */
#include "ostrevan/preprocess/replacing.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/reflow.hpp"
#include "ostrevan/preprocess/text_lines.hpp"
#include "ostrevan/preprocess/text_words.hpp"

namespace ostrevan::preprocess {

namespace lines = detail::lines;
using namespace detail::words;
using detail::OutLine;
using detail::reflow_line;
using detail::rstrip_blanks;
using detail::width_of;

namespace {

struct PatternWord {
  WordKind kind = WordKind::WORD;
  std::string text;
};

struct CompiledClause {
  const ReplacingClause* clause = nullptr;
  std::vector<PatternWord> words;
};

// A pattern has no columns, so it is scanned as free-format text (-1).
std::vector<PatternWord> plain_words(std::string_view text) {
  std::vector<PatternWord> words;
  WordScanner scanner(text, -1);
  TextWord word;
  while (scanner.next(word))
    words.push_back({word.kind, std::string(word.text(text))});
  return words;
}

// Literals must agree byte for byte, while words go through words_equal; for the other kinds the
// same kind is enough, whatever the text.
bool word_matches(const TextWord& word, std::string_view source, const PatternWord& pattern) {
  if (word.kind != pattern.kind) return false;
  switch (pattern.kind) {
    case WordKind::WORD:
      return words_equal(word.text(source), pattern.text);
    case WordKind::LITERAL:
      return word.text(source) == pattern.text;
    default:
      return true;
  }
}

struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  // Points into a clause or into the edit list's store of composed replacements.
  std::string_view replacement;
};

// The edits of one text and the size of the text once they are made, checked against a limit
// as the list grows.
class EditList {
 public:
  EditList(std::size_t text_size, const detail::SizeLimit* limit)
      : size_(text_size), text_size_(text_size), limit_(limit) {}

  void add(std::size_t begin, std::size_t end, std::string_view replacement) {
    size_ += replacement.size();
    size_ -= end - begin;
    // Only growth counts towards the limit: with 900 used of 1000, a 200-byte text whose edits
    // bring it to 310 gives 900 + 110 = 1010 and throws. Edits that shrink the text make room for
    // later ones.
    if (limit_ != nullptr && size_ > text_size_) {
      const auto total = limit_->used + static_cast<std::int64_t>(size_ - text_size_);
      if (total > limit_->maximum) throw TotalExpansionSizeExceededError(total, limit_->maximum);
    }
    edits_.push_back({begin, end, replacement});
  }

  // Edits hold only views, so a composed text is stored here first. The deque leaves its strings
  // in place as it grows, which keeps the views valid.
  void add_composed(std::size_t begin, std::size_t end, std::string replacement) {
    add(begin, end, composed_.emplace_back(std::move(replacement)));
  }

  const std::vector<Edit>& edits() const { return edits_; }

 private:
  std::vector<Edit> edits_;
  std::deque<std::string> composed_;
  std::size_t size_;
  std::size_t text_size_;
  const detail::SizeLimit* limit_;
};

// Adds the edit for a LEADING or TRAILING clause at `word`, if it matches.
bool add_partial_edit(const TextWord& word, std::string_view source, const CompiledClause& compiled,
                      EditList& edits) {
  if (word.kind != WordKind::WORD || compiled.words.size() != 1 ||
      compiled.words[0].kind != WordKind::WORD) {
    return false;
  }
  const std::string_view text = word.text(source);
  const std::string& part = compiled.words[0].text;
  if (text.size() < part.size()) return false;
  const std::string& by = compiled.clause->replacement;
  if (compiled.clause->mode == ReplacingMode::LEADING) {
    if (!ascii_iequals(text.substr(0, part.size()), part)) return false;
    // A word on one line is edited in place: OLD by NEW on OLD-TOTAL touches three bytes. A
    // continued word has a line break between its parts, so offsets in its joined text are not
    // offsets in the source, and the whole word is replaced.
    if (!word.continued) {
      edits.add(word.begin, word.begin + part.size(), by);
    } else {
      edits.add_composed(word.begin, word.end, by + std::string(text.substr(part.size())));
    }
    return true;
  }
  if (!ascii_iequals(text.substr(text.size() - part.size()), part)) return false;
  if (!word.continued) {
    edits.add(word.end - part.size(), word.end, by);
  } else {
    edits.add_composed(word.begin, word.end,
                       std::string(text.substr(0, text.size() - part.size())) + by);
  }
  return true;
}

// Walks the source once: everything before pos_ is already copied or replaced, and li_ is the line
// that pos_ lies on. Edits must therefore come in ascending order without overlap.
class LineBuilder {
 public:
  LineBuilder(std::string_view text, const std::vector<ScannedLine>& scanned)
      : text_(text), lines_(scanned) {}

  void copy_until(std::size_t x) {
    while (li_ < lines_.size()) {
      const ScannedLine& line = lines_[li_];
      const std::size_t stop = std::min(x, line.span.content_end);
      // Noted before the append, because the quote's new offset is counted from the current length
      // of the output line.
      note_open_quote(line, pos_, stop);
      if (stop > pos_) current_.text.append(text_.substr(pos_, stop - pos_));
      pos_ = std::max(pos_, stop);
      if (x <= line.span.content_end) return;
      end_line();
    }
  }

  void replace(const Edit& edit) {
    copy_until(edit.begin);
    current_.text += edit.replacement;
    current_.changed = true;
    bool crossed = false;
    // The replacement stays on the line where the edit begins. Lines wholly inside the edit come
    // out empty instead of vanishing, so there is still one line per source line.
    while (li_ < lines_.size() && edit.end > lines_[li_].span.content_end) {
      end_line();
      crossed = true;
    }
    if (crossed && li_ < lines_.size()) {
      current_.changed = true;
      // Blanks stand in for the replaced start of the last line, so the text after the edit keeps
      // its column: an edit ending after 20 code points leaves 20 blanks.
      current_.text.assign(lines::codepoint_count(text_, lines_[li_].span.begin, edit.end), ' ');
    }
    pos_ = edit.end;
  }

  std::vector<OutLine> finish() {
    copy_until(text_.size());
    // Still on a line here only if the text has no final line end; otherwise copy_until has
    // already closed the last one.
    if (li_ < lines_.size()) out_.push_back(std::move(current_));
    return std::move(out_);
  }

 private:
  void note_open_quote(const ScannedLine& line, std::size_t from, std::size_t to) {
    if (line.open_quote && *line.open_quote >= from && *line.open_quote < to) {
      current_.open_quote = current_.text.size() + (*line.open_quote - from);
      current_.open_quote_column = lines::codepoint_count(text_, line.span.begin, *line.open_quote);
    }
  }

  void end_line() {
    out_.push_back(std::move(current_));
    current_ = OutLine{};
    ++li_;
    current_.source = li_;
    pos_ = li_ < lines_.size() ? lines_[li_].span.begin : text_.size();
  }

  std::string_view text_;
  const std::vector<ScannedLine>& lines_;
  std::size_t li_ = 0;
  std::size_t pos_ = 0;
  OutLine current_;
  std::vector<OutLine> out_;
};

// Keeps a continued literal at its column and breaks a changed line that runs past the margin.
void settle_changed_line(OutLine line, int indicator_position, std::vector<OutLine>& out) {
  const std::size_t margin = static_cast<std::size_t>(indicator_position) + lines::kLineColumns;
  const bool blank = rstrip_blanks(line.text).empty();
  if (blank) {
    line.text.clear();
    out.push_back(std::move(line));
    return;
  }
  // The blanks after an open literal belong to its value up to the margin, so only lines without
  // one are trimmed.
  if (!line.open_quote) line.text.resize(rstrip_blanks(line.text).size());
  std::optional<std::string> literal_line;
  if (line.open_quote) {
    const std::size_t quote = *line.open_quote;
    const std::size_t column = lines::codepoint_count(line.text, 0, quote);
    // For the same reason the quote has to stay in its column. A quote moved from index 30 to 26
    // gets 4 blanks in front; one pushed to 34 goes to a line of its own, after 30 blanks.
    if (column < line.open_quote_column) {
      line.text.insert(quote, line.open_quote_column - column, ' ');
    } else if (column > line.open_quote_column) {
      literal_line = std::string(line.open_quote_column, ' ') + line.text.substr(quote);
      line.text = std::string(rstrip_blanks(std::string_view(line.text).substr(0, quote)));
    }
  }
  if (width_of(line.text) > margin) {
    for (auto& piece : reflow_line(std::move(line.text), indicator_position)) {
      out.push_back({std::move(piece), line.source, true, std::nullopt, 0});
    }
  } else {
    out.push_back(std::move(line));
  }
  if (literal_line)
    out.push_back({std::move(*literal_line), out.back().source, true, std::nullopt, 0});
}

}  // namespace

namespace detail {

std::string apply_replacing_clauses(std::string_view text,
                                    const std::vector<ReplacingClause>& clauses,
                                    int indicator_position, std::vector<std::size_t>* line_sources,
                                    const SizeLimit* limit) {
  return apply_replacing_spans(text, {{0, &clauses}}, indicator_position, line_sources, limit);
}

std::string apply_replacing_spans(std::string_view text, const std::vector<ClauseSpan>& spans,
                                  int indicator_position, std::vector<std::size_t>* line_sources,
                                  const SizeLimit* limit) {
  // Free-format text (a negative indicator position) has no margin to keep.
  const bool free = indicator_position < 0;
  std::vector<std::vector<CompiledClause>> compiled_spans;
  std::size_t longest = 1;
  bool any = false;
  for (const auto& span : spans) {
    // Added even for a span without clauses, so that compiled_spans and spans share one index.
    std::vector<CompiledClause>& compiled = compiled_spans.emplace_back();
    if (span.clauses == nullptr) continue;
    for (const auto& clause : *span.clauses) {
      // The entry points to the caller's clause and the edits view its replacement, so the clauses
      // must stay alive and unmoved until the lines are built.
      CompiledClause entry{&clause, plain_words(clause.pattern)};
      // A full pattern without words would match at any word, and words[n - 1] would then be out
      // of range.
      if (entry.words.empty()) continue;
      if (clause.mode != ReplacingMode::FULL &&
          (entry.words.size() != 1 || entry.words[0].kind != WordKind::WORD)) {
        continue;
      }
      longest = std::max(longest, entry.words.size());
      compiled.push_back(std::move(entry));
      any = true;
    }
  }
  if (!any || text.empty()) {
    identity_sources(text, line_sources);
    return std::string(text);
  }
  std::size_t span_index = 0;

  // The words are read as they are matched, at most `longest` of them held at a time.
  std::vector<ScannedLine> scanned;
  WordScanner scanner(text, indicator_position, &scanned);
  std::deque<TextWord> words;
  bool more = true;
  const auto fill = [&] {
    while (more && words.size() < longest) {
      TextWord word;
      more = scanner.next(word);
      if (more) words.push_back(std::move(word));
    }
  };
  EditList edits(text.size(), limit);
  for (fill(); !words.empty(); fill()) {
    // The clauses in force where the word starts.
    while (span_index + 1 < spans.size() && spans[span_index + 1].begin <= words.front().begin)
      ++span_index;
    std::size_t consumed = 0;
    for (const auto& entry : compiled_spans[span_index]) {
      if (entry.clause->mode != ReplacingMode::FULL) {
        if (add_partial_edit(words.front(), text, entry, edits)) {
          consumed = 1;
          break;
        }
        continue;
      }
      const std::size_t n = entry.words.size();
      if (n > words.size()) continue;
      bool all = true;
      for (std::size_t k = 0; k < n && all; ++k)
        all = word_matches(words[k], text, entry.words[k]);
      if (!all) continue;
      edits.add(words.front().begin, words[n - 1].end, entry.clause->replacement);
      consumed = n;
      break;
    }
    // The words of a match are skipped together, so edits never overlap and replacement text is
    // not matched again. Without a match one word goes: for pattern A B, the text A A B drops the
    // first A and matches at the second.
    words.erase(words.begin(),
                words.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(consumed, 1)));
  }
  if (edits.edits().empty()) {
    identity_sources(text, line_sources);
    return std::string(text);
  }

  LineBuilder builder(text, scanned);
  for (const auto& edit : edits.edits())
    builder.replace(edit);
  std::vector<OutLine> built = builder.finish();

  std::vector<OutLine> settled;
  settled.reserve(built.size() + 8);
  for (auto& line : built) {
    if (line.changed && !free) {
      settle_changed_line(std::move(line), indicator_position, settled);
    } else {
      settled.push_back(std::move(line));
    }
  }
  // Once an edit is made, every line end becomes a line feed, whereas the early returns keep those
  // of the input.
  return join_out_lines(settled, ends_with_break(text), line_sources);
}

}  // namespace detail

std::string apply_replacing_clauses(std::string_view text,
                                    const std::vector<ReplacingClause>& clauses,
                                    int indicator_position) {
  return detail::apply_replacing_clauses(text, clauses, indicator_position, nullptr);
}

}  // namespace ostrevan::preprocess
