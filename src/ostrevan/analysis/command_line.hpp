#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

// Command lines of the coverage programs: options with values, switches, sub-commands, help,
// and long options shortened to any prefix that names one option.
namespace ostrevan::analysis {

struct OptionSpec {
  std::string name;  // "--output"
  std::string help;
  bool required = false;
  std::optional<std::string> default_value{};
  std::vector<std::string> choices{};
  bool is_switch = false;  // takes no value
};

struct CommandSpec {
  std::string name;
  std::string help;
  std::vector<OptionSpec> options;
};

struct ParserSpec {
  std::string description;
  std::string epilog;  // printed after the top-level help as written
  std::vector<OptionSpec> options;
  std::vector<CommandSpec> commands;  // optional sub-commands, at most one per command line
};

struct ParsedArguments {
  std::optional<std::string> command;
  // Every option of the top level and of the chosen sub-command, by name without the leading
  // dashes: the last value given, else the default (absent without one). A switch holds "true"
  // when given, else absent.
  std::map<std::string, std::optional<std::string>> values;

  const std::optional<std::string>& operator[](const std::string& name) const;
};

// Ends the process with this status, as asked by the command line (help, usage errors).
struct SystemExit {
  int status;
};

class ArgumentParser {
 public:
  explicit ArgumentParser(ParserSpec declared);

  // Parses the arguments after the program name `argv[0]`. Help (-h, --help) is written to
  // `out` and ends with SystemExit{0}; a command line that breaks its `ParserSpec` writes the
  // usage and "<prog>: error: <message>" to `err` and ends with SystemExit{2}.
  ParsedArguments parse(std::span<const std::string> argv, std::ostream& out,
                        std::ostream& err) const;
  // The top-level help: usage, description, options, sub-commands and the epilog.
  std::string format_help(const std::string& prog) const;

 private:
  ParserSpec spec_;
};

// The base name of argv[0], for usage lines and messages.
std::string program_name(std::span<const std::string> argv);

// Runs `command_main` with the process's arguments: SystemExit ends with its status, any other
// failure with an error report on the standard error stream and status 1.
int run_program(int argc, char** argv, int (*command_main)(std::span<const std::string>));

}  // namespace ostrevan::analysis
