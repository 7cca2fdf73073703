#pragma once

// One pass over a source that tells whether the expansion has anything to do in it, and how
// many lines it has.

#include <cstddef>
#include <string_view>

namespace ostrevan::preprocess::detail {

struct SourceSurvey {
  // The words COPY, REPLACE and INCLUDE (in either case) and ">>" occur somewhere in the text;
  // false means that the text holds no such statement or directive.
  bool copy = false;
  bool replace = false;
  bool include = false;
  bool directives = false;
  // count_lines(text).
  std::size_t lines = 0;

  bool expansion_needed() const { return copy || replace || include || directives; }
};

// Texts longer than this are surveyed in pieces of this size on several threads.
inline constexpr std::size_t SURVEY_PIECE_BYTES = std::size_t{2} << 20;

// The survey of `text`; pieces of `piece_bytes` (at least one) go to up to `workers` threads
// (0: the machine's). The result does not depend on either.
SourceSurvey survey_source(std::string_view text, std::size_t piece_bytes = SURVEY_PIECE_BYTES,
                           unsigned workers = 0);

}  // namespace ostrevan::preprocess::detail
