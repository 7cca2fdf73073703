/*
 * Finds COPY and REPLACE statements in COBOL text and turns each readable one into a record with
 * its byte range and location. Two scanners take turns: CopyFinder looks quickly for places where
 * the keyword may stand, and at each of them CopyParser starts a WordScanner at the beginning of
 * that line to confirm the keyword and read the statement word by word. The finder is then resumed
 * behind the last word used, or at a word that was put back, so the text inside a finished
 * statement is not searched again.
 */
#include "ostrevan/preprocess/copy_statement_parser.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/text_lines.hpp"
#include "ostrevan/preprocess/text_words.hpp"

namespace ostrevan::preprocess {

namespace lines = detail::lines;
using namespace detail::words;

CopyStatementLexer::CopyStatementLexer(std::string_view text, std::string source_file,
                                       CopyLexerOptions options)
    : text_(text), source_file_(std::move(source_file)), options_(options) {}

namespace {

// The first byte of the line that holds text[pos].
std::size_t line_start_before(std::string_view text, std::size_t pos) {
  // A line ends at LF, CR or the UTF-8 pair C2 85 (NEL). The byte before `pos` is tested, so a
  // `pos` at the start of a line gives itself.
  while (pos > 0) {
    const auto c = static_cast<unsigned char>(text[pos - 1]);
    if (c == '\n' || c == '\r') break;
    if (c == 0x85 && pos >= 2 && static_cast<unsigned char>(text[pos - 2]) == 0xC2) break;
    --pos;
  }
  return pos;
}

// Characters that may stand right before or after the keyword. A hyphen is not among them, so
// COPY-FILE and MY-COPY are not taken for COPY.
bool is_word_separator(char c) {
  return is_blank(c) || c == '.' || c == ',' || c == ';' || c == '(' || c == ')' || c == ':' ||
         c == '"' || c == '\'' || c == '=';
}

// Finds the places where the word COPY (or another keyword: REPLACE) may stand, fast: outside
// literals (continued ones included), comment and debugging lines and floating comments, and not as
// the continued part of a word. The word scanner has the last word on each place.
class CopyFinder {
 public:
  struct Found {
    std::size_t at = 0;
    std::size_t line_begin = 0;
    std::size_t line = 0;
  };

  CopyFinder(std::string_view text, int indicator_position, std::string_view keyword)
      : text_(text), indicator_position_(indicator_position), keyword_(keyword) {
    for (const unsigned char c : {'"', '\'', '*'})
      stops_[c] = true;
    stops_[static_cast<unsigned char>(keyword.front())] = true;
    stops_[static_cast<unsigned char>(keyword.front() - 'A' + 'a')] = true;
  }

  // Returns the next candidate, or nothing at the end of the text. The position, the line and an
  // open literal are kept between calls, so each call goes on where the last one stopped.
  std::optional<Found> next() {
    for (;;) {
      if (!in_line_) {
        if (line_next_ >= text_.size()) return std::nullopt;
        start_line();
        continue;
      }
      while (pos_ < code_end_) {
        if (!in_literal_) {
          while (pos_ < code_end_ && !stops_[static_cast<unsigned char>(text_[pos_])])
            ++pos_;
          if (pos_ >= code_end_) break;
        }
        if (in_literal_) {
          const void* quote = std::memchr(text_.data() + pos_, quote_, code_end_ - pos_);
          if (quote == nullptr) {
            // The literal flag stays set, and start_line decides whether a continuation line
            // carries the literal on.
            pos_ = code_end_;  // open at the end of the line
            break;
          }
          const auto k = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
          // In "A""B" the two middle quotes are one character of the literal, so the search for
          // its end goes on after both.
          if (k + 1 < code_end_ && text_[k + 1] == quote_) {
            pos_ = k + 2;
            continue;
          }
          in_literal_ = false;
          pos_ = k + 1;
          continue;
        }
        const char c = text_[pos_];
        if (c == '"' || c == '\'') {
          in_literal_ = true;
          quote_ = c;
          ++pos_;
          continue;
        }
        if (c == '*' && pos_ + 1 < code_end_ && text_[pos_ + 1] == '>' && token_start(pos_)) {
          pos_ = code_end_;
          break;
        }
        if (stops_[static_cast<unsigned char>(c)] && c != '*' && token_start(pos_) &&
            is_keyword_at(pos_)) {
          const Found found{pos_, line_begin_, line_index_};
          pos_ += keyword_.size();
          return found;
        }
        ++pos_;
      }
      in_line_ = false;
    }
  }

