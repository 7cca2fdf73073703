// Every CardDemo program expands with its copybook folders and parses. Members of the CICS and
// MQ system libraries (DFHAID, DFHBMSCA, CMQ...) are not in the corpus: the expansion stops
// with CopybookNotFoundError naming them, and with empty stand-ins, or with missing members
// dropped, the program expands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "preprocess/test_files.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;
namespace text = ostrevan::core::text;
using ostrevan::test_support::carddemo_app;
using ostrevan::test_support::carddemo_library_dirs;
using ostrevan::test_support::carddemo_programs;
using ostrevan::test_support::read_file;

bool is_system_member(const std::string& member) {
  return member.rfind("DFH", 0) == 0 || member.rfind("CMQ", 0) == 0;
}

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

class CardDemo : public ostrevan::test_support::CardDemoTest {
 protected:
  fs::path stubs() const { return folder_.path() / "system"; }

  std::vector<std::string> dirs_with_stubs(const fs::path& program) const {
    std::vector<std::string> dirs = carddemo_library_dirs(program);
    dirs.push_back(stubs().string());
    return dirs;
  }

  // Expands the program, adding an empty stand-in for each missing system member; records the
  // members that were missing.
  pp::CopybookExpansion expand(const fs::path& program, std::vector<std::string>& missing) {
    fs::remove_all(stubs());
    fs::create_directories(stubs());
    const std::vector<std::string> dirs = dirs_with_stubs(program);
    for (;;) {
      try {
        return pp::expand_copybooks(read_file(program), dirs);
      } catch (const pp::CopybookNotFoundError& error) {
        EXPECT_TRUE(is_system_member(error.member())) << program << ": " << error.what();
        if (!is_system_member(error.member())) throw;
        missing.push_back(error.member());
        std::ofstream(stubs() / (error.member() + ".cpy"));
      }
    }
  }

  pp::testing::TempFolder folder_;
};

TEST_F(CardDemo, EveryProgramExpandsAndParses) {
  std::map<std::string, std::vector<std::string>> missing_by_program;
  std::size_t programs = 0;
  for (const fs::path& program : carddemo_programs()) {
    ++programs;
    SCOPED_TRACE(program.string());
    std::vector<std::string> missing;
    const pp::CopybookExpansion expansion = expand(program, missing);
    if (!missing.empty()) missing_by_program[program.filename().string()] = missing;
    // Dropping missing members instead finds the same members, each listed once.
    const pp::CopybookExpansion lenient = pp::expand_copybooks(
        read_file(program), carddemo_library_dirs(program), {.skip_missing_copybooks = true});
    const std::vector<std::string>& listed = lenient.statistics.missing_copybooks;
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              std::set<std::string>(missing.begin(), missing.end()));
    EXPECT_EQ(listed.size(), std::set<std::string>(listed.begin(), listed.end()).size());
    // Level validation makes the expansion normalize the main source before reading it
    // instead of reading it in place: the two roads give the same text.
    EXPECT_EQ(pp::expand_copybooks(read_file(program), dirs_with_stubs(program),
                                   {.validate_levels = true})
                  .expanded_source,
              expansion.expanded_source);
    // Normalized text keeps to columns 1-72 (a source without COPY comes back as it is).
    if (!expansion.included_copybooks.empty()) {
      for (const auto line : text::splitlines(expansion.expanded_source)) {
        ASSERT_LE(text::codepoint_length(line), 72u) << line;
      }
    }

    pp::ExpansionStatistics statistics;
    const ostrevan::ParseResult result =
        pp::parse_cobol_with_expansion(read_file(program), program.string(),
                                       dirs_with_stubs(program), {.statistics = &statistics});
    EXPECT_EQ(result.program->program_name.value_or(""), text::upper(program.stem().string()));
    EXPECT_EQ(statistics.file_count,
              static_cast<std::int64_t>(expansion.included_copybooks.size()) + 1);
    for (const auto& warning : result.warnings) {
      EXPECT_EQ(warning.message.find("is not expanded"), std::string::npos) << warning.message;
    }
  }
  EXPECT_EQ(programs, 44u);
  for (const auto& [program, members] : missing_by_program) {
    std::string list;
    for (const auto& member : members)
      list += " " + member;
    std::cout << "[ missing  ] " << program << ":" << list << "\n";
  }
}

TEST_F(CardDemo, SetAttributeCopybookIsReplacedAtEveryUse) {
  std::vector<std::string> missing;
  const std::string acctupc =
      expand(carddemo_app() / "cbl" / "COACTUPC.cbl", missing).expanded_source;
  EXPECT_EQ(count(acctupc, "IF (FLG-"), 39u);
  for (const char* placeholder : {"(TESTVAR1)", "(SCRNVAR2)", "(MAPNAME3)"}) {
    EXPECT_EQ(acctupc.find(placeholder), std::string::npos) << placeholder;
  }
  for (const char* expected :
       {"IF (FLG-ACCT-STATUS-NOT-OK", "OR  FLG-ACCT-STATUS-BLANK)", "ACSTTUSC OF CACTUPAO",
        "IF (FLG-OPEN-YEAR-NOT-OK", "OPNYEARO OF CACTUPAO", "IF  FLG-OPEN-DAY-BLANK"}) {
    EXPECT_NE(acctupc.find(expected), std::string::npos) << expected;
  }
  const std::string trtupc =
      expand(carddemo_app() / "app-transaction-type-db2" / "cbl" / "COTRTUPC.cbl", missing)
          .expanded_source;
  EXPECT_NE(trtupc.find("IF (FLG-DESCRIPTION-NOT-OK"), std::string::npos);
  EXPECT_NE(trtupc.find("TRTYDSCC OF CTRTUPAO"), std::string::npos);
}

}  // namespace
