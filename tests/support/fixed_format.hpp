#pragma once

// Fixed-format COBOL source for tests.

#include <string>
#include <string_view>

#include "ostrevan/core/text.hpp"

namespace ostrevan::test_support {

// Fixed-format source from lines written from column 8 on: Area A at the first character.
inline std::string fixed(std::string_view text) {
  std::string out;
  for (std::string_view line : core::text::splitlines(text)) {
    out += "       ";
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace ostrevan::test_support