  // Goes on from `at`, outside any literal, on line `line` that starts at `line_begin`.
  void resume(std::size_t line_begin, std::size_t line, std::size_t at) {
    line_next_ = line_begin;
    next_index_ = line;
    // Cleared before start_line, so that a continuation line is read as continuing a word and not
    // a literal. The position is then raised to `at`, but stays later if start_line has already
    // skipped a continued word beyond it.
    in_literal_ = false;
    start_line();
    pos_ = std::max(pos_, at);
  }

 private:
  void start_line() {
    const lines::Line line = lines::next_line(text_, line_next_);
    line_next_ = line.next;
    line_begin_ = line.begin;
    line_index_ = next_index_++;
    // Stays false on the early returns below, so next() passes over lines that are too short,
    // blank, comments or debugging lines. Those returns leave in_literal_ as it is, so a literal
    // can be continued after such a line.
    in_line_ = false;
    std::size_t code_begin = line.begin;
    std::size_t code_end = line.content_end;
    char indicator = ' ';
    if (indicator_position_ >= 0) {
      // Columns are counted in code points, so a multi-byte character in the sequence area does
      // not shift the indicator.
      const std::size_t at = lines::advance_codepoints(
          text_, line.begin, line.content_end, static_cast<std::size_t>(indicator_position_));
      if (at >= line.content_end) return;
      indicator = text_[at];
      if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd') return;
      code_begin = at + 1;
      code_end =
          lines::advance_codepoints(text_, code_begin, line.content_end, lines::kProgramColumns);
    }
    std::size_t k = code_begin;
    while (k < code_end && is_blank(text_[k]))
      ++k;
    if (k == code_end) return;
    code_begin_ = code_begin;
    code_end_ = code_end;
    pos_ = code_begin;
    in_line_ = true;
    if (indicator != '-') {
      in_literal_ = false;  // a literal left open ends with its line
      return;
    }
    if (in_literal_) {
      // A continued literal opens again with the same quote, and its text goes on after it.
      // Without that quote the literal is given up and the line is read as code.
      if (text_[k] == quote_) {
        pos_ = k + 1;
      } else {
        in_literal_ = false;
        pos_ = k;
      }
      return;
    }
    // The first word continues the last word of the line before.
    pos_ = k;
    // A line that continues MY with COPY holds part of the word MYCOPY, so everything up to the
    // first separator is skipped.
    while (pos_ < code_end_ && !is_word_separator(text_[pos_]))
      ++pos_;
  }

  bool token_start(std::size_t i) const {
    // At the first code position the byte before is the indicator, belongs to another line or does
    // not exist, so it is not looked at.
    return i == code_begin_ || is_word_separator(text_[i - 1]);
  }

  bool is_keyword_at(std::size_t i) const {
    const std::size_t n = keyword_.size();
    // The keyword must fit on this line. One that ends exactly at the code end is accepted, though
    // a continuation line may lengthen it; run() checks that with the word scanner.
    if (i + n > code_end_ || !ascii_iequals(text_.substr(i, n), keyword_)) return false;
    return i + n == code_end_ || is_word_separator(text_[i + n]);
  }

  std::string_view text_;
  int indicator_position_;
  std::string_view keyword_;
  // The characters looked at outside literals.
  std::array<bool, 256> stops_{};
  std::size_t line_next_ = 0;
  std::size_t next_index_ = 0;
  std::size_t line_begin_ = 0;
  std::size_t line_index_ = 0;
  std::size_t code_begin_ = 0;
  std::size_t code_end_ = 0;
  std::size_t pos_ = 0;
  bool in_line_ = false;
  bool in_literal_ = false;
  char quote_ = '"';
};

// Reads the statements of one text, for one keyword at a time. The file name, options and warnings
// are held by reference and must outlive the parser. A statement that cannot be read brings a
// warning and is left out of the result, and the search goes on.
class CopyParser {
 public:
  CopyParser(std::string_view text, const std::string& file, const CopyLexerOptions& options,
             std::vector<core::Diagnostic>& warnings)
      : text_(text), file_(file), options_(options), warnings_(warnings) {}

