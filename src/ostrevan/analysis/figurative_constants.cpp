/*
 * Looks a word up in a small fixed table after upper-casing it, and returns a view of static text
 * that stays valid for the whole run.
 */
#include "ostrevan/analysis/figurative_constants.hpp"

#include <array>
#include <string>

#include "ostrevan/core/text.hpp"

namespace ostrevan::analysis::figurative_constants {
namespace {

struct Figurative {
  std::string_view word;
  std::string_view value;
};

// The explicit length matters: built from the literal alone, the view would stop at the NUL and be
// empty.
constexpr std::string_view kLowValue("\0", 1);
constexpr std::string_view kHighValue = "\xC3\xBF";
constexpr std::array<Figurative, 9> kFiguratives{{
    {"ZERO", "0"},
    {"ZEROS", "0"},
    {"ZEROES", "0"},
    {"SPACE", " "},
    {"SPACES", " "},
    {"LOW-VALUE", kLowValue},
    {"LOW-VALUES", kLowValue},
    {"HIGH-VALUE", kHighValue},
    {"HIGH-VALUES", kHighValue},
}};

}  // namespace

std::optional<std::string_view> value_of(std::string_view word) {
  const std::string upper = core::text::upper(word);
  for (const Figurative& f : kFiguratives) {
    if (upper == f.word) return f.value;
  }
  return std::nullopt;
}

}  // namespace ostrevan::analysis::figurative_constants
