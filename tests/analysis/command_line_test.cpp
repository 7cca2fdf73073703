/*
 * Tests the argument parser against one fixed set of options. A helper runs each command line and
 * turns a SystemExit into a status next to the captured error text, so accepted and rejected lines
 * can be checked from tables. Help is tested directly, because it writes to the normal output,
 * which the helper drops.
 */
#include "ostrevan/analysis/command_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using ostrevan::analysis::ArgumentParser;
using ostrevan::analysis::ParsedArguments;
using ostrevan::analysis::ParserSpec;
using ostrevan::analysis::SystemExit;

// --output and --outline share the prefix "--out" so that abbreviations can be ambiguous, while
// --mode and --dry-run can be shortened to one letter. Only --output has a default.
ArgumentParser parser() {
  return ArgumentParser(ParserSpec{
      .description = "Test tool",
      .epilog = "",
      .options = {{.name = "--output", .help = "o", .default_value = "out.json"},
                  {.name = "--outline", .help = "l"},
                  {.name = "--mode", .help = "m", .choices = {"a", "b"}},
                  {.name = "--dry-run", .help = "d", .is_switch = true}},
      .commands = {},
  });
}

struct Outcome {
  int status = 0;  // the SystemExit status, 0 when parsing went through
  // Stays default-constructed when parsing ends with SystemExit.
  ParsedArguments parsed;
  std::string err;
};

Outcome parse(std::vector<std::string> args) {
  // A full path, whereas the usage text is expected to show only its last part, "tool".
  args.insert(args.begin(), "/usr/bin/tool");
  std::ostringstream out;
  std::ostringstream err;
  Outcome outcome;
  try {
    outcome.parsed = parser().parse(args, out, err);
  } catch (const SystemExit& exit) {
    outcome.status = exit.status;
  }
  outcome.err = err.str();
  return outcome;
}

TEST(ArgumentParser, ValuesDefaultsSwitchesAndPrefixes) {
  // A repeated option keeps its last value, so "y" replaces "x". "--outp" is long enough to rule
  // out --outline, and abbreviations also work with "=", as in "--mo=b".
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> output;
    std::optional<std::string> mode;
    bool dry_run;
  } cases[] = {
      {{}, "out.json", std::nullopt, false},
      {{"--output", "x"}, "x", std::nullopt, false},
      {{"--output=x", "--output", "y"}, "y", std::nullopt, false},
      {{"--outp", "x", "--mo=b", "--dry"}, "x", "b", true},
      {{"--output", "x", "--d", "--m", "a"}, "x", "a", true},
  };
  for (const auto& c : cases) {
    const Outcome outcome = parse(c.args);
    // Stops the test here, since the values of a failed parse would mean nothing.
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.parsed["output"], c.output);
    EXPECT_EQ(outcome.parsed["mode"], c.mode);
    // A switch is read by whether it has a value at all, and its key has an underscore in place of
    // the inner dash.
    EXPECT_EQ(outcome.parsed["dry_run"].has_value(), c.dry_run);
    EXPECT_EQ(outcome.parsed["outline"], std::nullopt);
  }
}

TEST(ArgumentParser, RejectedCommandLinesEndWithStatusTwo) {
  // After the two ambiguous prefixes come a value outside the choices, a missing value, "-x"
  // refused as a value, an unknown option and a stray positional argument. For "--o=x" the message
  // names only the part before "=".
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--out", "x"}, "ambiguous option: --out could match --output, --outline"},
      {{"--o=x"}, "ambiguous option: --o could match --output, --outline"},
      {{"--mode", "c"}, "--mode"},
      {{"--output"}, "--output"},
      {{"--output", "-x"}, "--output"},
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = parse(c.args);
    EXPECT_EQ(outcome.status, 2) << c.message;
    EXPECT_THAT(outcome.err, testing::StartsWith("usage: tool [-h] [--output OUTPUT] "
                                                 "[--outline OUTLINE] [--mode {a,b}] "
                                                 "[--dry-run]\ntool: error: "));
    EXPECT_THAT(outcome.err, testing::HasSubstr(c.message));
  }
}

TEST(ArgumentParser, HelpEndsWithStatusZero) {
  // "--he" shows that the built-in help option can be abbreviated like the declared ones.
  for (const char* help : {"-h", "--help", "--he"}) {
    std::ostringstream out;
    std::ostringstream err;
    try {
      parser().parse(std::vector<std::string>{"tool", help}, out, err);
      // Reached only if parse returns, which a help request must not do.
      ADD_FAILURE() << help;
    } catch (const SystemExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    EXPECT_THAT(out.str(), testing::HasSubstr("Test tool"));
    EXPECT_THAT(out.str(), testing::HasSubstr("--outline"));
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
