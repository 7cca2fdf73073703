/*
 * Replaces COPY statements in a COBOL source with the text of their copybooks and keeps track of
 * where lines came from. expand_copybooks first settles conditional compilation and source-format
 * directives, then hands the text to expand_level, which splits it where the format changes and
 * runs expand_uniform_level on each stretch. That function finds the statements, reads their
 * copybooks and goes back through expand_level for the text of each one, then joins the pieces
 * with an Assembler. One ExpansionContext is shared by the whole recursion: depth, file stack,
 * byte total, found members and cached expansions. REPLACE statements run last, on the fully
 * expanded text.
 */
#include "ostrevan/preprocess/expansion.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/preprocess/conditional.hpp"
#include "ostrevan/preprocess/copy_statement_parser.hpp"
#include "ostrevan/preprocess/file_cache.hpp"
#include "ostrevan/preprocess/reflow.hpp"
#include "ostrevan/preprocess/replace_pass.hpp"
#include "ostrevan/preprocess/source_format.hpp"
#include "ostrevan/preprocess/source_survey.hpp"
#include "ostrevan/preprocess/sql_include.hpp"
#include "ostrevan/preprocess/text_lines.hpp"
#include "ostrevan/preprocess/validators.hpp"

namespace ostrevan::preprocess {

namespace {

namespace lines = detail::lines;

// What one level hands back to its caller. When `borrowed` is set the caller must take the source
// it passed in, because `text` is empty then even for a non-empty source.
struct LevelOutput {
  std::string text;
  std::int64_t max_depth = 0;
  // True when the lines of `text` end in "\n" only, which lets expand_copybooks count them with
  // count_normalized_lines; it stays false for free-format text and for a level joined from
  // several formats.
  bool normalized = false;
  // The origin of each line of `text`, when source locations are kept.
  std::vector<LineRef> origins;
  // `text` is left empty: it would be the level's source as given.
  bool borrowed = false;
  // The format of the lines of `text`; empty when all are in the level's format.
  std::vector<FormatRun> formats;
};

void extend(std::vector<core::Diagnostic>& into, const std::vector<core::Diagnostic>& items) {
  into.insert(into.end(), items.begin(), items.end());
}

// Consecutive line numbers from `first`: a count of 3 gives 1, 2, 3, and a count of 2 with first
// 11 gives 11, 12.
std::vector<std::int64_t> numbered(std::size_t count, std::int64_t first = 1) {
  std::vector<std::int64_t> numbers(count);
  for (std::size_t i = 0; i < count; ++i)
    numbers[i] = static_cast<std::int64_t>(i) + first;
  return numbers;
}

std::vector<LineRef> refs(std::int32_t file, const std::vector<std::int64_t>& numbers) {
  std::vector<LineRef> out;
  out.reserve(numbers.size());
  for (const auto number : numbers)
    out.push_back({file, number});
  return out;
}

// Builds a level's text from its normalized text and the expanded copybooks, and, when asked,
// the origin of every line; with `indent` every non-empty line of fixed-format text gets six
// blanks in front, which makes it reference format again (in a fixed-format level every line
// gets them: blanks before free-format text change nothing). Texts here end their lines with
// "\n" only.
class Assembler {
 public:
  // `normalized` is kept as a view and `numbers` as a reference, so both must outlive the
  // assembler. indent_ and indent_fixed_pieces_ are never both true: a fixed-format level indents
  // whatever it appends, while a free-format level indents just the fixed-format lines of
  // copybooks that mix formats.
  Assembler(std::string_view normalized, const std::vector<std::int64_t>& numbers,
            std::int32_t file, bool track, bool indent, bool free, std::size_t expected_size)
      : normalized_(normalized),
        numbers_(numbers),
        file_(file),
        track_(track),
        indent_(indent && !free),
        indent_fixed_pieces_(indent && free),
        free_(free) {
    lines::reserve_large(text_, expected_size);
  }

  // Reads the level's text as written (sequence area, comment lines and all) instead of its
  // normalized form, and normalizes what it copies; `pad` are the lines to pad to column 72.
  void read_as_written(std::vector<lines::Line> pad) {
    // Has to be called before the first copy(). The lines in `pad` must come in text order, since
    // pad_index_ only moves forward through them.
    raw_ = true;
    pad_ = std::move(pad);
  }

  // normalized[from, to).
  void copy(std::size_t from, std::size_t to) {
    // An empty range is normal here, for instance when a statement starts the text or two
    // statements touch. Successive calls must not go backwards, because the line cursors of both
    // reading modes only move forward.
    if (to <= from) return;
    if (raw_) {
      copy_as_written(from, to);
      return;
    }
    if (!track_) {
      // The origin function is just a placeholder: append() asks for origins only when track_ is
      // set.
      append(normalized_.substr(from, to - from), [](std::size_t) { return LineRef{}; });
      return;
    }
    // Counts the line breaks before `from`, so that line j of the copied stretch is line
    // first_line + j of the level and gets its number from there.
    advance_line_cursor(from);
    const std::size_t first_line = line_at_cursor_;
    append(normalized_.substr(from, to - from), [&](std::size_t j) {
      return LineRef{file_, number(first_line + j)};
    });
  }

