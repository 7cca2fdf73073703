/*
 * Parses the reporter's command line and then takes one of two paths: check an artifact file
 * written earlier, or run the whole report generation. Both paths print their outcome to standard
 * output and turn it into the exit code, 0 for success and 1 for failure. Exceptions from reading,
 * parsing or generating are not caught here, so they reach the caller.
 */
#include "ostrevan/analysis/tessabrin_command.hpp"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "ostrevan/analysis/command_line.hpp"
#include "ostrevan/analysis/coverage_files.hpp"
#include "ostrevan/analysis/tessabrin.hpp"

namespace ostrevan::analysis::tessabrin {

namespace {

ArgumentParser reporter_parser() {
  return ArgumentParser(ParserSpec{
      .description = "Generate IO coverage reports for Ostrevan",
      .epilog = "",
      .options =
          {
              {.name = "--pytest-results",
               .help = "Path to pytest results JSON file",
               .required = true},
              {.name = "--output",
               .help = "Output path for coverage artifact (default: io-coverage.json)",
               .default_value = "io-coverage.json"},
              {.name = "--catalog", .help = "Path to IO variation catalog CSV"},
              {.name = "--validate-only",
               .help = "Only validate existing artifact, do not generate",
               .is_switch = true},
          },
      .commands = {},
  });
}

void print_errors(const core::json::Value& errors) {
  for (const auto& error : errors)
    std::cout << "  - " << error.get<std::string>() << "\n";
}

int validate_only(const std::string& artifact_path) {
  std::error_code error;
  // With an error code, a path that cannot be examined gives false instead of an exception, and so
  // is reported as not found.
  if (!std::filesystem::exists(artifact_path, error)) {
    std::cout << "Error: Artifact not found: " << artifact_path << "\n";
    return 1;
  }
  const IoCoverageArtifact artifact =
      IoCoverageArtifact::from_dict(core::json::loads(read_utf8_file(artifact_path)));
  const std::vector<std::string> errors = Tessabrin::validate_artifact(artifact);
  if (!errors.empty()) {
    std::cout << "Validation errors (" << errors.size() << "):\n";
    print_errors(errors);
    return 1;
  }
  std::cout << "Artifact is valid!\n";
  return 0;
}

}  // namespace

int main(std::span<const std::string> argv) {
  const ParsedArguments args = reporter_parser().parse(argv, std::cout, std::cerr);
  // Building the reporter does not fail when no catalog is found, so checking an existing artifact
  // works without one.
  Tessabrin reporter(args["catalog"]);
  const std::string output = *args["output"];
  if (args["validate_only"]) return validate_only(output);

  const core::json::Value result = reporter.generate_report(*args["pytest_results"], output);
  // The artifact has already been written at this point, so a failed check still leaves the new
  // file on disk.
  if (!result["success"].get<bool>()) {
    std::cout << "Report generation failed:\n";
    print_errors(result["validation_errors"]);
    return 1;
  }
  // The percentage goes through text_form to print a whole float as "75.0"; the counts are
  // streamed as JSON numbers.
  std::cout << "Coverage report generated: " << result["output_path"].get<std::string>() << "\n"
            << "Coverage: " << detail::text_form(result["coverage_percent"]) << "%\n"
            << "  Covered: " << result["covered_variations"] << "/" << result["total_variations"]
            << "\n"
            << "  Gaps: " << result["gap_variations"] << "\n";
  return 0;
}

}  // namespace ostrevan::analysis::tessabrin
