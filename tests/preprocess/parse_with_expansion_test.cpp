/*
 * Checks that parsing with copybook expansion gives the same outcome as expanding first and
 * parsing the result. Programs and their copybooks come mostly from fixture folders; the tests run
 * `parse_cobol_with_expansion` and compare its program, errors and warnings with those of
 * `parse_cobol` or with fixed values. They also pin the order of the stages: an expansion error is
 * thrown to the caller, and expansion warnings come after the parser's. The file cache is cleared
 * before each test because it is shared by the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/preprocess/preprocess.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;

std::string fixture(const std::string& name) {
  return std::string(OSTREVAN_FIXTURES_DIR) + "/copybooks/" + name;
}

std::string read(const fs::path& path) {
  // Binary mode keeps the bytes as stored, with no change of line endings. A file that can't be
  // opened yields an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ParseWithExpansion : public ::testing::Test {
 protected:
  void SetUp() override { pp::clear_file_cache(); }
};

TEST_F(ParseWithExpansion, ExpandedProgramIsParsed) {
  // Passed by pointer and filled during the call, so it must outlive the call.
  pp::ExpansionStatistics statistics;
  const ostrevan::ParseResult result =
      pp::parse_cobol_with_expansion(read(fixture("basic/main.cbl")), "main.cbl",
                                     {fixture("basic") + "/cpy"}, {.statistics = &statistics});
  EXPECT_EQ(result.program->program_name, "BASIC");
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(statistics.file_count, 3);
  const std::string program_text = read(fixture("basic/expanded.cbl"));
  // The fixture's ready-expanded text is parsed directly for comparison; equal warnings mean that
  // the expansion added none of its own.
  EXPECT_EQ(result.warnings, ostrevan::parse_cobol(program_text, "main.cbl").warnings);
}

TEST_F(ParseWithExpansion, SourceWithoutCopyIsParsedAsItIs) {
  // Sequence numbers and the trailing KEEP must not disturb the parse. The incomplete MOVE makes
  // the parser report an error, so the comparison of errors isn't between two empty lists, and
  // fail-fast mode has something to throw.
  const std::string source =
      "000100 IDENTIFICATION DIVISION.                                         KEEP\n"
      "000200 PROGRAM-ID. RAW.\n"
      "000300 PROCEDURE DIVISION.\n"
      "000400     MOVE A.\n";
  const ostrevan::ParseResult direct = ostrevan::parse_cobol(source, "raw.cbl");
  const ostrevan::ParseResult expanded = pp::parse_cobol_with_expansion(source, "raw.cbl", {});
  EXPECT_EQ(expanded.program->program_name, "RAW");
  EXPECT_EQ(expanded.warnings, direct.warnings);
  ASSERT_EQ(expanded.errors.size(), direct.errors.size());
  EXPECT_FALSE(expanded.errors.empty());
  // Parser options reach the parse entry.
  EXPECT_THROW(pp::parse_cobol_with_expansion(source, "raw.cbl", {}, {},
                                              {.error_mode = ostrevan::core::ErrorMode::fail_fast}),
               ostrevan::core::exceptions::ParseError);
}

TEST_F(ParseWithExpansion, ExpansionWarningsFollowTheParsersOnceEach) {
  // STEP.cpy is read twice (with and without REPLACING), with the same lossy-decode warning.
  const std::string source = read(fixture("repeated/main.cbl"));
  const ostrevan::ParseResult parsed =
      pp::parse_cobol_with_expansion(source, "main.cbl", {fixture("repeated") + "/cpy"});
  const pp::CopybookExpansion expansion =
      pp::expand_copybooks(source, {fixture("repeated") + "/cpy"});
  // The expansion reports the warning once for each of the two reads, while the parse result is
  // expected to hold it once.
  ASSERT_EQ(expansion.statistics.warnings.size(), 2u);
  std::vector<ostrevan::core::Diagnostic> expected =
      ostrevan::parse_cobol(expansion.expanded_source, "main.cbl").warnings;
  // Order is part of the check: the parser's warnings first, then the one from the expansion.
  expected.push_back(expansion.statistics.warnings[0]);
  EXPECT_EQ(parsed.warnings, expected);
}

TEST_F(ParseWithExpansion, ExpansionErrorsStopBeforeParsing) {
  EXPECT_THROW(pp::parse_cobol_with_expansion(read(fixture("missing/main.cbl")), "m.cbl",
                                              {fixture("missing") + "/cpy"}),
               pp::CopybookNotFoundError);
  EXPECT_THROW(pp::parse_cobol_with_expansion(read(fixture("circular/main.cbl")), "c.cbl",
                                              {fixture("circular") + "/cpy"}),
               pp::CircularReferenceError);
  // The limit of 2 is less than the nesting this fixture needs, so the depth option must have
  // reached the expansion.
  EXPECT_THROW(
      pp::parse_cobol_with_expansion(read(fixture("nested/main.cbl")), "n.cbl",
                                     {fixture("nested") + "/cpy"}, {.max_nesting_depth = 2}),
      pp::NestingDepthError);
}

TEST_F(ParseWithExpansion, ConditionalPassAndSymbolsReachTheExpansion) {
  // The options take a pointer to this map, so it has to stay alive through the calls.
  const std::map<std::string, std::string> symbols = {{"MODE", "TEST"}};
  const std::string source = read(fixture("conditional/main.cbl"));
  const std::vector<std::string> dirs = {fixture("conditional") + "/cpy"};
  // Collects the names of the data items directly under each section. Items without a name give an
  // empty string, and a program without a data division gives an empty list.
  const auto items = [](const ostrevan::ParseResult& result) {
    std::vector<std::string> names;
    const auto* data = dynamic_cast<const ostrevan::models::CobolDataDivision*>(
        result.program->data_division.get());
    if (data == nullptr) return names;
    for (const auto& section : data->sections()) {
      for (const auto& entry : section->children) {
        if (const auto* item = dynamic_cast<const ostrevan::models::CobolDataItem*>(entry.get())) {
          names.push_back(item->name.value_or(""));
        }
      }
    }
    return names;
  };
  EXPECT_EQ(
      items(pp::parse_cobol_with_expansion(
          source, "c.cbl", dirs, {.process_conditionals = true, .defined_symbols = &symbols})),
      (std::vector<std::string>{"TRACE-ON", "TEST-MODE"}));
  // The same source without the symbol loses TEST-MODE and keeps TRACE-ON, so only the former
  // depends on MODE being passed in.
  EXPECT_EQ(
      items(pp::parse_cobol_with_expansion(source, "c.cbl", dirs, {.process_conditionals = true})),
      (std::vector<std::string>{"TRACE-ON"}));
}

}  // namespace
