#include "ostrevan/preprocess/expansion.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/conditional.hpp"
#include "ostrevan/preprocess/copy_statement_parser.hpp"
#include "ostrevan/preprocess/file_cache.hpp"
#include "ostrevan/preprocess/reflow.hpp"
#include "ostrevan/preprocess/replace_pass.hpp"
#include "ostrevan/preprocess/sql_include.hpp"
#include "ostrevan/preprocess/text_lines.hpp"
#include "ostrevan/preprocess/validators.hpp"

namespace ostrevan::preprocess {

namespace {

namespace lines = detail::lines;

struct LevelOutput {
  std::string text;
  std::int64_t max_depth = 0;
  bool normalized = false;
  // The origin of each line of `text`, when source locations are kept.
  std::vector<LineRef> origins;
  // `text` is left empty: it would be the level's source as given.
  bool borrowed = false;
};

void extend(std::vector<core::Diagnostic>& into, const std::vector<core::Diagnostic>& items) {
  into.insert(into.end(), items.begin(), items.end());
}

std::vector<std::int64_t> numbered(std::size_t count) {
  std::vector<std::int64_t> numbers(count);
  for (std::size_t i = 0; i < count; ++i)
    numbers[i] = static_cast<std::int64_t>(i) + 1;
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
// the origin of every line; with `indent` every non-empty line gets six blanks in front, which
// makes it reference format again. Texts here end their lines with "\n" only.
class Assembler {
 public:
  Assembler(std::string_view normalized, const std::vector<std::int64_t>& numbers,
            std::int32_t file, bool track, bool indent, std::size_t expected_size)
      : normalized_(normalized), numbers_(numbers), file_(file), track_(track), indent_(indent) {
    lines::reserve_large(text_, expected_size);
  }

  // Reads the level's text as written (sequence area, comment lines and all) instead of its
  // normalized form, and normalizes what it copies; `pad` are the lines to pad to column 72.
  void read_as_written(std::vector<lines::Line> pad) {
    raw_ = true;
    pad_ = std::move(pad);
  }

  // normalized[from, to).
  void copy(std::size_t from, std::size_t to) {
    if (to <= from) return;
    if (raw_) {
      copy_as_written(from, to);
      return;
    }
    if (!track_) {
      append(normalized_.substr(from, to - from), [](std::size_t) { return LineRef{}; });
      return;
    }
    advance_line_cursor(from);
    const std::size_t first_line = line_at_cursor_;
    append(normalized_.substr(from, to - from), [&](std::size_t j) {
      return LineRef{file_, number(first_line + j)};
    });
  }

  void insert(const CachedExpansion& piece) {
    if (piece.text.empty()) return;
    if (!text_.empty() && text_.back() != '\n') join_lines_.push_back(line_start_of_end());
    append(piece.text, [&](std::size_t j) {
      return j < piece.line_origins.size() ? piece.line_origins[j] : LineRef{file_, 0};
    });
    if (piece.text.back() != '\n') join_lines_.push_back(line_start_of_end());
  }

  std::string& text() { return text_; }
  std::vector<LineRef>& origins() { return origins_; }
  // Byte offsets of the starts of lines where a copybook's text was joined to other text.
  const std::vector<std::size_t>& join_lines() const { return join_lines_; }

 private:
  std::int64_t number(std::size_t line) const {
    return line < numbers_.size() ? numbers_[line] : static_cast<std::int64_t>(line) + 1;
  }

  std::size_t line_start_of_end() const {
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
    while (raw_line_.next <= from && raw_line_.next < normalized_.size())
      next_raw_line();
    std::size_t pos = from;
    while (pos < to) {
      const lines::Line line = raw_line_;
      const LineRef origin{file_, static_cast<std::int64_t>(raw_index_) + 1};
      const auto origin_of = [&](std::size_t) { return origin; };
      const char indicator = lines::column7(normalized_, line);
      if (indicator != '*' && indicator != '/') {
        const std::size_t code_start =
            lines::advance_codepoints(normalized_, line.begin, line.content_end, 6);
        const std::size_t code_stop = lines::advance_codepoints(
            normalized_, code_start, line.content_end, lines::kLineColumns);
        const std::size_t s = std::max(pos, code_start);
        const std::size_t e = std::min(to, code_stop);
        if (s < e) append(normalized_.substr(s, e - s), origin_of);
        while (pad_index_ < pad_.size() && pad_[pad_index_].begin < line.begin)
          ++pad_index_;
        if (e == code_stop && to > code_stop && pad_index_ < pad_.size() &&
            pad_[pad_index_].begin == line.begin) {
          const std::size_t width = lines::codepoint_count(normalized_, code_start, code_stop);
          if (width < lines::kLineColumns)
            append(kBlanks.substr(0, lines::kLineColumns - width), origin_of);
        }
        if (to >= line.next && line.next > line.content_end) append("\n", origin_of);
      }
      if (to < line.next || line.next >= normalized_.size()) break;
      pos = line.next;
      next_raw_line();
    }
  }

  void next_raw_line() {
    raw_line_ = lines::next_line(normalized_, raw_line_.next);
    ++raw_index_;
  }

  template <typename OriginOf>
  void append(std::string_view piece, OriginOf origin_of) {
    if (!track_ && !indent_) {
      text_.append(piece);
      return;
    }
    std::size_t j = 0;
    std::size_t i = 0;
    while (i < piece.size()) {
      const std::size_t newline = piece.find('\n', i);
      const std::size_t end = newline == std::string_view::npos ? piece.size() : newline;
      if (track_ && at_line_start_ && (end > i || newline != std::string_view::npos)) {
        origins_.push_back(origin_of(j));
        at_line_start_ = false;
      }
      if (end > i) {
        if (indent_ && !line_has_text_) text_.append("      ");
        line_has_text_ = true;
        text_.append(piece.substr(i, end - i));
      }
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
  std::string text_;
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
  std::string reflowed =
      detail::reflow_lines(text, indices, indicator_position, track ? &sources : nullptr);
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
  std::string key = statement.library_qualifier.value_or("");
  key += '\0';
  key += statement.member_name;
  if (const auto found = context.member_locations.find(key);
      found != context.member_locations.end()) {
    return &found->second;
  }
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
    if (!options.skip_missing_copybooks) throw;
    return drop(context.missing_members.emplace(std::move(key), error.what()).first->second);
  }
  return &context.member_locations.emplace(std::move(key), opened->location).first->second;
}

LevelOutput expand_level(std::string_view source_code, const std::string& source_file,
                         const PathResolver& path_resolver, ExpansionContext& context,
                         bool preserve_locations, std::vector<std::string>& included_copybooks,
                         const detail::RecursiveExpansionOptions& options,
                         const std::vector<std::int64_t>* line_numbers, bool indent) {
  const CopybookSearchPath& config = path_resolver.search_config();
  if (context.current_depth > config.max_nesting_depth) {
    throw NestingDepthError(context.current_depth, config.max_nesting_depth);
  }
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
  std::vector<std::int64_t> numbers;
  std::string normalized_text;
  if (free) {
    // Free-format text has no areas to strip: it is read as it is.
    numbers = line_numbers != nullptr ? *line_numbers : numbered(detail::count_lines(source_code));
  } else if (options.already_stripped) {
    normalized_text = detail::normalize_continuation_lines(std::string(source_code), 0);
    numbers = line_numbers != nullptr ? *line_numbers : numbered(detail::count_lines(source_code));
  } else if (!as_written) {
    normalized_text = detail::normalize_continuation_lines(
        detail::strip_comments_and_sequence_area(source_code, &numbers), 0);
  }
  const std::string_view normalized =
      as_written || free ? source_code : std::string_view(normalized_text);

  const CopyLexerOptions lexer_options{.indicator_position = free         ? -1
                                                             : as_written ? 6
                                                                          : 0,
                                       .line_numbers = as_written ? nullptr : &numbers};
  CopyStatementLexer lexer(normalized, source_file, lexer_options);
  std::vector<CopyStatement> statements = lexer.tokenize_copy_statements();
  if (options.fail_on_unreadable_copy && !lexer.warnings.empty()) {
    throw CopyStatementError(lexer.warnings.front().text());
  }
  if (options.stats != nullptr) extend(options.stats->warnings, lexer.warnings);
  add_sql_includes(statements, normalized, source_file, lexer_options, path_resolver,
                   warnings_of(options.stats));

  const std::int32_t file = preserve_locations ? context.source_maps.file_index(source_file) : 0;
  if (statements.empty()) {
    const bool borrowed = indent && options.borrow_unchanged;
    LevelOutput out{borrowed ? std::string() : std::string(source_code),
                    context.current_depth,
                    options.already_stripped && !free,
                    {},
                    borrowed};
    if (preserve_locations) {
      out.origins = options.already_stripped || free
                        ? refs(file, numbers)
                        : refs(file, numbered(detail::count_lines(source_code)));
    }
    return out;
  }

  context.stack_push(source_file);
  std::int64_t max_depth = context.current_depth;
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
      expanded[r] = std::make_shared<CachedExpansion>();
      continue;
    }
    const std::string copybook_path = location->path;
    const std::string full_cache_key =
        ExpansionContext::get_cache_key(copybook_path, statement.replacing_clauses);
    std::int64_t nested_depth = 0;
    if (auto hit = context.cache_get(full_cache_key)) {
      nested_depth = context.current_depth + 1;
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
            if (!opened) opened.emplace(path_resolver.reopen(*location));
            return path_resolver.read(*opened);
          });
      add_bytes(context, options.stats, static_cast<std::int64_t>(raw_copybook_content.size()),
                config.max_total_size);

      std::vector<std::int64_t> copybook_numbers;
      std::string copybook_content =
          free ? raw_copybook_content
               : detail::strip_comments_and_sequence_area(raw_copybook_content, &copybook_numbers);
      if (free) copybook_numbers = numbered(detail::count_lines(copybook_content));
      if (options.validate_content) {
        auto found =
            validate_copybook_content(copybook_content, copybook_path, raw_copybook_content, !free);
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
      if (std::find(included_copybooks.begin(), included_copybooks.end(), copybook_path) ==
          included_copybooks.end()) {
        included_copybooks.push_back(copybook_path);
      }
      if (!statement.replacing_clauses.empty()) {
        std::vector<std::size_t> sources;
        const detail::SizeLimit limit{context.total_bytes, config.max_total_size};
        const std::size_t size_before = copybook_content.size();
        copybook_content = detail::apply_replacing_clauses(
            copybook_content, statement.replacing_clauses, free ? -1 : 0, &sources, &limit);
        // What the replacements added counts as inlined text too.
        if (copybook_content.size() > size_before) {
          add_bytes(context, options.stats,
                    static_cast<std::int64_t>(copybook_content.size() - size_before),
                    config.max_total_size);
        }
        std::vector<std::int64_t> remapped;
        remapped.reserve(sources.size());
        for (const std::size_t source : sources) {
          remapped.push_back(source < copybook_numbers.size() ? copybook_numbers[source] : 0);
        }
        copybook_numbers = std::move(remapped);
      }

      context.current_depth += 1;
      context.current_file = copybook_path;
      detail::RecursiveExpansionOptions nested_options = options;
      nested_options.already_stripped = true;
      LevelOutput nested =
          expand_level(copybook_content, copybook_path, path_resolver, context, preserve_locations,
                       included_copybooks, nested_options, &copybook_numbers, /*indent=*/false);
      context.current_depth -= 1;
      context.current_file = source_file;

      auto entry = std::make_shared<CachedExpansion>();
      entry->text = std::move(nested.text);
      entry->line_origins = std::move(nested.origins);
      nested_depth = nested.max_depth;
      context.cache_put(full_cache_key, entry);
      expanded[r] = std::move(entry);
    }
    max_depth = std::max(max_depth, nested_depth);
    expanded_size += expanded[r]->text.size();
  }
  context.stack_pop();
  if (options.stats != nullptr) {
    for (std::size_t r = 0; r < statements.size(); ++r) {
      if (!dropped[r]) continue;
      options.stats->warnings.push_back(std::move(*dropped[r]));
      auto& missing = options.stats->missing_copybooks;
      const std::string& member = statements[r].member_name;
      if (std::find(missing.begin(), missing.end(), member) == missing.end())
        missing.push_back(member);
    }
  }

