#pragma once

// COPY ... REPLACING applied to library text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/preprocess/models.hpp"

namespace ostrevan::preprocess {

// Applies COPY ... REPLACING clauses to library text. Text words are compared, not
// characters: separators (blanks, separator commas and semicolons) and line breaks between
// words are ignored, words compare without regard to the case of ASCII letters, literals
// compare exactly and only as whole words. '(', ')' and ':' are words of their own, so
// ==(TAG)== and ==:TAG:== replace parts of longer words. At each word the clauses are tried
// in order; the first that matches replaces the matched text, and scanning resumes after it
// (a replacement is never rescanned). LEADING and TRAILING replace the start or end of one
// word. Comment lines and floating "*>" comments are never matched.
//
// A line that a replacement pushes past column 72 is broken before the word that crosses the
// margin (the rest continues in Area B); a literal or word too long to move is split onto a
// '-' continuation line. A literal continued on the next line keeps its column. A match that
// spans lines leaves the text after it in its own columns on its last line. A negative
// `indicator_position` means free-format text: every line is program text and nothing is
// re-flowed.
std::string apply_replacing_clauses(std::string_view text,
                                    const std::vector<ReplacingClause>& clauses,
                                    int indicator_position = 0);

namespace detail {

// A limit on the running total of an expansion: `used` bytes so far, at most `maximum`.
struct SizeLimit {
  std::int64_t used = 0;
  std::int64_t maximum = 0;
};

// apply_replacing_clauses that also gives, for each line of the result, the index of the line
// of `text` it comes from. With a `limit`, the growth of the text (its size after the
// replacements less its size before) is added to `limit->used` as each replacement is found,
// and TotalExpansionSizeExceededError is thrown, before the new text is built, once that
// passes `limit->maximum`.
std::string apply_replacing_clauses(std::string_view text,
                                    const std::vector<ReplacingClause>& clauses,
                                    int indicator_position, std::vector<std::size_t>* line_sources,
                                    const SizeLimit* limit = nullptr);

// Clauses in force from byte `begin` of a text on, up to the next span; null: none.
struct ClauseSpan {
  std::size_t begin = 0;
  const std::vector<ReplacingClause>* clauses = nullptr;
};

// apply_replacing_clauses with the clauses changing along the text: a match takes the clauses
// of the span where its first word starts. `spans` are ordered by `begin`, the first at 0.
std::string apply_replacing_spans(std::string_view text, const std::vector<ClauseSpan>& spans,
                                  int indicator_position, std::vector<std::size_t>* line_sources,
                                  const SizeLimit* limit = nullptr);

}  // namespace detail

}  // namespace ostrevan::preprocess
