#include "ostrevan/preprocess/source_survey.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "ostrevan/core/parallel.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/byte_counter.hpp"
#include "ostrevan/preprocess/reference_format.hpp"

namespace ostrevan::preprocess::detail {

namespace {

// What a piece of the text holds, for the places that start in it.
struct Findings {
  bool copy = false;
  bool replace = false;
  bool include = false;
  bool directives = false;
  // A CR or the first byte of U+0085: lines are then counted the long way.
  bool other_line_ends = false;
  std::size_t line_feeds = 0;
};

// The last letter of REPLACE and INCLUDE lies this many bytes after the first.
constexpr std::size_t kLongestWordReach = 6;

bool word_at(std::string_view text, std::size_t at, std::string_view upper_word) {
  return core::text::equals_ascii_upper(text.substr(at, upper_word.size()), upper_word);
}

// A place whose first byte may start one of the words or ">>".
void check_candidate(std::string_view text, std::size_t at, Findings& found) {
  switch (text[at] | 0x20) {
    case 'c':
      found.copy = found.copy || word_at(text, at, "COPY");
      break;
    case 'r':
      found.replace = found.replace || word_at(text, at, "REPLACE");
      break;
    case 'i':
      found.include = found.include || word_at(text, at, "INCLUDE");
      break;
    case '>':
      found.directives =
          found.directives || (text[at] == '>' && at + 1 < text.size() && text[at + 1] == '>');
      break;
    default:
      break;
  }
}

void survey_place(std::string_view text, std::size_t at, Findings& found) {
  const char c = text[at];
  if (c == '\n') {
    ++found.line_feeds;
  } else if (c == '\r' || c == '\xC2') {
    found.other_line_ends = true;
  } else {
    check_candidate(text, at, found);
  }
}

// Surveys the places [begin, end) of `text`; a word that starts there may run past `end`.
Findings survey_piece(std::string_view text, std::size_t begin, std::size_t end) {
  Findings found;
  std::size_t at = begin;
#if defined(__SSE2__)
  // Sixteen places at a time: a place is looked at only when its first two bytes and the byte
  // where one of the words would end fit that word, or it starts ">>".
  const auto splat = [](char c) { return _mm_set1_epi8(c); };
  const __m128i fold = splat(0x20);
  const auto load = [&](std::size_t from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
  };
  ByteCounter line_feeds;
  __m128i other_ends = _mm_setzero_si128();
  for (; at + 16 <= end && at + 16 + kLongestWordReach <= text.size(); at += 16) {
    const __m128i head = load(at);
    const __m128i next = load(at + 1);
    const __m128i folded = _mm_or_si128(head, fold);
    const __m128i second = _mm_or_si128(next, fold);
    const __m128i sixth = _mm_cmpeq_epi8(_mm_or_si128(load(at + 6), fold), splat('e'));
    const __m128i copy = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(folded, splat('c')), _mm_cmpeq_epi8(second, splat('o'))),
        _mm_cmpeq_epi8(_mm_or_si128(load(at + 3), fold), splat('y')));
    const __m128i replace = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(folded, splat('r')), _mm_cmpeq_epi8(second, splat('e'))),
        sixth);
    const __m128i include = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(folded, splat('i')), _mm_cmpeq_epi8(second, splat('n'))),
        sixth);
    const __m128i directive =
        _mm_and_si128(_mm_cmpeq_epi8(head, splat('>')), _mm_cmpeq_epi8(next, splat('>')));
    line_feeds.add(_mm_cmpeq_epi8(head, splat('\n')));
    other_ends = _mm_or_si128(other_ends, _mm_or_si128(_mm_cmpeq_epi8(head, splat('\r')),
                                                       _mm_cmpeq_epi8(head, splat('\xC2'))));
    auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(copy, replace), _mm_or_si128(include, directive))));
    while (candidates != 0) {
      check_candidate(text, at + static_cast<std::size_t>(std::countr_zero(candidates)), found);
      candidates &= candidates - 1;
    }
  }
  found.line_feeds = line_feeds.total();
  found.other_line_ends = _mm_movemask_epi8(other_ends) != 0;
#endif
  for (; at < end; ++at)
    survey_place(text, at, found);
  return found;
}

}  // namespace

SourceSurvey survey_source(std::string_view text, std::size_t piece_bytes, unsigned workers) {
  piece_bytes = std::max<std::size_t>(piece_bytes, 1);
  const std::size_t pieces = text.empty() ? 1 : (text.size() + piece_bytes - 1) / piece_bytes;
  std::vector<Findings> found(pieces);
  const auto survey = [&](std::size_t piece) {
    const std::size_t begin = piece * piece_bytes;
    found[piece] = survey_piece(text, begin, std::min(text.size(), begin + piece_bytes));
  };
  if (pieces == 1) {
    survey(0);
  } else {
    core::run_parallel(pieces, core::worker_count(workers), survey);
  }

  SourceSurvey result;
  bool other_line_ends = false;
  std::size_t line_feeds = 0;
  for (const Findings& piece : found) {
    result.copy = result.copy || piece.copy;
    result.replace = result.replace || piece.replace;
    result.include = result.include || piece.include;
    result.directives = result.directives || piece.directives;
    other_line_ends = other_line_ends || piece.other_line_ends;
    line_feeds += piece.line_feeds;
  }
  result.lines = other_line_ends ? count_lines(text)
                                 : line_feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
  return result;
}

}  // namespace ostrevan::preprocess::detail