  std::vector<CopyStatement> copy_statements() { return run("COPY", &CopyParser::parse_statement); }

  std::vector<ReplaceStatement> replace_statements() {
    return run("REPLACE", &CopyParser::parse_replace);
  }

 private:
  // The statements that start with `keyword`, each read by `parse`.
  template <typename Statement>
  std::vector<Statement> run(std::string_view keyword,
                             void (CopyParser::*parse)(const TextWord&, std::vector<Statement>&)) {
    std::vector<Statement> statements;
    // Most texts never name the keyword: one quick search tells.
    if (!core::text::contains_ascii_upper(text_, keyword)) return statements;
    keyword_ = keyword;
    CopyFinder finder(text_, options_.indicator_position, keyword);
    while (const auto found = finder.next()) {
      // The new scanner starts at the beginning of the candidate's line, so words in front of the
      // place are read and dropped until one ends behind it. A word in the lookahead slot comes
      // from the previous scanner and must go.
      scanner_.emplace(text_, options_.indicator_position, nullptr, found->line_begin, found->line);
      lookahead_.reset();
      TextWord word;
      bool reached = false;
      while (take(word)) {
        if (word.end > found->at) {
          reached = true;
          break;
        }
      }
      if (!reached) break;
      if (word.begin != found->at || !is_keyword(word, text_, keyword)) {
        // Not the keyword after all (a continued word, say): go on after it, or from the
        // word that follows the place, but always past the place.
        const std::size_t past = found->at + keyword.size();
        // A word that covers the place is passed whole. For one that begins after it, with COPY
        // found at 100, the finder goes on at 120 if the word begins at 120, but at 104 if it
        // begins at 102.
        std::size_t from = word.end;
        std::size_t line = word.end_line;
        if (word.begin > found->at) {
          from = word.begin >= past ? word.begin : past;
          line = word.begin >= past ? word.line : found->line;
        }
        finder.resume(line_start_before(text_, from), line, from);
        continue;
      }
      (this->*parse)(word, statements);
      // Go on after the last word used; a word put back is looked at again.
      if (lookahead_) {
        // In COPY A COPY B. the second COPY is put back while the first is parsed, so it is found
        // here as a statement of its own. The place lies behind the keyword just read, so the loop
        // moves on.
        finder.resume(line_start_before(text_, lookahead_->begin), lookahead_->line,
                      lookahead_->begin);
      } else {
        finder.resume(line_start_before(text_, last_.end), last_.end_line, last_.end);
      }
    }
    return statements;
  }

  // REPLACE {[ALSO] {operand BY operand}... | [LAST] OFF} .
  void parse_replace(const TextWord& replace_word, std::vector<ReplaceStatement>& statements) {
    member_.clear();
    ReplaceStatement statement;
    TextWord word;
    if (!take(word)) {
      warn(replace_word, "COPY statement without a closing period; not expanded");
      return;
    }
    TextWord period;
    // LAST and OFF are handled apart because no operands follow them; LAST is accepted only with
    // OFF behind it.
    if (is_keyword(word, text_, "LAST") || is_keyword(word, text_, "OFF")) {
      statement.last = is_keyword(word, text_, "LAST");
      if (statement.last && (!take(word) || !is_keyword(word, text_, "OFF"))) {
        warn(replace_word, "COPY statement: LAST without OFF; not expanded");
        return;
      }
      statement.off = true;
      if (!take(period) || period.kind != WordKind::PERIOD) {
        warn(replace_word, "COPY statement without a closing period; not expanded");
        return;
      }
    } else {
      if (is_keyword(word, text_, "ALSO")) {
        statement.also = true;
      } else {
        put_back(std::move(word));
      }
      if (!parse_replacing(replace_word, statement.clauses, period)) return;
    }
    statement.start_index = statement_start(replace_word);
    statement.end_index = period.end;
    statement.source_location = location_of(replace_word);
    statements.push_back(std::move(statement));
  }

