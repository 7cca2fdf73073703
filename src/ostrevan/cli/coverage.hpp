#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "ostrevan/analysis/command_line.hpp"

// The coverage command: shows, generates, validates and renders the I/O coverage artifact.
// Every sub-command writes its messages to the standard output and returns 0 on success and 1
// on failure; failures a sub-command does not handle propagate to the caller.
namespace ostrevan::cli {

// The parsed command line: the sub-command and the options of that sub-command (the default
// when not given, absent without one).
struct CoverageArgs {
  std::optional<std::string> command{};
  std::optional<std::string> artifact{};
  std::optional<std::string> verb{};
  std::optional<std::string> qualifier{};
  std::optional<std::string> format{};
  std::optional<std::string> pytest_results{};
  std::optional<std::string> output{};
  std::optional<std::string> catalog{};
  std::optional<std::string> schema{};
  std::optional<std::string> input{};
};

// The argument parser of the command, new on each call.
analysis::ArgumentParser create_parser();

// Parses `argv` (program name first) and runs the sub-command; without one prints the help and
// returns 1. The parser ends with analysis::SystemExit (0 after help, 2 for a rejected line).
int main(std::span<const std::string> argv);

int cmd_status(const CoverageArgs& args);
int cmd_generate(const CoverageArgs& args);
int cmd_validate(const CoverageArgs& args);
int cmd_render(const CoverageArgs& args);

// The folder three levels above this library's file (its folder, the package folder, their
// parent), with links resolved.
std::filesystem::path root_folder();

}  // namespace ostrevan::cli