  void insert(const CachedExpansion& piece) {
    // A dropped member arrives as an empty piece: the statement disappears and no joined line is
    // recorded for it.
    if (piece.text.empty()) return;
    // Text is already standing on the current line, so the copybook's first line continues it and
    // may become too long. The start of that line is noted for reflow_joined_lines; the same is
    // done below when the piece ends without a line break and the level's text will follow on its
    // last line.
    if (!text_.empty() && text_.back() != '\n') join_lines_.push_back(line_start_of_end());
    // A piece with lines of the other format: its runs are placed at its first line, and the
    // level's format comes back after it.
    const bool mixed = !piece.formats.empty();
    if (mixed) {
      if (formats_.empty()) formats_.push_back({0, free_});
      // The runs of the piece count from its own first line and are shifted by the line the
      // assembled text has reached, so this must happen before the piece is appended.
      detail::append_runs(formats_, piece.formats, line_index());
    }
    const auto origin_of = [&](std::size_t j) {
      return j < piece.line_origins.size() ? piece.line_origins[j] : LineRef{file_, 0};
    };
    if (indent_fixed_pieces_ && mixed) {
      // The level itself is free format, so just the piece's fixed-format lines get the six
      // blanks; j counts lines within the piece.
      append(piece.text, origin_of, true,
             [&](std::size_t j) { return !detail::free_at(piece.formats, j, free_); });
    } else {
      append(piece.text, origin_of);
    }
    if (piece.text.back() != '\n') join_lines_.push_back(line_start_of_end());
    if (mixed) detail::append_runs(formats_, {{line_index(), free_}}, 0);
  }

  std::string& text() { return text_; }
  std::vector<LineRef>& origins() { return origins_; }
  std::vector<FormatRun>& formats() { return formats_; }
  // Byte offsets of the starts of lines where a copybook's text was joined to other text.
  const std::vector<std::size_t>& join_lines() const { return join_lines_; }

 private:
  std::int64_t number(std::size_t line) const {
    return line < numbers_.size() ? numbers_[line] : static_cast<std::int64_t>(line) + 1;
  }

  // The 0-based index of the line that text_ ends in.
  std::size_t line_index() {
    // Counts only the bytes added since the last call, which keeps repeated calls cheap on a large
    // text. This holds because text_ does nothing but grow while the level is being assembled.
    lines_counted_ += static_cast<std::size_t>(
        std::count(text_.begin() + static_cast<std::ptrdiff_t>(counted_to_), text_.end(), '\n'));
    counted_to_ = text_.size();
    return lines_counted_;
  }

  std::size_t line_start_of_end() const {
    // For "AB\nCD" the last break is at 2 and the result is 3; for a text that ends in a line
    // break the result is its size, the start of a line still empty.
    const std::size_t at = text_.rfind('\n');
    return at == std::string::npos ? 0 : at + 1;
  }

  void advance_line_cursor(std::size_t to) {
    for (std::size_t i = cursor_; i < to; ++i) {
      if (normalized_[i] == '\n') ++line_at_cursor_;
    }
    cursor_ = std::max(cursor_, to);
  }

  // text[from, to) of a text as written: columns 7-72 of its program lines.
  void copy_as_written(std::size_t from, std::size_t to) {
    static constexpr std::string_view kBlanks =
        "                                                                  ";
    if (!raw_started_) {
      raw_line_ = lines::next_line(normalized_, 0);
      raw_started_ = true;
    }
    // Moves to the line that holds `from`. The second condition stops at the last line, whose
    // `next` is the end of the text, so a position at the very end cannot push the cursor further.
    while (raw_line_.next <= from && raw_line_.next < normalized_.size())
      next_raw_line();
    std::size_t pos = from;
    while (pos < to) {
      const lines::Line line = raw_line_;
      const LineRef origin{file_, number(raw_index_)};
      const auto origin_of = [&](std::size_t) { return origin; };
      const char indicator = lines::column7(normalized_, line);
      // A comment line is dropped together with its line break, so it leaves no empty line behind,
      // yet raw_index_ still counts it and the numbers of later lines stay right.
      if (indicator != '*' && indicator != '/') {
        // Columns are counted in code points and not in bytes, so a multi-byte character before or
        // inside the code area does not shift its borders.
        const std::size_t code_start =
            lines::advance_codepoints(normalized_, line.begin, line.content_end, 6);
        const std::size_t code_stop = lines::advance_codepoints(
            normalized_, code_start, line.content_end, lines::kLineColumns);
        // The part wanted is where [pos, to) meets the code area. It can be empty, for example
        // when a range starts in the text after column 72, and then just the line break may remain
        // to be copied.
        const std::size_t s = std::max(pos, code_start);
        const std::size_t e = std::min(to, code_stop);
        if (s < e) append(normalized_.substr(s, e - s), origin_of);
        while (pad_index_ < pad_.size() && pad_[pad_index_].begin < line.begin)
          ++pad_index_;
        // Blanks are added only when the range goes past the end of the code area; a range that
        // stops earlier, at a COPY statement on this line, must not be filled up. A line with 50
        // characters from column 7 on gets 16 blanks, which brings it to column 72.
        if (e == code_stop && to > code_stop && pad_index_ < pad_.size() &&
            pad_[pad_index_].begin == line.begin) {
          const std::size_t width = lines::codepoint_count(normalized_, code_start, code_stop);
          if (width < lines::kLineColumns)
            append(kBlanks.substr(0, lines::kLineColumns - width), origin_of);
        }
        // Whatever ended the line in the source is written as a single "\n". A last line without a
        // line end has `next` equal to `content_end` and gets none, and a range that stops inside
        // the line leaves it open.
        if (to >= line.next && line.next > line.content_end) append("\n", origin_of);
      }
      // When the range ends inside this line the cursor stays on it, so the next copy() can
      // continue with what follows the statement on the same line.
      if (to < line.next || line.next >= normalized_.size()) break;
      pos = line.next;
      next_raw_line();
    }
  }