  // Gives the word put back before a new one from the scanner, and returns false at the end of the
  // text. The positions are copied to last_ because callers move the word away, while run() still
  // needs to know where it ended.
  bool take(TextWord& word) {
    if (lookahead_) {
      word = std::move(*lookahead_);
      lookahead_.reset();
    } else if (!scanner_->next(word)) {
      return false;
    }
    last_.begin = word.begin;
    last_.end = word.end;
    last_.line = word.line;
    last_.end_line = word.end_line;
    return true;
  }

  // There is one slot: a second word put back before the next take would replace the first. last_
  // is not turned back, so run() tests lookahead_ before it uses last_.
  void put_back(TextWord word) { lookahead_ = std::move(word); }

  std::int64_t line_number(std::size_t index) const {
    if (options_.line_numbers != nullptr && index < options_.line_numbers->size()) {
      return (*options_.line_numbers)[index];
    }
    return static_cast<std::int64_t>(index) + 1;
  }

  // A message that starts "COPY statement" names the member instead, once it is known.
  // For REPLACE, "COPY statement ...; not expanded" reads "REPLACE statement ...; not applied".
  void warn(const TextWord& at, const std::string& message) {
    constexpr std::string_view kGeneric = "COPY statement";
    constexpr std::string_view kNotExpanded = "; not expanded";
    std::string text = message;
    if (keyword_ != "COPY") {
      if (text.starts_with(kGeneric))
        text = std::string(keyword_) + " statement" + text.substr(kGeneric.size());
      if (text.ends_with(kNotExpanded))
        text = text.substr(0, text.size() - kNotExpanded.size()) + "; not applied";
    } else if (!member_.empty() && text.starts_with(kGeneric)) {
      text = "COPY " + member_ + text.substr(kGeneric.size());
    }
    const CopyStatementLocation where = location_of(at);
    warnings_.push_back(core::Diagnostic::in_file(
        keyword_ == "COPY" ? core::DiagnosticCode::copy_statement_unreadable
                           : core::DiagnosticCode::replace_statement_unreadable,
        where.file, where.line, std::move(text), where.column));
  }

  std::string shown(const TextWord& word) const {
    return core::text::py_repr(std::string(word.text(text_)));
  }

  // Reads an operand starting with `first`; false (with a warning) when there is none.
  bool parse_operand(TextWord first, const TextWord& copy_word, std::string& out) {
    // Pseudo-text runs to the next delimiter whatever words it holds, so a period or BY inside it
    // ends nothing. It may hold no words at all, which is accepted for a replacement;
    // parse_replacing drops a clause whose pattern is blank.
    if (first.kind == WordKind::PSEUDO_TEXT_DELIMITER) {
      std::vector<TextWord> inner;
      TextWord word;
      while (true) {
        if (!take(word)) {
          warn(copy_word, "COPY statement with unterminated pseudo-text; not expanded");
          return false;
        }
        if (word.kind == WordKind::PSEUDO_TEXT_DELIMITER) break;
        inner.push_back(std::move(word));
      }
      out = join_words(inner, text_);
      return true;
    }
    if (first.kind == WordKind::LITERAL) {
      out = std::string(first.text(text_));
      return true;
    }
    // BY in this place means that the operand is missing, as in REPLACING BY B, so it is not read
    // as a name.
    if (first.kind != WordKind::WORD || is_keyword(first, text_, "BY")) {
      warn(copy_word, "COPY statement: expected a REPLACING operand, found " + shown(first) +
                          "; not expanded");
      put_back(std::move(first));
      return false;
    }
    // An identifier: qualifiers and subscripts belong to it.
    std::vector<TextWord> parts;
    parts.push_back(std::move(first));
    TextWord word;
    // Collects a whole identifier, so A OF B (I) becomes one operand. The first word that is
    // neither OF, IN nor a left parenthesis ends it and goes back for the caller, which still has
    // to see a BY or the period.
    while (take(word)) {
      if (is_keyword(word, text_, "OF") || is_keyword(word, text_, "IN")) {
        TextWord qualifier;
        if (!take(qualifier) || qualifier.kind != WordKind::WORD) {
          warn(copy_word, "COPY statement: qualifier without a name; not expanded");
          return false;
        }
        parts.push_back(std::move(word));
        parts.push_back(std::move(qualifier));
        continue;
      }
      if (word.kind == WordKind::LEFT_PAREN) {
        // For (I (J)) the depth goes 1, 2, 1, 0, and the loop stops at the last parenthesis
        // without taking the word behind it. The kind is tested before the word is moved into
        // `parts`.
        int depth = 0;
        do {
          if (word.kind == WordKind::LEFT_PAREN) ++depth;
          if (word.kind == WordKind::RIGHT_PAREN) --depth;
          parts.push_back(std::move(word));
          if (depth == 0) break;
        } while (take(word));
        if (depth != 0) {
          warn(copy_word, "COPY statement: unbalanced parentheses; not expanded");
          return false;
        }
        continue;
      }
      put_back(std::move(word));
      break;
    }
    out = join_words(parts, text_);
    return true;
  }

