#pragma once

// The sections of a program's report, in key order.

#include <span>
#include <string_view>

#include "analyze_report.hpp"

namespace analyze_report {

struct ProgramSection {
  std::string_view key;
  // Writes the value of the key.
  void (*write)(Report&, const ProgramInput&);
};

// Every section of a program's report in key order. A new analysis adds its section function and
// one row.
std::span<const ProgramSection> program_sections();

// No section after this one reads the analyses the sections share: they are freed after it, so
// that the later sections do not run on top of them.
inline constexpr std::string_view kLastSharedReader = "debt";

}  // namespace analyze_report
