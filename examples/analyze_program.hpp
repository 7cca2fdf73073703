#pragma once

// One program's report, its analyses made on several threads.

#include "analyze_report.hpp"

namespace analyze_report {

// Writes the report of `input`'s program into `report`: an object with the key of every
// program_sections() row in order. With more than one worker, up to `workers` threads make the
// program's analyses ahead while its sections are written; the text is the same, and so is the
// failure raised (the first in key order).
void write_program(Report& report, const ProgramInput& input, unsigned workers);

}  // namespace analyze_report