  void next_raw_line() {
    // The line and its index must move together, since the origin of copied text is looked up by
    // raw_index_.
    raw_line_ = lines::next_line(normalized_, raw_line_.next);
    ++raw_index_;
  }

  template <typename OriginOf>
  void append(std::string_view piece, OriginOf origin_of) {
    append(piece, origin_of, indent_, [this](std::size_t) { return indent_; });
  }

  // `indent_line(j)` tells whether line j of the piece gets the six blanks; `may_indent` whether
  // any does.
  template <typename OriginOf, typename IndentLine>
  void append(std::string_view piece, OriginOf origin_of, bool may_indent, IndentLine indent_line) {
    // With neither origins to record nor blanks to add, the piece can be appended in one step
    // without looking at its lines.
    if (!track_ && !may_indent) {
      text_.append(piece);
      return;
    }
    std::size_t j = 0;
    std::size_t i = 0;
    while (i < piece.size()) {
      const std::size_t newline = piece.find('\n', i);
      const std::size_t end = newline == std::string_view::npos ? piece.size() : newline;
      // A line takes the origin of whatever is put on it first, so a line begun by the level and
      // finished by a copybook belongs to the level. Empty lines get an origin too: "A\n\nB"
      // yields three, which keeps origins_ in step with the lines of text_.
      if (track_ && at_line_start_ && (end > i || newline != std::string_view::npos)) {
        origins_.push_back(origin_of(j));
        at_line_start_ = false;
      }
      if (end > i) {
        // The blanks go in front of the first text on a line only. line_has_text_ survives between
        // calls, so a second piece that continues the line is not pushed six columns to the right.
        if (may_indent && !line_has_text_ && indent_line(j)) text_.append("      ");
        line_has_text_ = true;
        text_.append(piece.substr(i, end - i));
      }
      // The line stays open, and the flags tell the next call that it continues an existing line.
      if (newline == std::string_view::npos) break;
      text_ += '\n';
      at_line_start_ = true;
      line_has_text_ = false;
      ++j;
      i = newline + 1;
    }
  }

