/*
 * Turns a declared ParserSpec into parsed option values with CLI11. For each parse a new
 * application is built from the declaration, the words after the program name are rewritten with
 * full option names, CLI11 parses them, and the bound values are copied out together with the
 * defaults. Help requests and usage errors leave the parse as SystemExit, which run_program turns
 * into the process status.
 */
#include "ostrevan/analysis/command_line.hpp"

#include <cxxabi.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <typeinfo>

#include "ostrevan/core/text.hpp"

namespace ostrevan::analysis {

namespace {

const std::string HELP_OPTION = "--help";

// Maps "--tab-width" to "tab_width". The name needs a character other than a dash, since substr
// throws when the search finds none.
std::string key_of(const std::string& option_name) {
  std::string key = option_name.substr(option_name.find_first_not_of('-'));
  std::replace(key.begin(), key.end(), '-', '_');
  return key;
}

// Builds the usage line of the top level when `command` is null, else of that sub-command alone.
// An optional "--mode" with choices a and b gives " [--mode {a,b}]"; a required "--out-dir" gives
// " --out-dir OUT_DIR".
std::string usage_of(const std::string& prog, const ParserSpec& declared,
                     const CommandSpec* command) {
  std::string usage = "usage: " + prog;
  if (command) usage += " " + command->name;
  usage += " [-h]";
  for (const OptionSpec& option : command ? command->options : declared.options) {
    std::string part = option.name;
    if (!option.is_switch) {
      if (option.choices.empty()) {
        part += " " + core::text::ascii_upper(key_of(option.name));
      } else {
        part += " {";
        for (std::size_t i = 0; i < option.choices.size(); ++i) {
          part += (i ? "," : "") + option.choices[i];
        }
        part += "}";
      }
    }
    usage += option.required ? " " + part : " [" + part + "]";
  }
  if (!command && !declared.commands.empty()) {
    usage += " {";
    for (std::size_t i = 0; i < declared.commands.size(); ++i) {
      usage += (i ? "," : "") + declared.commands[i].name;
    }
    usage += "} ...";
  }
  return usage;
}

// Thrown by expand_prefixes and caught in ArgumentParser::parse, so callers only see the resulting
// SystemExit.
struct UsageError {
  std::string message;
};

// The arguments with every long option spelled out in full. Tracks the sub-command so that a
// prefix is matched against the options of the level it is given at.
std::vector<std::string> expand_prefixes(std::span<const std::string> args,
                                         const ParserSpec& declared, const CommandSpec*& command) {
  std::vector<std::string> out;
  const std::vector<OptionSpec>* options = &declared.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The separator and all words after it are copied unchanged, so none of them is expanded as an
    // option.
    if (arg == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      // For "--out=x" this is "--out", and "=x" is put back after the full name. Without an equals
      // sign the whole word is taken.
      const std::string given = arg.substr(0, equals);
      std::vector<const OptionSpec*> matches;
      const OptionSpec* exact = nullptr;
      for (const OptionSpec& option : *options) {
        if (option.name == given) exact = &option;
        if (option.name.rfind(given, 0) == 0) matches.push_back(&option);
      }
      const bool help_matches = HELP_OPTION.rfind(given, 0) == 0;
      // An exact name wins over longer names that it also begins: with "--out" and "--output"
      // declared, "--out" is the first. A lone prefix match counts only if "--help" does not match
      // too, so "--he" is ambiguous beside "--header".
      if (exact || (matches.size() == 1 && !help_matches)) {
        const OptionSpec& option = exact ? *exact : *matches.front();
        out.push_back(option.name + (equals == std::string::npos ? "" : arg.substr(equals)));
        // The value is taken here together with its option, so it cannot be mistaken for a
        // sub-command name. A lone "-" is accepted as a value, while "-5" has to be written as
        // "--name=-5".
        if (!option.is_switch && equals == std::string::npos) {
          // A following word that looks like an option is not taken as the value.
          if (i + 1 == args.size() || (args[i + 1].size() > 1 && args[i + 1][0] == '-')) {
            throw UsageError{"argument " + option.name + ": expected one argument"};
          }
          out.push_back(args[++i]);
        }
        continue;
      }
      if (matches.size() + (help_matches ? 1 : 0) > 1) {
        std::string message = "ambiguous option: " + given + " could match";
        for (std::size_t m = 0; m < matches.size(); ++m) {
          message += (m ? ", " : " ") + matches[m]->name;
        }
        if (help_matches) message += ", " + HELP_OPTION;
        throw UsageError{message};
      }
      // Unknown options go through unchanged for CLI11 to reject. The length test keeps "--=x" as
      // it is, because its name part "--" is also a prefix of "--help".
      out.push_back(help_matches && given.size() > 2 ? HELP_OPTION : arg);
      continue;
    }
    if (!command && arg.rfind('-', 0) != 0) {
      for (const CommandSpec& candidate : declared.commands) {
        if (candidate.name == arg) {
          // The caller's pointer is set at once, so an error in a later word already prints this
          // sub-command's usage.
          command = &candidate;
          options = &candidate.options;
        }
      }
    }
    out.push_back(arg);
  }
  return out;
}

// Values bound to the options of one CLI11 application; the map keeps their addresses.
struct Bindings {
  std::map<std::string, std::string> values;
  std::map<std::string, CLI::Option*> options;
};

void add_options(CLI::App& app, const std::vector<OptionSpec>& specs, Bindings& bindings,
                 const std::string& scope) {
  for (const OptionSpec& declared : specs) {
    // The scope keeps equal names apart: "--output" at the top level and "run --output" under a
    // command named run have separate entries.
    const std::string id = scope + declared.name;
    CLI::Option* option = nullptr;
    if (declared.is_switch) {
      option = app.add_flag(declared.name, declared.help);
    } else {
      // CLI11 by default rejects a single-value option that is repeated; with this policy "--out a
      // --out b" gives b.
      option = app.add_option(declared.name, bindings.values[id], declared.help)
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
      // Sets only the text shown in the help; the default value itself is filled in by collect.
      if (declared.default_value) option->default_str(*declared.default_value);
      if (!declared.choices.empty()) option->check(CLI::IsMember(declared.choices));
    }
    if (declared.required) option->required();
    bindings.options[id] = option;
  }
}

std::unique_ptr<CLI::App> build_app(const ParserSpec& declared, const std::string& prog,
                                    Bindings& bindings) {
  auto app = std::make_unique<CLI::App>(declared.description, prog);
  if (!declared.epilog.empty()) {
    // CLI11 ends the footer with a line break of its own.
    app->footer(declared.epilog.back() == '\n'
                    ? declared.epilog.substr(0, declared.epilog.size() - 1)
                    : declared.epilog);
  }
  add_options(*app, declared.options, bindings, "");
  if (!declared.commands.empty()) {
    app->require_subcommand(0, 1);
    for (const CommandSpec& command : declared.commands) {
      CLI::App* sub = app->add_subcommand(command.name, command.help);
      add_options(*sub, command.options, bindings, command.name + " ");
    }
  }
  return app;
}

void collect(const std::vector<OptionSpec>& specs, const Bindings& bindings,
             const std::string& scope, ParsedArguments& parsed) {
  for (const OptionSpec& declared : specs) {
    const std::string id = scope + declared.name;
    // The key carries no scope. For an option declared at both levels, the sub-command's value is
    // collected second and replaces the top-level one.
    std::optional<std::string>& value = parsed.values[key_of(declared.name)];
    if (bindings.options.at(id)->count() == 0) {
      value = declared.default_value;
    } else {
      value = declared.is_switch ? std::string("true") : bindings.values.at(id);
    }
  }
}

std::string type_name_of(const std::exception& error) {
  int status = 0;
  // The demangler allocates its result with malloc, hence the release with free. If demangling
  // fails, the raw type name is returned.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : typeid(error).name();
}

}  // namespace

