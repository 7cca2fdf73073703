/*
 * Applies the REPLACE statements of an expanded text in one forward pass. The lexer gives each
 * statement's byte range and clauses; the statements are then blanked in place, byte for byte,
 * which keeps those offsets valid, and a stack of clause lists turns them into spans that say
 * which clauses hold from which byte. apply_replacing_spans makes the edits and reports the source
 * line of each output line, and that list carries the line origins and format runs over to the new
 * text.
 */
#include "ostrevan/preprocess/replace_pass.hpp"

#include "ostrevan/preprocess/source_format.hpp"

#include <deque>
#include <utility>

#include "ostrevan/preprocess/copy_statement_parser.hpp"
#include "ostrevan/preprocess/exceptions.hpp"

namespace ostrevan::preprocess::detail {

namespace {

// Blanks text[begin, end) but its line ends.
void blank(std::string& text, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r') continue;
    // U+0085 is the two bytes C2 85 in UTF-8; both are kept, since the pair ends a line.
    if (c == 0xC2 && i + 1 < end && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      ++i;
      continue;
    }
    text[i] = ' ';
  }
}

}  // namespace

std::size_t apply_replace_statements(std::string& text, std::vector<LineRef>* origins,
                                     const ReplacePassOptions& options) {
  CopyStatementLexer lexer(text, options.source_file,
                           {.indicator_position = options.indicator_position});
  const std::vector<ReplaceStatement> statements = lexer.tokenize_replace_statements();
  if (origins != nullptr && options.files != nullptr) {
    for (core::Diagnostic& warning : lexer.warnings) {
      const auto line = static_cast<std::size_t>(warning.location ? warning.location->line : 0);
      // Lines count from 1 and origins from 0. A warning without a location, or one whose origin
      // is unknown, keeps the line of the expanded text.
      if (line == 0 || line > origins->size()) continue;
      const LineRef origin = (*origins)[line - 1];
      if (origin.line <= 0 || static_cast<std::size_t>(origin.file) >= options.files->size())
        continue;
      warning = core::Diagnostic::in_file(
          warning.code, (*options.files)[static_cast<std::size_t>(origin.file)], origin.line,
          std::move(warning.message), warning.location->column);
    }
  }
  // Thrown before anything is blanked, so the caller's text and origins are still as they were.
  if (options.strict && !lexer.warnings.empty())
    throw CopyStatementError(lexer.warnings.front().text());
  if (options.warnings != nullptr) {
    options.warnings->insert(options.warnings->end(), lexer.warnings.begin(), lexer.warnings.end());
  }
  if (statements.empty()) return 0;

  // The clauses in force after each statement; the spans point into `in_force`.
  std::vector<std::vector<ReplacingClause>> stack;
  // A deque, because the spans hold pointers to its elements and a growing vector would move them.
  std::deque<std::vector<ReplacingClause>> in_force;
  std::vector<ClauseSpan> spans{{0, nullptr}};
  for (const ReplaceStatement& statement : statements) {
    blank(text, statement.start_index, statement.end_index);
    if (statement.off) {
      if (statement.last && !stack.empty()) {
        stack.pop_back();
      } else {
        stack.clear();
      }
    } else {
      if (!statement.also) stack.clear();
      stack.push_back(statement.clauses);
    }
    std::vector<ReplacingClause>& clauses = in_force.emplace_back();
    // The newest level goes in first, since the first clause that matches wins: after REPLACE x
    // and REPLACE ALSO y the list is y, x.
    for (auto level = stack.rbegin(); level != stack.rend(); ++level)
      clauses.insert(clauses.end(), level->begin(), level->end());
    spans.push_back({statement.end_index, clauses.empty() ? nullptr : &clauses});
  }
  std::vector<std::size_t> sources;
  const std::size_t before = text.size();
  const bool mixed = options.formats != nullptr && !options.formats->empty();
  std::string replaced =
      apply_replacing_spans(text, spans, options.indicator_position,
                            origins != nullptr || mixed ? &sources : nullptr, &options.limit);
  if (mixed) *options.formats = remap_runs(*options.formats, sources, false);
  if (origins != nullptr) {
    std::vector<LineRef> remapped;
    remapped.reserve(sources.size());
    for (const std::size_t source : sources)
      remapped.push_back(source < origins->size() ? (*origins)[source] : LineRef{});
    *origins = std::move(remapped);
  }
  text = std::move(replaced);
  return text.size() > before ? text.size() - before : 0;
}

}  // namespace ostrevan::preprocess::detail