  std::size_t indentation = 0;
  if (indent) {
    std::size_t lines_out = (as_written ? normalized.size() / 40 : numbers.size()) + 1;
    for (const auto& piece : expanded) {
      lines_out +=
          static_cast<std::size_t>(std::count(piece->text.begin(), piece->text.end(), '\n'));
    }
    indentation = 6 * lines_out;
  }
  Assembler assembler(normalized, numbers, file, preserve_locations, indent && !free,
                      expanded_size + indentation);
  if (as_written) assembler.read_as_written(detail::lines_to_pad(normalized, 6));
  std::size_t position = 0;
  for (std::size_t r = 0; r < statements.size(); ++r) {
    assembler.copy(position, statements[r].start_index);
    assembler.insert(*expanded[r]);
    position = statements[r].end_index;
  }
  assembler.copy(position, normalized.size());
  if (!free) reflow_joined_lines(assembler, preserve_locations, indent ? 6 : 0);
  return {std::move(assembler.text()), max_depth, !free, std::move(assembler.origins())};
}

// Lines of a normalized text, whose only line end is "\n".
std::size_t count_normalized_lines(std::string_view text) {
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

namespace detail {

ExpansionLevelResult _expand_source_recursive(std::string_view source_code,
                                              const std::string& source_file,
                                              const PathResolver& path_resolver,
                                              ExpansionContext& context, bool preserve_locations,
                                              std::vector<std::string>& included_copybooks,
                                              const RecursiveExpansionOptions& options) {
  LevelOutput out = expand_level(source_code, source_file, path_resolver, context,
                                 preserve_locations, included_copybooks, options, nullptr,
                                 /*indent=*/false);
  if (preserve_locations) context.source_maps.set_lines(std::move(out.origins));
  return {std::move(out.text), out.max_depth, out.normalized};
}

}  // namespace detail

namespace {

// The format a `>>SOURCE` directive on `content` names (true: free); absent when the line holds
// none. The directive starts the line, or stands in columns 8 on after a sequence number.
std::optional<bool> source_directive(std::string_view content) {
  for (const std::size_t from : {std::size_t{0}, std::size_t{7}}) {
    if (from > content.size()) continue;
    std::size_t i = content.find_first_not_of(' ', from);
    if (i == std::string_view::npos || content.substr(i, 2) != ">>") continue;
    std::vector<std::string> words;
    i += 2;
    while (i < content.size() && words.size() < 4) {
      const std::size_t end = std::min(content.find(' ', i), content.size());
      if (end > i) words.push_back(core::text::ascii_upper(content.substr(i, end - i)));
      i = end + 1;
    }
    if (words.empty() || words.front() != "SOURCE") continue;
    for (std::size_t k = 1; k < words.size(); ++k) {
      std::string word = words[k];
      if (!word.empty() && word.back() == '.') word.pop_back();
      if (word == "FREE") return true;
      if (word == "FIXED") return false;
      if (word != "FORMAT" && word != "IS") break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> declared_source_format(std::string_view text) {
  if (text.find(">>") == std::string_view::npos) return std::nullopt;
  for (const detail::lines::Line& line : detail::lines::each_line(text)) {
    if (const auto free = source_directive(detail::lines::content_of(text, line))) return free;
  }
  return std::nullopt;
}

namespace {

// A warning for each `>>SOURCE` directive that names another format than `free_format`: the
// text is read in one format throughout.
void warn_format_switches(std::string_view text, bool free_format,
                          std::vector<core::Diagnostic>& warnings) {
  if (text.find(">>") == std::string_view::npos) return;
  std::int64_t number = 0;
  for (const detail::lines::Line& line : detail::lines::each_line(text)) {
    ++number;
    const auto free = source_directive(detail::lines::content_of(text, line));
    if (!free || *free == free_format) continue;
    warnings.push_back(core::Diagnostic::in_file(
        core::DiagnosticCode::source_format_switch, "<main>", number,
        fmt::format(">>SOURCE FORMAT {} is not followed: a text is read in one format, here {}",
                    *free ? "FREE" : "FIXED", free_format ? "FREE" : "FIXED")));
  }
}

}  // namespace

void detail::blank_source_directives(std::string& text) {
  for (const detail::lines::Line& line : detail::lines::each_line(text)) {
    if (source_directive(detail::lines::content_of(text, line))) {
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(line.begin),
                text.begin() + static_cast<std::ptrdiff_t>(line.content_end), ' ');
    }
  }
}

CopybookExpansion expand_copybooks(std::string_view source_code,
                                   const std::vector<std::string>& copybook_paths,
                                   const ExpandOptions& options) {
  OSTREVAN_PROFILE_FUNCTION();
  const auto start_time = std::chrono::steady_clock::now();
  std::vector<core::Diagnostic> conditional_warnings;
  const std::map<std::string, std::string> no_symbols;
  const std::map<std::string, std::string>& caller_symbols =
      options.defined_symbols != nullptr ? *options.defined_symbols : no_symbols;

  // The main pass works on its own copy of the symbols; what it defines reaches the copybooks.
  // A text without directives passes unchanged, so only the symbols are taken from the pass.
  const bool has_directives = source_code.find(">>") != std::string_view::npos;
  std::string conditioned;
  std::map<std::string, std::string> symbols = caller_symbols;
  if (options.process_conditionals) {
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
  std::optional<PathResolver> own_resolver;
  if (options.path_resolver == nullptr) own_resolver.emplace(search_config);
  const PathResolver& resolver =
      options.path_resolver != nullptr ? *options.path_resolver : *own_resolver;

  ExpansionContext context("<main>", {}, 0, std::move(symbols));
  context.max_cache_size = search_config.max_cache_entries;

  CopybookExpansion result;
  const bool free_format = declared_source_format(source_code).value_or(options.free_format);
  result.free_format = free_format;
  ExpansionStatistics& stats = result.statistics;
  warn_format_switches(source_code, free_format, stats.warnings);
  stats.file_count = 1;
  stats.total_bytes_processed = static_cast<std::int64_t>(source_code.size());
  extend(stats.warnings, conditional_warnings);

  // The main level is re-indented as it is assembled: a normalized text (one with COPY
  // statements) comes back in reference format, a text without them as it was.
  LevelOutput expanded =
      expand_level(source_code, "<main>", resolver, context, options.preserve_source_locations,
                   result.included_copybooks,
                   {.validate_content = options.validate_content,
                    .validate_levels = options.validate_levels,
                    .process_conditionals = options.process_conditionals,
                    .stats = &stats,
                    .skip_missing_copybooks = options.skip_missing_copybooks,
                    .fail_on_unreadable_copy = options.fail_on_unreadable_copy,
                    .free_format = free_format,
                    .borrow_unchanged = options.borrow_unchanged_source && !has_directives &&
                                        !core::text::contains_ascii_upper(source_code, "REPLACE")},
                   nullptr, /*indent=*/true);

  // REPLACE statements work on the text that COPY produced (a borrowed text has none).
  const std::size_t replace_growth =
      expanded.borrowed
          ? 0
          : detail::apply_replace_statements(
                expanded.text, options.preserve_source_locations ? &expanded.origins : nullptr,
                {.indicator_position = free_format ? -1 : 6,
                 .limit = {context.total_bytes, search_config.max_total_size},
                 .files = &context.source_maps.files(),
                 .warnings = &stats.warnings,
                 .strict = options.fail_on_unreadable_copy});
  if (replace_growth > 0) {
    add_bytes(context, &stats, static_cast<std::int64_t>(replace_growth),
              search_config.max_total_size);
  }

  stats.parse_time_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_time)
          .count();
  stats.total_lines = static_cast<std::int64_t>(
      expanded.normalized ? count_normalized_lines(expanded.text)
                          : detail::count_lines(expanded.borrowed ? source_code : expanded.text));
  stats.file_count = static_cast<std::int64_t>(result.included_copybooks.size()) + 1;
  result.expanded_source = std::move(expanded.text);
  result.source_borrowed = expanded.borrowed;
  result.max_depth_reached = expanded.max_depth;
  if (options.preserve_source_locations) {
    context.source_maps.set_lines(std::move(expanded.origins));
    result.source_location_map = std::move(context.source_maps);
  }
  return result;
}

}  // namespace ostrevan::preprocess
