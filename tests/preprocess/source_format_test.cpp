// >>SOURCE FORMAT switches: each line of the main source and of every copybook is read in the
// format in force for it. A copybook starts in the format of its COPY statement; its own
// directives hold up to its end, where the includer's format comes back.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/welmarn.hpp"

namespace {

namespace pp = ostrevan::preprocess;
using ostrevan::models::ASTNode;

const std::string kFolder = std::string(OSTREVAN_FIXTURES_DIR) + "/source_format";

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "NAME VALUE at FILE:LINE" for each data item and "NAME at FILE:LINE" for each paragraph, in
// the order of the tree; FILE without its folder.
std::vector<std::string> described(const ostrevan::ParseResult& result,
                                   const pp::SourceLocationMap& map) {
  std::vector<std::string> out;
  std::vector<const ASTNode*> pending;
  for (auto program = result.programs.rbegin(); program != result.programs.rend(); ++program)
    pending.push_back(program->get());
  while (!pending.empty()) {
    const ASTNode* node = pending.back();
    pending.pop_back();
    std::string where;
    if (node->location) {
      const auto origin = map.origin(static_cast<std::size_t>(node->location->line));
      if (origin) {
        where = " at " + origin->file.substr(origin->file.rfind('/') + 1) + ":" +
                std::to_string(origin->line);
      }
    }
    if (const auto* item = dynamic_cast<const ostrevan::models::CobolDataItem*>(node)) {
      out.push_back(item->name.value_or("FILLER") + " " + item->value_clause.value_or("") + where);
    } else if (const auto* paragraph =
                   dynamic_cast<const ostrevan::models::CobolParagraph*>(node)) {
      out.push_back(paragraph->paragraph_name + where);
    }
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
      pending.push_back(child->get());
  }
  return out;
}

// described() of the source expanded with the fixture's copybooks and parsed, which must give no
// warning and no error.
std::vector<std::string> parsed_cleanly(const std::string& source) {
  pp::clear_file_cache();
  pp::SourceLocationMap map;
  const ostrevan::ParseResult result =
      pp::parse_cobol_with_expansion(source, "main.cbl", {kFolder + "/cpy"}, {.source_map = &map});
  for (const auto& warning : result.warnings)
    ADD_FAILURE() << warning.text();
  for (const auto& error : result.errors)
    ADD_FAILURE() << error.text();
  return described(result, map);
}

TEST(SourceFormatSwitches, EveryLineIsReadInTheFormatInForceForIt) {
  EXPECT_EQ(parsed_cleanly(read(kFolder + "/mixed.cbl")),
            (std::vector<std::string>{
                "FIX-ITEM 'FIX' at FIXREC.cpy:2",
                "SWITCH-FIXED 'FIXED' at SWITCHBK.cpy:1",
                "SWITCH-FREE \"the copybook switched to free format, past column seventy-two\" "
                "at SWITCHBK.cpy:3",
                "AFTER-SWITCHBK 'AFSW' at <main>:7",
                "FREE-REGION-ITEM \"a free-format line of the main source that runs past column "
                "72\" at <main>:9",
                "FREE-ITEM \"a free-format copybook line that runs well past column 72\" at "
                "FREEREC.cpy:2",
                "FIXBOOK-ITEM 'FIXBOOK' at FIXBOOK.cpy:3",
                "AFTER-FIXBOOK \"free again after the fixed copybook, past column seventy-two\" "
                "at <main>:12",
                "BACK-TO-FIXED 'BACK' at <main>:14",
                "BOOK-ITEM \"a free-format copybook included from fixed-format source, past 72\" "
                "at FREEBOOK.cpy:2",
                "AFTER-FREEBOOK 'AFFB' at <main>:16",
                "MAIN-PARA at <main>:19",
                "FIXED-PARA at <main>:24",
            }));
}

TEST(SourceFormatSwitches, TheExpansionListsTheFormatOfEachLine) {
  // Free from the directive's line 2: the copybook's two lines (3 and 4 of the result) and what
  // is left of its COPY line (5); fixed from the next directive's line (6) on.
  pp::clear_file_cache();
  const std::string folder = kFolder + "/cpy";
  const std::string source =
      "       01  A PIC X.\n"
      "       >>SOURCE FORMAT FREE\n"
      "COPY FREEREC.\n"
      "       >>SOURCE FIXED\n"
      "000500 COPY FIXREC.\n"
      "000600 01  B PIC X.\n";
  const pp::CopybookExpansion expansion = pp::expand_copybooks(source, {folder});
  EXPECT_FALSE(expansion.free_format);
  EXPECT_EQ(expansion.format_changes,
            (std::vector<ostrevan::lexer::FormatChange>{{2, true}, {6, false}}));
  EXPECT_EQ(expansion.expanded_source.find(">>"), std::string::npos);
  EXPECT_TRUE(expansion.statistics.warnings.empty());
  // A free-format text that switches to fixed at its first line is fixed throughout.
  const pp::CopybookExpansion fixed = pp::expand_copybooks(
      "       >>SOURCE FORMAT FIXED\n000200 COPY FIXREC.\n", {folder}, {.free_format = true});
  EXPECT_FALSE(fixed.free_format);
  EXPECT_TRUE(fixed.format_changes.empty());
  EXPECT_NE(fixed.expanded_source.find("FIX-ITEM"), std::string::npos);
}

TEST(SourceFormatSwitches, ReplacingWorksOnBothFormatsOfACopybook) {
  // SWITCHBK.cpy switches to free format at its line 2: the word to replace stands in column 8
  // of its fixed line and in column 4 of its free line.
  const std::string source =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. REPL.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       COPY SWITCHBK REPLACING ==SWITCH-FIXED== BY ==SW-FIXED==\n"
      "                               ==SWITCH-FREE== BY ==SW-FREE==.\n"
      "000700 01  AFTER-COPY PIC X.                                            REPL0007\n";
  EXPECT_EQ(parsed_cleanly(source),
            (std::vector<std::string>{
                "SW-FIXED 'FIXED' at SWITCHBK.cpy:1",
                "SW-FREE \"the copybook switched to free format, past column seventy-two\" at "
                "SWITCHBK.cpy:3",
                "AFTER-COPY  at <main>:7",
            }));
}

}  // namespace