  std::string_view normalized_;
  const std::vector<std::int64_t>& numbers_;
  std::int32_t file_;
  bool track_;
  bool indent_;
  bool indent_fixed_pieces_;
  bool free_;
  std::string text_;
  std::vector<FormatRun> formats_;
  std::size_t counted_to_ = 0;
  std::size_t lines_counted_ = 0;
  std::vector<LineRef> origins_;
  bool at_line_start_ = true;
  bool line_has_text_ = false;
  bool raw_ = false;
  bool raw_started_ = false;
  lines::Line raw_line_;
  std::size_t raw_index_ = 0;
  std::vector<lines::Line> pad_;
  std::size_t pad_index_ = 0;
  std::size_t cursor_ = 0;
  std::size_t line_at_cursor_ = 0;
  std::vector<std::size_t> join_lines_;
};

// Breaks the joined lines that run past column 72.
void reflow_joined_lines(Assembler& assembler, bool track, int indicator_position) {
  if (assembler.join_lines().empty()) return;
  std::string& text = assembler.text();
  // The same line can be noted twice, as when a one-line copybook has text both before and after
  // it. Sorting also matters for the loop below, which turns byte offsets into line indices in a
  // single forward pass.
  std::vector<std::size_t> starts = assembler.join_lines();
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<std::size_t> indices;
  std::size_t line = 0;
  std::size_t offset = 0;
  for (const std::size_t start : starts) {
    for (; offset < start && offset < text.size(); ++offset) {
      if (text[offset] == '\n') ++line;
    }
    indices.push_back(line);
  }
  std::vector<std::size_t> sources;
  std::vector<FormatRun>& formats = assembler.formats();
  // Breaking a line shifts the ones after it, so the map from new to old lines is requested
  // whenever origins or format runs have to follow.
  const bool remap = track || !formats.empty();
  std::string reflowed =
      detail::reflow_lines(text, indices, indicator_position, remap ? &sources : nullptr);
  if (!formats.empty()) formats = detail::remap_runs(formats, sources, false);
  if (track) {
    std::vector<LineRef>& origins = assembler.origins();
    std::vector<LineRef> remapped;
    remapped.reserve(sources.size());
    for (const std::size_t source : sources) {
      remapped.push_back(source < origins.size() ? origins[source] : LineRef{});
    }
    origins = std::move(remapped);
  }
  text = std::move(reflowed);
}

std::vector<core::Diagnostic>* warnings_of(ExpansionStatistics* stats) {
  return stats != nullptr ? &stats->warnings : nullptr;
}

void add_bytes(ExpansionContext& context, ExpansionStatistics* stats, std::int64_t size,
               std::int64_t maximum) {
  // The size is added before the comparison, so a total equal to the maximum still passes and one
  // byte more throws. The context's total is what is checked; the one in the statistics also
  // includes the main source, which expand_copybooks puts there.
  context.total_bytes += size;
  if (stats != nullptr) stats->total_bytes_processed += size;
  if (context.total_bytes > maximum) {
    throw TotalExpansionSizeExceededError(context.total_bytes, maximum);
  }
}

// The place of the statement's member, found once per expansion; null when it is missing and
// missing members are dropped (the statement then counts as expanded to nothing, `dropped`
// says why). A member found now is left open in `opened`.
const MemberLocation* locate_member(const CopyStatement& statement,
                                    const PathResolver& path_resolver, ExpansionContext& context,
                                    std::optional<OpenedCopybook>& opened,
                                    const detail::RecursiveExpansionOptions& options,
                                    std::optional<core::Diagnostic>& dropped) {
  // The NUL between the parts keeps library "AB" with member "C" apart from library "A" with
  // member "BC". A statement without a library uses an empty first part.
  std::string key = statement.library_qualifier.value_or("");
  key += '\0';
  key += statement.member_name;
  if (const auto found = context.member_locations.find(key);
      found != context.member_locations.end()) {
    // `opened` stays empty on this path, so a caller that needs the content has to reopen the file
    // from the location.
    return &found->second;
  }
  // Builds the diagnostic from the current statement's own place, so a missing member that is
  // copied five times is reported at five places although it was searched for once.
  const auto drop = [&](std::string_view why) {
    const CopyStatementLocation where = statement.source_location.value_or(CopyStatementLocation{});
    dropped =
        core::Diagnostic::in_file(core::DiagnosticCode::copybook_not_found, where.file, where.line,
                                  fmt::format("{}; COPY dropped", why), where.column);
    return nullptr;
  };
  if (const auto missing = context.missing_members.find(key);
      missing != context.missing_members.end()) {
    return drop(missing->second);
  }
  try {
    opened.emplace(path_resolver.open(statement.member_name, statement.library_qualifier));
  } catch (const CopybookNotFoundError& error) {
    // Only a member that was not found can be dropped. Other errors from the resolver, such as a
    // name that leads outside the search folders, leave this function even when missing members
    // are skipped.
    if (!options.skip_missing_copybooks) throw;
    return drop(context.missing_members.emplace(std::move(key), error.what()).first->second);
  }
  return &context.member_locations.emplace(std::move(key), opened->location).first->second;
}

LevelOutput expand_level(std::string_view source_code, const std::string& source_file,
                         const PathResolver& path_resolver, ExpansionContext& context,
                         bool preserve_locations, std::vector<std::string>& included_copybooks,
                         const detail::RecursiveExpansionOptions& options,
                         const std::vector<std::int64_t>* line_numbers, bool indent,
                         const std::vector<FormatRun>& formats);

// One level whose lines are all in the format options.free_format.
LevelOutput expand_uniform_level(std::string_view source_code, const std::string& source_file,
                                 const PathResolver& path_resolver, ExpansionContext& context,
                                 bool preserve_locations,
                                 std::vector<std::string>& included_copybooks,
                                 const detail::RecursiveExpansionOptions& options,
                                 const std::vector<std::int64_t>* line_numbers, bool indent) {
  const CopybookSearchPath& config = path_resolver.search_config();
  // The maximum itself is allowed: with a limit of 2, depth 2 is expanded and depth 3 throws.
  if (context.current_depth > config.max_nesting_depth) {
    throw NestingDepthError(context.current_depth, config.max_nesting_depth);
  }
  // Files on the stack are those whose statements are being expanded right now, so copying a
  // member twice in a row is fine, while A copying B copying A is a cycle reported as A, B, A.
  if (context.stack_contains(source_file)) {
    std::vector<std::string> chain = context.expansion_stack();
    chain.push_back(source_file);
    throw CircularReferenceError(std::move(chain));
  }

  // A text as written is read in place, without a normalized copy, unless level validation
  // needs that copy or tabs make columns differ from characters.
  const bool free = options.free_format;
  const bool as_written = !free && !options.already_stripped && !options.validate_levels &&
                          source_code.find('\t') == std::string_view::npos;
  // numbers[i] is the original line of line i of the text that gets read. It may stay empty for
  // text read as written, which means that line i is simply line i + 1.
  std::vector<std::int64_t> numbers;
  std::string normalized_text;
  if (free) {
    // Free-format text has no areas to strip: it is read as it is.
    numbers = line_numbers != nullptr ? *line_numbers : numbered(detail::count_lines(source_code));
  } else if (options.already_stripped) {
    // The caller has already removed the sequence area and comments, so stripping again would cut
    // into code; only continuation lines are still to be joined, with the indicator now in column
    // 0.
    normalized_text = detail::normalize_continuation_lines(std::string(source_code), 0);
    numbers = line_numbers != nullptr ? *line_numbers : numbered(detail::count_lines(source_code));
  } else if (!as_written) {
    normalized_text = detail::normalize_continuation_lines(
        detail::strip_comments_and_sequence_area(source_code, &numbers), 0);
    if (line_numbers != nullptr) {
      // Stripping gives line numbers within source_code, and the caller's table turns those into
      // original ones: number 3 becomes (*line_numbers)[2].
      for (std::int64_t& number : numbers) {
        const auto index = static_cast<std::size_t>(number - 1);
        if (index < line_numbers->size()) number = (*line_numbers)[index];
      }
    }
  } else if (line_numbers != nullptr) {
    numbers = *line_numbers;
  }
  // Statement offsets, the lexer and the assembler all refer to this view, so neither the source
  // nor normalized_text may change until the level has been assembled.
  const std::string_view normalized =
      as_written || free ? source_code : std::string_view(normalized_text);

  // The indicator is character 6 of a line with its sequence area, character 0 once that area is
  // gone, and does not exist in free format.
  const CopyLexerOptions lexer_options{.indicator_position = free         ? -1
                                                             : as_written ? 6
                                                                          : 0,
                                       .line_numbers = numbers.empty() ? nullptr : &numbers};
  CopyStatementLexer lexer(normalized, source_file, lexer_options);
  std::vector<CopyStatement> statements = lexer.tokenize_copy_statements();
  if (options.fail_on_unreadable_copy && !lexer.warnings.empty()) {
    // In strict mode the first problem becomes the error, before any copybook of this level is
    // opened.
    throw CopyStatementError(lexer.warnings.front().text());
  }
  if (options.stats != nullptr) extend(options.stats->warnings, lexer.warnings);
  add_sql_includes(statements, normalized, source_file, lexer_options, path_resolver,
                   warnings_of(options.stats));

  const std::int32_t file = preserve_locations ? context.source_maps.file_index(source_file) : 0;
  // Without statements the source goes back as given and not in its normalized form. Its origins
  // therefore need one entry per source line; `numbers` is used just where it has that shape,
  // because stripping can leave fewer lines than the source has.
  if (statements.empty()) {
    const bool borrowed = indent && options.borrow_unchanged;
    LevelOutput out{borrowed ? std::string() : std::string(source_code),
                    context.current_depth,
                    options.already_stripped && !free,
                    {},
                    borrowed,
                    {}};
    // A borrowed text is its own origin, line for line: the caller maps it without a table.
    if (preserve_locations && !borrowed) {
      out.origins = options.already_stripped || free ? refs(file, numbers)
                    : line_numbers != nullptr
                        ? refs(file, *line_numbers)
                        : refs(file, numbered(detail::count_lines(source_code)));
    }
    return out;
  }

  context.stack_push(source_file);
  std::int64_t max_depth = context.current_depth;
  // Indexed like `statements`, so the pieces can be produced from last to first and still be
  // joined from first to last.
  std::vector<std::shared_ptr<const CachedExpansion>> expanded(statements.size());
  std::size_t expanded_size = normalized.size();
  // Why a statement's member was dropped, when it was.
  std::vector<std::optional<core::Diagnostic>> dropped(statements.size());

  for (std::size_t r = statements.size(); r-- > 0;) {
    const CopyStatement& statement = statements[r];
    std::optional<OpenedCopybook> opened;
    const MemberLocation* location =
        locate_member(statement, path_resolver, context, opened, options, dropped[r]);
    if (location == nullptr) {
      // An empty piece stands for the dropped member, so the assembly below never meets a null
      // pointer.
      expanded[r] = std::make_shared<CachedExpansion>();
      continue;
    }
    const std::string copybook_path = location->path;
    // A copybook starts in the format in force at its COPY statement.
    std::string full_cache_key =
        ExpansionContext::get_cache_key(copybook_path, statement.replacing_clauses);
    // The same copybook expands differently in free format, so that result needs a key of its own.
    // The length 5 is given because the literal starts with a NUL, where a plain append would
    // stop.
    if (free) full_cache_key.append("\0free", 5);
    std::int64_t nested_depth = 0;
    if (auto hit = context.cache_get(full_cache_key)) {
      nested_depth = context.current_depth + 1;
      // Text from the cache is inlined again, so its full expanded size counts again. Otherwise
      // repeated copies of one large member would get past the total limit.
      add_bytes(context, options.stats, static_cast<std::int64_t>(hit->text.size()),
                config.max_total_size);
      expanded[r] = std::move(hit);
    } else {
      std::vector<core::Diagnostic> read_warnings;
      std::vector<core::Diagnostic>* warnings =
          options.stats != nullptr ? &options.stats->warnings : &read_warnings;
      const std::string raw_copybook_content = detail::cached_read_bytes(
          copybook_path, config.encoding, warnings,
          {.encoding_errors = config.encoding_errors, .encoding_setting = config.encoding_setting},
          [&] {
            // Uses the file that locate_member left open when it found the member for the first
            // time; a location already known from an earlier statement comes without one and is
            // reopened.
            if (!opened) opened.emplace(path_resolver.reopen(*location));
            return path_resolver.read(*opened);
          });
      add_bytes(context, options.stats, static_cast<std::int64_t>(raw_copybook_content.size()),
                config.max_total_size);

      // Its own >>SOURCE directives switch the format within it, up to its end.
      std::vector<std::int64_t> copybook_numbers;
      std::vector<FormatRun> copybook_formats = detail::directive_runs(raw_copybook_content, free);
      const bool mixed = !copybook_formats.empty();
      // Whichever way is taken, copybook_numbers ends up giving the original line of each line in
      // copybook_content; plain free-format text is not stripped and gets its numbers just below.
      std::string copybook_content =
          mixed ? detail::strip_by_format(raw_copybook_content, free, copybook_formats,
                                          copybook_numbers)
          : free
              ? raw_copybook_content
              : detail::strip_comments_and_sequence_area(raw_copybook_content, &copybook_numbers);
      if (free && !mixed) copybook_numbers = numbered(detail::count_lines(copybook_content));
      if (options.validate_content) {
        auto found = validate_copybook_content(copybook_content, copybook_path,
                                               raw_copybook_content, !free && !mixed);
        if (options.stats != nullptr) extend(options.stats->warnings, found);
      }
      if (options.validate_levels) {
        // The text before this statement: records are handled last to first, so it is still
        // the normalized text.
        auto found =
            validate_level_numbers(std::string_view(normalized).substr(0, statement.start_index),
                                   copybook_content, copybook_path);
        if (options.stats != nullptr) extend(options.stats->warnings, found);
      }
      if (options.process_conditionals) {
        copybook_content =
            preprocess_conditional_compilation(copybook_content, context.defined_symbols,
                                               {.warnings = warnings_of(options.stats),
                                                .source_label = copybook_path,
                                                .line_numbers = &copybook_numbers});
      }
      // The list holds each path once. A copybook is entered before its own statements are
      // expanded, so it comes ahead of those first reached through it.
      if (std::find(included_copybooks.begin(), included_copybooks.end(), copybook_path) ==
          included_copybooks.end()) {
        included_copybooks.push_back(copybook_path);
      }
      // The replacements are made before the copybook's own COPY statements are expanded. They can
      // therefore change those statements, but not the text these bring in, which gets only the
      // clauses of its own statement.
      if (!statement.replacing_clauses.empty()) {
        std::vector<std::size_t> sources;
        const detail::SizeLimit limit{context.total_bytes, config.max_total_size};
        const std::size_t size_before = copybook_content.size();
        copybook_content =
            mixed ? detail::replace_by_format(copybook_content, statement.replacing_clauses,
                                              copybook_formats, free, sources, &limit)
                  : detail::apply_replacing_clauses(copybook_content, statement.replacing_clauses,
                                                    free ? -1 : 0, &sources, &limit);
        // What the replacements added counts as inlined text too.
        if (copybook_content.size() > size_before) {
          add_bytes(context, options.stats,
                    static_cast<std::int64_t>(copybook_content.size() - size_before),
                    config.max_total_size);
        }
        // Replacing can change the number of lines, so the numbers are rebuilt from the old line
        // behind each new one; a line with no known source gets 0.
        std::vector<std::int64_t> remapped;
        remapped.reserve(sources.size());
        for (const std::size_t source : sources) {
          remapped.push_back(source < copybook_numbers.size() ? copybook_numbers[source] : 0);
        }
        copybook_numbers = std::move(remapped);
      }

      // Depth and current file describe the copybook during the nested call and must be put back
      // after it, or the next statement of this level would be checked at the wrong depth.
      context.current_depth += 1;
      context.current_file = copybook_path;
      detail::RecursiveExpansionOptions nested_options = options;
      // The text passed down is already stripped, and `indent` is false because only the outermost
      // level adds the six blanks; indenting here would shift nested text once for each level.
      nested_options.already_stripped = true;
      LevelOutput nested = expand_level(copybook_content, copybook_path, path_resolver, context,
                                        preserve_locations, included_copybooks, nested_options,
                                        &copybook_numbers, /*indent=*/false, copybook_formats);
      context.current_depth -= 1;
      context.current_file = source_file;

      auto entry = std::make_shared<CachedExpansion>();
      entry->text = std::move(nested.text);
      entry->line_origins = std::move(nested.origins);
      entry->formats = std::move(nested.formats);
      nested_depth = nested.max_depth;
      // The cache and `expanded` share the entry, so it stays alive for the assembly below even if
      // the cache lets go of it.
      context.cache_put(full_cache_key, entry);
      expanded[r] = std::move(entry);
    }
    max_depth = std::max(max_depth, nested_depth);
    expanded_size += expanded[r]->text.size();
  }
  context.stack_pop();
  if (options.stats != nullptr) {
    // Reported here and not in the loop above so that the warnings follow the order of the
    // statements. missing_copybooks lists a member once, however many statements name it.
    for (std::size_t r = 0; r < statements.size(); ++r) {
      if (!dropped[r]) continue;
      options.stats->warnings.push_back(std::move(*dropped[r]));
      auto& missing = options.stats->missing_copybooks;
      const std::string& member = statements[r].member_name;
      if (std::find(missing.begin(), missing.end(), member) == missing.end())
        missing.push_back(member);
    }
  }

  // Room for the six blanks per line, so that the text need not grow while it is assembled. Text
  // read as written has no reliable line table and its lines are estimated from its size: 4000
  // bytes count as 101 lines, or 606 extra bytes before the copybooks are added. A wrong estimate
  // affects only the reserved memory.
  std::size_t indentation = 0;
  if (indent) {
    std::size_t lines_out = (as_written ? normalized.size() / 40 : numbers.size()) + 1;
    for (const auto& piece : expanded) {
      lines_out +=
          static_cast<std::size_t>(std::count(piece->text.begin(), piece->text.end(), '\n'));
    }
    indentation = 6 * lines_out;
  }
  Assembler assembler(normalized, numbers, file, preserve_locations, indent, free,
                      expanded_size + indentation);
  if (as_written) assembler.read_as_written(detail::lines_to_pad(normalized, 6));
  std::size_t position = 0;
  // Copies the gap before a statement, puts its copybook in its place and continues after the
  // statement's end. The statements must be in text order and must not overlap.
  for (std::size_t r = 0; r < statements.size(); ++r) {
    assembler.copy(position, statements[r].start_index);
    assembler.insert(*expanded[r]);
    position = statements[r].end_index;
  }
  assembler.copy(position, normalized.size());
  // Free format has no column 72 to respect. In a fixed-format level the indicator is at 6 once
  // the lines were indented, and at 0 in nested text.
  if (!free) reflow_joined_lines(assembler, preserve_locations, indent ? 6 : 0);
  return {std::move(assembler.text()),    max_depth, !free,
          std::move(assembler.origins()), false,     std::move(assembler.formats())};
}

// A level whose lines are in the formats `formats` gives (empty: all in options.free_format):
// each stretch of one format is expanded in that format.
LevelOutput expand_level(std::string_view source_code, const std::string& source_file,
                         const PathResolver& path_resolver, ExpansionContext& context,
                         bool preserve_locations, std::vector<std::string>& included_copybooks,
                         const detail::RecursiveExpansionOptions& options,
                         const std::vector<std::int64_t>* line_numbers, bool indent,
                         const std::vector<FormatRun>& formats) {
  const std::vector<detail::FormatRegion> regions =
      formats.empty() ? std::vector<detail::FormatRegion>()
                      : detail::format_regions(source_code, formats, options.free_format);
  // A text of a single format needs no splitting, and taking this way keeps the options as given,
  // including the permission to borrow the source.
  if (regions.empty() || (regions.size() == 1 && regions.front().free == options.free_format)) {
    return expand_uniform_level(source_code, source_file, path_resolver, context,
                                preserve_locations, included_copybooks, options, line_numbers,
                                indent);
  }
  LevelOutput out;
  out.max_depth = context.current_depth;
  std::size_t lines_out = 0;
  for (const detail::FormatRegion& region : regions) {
    std::vector<std::int64_t> numbers;
    // Cuts the region's part out of the caller's table, limited to its size in case it is shorter
    // than the text.
    if (line_numbers != nullptr) {
      const std::size_t first = std::min(region.first_line, line_numbers->size());
      const std::size_t last =
          std::min(region.first_line + region.line_count, line_numbers->size());
      numbers.assign(line_numbers->begin() + static_cast<std::ptrdiff_t>(first),
                     line_numbers->begin() + static_cast<std::ptrdiff_t>(last));
    } else {
      // first_line counts from 0, so a region that starts at index 10 has numbers from 11 on.
      numbers = numbered(region.line_count, static_cast<std::int64_t>(region.first_line) + 1);
    }
    detail::RecursiveExpansionOptions region_options = options;
    region_options.free_format = region.free;
    // The regions are concatenated below, and a borrowed one would come back with no text to
    // append.
    region_options.borrow_unchanged = false;
    LevelOutput part = expand_uniform_level(
        source_code.substr(region.begin, region.end - region.begin), source_file, path_resolver,
        context, preserve_locations, included_copybooks, region_options, &numbers, indent);
    // A region of one format reports no runs, so its format is stated for its first line.
    // append_runs then shifts the runs by the output lines so far, which differ from the source
    // lines as soon as a copybook was inserted.
    if (part.formats.empty()) part.formats.push_back({0, region.free});
    detail::append_runs(out.formats, part.formats, lines_out);
    lines_out += detail::count_lines(part.text);
    out.text += part.text;
    out.origins.insert(out.origins.end(), part.origins.begin(), part.origins.end());
    out.max_depth = std::max(out.max_depth, part.max_depth);
  }
  return out;
}

// Lines of a normalized text, whose only line end is "\n".
std::size_t count_normalized_lines(std::string_view text) {
  // A last line without a break still counts: "a\nb" has two lines, "a\n" one and an empty text
  // none.
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

namespace detail {

// Expands one text with a context supplied by the caller and leaves the line origins in that
// context's source maps. The result is not indented, so fixed-format text that had statements
// comes back without its sequence area.
ExpansionLevelResult _expand_source_recursive(std::string_view source_code,
                                              const std::string& source_file,
                                              const PathResolver& path_resolver,
                                              ExpansionContext& context, bool preserve_locations,
                                              std::vector<std::string>& included_copybooks,
                                              const RecursiveExpansionOptions& options) {
  LevelOutput out = expand_level(source_code, source_file, path_resolver, context,
                                 preserve_locations, included_copybooks, options, nullptr,
                                 /*indent=*/false, {});
  if (preserve_locations) context.source_maps.set_lines(std::move(out.origins));
  return {std::move(out.text), out.max_depth, out.normalized};
}

}  // namespace detail

// The order of the steps matters: conditional compilation decides which lines exist, format
// directives decide how they are read, COPY brings in the text and REPLACE works on the result.
CopybookExpansion expand_copybooks(std::string_view source_code,
                                   const std::vector<std::string>& copybook_paths,
                                   const ExpandOptions& options) {
  OSTREVAN_PROFILE_FUNCTION();
  const auto start_time = std::chrono::steady_clock::now();
  std::vector<core::Diagnostic> conditional_warnings;
  // Declared here because caller_symbols may refer to it until the symbols have been collected.
  const std::map<std::string, std::string> no_symbols;
  const std::map<std::string, std::string>& caller_symbols =
      options.defined_symbols != nullptr ? *options.defined_symbols : no_symbols;

  // One pass tells whether the source has anything to expand and counts its lines.
  const detail::SourceSurvey survey = detail::survey_source(source_code);
  // The main pass works on its own copy of the symbols; what it defines reaches the copybooks.
  // A text without directives passes unchanged, so only the symbols are taken from the pass.
  const bool has_directives = survey.directives;
  // source_code is a view that may point into this string later on, so it has to live until the
  // expansion is done.
  std::string conditioned;
  std::map<std::string, std::string> symbols = caller_symbols;
  if (options.process_conditionals) {
    // The pass also runs on an empty text when there are no directives, since it is what fills
    // `symbols`. Its input is caller_symbols and not the map it writes to.
    conditioned = preprocess_conditional_compilation(
        has_directives ? source_code : std::string_view(), caller_symbols,
        {.warnings = &conditional_warnings, .source_label = "<main>", .final_symbols = &symbols});
    if (has_directives) source_code = conditioned;
  }

  CopybookSearchPath search_config{.directories = copybook_paths,
                                   .max_nesting_depth = options.max_nesting_depth,
                                   .max_file_size = options.max_file_size,
                                   .max_total_size = options.max_total_size,
                                   .encoding = options.encoding,
                                   .encoding_errors = options.encoding_errors,
                                   .encoding_setting = options.encoding_setting};
  // Built only when the caller brings no resolver. The levels read their depth and total-size
  // limits from the search configuration of whichever resolver is used.
  std::optional<PathResolver> own_resolver;
  if (options.path_resolver == nullptr) own_resolver.emplace(search_config);
  const PathResolver& resolver =
      options.path_resolver != nullptr ? *options.path_resolver : *own_resolver;

  ExpansionContext context("<main>", {}, 0, std::move(symbols));
  context.max_cache_size = search_config.max_cache_entries;

  // Each >>SOURCE directive switches the format from its own line on; the directive lines are
  // blanked before anything reads the text.
  const std::vector<FormatRun> formats =
      has_directives ? detail::directive_runs(source_code, options.free_format)
                     : std::vector<FormatRun>();
  std::string without_directives;
  if (!formats.empty()) {
    without_directives.assign(source_code);
    detail::blank_source_directives(without_directives);
    source_code = without_directives;
  }

  CopybookExpansion result;
  ExpansionStatistics& stats = result.statistics;
  stats.file_count = 1;
  stats.total_bytes_processed = static_cast<std::int64_t>(source_code.size());
  extend(stats.warnings, conditional_warnings);

  // The main level is re-indented as it is assembled: a normalized text (one with COPY
  // statements) comes back in reference format, a text without them as it was. A text that
  // holds no COPY, INCLUDE, REPLACE or directive is borrowed without a pass over it.
  const bool borrow = options.borrow_unchanged_source && !has_directives && !survey.replace;
  LevelOutput expanded;
  if (borrow && !survey.expansion_needed()) {
    expanded.borrowed = true;
  } else {
    expanded = expand_level(source_code, "<main>", resolver, context,
                            options.preserve_source_locations, result.included_copybooks,
                            {.validate_content = options.validate_content,
                             .validate_levels = options.validate_levels,
                             .process_conditionals = options.process_conditionals,
                             .stats = &stats,
                             .skip_missing_copybooks = options.skip_missing_copybooks,
                             .fail_on_unreadable_copy = options.fail_on_unreadable_copy,
                             .free_format = options.free_format,
                             .borrow_unchanged = borrow},
                            nullptr, /*indent=*/true, formats);
  }
  // Taken from the expanded text, whose first line may be in another format than the options say;
  // without runs the option decides.
  const bool starts_free = detail::free_at(expanded.formats, 0, options.free_format);

  // REPLACE statements work on the text that COPY produced (a borrowed text has none).
  const std::size_t replace_growth =
      expanded.borrowed
          ? 0
          : detail::apply_replace_statements(
                expanded.text, options.preserve_source_locations ? &expanded.origins : nullptr,
                {.indicator_position = starts_free ? -1 : 6,
                 .limit = {context.total_bytes, search_config.max_total_size},
                 .files = &context.source_maps.files(),
                 .formats = &expanded.formats,
                 .warnings = &stats.warnings,
                 .strict = options.fail_on_unreadable_copy});
  if (replace_growth > 0) {
    add_bytes(context, &stats, static_cast<std::int64_t>(replace_growth),
              search_config.max_total_size);
  }

  stats.parse_time_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_time)
          .count();
  // A borrowed text is the source as surveyed: directives would have changed it.
  const std::size_t total_lines = expanded.normalized ? count_normalized_lines(expanded.text)
                                  : expanded.borrowed ? survey.lines
                                                      : detail::count_lines(expanded.text);
  stats.total_lines = static_cast<std::int64_t>(total_lines);
  // A copybook copied several times counts as one file; the extra one is the main source.
  stats.file_count = static_cast<std::int64_t>(result.included_copybooks.size()) + 1;
  result.expanded_source = std::move(expanded.text);
  result.source_borrowed = expanded.borrowed;
  result.free_format = starts_free;
  for (const FormatRun& run : expanded.formats) {
    if (run.line > 0) result.format_changes.push_back({static_cast<int>(run.line) + 1, run.free});
  }
  result.max_depth_reached = expanded.max_depth;
  if (options.preserve_source_locations) {
    // Lines of a borrowed text map to themselves, so the line count is enough; otherwise the
    // origins gathered during assembly become the map.
    if (expanded.borrowed)
      context.source_maps.set_unchanged(context.source_maps.file_index("<main>"), total_lines);
    else
      context.source_maps.set_lines(std::move(expanded.origins));
    // The context gives up its maps here, which is possible because nothing uses it afterwards.
    result.source_location_map = std::move(context.source_maps);
  }
  return result;
}

}  // namespace ostrevan::preprocess