// "/usr/bin/tool" gives "tool"; a name without a slash is returned whole.
std::string program_name(std::span<const std::string> argv) {
  if (argv.empty()) return "ostrevan";
  const std::string& first = argv[0];
  const std::size_t slash = first.rfind('/');
  return slash == std::string::npos ? first : first.substr(slash + 1);
}

const std::optional<std::string>& ParsedArguments::operator[](const std::string& name) const {
  // Static, so that the reference returned for an unknown name stays valid. Such a name reads the
  // same as an option without a value.
  static const std::optional<std::string> absent;
  const auto it = values.find(name);
  return it == values.end() ? absent : it->second;
}

ArgumentParser::ArgumentParser(ParserSpec declared) : spec_(std::move(declared)) {}

ParsedArguments ArgumentParser::parse(std::span<const std::string> argv, std::ostream& out,
                                      std::ostream& err) const {
  const std::string prog = program_name(argv);
  const CommandSpec* command = nullptr;
  // Must outlive the parse: the application writes option values into these strings, and collect
  // reads them afterwards.
  Bindings bindings;
  const auto app = build_app(spec_, prog, bindings);
  try {
    // Calling subspan(1) on an empty span is undefined, so an empty argv is passed on as it is.
    std::vector<std::string> args =
        expand_prefixes(argv.empty() ? argv : argv.subspan(1), spec_, command);
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    app->parse(std::move(args));
  } catch (const CLI::Success&) {
    // CLI11 derives Success from ParseError, so this handler has to come first; otherwise a help
    // request would end with status 2.
    out << app->help();
    throw SystemExit{0};
  } catch (const CLI::ParseError& error) {
    err << usage_of(prog, spec_, command) << "\n" << prog << ": error: " << error.what() << "\n";
    throw SystemExit{2};
  } catch (const UsageError& error) {
    err << usage_of(prog, spec_, command) << "\n" << prog << ": error: " << error.message << "\n";
    throw SystemExit{2};
  }
  ParsedArguments parsed;
  collect(spec_.options, bindings, "", parsed);
  for (const CommandSpec& candidate : spec_.commands) {
    // Only the chosen sub-command adds its options, so those of the others have no entry in the
    // result.
    if (app->got_subcommand(candidate.name)) {
      parsed.command = candidate.name;
      collect(candidate.options, bindings, candidate.name + " ", parsed);
    }
  }
  return parsed;
}

std::string ArgumentParser::format_help(const std::string& prog) const {
  Bindings bindings;
  return build_app(spec_, prog, bindings)->help();
}

int run_program(int argc, char** argv, int (*command_main)(std::span<const std::string>)) {
  const std::vector<std::string> args(argv, argv + argc);
  try {
    return command_main(args);
  } catch (const SystemExit& exit) {
    // SystemExit does not derive from std::exception, so it needs this handler of its own.
    return exit.status;
  } catch (const std::exception& error) {
    // Pending standard output is written out before the error report.
    std::cout.flush();
    std::cerr << program_name(args) << ": unhandled error: " << type_name_of(error) << ": "
              << error.what() << "\n";
    return 1;
  }
}

}  // namespace ostrevan::analysis
