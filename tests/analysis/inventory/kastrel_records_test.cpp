/*
 * Checks the report and its records on their own, with operations built by hand and no program
 * analysed. An IOLogReport owns its list of operations; the summary counts and the filtered views
 * are both worked out from that list, and the JSON text is written from the same dictionary form.
 * The tests pin the exact text and its escapes, the agreement between counts and views, the fact
 * that views point into the report, and what makes two records or reports equal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/analysis/kastrel.hpp"
#include "ostrevan/core/text.hpp"
#include "support/files.hpp"

namespace ostrevan::analysis::kastrel {
namespace {

using Json = core::json::Value;

// Category and direction are what the views and the summary select on, so the rest stays fixed or
// empty.
IOOperation op(std::string category, std::string direction) {
  return {category, "OP", direction};
}

// An empty report still writes its full structure, 17 lines with zero counts, and the text ends
// without a newline. A report without a name gives a JSON null and not an empty string.
TEST(IOLogReport, EmptyReportText) {
  const IOLogReport report("PROG");
  const std::string text = report.to_json();
  EXPECT_EQ(text, test_support::read_file(OSTREVAN_FIXTURES_DIR "/kastrel/empty_report.json"));
  EXPECT_EQ(core::text::splitlines(text).size(), 17u);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(IOLogReport(std::nullopt).to_dict()["program_name"], nullptr);
}

// No indent means a single line with a blank after commas and colons. An indent of 0 is a
// different form: it still breaks lines but puts nothing in front of them.
TEST(IOLogReport, IndentForms) {
  IOLogReport report("P", {IOOperation{"CALL", "CALL X", "INPUT", {"A"}}});
  EXPECT_EQ(report.to_json(std::nullopt),
            R"({"program_name": "P", "operations": [{"category": "CALL", "operation": "CALL X", )"
            R"("direction": "INPUT", "variables": ["A"], "target": null, "line": null, )"
            R"("details": {}}], "summary": {"total": 1, "inputs": 1, "outputs": 0, )"
            R"("bidirectional": 0, "by_category": {"CALL": 1, "ENTRY": 0, "SQL": 0, )"
            R"("FILE-IO": 0, "CONSOLE-IO": 0}}})");
  const std::string flat = report.to_json(0);
  // The first 22 characters are the brace, the newline and the name entry with its comma. With an
  // indent of 4 the same piece takes 26.
  EXPECT_EQ(flat.substr(0, 22), "{\n\"program_name\": \"P\",");
  EXPECT_EQ(flat.find("\n "), std::string::npos);
  EXPECT_EQ(report.to_json(4).substr(0, 26), "{\n    \"program_name\": \"P\",");
}

TEST(IOLogReport, TextIsPureAscii) {
  IOOperation e{"CONSOLE-IO", "DISPLAY", "OUTPUT", {"CAF\xC3\x89", "\"q\\\n\t\x01\x7f"}};
  e.details["k"] = "\xF0\x9F\x98\x80";
  const std::string text = IOLogReport("P", {e}).to_json(std::nullopt);
  EXPECT_THAT(text, ::testing::HasSubstr(R"(["CAF\u00c9", "\"q\\\n\t\u0001\u007f"])"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"({"k": "\ud83d\ude00"})"));
}

// The last record is in lower case, and matching is exact, so it counts in the total of 7 but in
// no direction and no category. That is why the category counts add up to 6.
TEST(IOLogReport, SummaryMatchesTheViews) {
  IOLogReport report("P", {op("CALL", "BIDIRECTIONAL"), op("ENTRY", "BIDIRECTIONAL"),
                           op("SQL", "OUTPUT"), op("SQL", "INPUT"), op("FILE-IO", "INPUT"),
                           op("CONSOLE-IO", "OUTPUT"), op("call", "input")});
  const Json summary = report.to_dict()["summary"];
  EXPECT_EQ(summary["total"], 7);
  EXPECT_EQ(summary["inputs"], report.inputs().size());
  EXPECT_EQ(summary["inputs"], 2);
  EXPECT_EQ(summary["outputs"], report.outputs().size());
  EXPECT_EQ(summary["bidirectional"], report.bidirectional().size());
  const Json& by = summary["by_category"];
  EXPECT_EQ(by.dump(), R"({"CALL":1,"ENTRY":1,"SQL":2,"FILE-IO":1,"CONSOLE-IO":1})");
  // calls() covers two categories, CALL and ENTRY, while the other views cover one each.
  EXPECT_EQ(by["CALL"].get<std::size_t>() + by["ENTRY"].get<std::size_t>(), report.calls().size());
  EXPECT_EQ(by["SQL"], report.sql_operations().size());
  EXPECT_EQ(by["FILE-IO"], report.file_operations().size());
  EXPECT_EQ(by["CONSOLE-IO"], report.console_operations().size());
}

// A view is a fresh list of pointers into `operations`. Writing through a pointer changes the
// report, and clearing the list does not. Adding to `operations` can move its elements and leave
// pointers from an earlier view dangling.
TEST(IOLogReport, ViewsHoldTheReportsOwnRecords) {
  IOLogReport report("P", {op("SQL", "INPUT"), op("SQL", "OUTPUT"), op("SQL", "INPUT")});
  auto inputs = report.inputs();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0], &report.operations[0]);
  EXPECT_EQ(inputs[1], &report.operations[2]);
  inputs[1]->variables.push_back("CHANGED");
  EXPECT_EQ(report.operations[2].variables, std::vector<std::string>{"CHANGED"});
  inputs.clear();
  EXPECT_EQ(report.inputs().size(), 2u);
}

// A detail set to null stays in the dictionary as a key with the value null, so "known to be
// absent" differs from a key that was not set.
TEST(IOOperation, DictionaryAndEquality) {
  IOOperation full{"FILE-IO", "READ", "INPUT", {"REC"}, "F1", 12};
  full.details["access_mode"] = nullptr;
  EXPECT_EQ(full.to_dict().dump(),
            R"({"category":"FILE-IO","operation":"READ","direction":"INPUT","variables":["REC"],)"
            R"("target":"F1","line":12,"details":{"access_mode":null}})");

  // Details compare by key and value, so the order in which x and y were added makes no
  // difference. In a report the order of the operations does count, as the last check shows.
  IOOperation a = op("SQL", "INPUT");
  a.details["x"] = 1;
  a.details["y"] = 2;
  IOOperation b = op("SQL", "INPUT");
  b.details["y"] = 2;
  b.details["x"] = 1;
  EXPECT_EQ(a, b);
  b.line = 3;
  EXPECT_NE(a, b);
  EXPECT_EQ(IOLogReport("P", {a, a}), IOLogReport("P", {a, a}));
  EXPECT_NE(IOLogReport("P", {a}), IOLogReport("Q", {a}));
  EXPECT_NE(IOLogReport("P", {a, b}), IOLogReport("P", {b, a}));
}

}  // namespace
}  // namespace ostrevan::analysis::kastrel