  // Reads clauses up to the period and hands that period back, so the caller must not look for one
  // itself. Each false return has already given its warning.
  bool parse_replacing(const TextWord& copy_word, std::vector<ReplacingClause>& clauses,
                       TextWord& period) {
    TextWord word;
    while (true) {
      if (!take(word)) {
        warn(copy_word, "COPY statement without a closing period; not expanded");
        return false;
      }
      if (word.kind == WordKind::PERIOD) {
        if (clauses.empty()) {
          warn(copy_word, "COPY statement: REPLACING without operands; not expanded");
          return false;
        }
        period = std::move(word);
        return true;
      }
      ReplacingClause clause;
      if (is_keyword(word, text_, "LEADING") || is_keyword(word, text_, "TRAILING")) {
        clause.mode =
            is_keyword(word, text_, "LEADING") ? ReplacingMode::LEADING : ReplacingMode::TRAILING;
        if (!take(word)) {
          warn(copy_word, "COPY statement without a closing period; not expanded");
          return false;
        }
      }
      // Noted now because parse_operand receives the word by move.
      const bool pseudo_text = word.kind == WordKind::PSEUDO_TEXT_DELIMITER;
      if (!parse_operand(std::move(word), copy_word, clause.pattern)) return false;
      if (clause.mode != ReplacingMode::FULL && !pseudo_text) {
        warn(copy_word, "COPY statement: LEADING and TRAILING take pseudo-text; not expanded");
        return false;
      }
      if (!take(word) || !is_keyword(word, text_, "BY")) {
        warn(copy_word, "COPY statement: REPLACING operand without BY; not expanded");
        return false;
      }
      TextWord second;
      if (!take(second)) {
        warn(copy_word, "COPY statement without a closing period; not expanded");
        return false;
      }
      if (!parse_operand(std::move(second), copy_word, clause.replacement)) return false;
      // Tested after both operands were read, so the next clause starts at the right word. If no
      // other clause is left at the period, the whole statement is dropped as having no operands.
      if (core::text::strip(clause.pattern).empty()) {
        warn(copy_word, "COPY statement: empty pseudo-text cannot be replaced; clause ignored");
        continue;
      }
      clauses.push_back(std::move(clause));
    }
  }

