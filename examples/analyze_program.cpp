#include "analyze_program.hpp"

#include <cstddef>

#include "analyze_sections.hpp"
#include "ostrevan/core/parallel.hpp"

namespace analyze_report {

void write_program(Report& report, const ProgramInput& input, unsigned workers) {
  const auto write_sections = [&] {
    json::Writer& out = report.out;
    out.begin_object();
    for (const ProgramSection& section : program_sections()) {
      out.key(section.key);
      section.write(report, input);
      if (section.key == kLastSharedReader) input.release();
    }
    out.end();
  };
  if (workers <= 1) return write_sections();
  // The sections are written on this thread in key order, while the others make the analyses
  // ahead of them.
  ostrevan::core::run_parallel(1 + ProgramInput::kLanes, workers, [&](std::size_t task) {
    if (task == 0)
      write_sections();
    else
      input.make_ahead(task - 1);
  });
}

}  // namespace analyze_report