  void parse_statement(const TextWord& copy_word, std::vector<CopyStatement>& statements) {
    // A name left from the statement before would otherwise turn up in this one's warnings.
    member_.clear();
    CopyStatement statement;
    TextWord word;
    if (!take(word) || (word.kind != WordKind::WORD && word.kind != WordKind::LITERAL)) {
      warn(copy_word, "COPY statement without a member name; not expanded");
      return;
    }
    statement.member_name = word.kind == WordKind::LITERAL ? literal_value(word.text(text_))
                                                           : std::string(word.text(text_));
    member_ = statement.member_name;
    TextWord period;
    while (true) {
      if (!take(word)) {
        warn(copy_word, "COPY statement without a closing period; not expanded");
        return;
      }
      if (word.kind == WordKind::PERIOD) {
        period = std::move(word);
        break;
      }
      // One library is accepted. A second OF or IN, like a second SUPPRESS, falls through to the
      // warning at the end of the loop.
      if ((is_keyword(word, text_, "OF") || is_keyword(word, text_, "IN")) &&
          !statement.library_qualifier) {
        TextWord library;
        if (!take(library) ||
            (library.kind != WordKind::WORD && library.kind != WordKind::LITERAL)) {
          warn(copy_word, "COPY statement: OF/IN without a library name; not expanded");
          return;
        }
        statement.library_qualifier = library.kind == WordKind::LITERAL
                                          ? literal_value(library.text(text_))
                                          : std::string(library.text(text_));
        continue;
      }
      if (is_keyword(word, text_, "SUPPRESS") && !statement.suppress) {
        statement.suppress = true;
        continue;
      }
      // parse_replacing reads on to the period, so a library or SUPPRESS must stand before
      // REPLACING.
      if (is_keyword(word, text_, "REPLACING")) {
        if (!parse_replacing(copy_word, statement.replacing_clauses, period)) return;
        break;
      }
      warn(copy_word, "COPY " + statement.member_name + ": expected a period, found " +
                          shown(word) + "; not expanded");
      put_back(std::move(word));
      return;
    }
    statement.start_index = statement_start(copy_word);
    statement.end_index = period.end;
    statement.original_text = std::string(
        text_.substr(statement.start_index, statement.end_index - statement.start_index));
    statement.source_location = location_of(copy_word);
    statements.push_back(std::move(statement));
  }

  // Where a statement's first word stands (file, line, reference-format column; in free-format
  // text the column counted from the line's start).
  CopyStatementLocation location_of(const TextWord& first) const {
    // Columns are counted in code points. With the indicator at 6, a word with 7 characters before
    // it stands in column 7 - 6 + 7 = 8; with the indicator at 0, one character before it gives 8
    // as well.
    const std::size_t before = lines::codepoint_count(text_, first.line_begin, first.begin);
    const std::size_t column =
        options_.indicator_position < 0
            ? before + 1
            : before - static_cast<std::size_t>(options_.indicator_position) + 7;
    return {file_, line_number(first.line), static_cast<std::int64_t>(column)};
  }

  // The line's start when only blanks stand before COPY from the indicator on, else COPY
  // itself.
  std::size_t statement_start(const TextWord& copy_word) const {
    const std::size_t indicator = lines::advance_codepoints(
        text_, copy_word.line_begin, copy_word.begin,
        static_cast<std::size_t>(std::max(options_.indicator_position, 0)));
    // In 000100     COPY A. with the indicator at 6, the bytes before COPY are blank down to the
    // indicator, so the range takes in the sequence number too. When other text stands before
    // COPY, the walk stops early and that text stays outside the range.
    std::size_t k = copy_word.begin;
    while (k > indicator && is_blank(text_[k - 1]))
      --k;
    return k == indicator ? copy_word.line_begin : copy_word.begin;
  }

  std::string_view text_;
  const std::string& file_;
  const CopyLexerOptions& options_;
  std::vector<core::Diagnostic>& warnings_;
  std::optional<WordScanner> scanner_;
  std::optional<TextWord> lookahead_;
  // Where the last word taken stands.
  TextWord last_;
  // The member of the statement being read, once known.
  std::string member_;
  // The statements' first word.
  std::string_view keyword_ = "COPY";
};

}  // namespace

// Each call reads the text anew and adds to `warnings` without clearing it, so a second call
// reports the same problems again.
std::vector<CopyStatement> CopyStatementLexer::tokenize_copy_statements() {
  return CopyParser(text_, source_file_, options_, warnings).copy_statements();
}

std::vector<ReplaceStatement> CopyStatementLexer::tokenize_replace_statements() {
  return CopyParser(text_, source_file_, options_, warnings).replace_statements();
}

}  // namespace ostrevan::preprocess
