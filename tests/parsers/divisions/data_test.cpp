/*
 * Runs COBOL snippets through the lexer and the DATA DIVISION parser and checks the tree that
 * comes out, the warnings that go with it and the token where reading stops. A snippet becomes a
 * token stream set just past its DATA DIVISION header, and the parser reads on from there. The
 * stream is kept next to the result, so a test can look at the cursor after the parse. Small
 * helpers then turn items, children and diagnostics into names and texts that compare in one line.
 * The later tests leave tidy source behind: they feed in bad entries, cut-off token lists, made-up
 * tokens and, where the corpus is present, whole programs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/parsers/divisions/data.hpp"
#include "support/files.hpp"
#include "support/recording_host.hpp"

namespace ostrevan::models {
// Readable failure messages for the clause records.
void PrintTo(const ConditionValue& value, std::ostream* out) {
  *out << value.value << (value.thru ? " THRU " + *value.thru : "");
}
// GoogleTest finds these overloads by argument-dependent lookup, so they have to stay in the
// namespace of the types they print. Moved into the test's own anonymous namespace, they would be
// ignored and failures would print raw bytes.
void PrintTo(const SignClause& sign, std::ostream* out) {
  *out << sign.position << (sign.separate ? " SEPARATE" : "");
}
// A key on two names prints as "ASCENDING KEY A B", the direction first and the names in their
// stored order.
void PrintTo(const OccursKey& key, std::ostream* out) {
  *out << key.order << " KEY";
  for (const auto& name : key.names)
    *out << ' ' << name;
}
void PrintTo(const FileDescriptionClause& clause, std::ostream* out) {
  *out << clause.keyword << ": " << clause.text;
}
}  // namespace ostrevan::models

namespace ostrevan::parsers::divisions {
namespace {

using models::CobolDataItem;
using models::DataItemPtr;

// The stream after the first "DATA DIVISION." of the source, or at its start when it has none.
std::unique_ptr<core::TokenStream> stream_after_header(const std::string& source) {
  // Passes the lexer a copy of its own, which leaves the caller's source string as it was.
  auto tokens = lexer::tokenize(std::string(source)).tokens;
  auto stream = std::make_unique<core::TokenStream>(std::move(tokens));
  const auto& all = stream->tokens();
  // The bound is written as i + 1 < size because size() - 1 would wrap round to a huge number for
  // an empty token list.
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    // Both words must stand side by side, so a lone DATA, as in a DATA RECORD clause, is not taken
    // for the header.
    if (all[i].value == "DATA" && all[i + 1].value == "DIVISION") {
      // Drops everything before the header along with its two words: with DATA at index 7, nine
      // tokens go and the cursor rests on index 9.
      for (std::size_t skip = 0; skip < i + 2; ++skip)
        stream->consume();
      // The period is taken only if it is there. A header at the very end of the source leaves
      // nothing to peek at, hence the check for an empty stream first.
      if (!stream->is_empty() && stream->peek()->type == lexer::TokenType::PERIOD) {
        stream->consume();
      }
      // Only the first header counts. Stopping here also means the indexes are not used again once
      // the cursor has moved.
      break;
    }
  }
  return stream;
}

// Keeps the stream alive beside the result, since many tests check which token the parser left
// unread. Holding it by pointer lets the struct be moved out of parse() without moving the stream
// itself.
struct Parsed {
  std::unique_ptr<core::TokenStream> stream;
  DataDivisionResult result;
};

// Tokenizes the source, skips to the division and parses it. With no host the parser gets a null
// pointer, and the warnings are then read from the result.
Parsed parse(const std::string& source, core::IParserHost* host = nullptr) {
  Parsed parsed{stream_after_header(source), {}};
  // The parser object is a temporary that is gone after this statement; the tests work on the
  // result and the stream alone.
  parsed.result = DataDivisionParser(host).parse_division(*parsed.stream);
  return parsed;
}

// Gives null for a node of another class. child_names relies on that to tell data items from other
// nodes, while callers that have already filtered by "CobolDataItem" dereference the pointer
// without a check.
DataItemPtr as_item(const models::NodePtr& node) {
  return std::dynamic_pointer_cast<CobolDataItem>(node);
}

// The data item of that name anywhere in the division; fails the test when there is none.
DataItemPtr item_named(const models::CobolDataDivision& division, const std::string& name) {
  // The search covers all sections and depths, so a test can name a nested item without spelling
  // out the path to it.
  for (const auto& node : division.find_all_by_type("CobolDataItem")) {
    auto item = as_item(node);
    // An item without a name holds an empty optional, which equals no string, so FILLER entries
    // are passed by. If two items share the name, the first one found is returned.
    if (item->name == name) return item;
  }
  // ADD_FAILURE records the failure but does not end the function, so something still has to be
  // returned.
  ADD_FAILURE() << "no data item " << name;
  // A blank item instead of null lets the caller dereference the pointer and go on to its own
  // expectations.
  return std::make_shared<CobolDataItem>();
}

// Lists the direct children in order and does not go deeper, so a nested level needs a call of its
// own.
std::vector<std::string> child_names(const models::ASTNode& node) {
  std::vector<std::string> names;
  for (const auto& child : node.children) {
    if (auto item = as_item(child)) {
      // An unnamed item shows as <FILLER> when it is flagged as such, and as <?> when it has
      // neither name nor flag, so a lost name stands out in a comparison.
      names.push_back(item->name.value_or(item->is_filler ? "<FILLER>" : "<?>"));
    } else {
      // Nodes that are not data items, such as embedded SQL blocks, are listed by class name. That
      // keeps their place among the entries visible.
      names.push_back(std::string(child->class_name()));
    }
  }
  return names;
}

using Names = std::vector<std::string>;

// Strips the diagnostics down to their texts and, on the way, expects the data_entry code on each
// one. Every test that compares texts through here checks the code as well.
Names messages(const std::vector<ostrevan::core::Diagnostic>& diagnostics) {
  Names out;
  for (const auto& diagnostic : diagnostics) {
    EXPECT_EQ(diagnostic.code, ostrevan::core::DiagnosticCode::data_entry);
    out.push_back(diagnostic.message);
  }
  return out;
}

::testing::AssertionResult has_warning(const std::vector<std::string>& warnings,
                                       const std::string& text) {
  // A match anywhere in the text is enough, so a test may give just the telling part of a long
  // warning.
  for (const auto& warning : warnings) {
    if (warning.find(text) != std::string::npos) return ::testing::AssertionSuccess();
  }
  // On failure all the warnings that did come are listed, one to a line, which usually shows a
  // changed wording at once.
  std::string all;
  for (const auto& warning : warnings)
    all += "\n  " + warning;
  return ::testing::AssertionFailure() << "no warning containing '" << text << "' among:" << all;
}

// A literal continued in column 72 onto the next line: the first line is filled up to column 72.
std::string continued_literal_lines(const std::string& head, const std::string& tail) {
  // The fixed part up to and including the opening quote is 43 characters long.
  std::string first = "       77  WS-MESSAGE     PIC X(60) VALUE '" + head;
  // Pads with Q up to column 72, or cuts there if the head is too long. For the head "CONTINUED "
  // that is 43 + 10 characters and 19 Qs. The literal has to run right up to column 72, because in
  // fixed format a continued literal takes in everything up to that column.
  first.resize(72, 'Q');
  // The hyphen stands in column 7, the indicator column that marks a continuation. The quote after
  // it reopens the literal and is not part of its value.
  return first + "\n      -    '" + tail + "'.\n";
}

const std::string kWorkingStorage =
    R"(       IDENTIFICATION DIVISION.
       PROGRAM-ID. CUSTPGM.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
      * customer record
       01  WS-CUSTOMER-RECORD.
           05  WS-CUST-ID              PIC 9(9)      VALUE ZERO.
           05  WS-CUST-NAME.
               10  WS-FIRST-NAME       PIC X(20)     VALUE spaces.
               10  WS-LAST-NAME        PIC X(30)     VALUE 'O''BRIEN'.
           05  WS-BALANCE              PIC S9(7)V99  COMP-3 VALUE -1.50.
           05  WS-AMOUNTS              USAGE IS COMPUTATIONAL-3.
               10  WS-AMOUNT           PIC S9(5)V99  OCCURS 12 TIMES
                                       INDEXED BY AMT-IDX.
               10  WS-AMOUNT-COUNT     PIC 9(4) DISPLAY.
           05  WS-STATUS               PIC X         VALUE "A".
               88  STATUS-ACTIVE                     VALUE 'A'.
               88  STATUS-CLOSED                     VALUES ARE 'C' 'X'.
               88  STATUS-RANGE        VALUE 'D' THRU 'F', 'Z'
                                       WHEN SET TO FALSE 'N'.
           05  FILLER                  PIC X(5)      VALUE ALL '*'.
           05  WS-DATE-NUM             PIC 9(8).
           05  WS-DATE-PARTS REDEFINES WS-DATE-NUM.
               10  WS-YEAR             PIC 9(4).
               10  WS-MONTH            PIC 99.
               10                      PIC 99.
       01  WS-TABLE-COUNT              PIC S9(4) COMP VALUE +0.
       01  WS-TABLE.
           05  WS-ENTRY OCCURS 1 TO 50 TIMES DEPENDING ON WS-TABLE-COUNT
                   ASCENDING KEY IS WS-KEY INDEXED BY WS-IDX, WS-IDX2.
               10  WS-KEY              PIC X(4).
               10  WS-SIGNED           PIC S9(3) SIGN IS LEADING
                                       SEPARATE CHARACTER.
               10  WS-RIGHT            PIC X(10) JUST RIGHT.
               10  WS-BIN              PIC S9(9) BINARY SYNC LEFT.
               10  WS-EDITED           PIC ZZ,ZZ9.99 BLANK WHEN ZERO.
)" + continued_literal_lines("CONTINUED ", "ONTO LINE TWO") +
    R"(       01  WS-FLAGS                    PIC X VALUE HIGH-VALUES.
       01  WS-PTR                      USAGE POINTER VALUE NULL.
       01  WS-FLOAT                    COMP-2.
       PROCEDURE DIVISION.
           GOBACK.
)";

// Checks the tree of the large sample from the outside in: the section, the order of the records,
// then the clauses of single items.
TEST(DataDivisionParserTest, WorkingStorageTree) {
  const auto parsed = parse(kWorkingStorage);
  const auto& result = parsed.result;
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().message;
  const auto& division = *result.division;
  // An ASSERT, not an EXPECT, because the lines below dereference the section.
  ASSERT_TRUE(division.working_storage_section);
  EXPECT_EQ(division.sections().size(), 1u);
  EXPECT_EQ(division.working_storage_section->section_name, "WORKING-STORAGE");
  EXPECT_EQ(child_names(*division.working_storage_section),
            (Names{"WS-CUSTOMER-RECORD", "WS-TABLE-COUNT", "WS-TABLE", "WS-MESSAGE", "WS-FLAGS",
                   "WS-PTR", "WS-FLOAT"}));

  const auto record = item_named(division, "WS-CUSTOMER-RECORD");
  EXPECT_EQ(record->level, 1);
  // A group item has no PICTURE, so the clause stays unset.
  EXPECT_FALSE(record->picture_clause);
  // Line and column both count from 1 and point at the level number.
  EXPECT_EQ(record->location, models::SourceLocation(6, 8));
  // The condition names are not in this list, because they hang below WS-STATUS and not beside it.
  EXPECT_EQ(child_names(*record), (Names{"WS-CUST-ID", "WS-CUST-NAME", "WS-BALANCE", "WS-AMOUNTS",
                                         "WS-STATUS", "<FILLER>", "WS-DATE-NUM", "WS-DATE-PARTS"}));
  EXPECT_EQ(child_names(*item_named(division, "WS-CUST-NAME")),
            (Names{"WS-FIRST-NAME", "WS-LAST-NAME"}));

  const auto cust_id = item_named(division, "WS-CUST-ID");
  EXPECT_EQ(cust_id->level, 5);
  EXPECT_EQ(cust_id->picture_clause->pattern, "9(9)");
  // With no USAGE on the item or on the groups above it, DISPLAY is filled in.
  EXPECT_EQ(cust_id->usage, "DISPLAY");
  EXPECT_EQ(cust_id->value_clause, "ZERO");
  // The source has this word in lower case; a figurative constant comes out in upper case.
  EXPECT_EQ(item_named(division, "WS-FIRST-NAME")->value_clause, "SPACES");
  // Literals keep their quotes and the doubled quote inside. The quotes are what sets the literal
  // 'ZERO' apart from the constant ZERO.
  EXPECT_EQ(item_named(division, "WS-LAST-NAME")->value_clause, "'O''BRIEN'");
  EXPECT_EQ(item_named(division, "WS-STATUS")->value_clause, "\"A\"");
  // The sign stays part of the text, since the value is kept as written and not turned into a
  // number.
  EXPECT_EQ(item_named(division, "WS-TABLE-COUNT")->value_clause, "+0");
  EXPECT_EQ(item_named(division, "WS-FLAGS")->value_clause, "HIGH-VALUES");
  EXPECT_EQ(item_named(division, "WS-PTR")->value_clause, "NULL");
  EXPECT_EQ(item_named(division, "WS-PTR")->usage, "POINTER");
  EXPECT_EQ(item_named(division, "WS-FLOAT")->usage, "COMP-2");

  const auto balance = item_named(division, "WS-BALANCE");
  EXPECT_EQ(balance->picture_clause->pattern, "S9(7)V99");
  EXPECT_EQ(balance->usage, "COMP-3");
  EXPECT_EQ(balance->value_clause, "-1.50");

  // A group's USAGE reaches the items under it that write none.
  EXPECT_EQ(item_named(division, "WS-AMOUNTS")->usage, "COMP-3");
  const auto amount = item_named(division, "WS-AMOUNT");
  EXPECT_EQ(amount->usage, "COMP-3");
  // This item sits in the same COMP-3 group but writes DISPLAY itself, and its own word wins over
  // the inherited one.
  EXPECT_EQ(item_named(division, "WS-AMOUNT-COUNT")->usage, "DISPLAY");
  ASSERT_TRUE(amount->occurs);
  EXPECT_EQ(amount->occurs->max_times, 12);
  // A fixed count fills only the maximum. The minimum stays unset instead of repeating 12, so a
  // fixed table can be told from a variable one.
  EXPECT_FALSE(amount->occurs->min_times);
  EXPECT_EQ(amount->occurs->indexed_by, (Names{"AMT-IDX"}));

  const auto status = item_named(division, "WS-STATUS");
  EXPECT_EQ(child_names(*status), (Names{"STATUS-ACTIVE", "STATUS-CLOSED", "STATUS-RANGE"}));
  const auto active = item_named(division, "STATUS-ACTIVE");
  EXPECT_EQ(active->level, 88);
  EXPECT_TRUE(active->is_condition_name());
  EXPECT_EQ(active->value_clause, "'A'");
  const auto closed = item_named(division, "STATUS-CLOSED");
  // With several values, value_clause holds just the first one and the full list is in values.
  EXPECT_EQ(closed->value_clause, "'C'");
  EXPECT_EQ(closed->values, (std::vector<models::ConditionValue>{{"'C'", {}}, {"'X'", {}}}));
  const auto range = item_named(division, "STATUS-RANGE");
  // 'D' THRU 'F' is one range with both ends, while 'Z' after the comma is a single value with no
  // upper end.
  EXPECT_EQ(range->values,
            (std::vector<models::ConditionValue>{{"'D'", "'F'"}, {"'Z'", std::nullopt}}));
  EXPECT_EQ(range->false_value, "'N'");

  // The item has no name to look up, so it is taken by position: index 5 is the sixth child in the
  // list checked above.
  const auto filler = as_item(record->children[5]);
  EXPECT_TRUE(filler->is_filler);
  EXPECT_FALSE(filler->name);
  EXPECT_EQ(filler->value_clause, "ALL '*'");
  const auto parts = item_named(division, "WS-DATE-PARTS");
  EXPECT_EQ(parts->redefines, "WS-DATE-NUM");
  // The last entry of this group writes neither a name nor the word FILLER and is still treated as
  // a filler.
  EXPECT_EQ(child_names(*parts), (Names{"WS-YEAR", "WS-MONTH", "<FILLER>"}));

  const auto entry = item_named(division, "WS-ENTRY");
  ASSERT_TRUE(entry->occurs);
  // OCCURS 1 TO 50 fills both bounds, unlike the fixed table above.
  EXPECT_EQ(entry->occurs->min_times, 1);
  EXPECT_EQ(entry->occurs->max_times, 50);
  EXPECT_EQ(entry->occurs->depending_on, "WS-TABLE-COUNT");
  ASSERT_EQ(entry->occurs->keys.size(), 1u);
  EXPECT_EQ(entry->occurs->keys[0], (models::OccursKey{"ASCENDING", {"WS-KEY"}}));
  // The comma between the two index names is only a separator and leaves no trace.
  EXPECT_EQ(entry->occurs->indexed_by, (Names{"WS-IDX", "WS-IDX2"}));
  EXPECT_EQ(child_names(*entry), (Names{"WS-KEY", "WS-SIGNED", "WS-RIGHT", "WS-BIN", "WS-EDITED"}));
  EXPECT_EQ(item_named(division, "WS-SIGNED")->sign, (models::SignClause{"LEADING", true}));
  EXPECT_TRUE(item_named(division, "WS-RIGHT")->justified);
  const auto binary = item_named(division, "WS-BIN");
  // BINARY keeps its own spelling; it is not folded into COMP.
  EXPECT_EQ(binary->usage, "BINARY");
  EXPECT_TRUE(binary->synchronized);
  EXPECT_EQ(binary->synchronized_side, "LEFT");
  const auto edited = item_named(division, "WS-EDITED");
  EXPECT_EQ(edited->picture_clause->pattern, "ZZ,ZZ9.99");
  EXPECT_TRUE(edited->blank_when_zero);

  const auto message = item_named(division, "WS-MESSAGE");
  EXPECT_EQ(message->level, 77);
  // Rebuilds the first line just as continued_literal_lines does, so a change to that fixed text
  // has to be made here too.
  std::string head = "       77  WS-MESSAGE     PIC X(60) VALUE 'CONTINUED ";
  head.resize(72, 'Q');
  // The value runs from the opening quote in column 43 through column 72, then goes straight on
  // with the second line. The quote that reopens the literal is dropped, which leaves one opening
  // and one closing quote.
  EXPECT_EQ(message->value_clause, head.substr(head.find('\'')) + "ONTO LINE TWO'");

  // Every entry is reachable through children; FILLER never shows up as a name.
  const auto all = division.find_all_by_type("CobolDataItem");
  // Condition names and both unnamed entries are counted; index names such as AMT-IDX are not, as
  // they are no data items.
  EXPECT_EQ(all.size(), 31u);
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const auto& node) { return as_item(node)->name == "FILLER"; }),
            0);

  // The stream stops at the PROCEDURE DIVISION header, which stays unread.
  ASSERT_FALSE(parsed.stream->is_empty());
  EXPECT_EQ(parsed.stream->peek()->value, "PROCEDURE");
}

// Records after an FD or SD become children of that file entry, up to the next FD, SD or section
// header.
TEST(DataDivisionParserTest, FileSectionWithFdAndSdRecords) {
  const auto parsed = parse(R"(       DATA DIVISION.
       FILE SECTION.
       FD  CUSTOMER-FILE
           RECORDING MODE IS F
           BLOCK CONTAINS 0 RECORDS
           RECORD CONTAINS 80 CHARACTERS
           LABEL RECORDS ARE STANDARD
           DATA RECORD IS CUSTOMER-REC.
       01  CUSTOMER-REC.
           05  CUST-KEY     PIC X(10).
               88  CUST-KEY-EMPTY VALUE SPACES.
           05  CUST-DATA    PIC X(70).
       01  CUSTOMER-TRAILER PIC X(80).
       FD  REPORT-FILE IS EXTERNAL.
       01  REPORT-LINE PIC X(132).
       SD  SORT-WORK.
       01  SORT-REC.
           05  SORT-KEY     PIC X(10).
           05  FILLER       PIC X(70).
       WORKING-STORAGE SECTION.
       01  WS-EOF PIC X.
       PROCEDURE DIVISION.
)");
  const auto& result = parsed.result;
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().message;
  const auto& division = *result.division;
  ASSERT_TRUE(division.file_section);
  // The list holds just the sections that are present, here FILE before WORKING-STORAGE.
  EXPECT_EQ(division.sections(), (std::vector<models::DataSectionPtr>{
                                     division.file_section, division.working_storage_section}));
  const auto& entries = division.file_section->children;
  // Two FDs and one SD. The five 01 and lower records do not add to this count at section level,
  // because each belongs to its file.
  ASSERT_EQ(entries.size(), 3u);

  const auto customer = std::dynamic_pointer_cast<models::CobolFileDescription>(entries[0]);
  ASSERT_TRUE(customer);
  EXPECT_EQ(customer->descriptor, "FD");
  EXPECT_EQ(customer->file_name, "CUSTOMER-FILE");
  // The mode is also picked out as a single value, while the clause list keeps its full wording.
  EXPECT_EQ(customer->recording_mode, "F");
  // Each clause runs up to the word that starts the next one, and the period is left off. RECORD
  // inside LABEL RECORDS or DATA RECORD does not start a clause of its own, so five clauses come
  // out.
  EXPECT_EQ(customer->clauses, (std::vector<models::FileDescriptionClause>{
                                   {"RECORDING", "RECORDING MODE IS F"},
                                   {"BLOCK", "BLOCK CONTAINS 0 RECORDS"},
                                   {"RECORD", "RECORD CONTAINS 80 CHARACTERS"},
                                   {"LABEL", "LABEL RECORDS ARE STANDARD"},
                                   {"DATA", "DATA RECORD IS CUSTOMER-REC"},
                               }));
  EXPECT_EQ(child_names(*customer), (Names{"CUSTOMER-REC", "CUSTOMER-TRAILER"}));
  // Both 01 entries belong to the same file: they are two record layouts for it.
  EXPECT_EQ(customer->records().size(), 2u);
  EXPECT_EQ(child_names(*customer->records()[0]), (Names{"CUST-KEY", "CUST-DATA"}));
  EXPECT_EQ(child_names(*item_named(division, "CUST-KEY")), (Names{"CUST-KEY-EMPTY"}));

  const auto report = std::dynamic_pointer_cast<models::CobolFileDescription>(entries[1]);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->is_external);
  EXPECT_EQ(child_names(*report), (Names{"REPORT-LINE"}));

  const auto sort = std::dynamic_pointer_cast<models::CobolFileDescription>(entries[2]);
  ASSERT_TRUE(sort);
  EXPECT_EQ(sort->descriptor, "SD");
  EXPECT_EQ(sort->file_name, "SORT-WORK");
  EXPECT_EQ(child_names(*sort), (Names{"SORT-REC"}));
  EXPECT_EQ(child_names(*sort->records()[0]), (Names{"SORT-KEY", "<FILLER>"}));

  EXPECT_EQ(child_names(*division.working_storage_section), (Names{"WS-EOF"}));
  // Counts the items of both sections, condition name and filler included; the FD and SD entries
  // are of another class and do not count.
  EXPECT_EQ(division.find_all_by_type("CobolDataItem").size(), 10u);
}

// No other division follows in this source, so the parse has to end cleanly at the end of the
// input.
TEST(DataDivisionParserTest, LocalStorageAndLinkageSections) {
  const auto parsed = parse(R"(       DATA DIVISION.
       LOCAL-STORAGE SECTION.
       01  LS-COUNTER PIC 9(4) COMP-5 VALUE 0.
       LINKAGE SECTION.
       01  LK-PARMS.
           05  LK-LEN   PIC S9(4) COMPUTATIONAL.
           05  LK-DATA  PIC X(100).
       66  LK-ALL RENAMES LK-LEN THRU LK-DATA.
       77  LK-SHARED PIC X(10) IS EXTERNAL.
       01  LK-GLOB PIC X GLOBAL.
           88  LK-ON VALUE 'Y'.
)");
  const auto& result = parsed.result;
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().message;
  const auto& division = *result.division;
  // A section that is not written stays null and is not created empty.
  EXPECT_FALSE(division.working_storage_section);
  ASSERT_TRUE(division.local_storage_section);
  ASSERT_TRUE(division.linkage_section);
  EXPECT_EQ(child_names(*division.local_storage_section), (Names{"LS-COUNTER"}));
  // COMP-5 is a usage of its own and is not merged with COMP.
  EXPECT_EQ(item_named(division, "LS-COUNTER")->usage, "COMP-5");
  // LK-ALL is absent here since it goes under the record before it, whereas the level 77 item
  // starts afresh at section level.
  EXPECT_EQ(child_names(*division.linkage_section), (Names{"LK-PARMS", "LK-SHARED", "LK-GLOB"}));
  EXPECT_EQ(item_named(division, "LK-LEN")->usage, "COMP");

  // The RENAMES entry belongs to the record it regroups.
  EXPECT_EQ(child_names(*item_named(division, "LK-PARMS")), (Names{"LK-LEN", "LK-DATA", "LK-ALL"}));
  const auto renames = item_named(division, "LK-ALL");
  EXPECT_EQ(renames->level, 66);
  EXPECT_EQ(renames->renames, "LK-LEN");
  // The two ends of the range are kept as plain names, LK-LEN and LK-DATA.
  EXPECT_EQ(renames->renames_thru, "LK-DATA");

  EXPECT_TRUE(item_named(division, "LK-SHARED")->is_external);
  EXPECT_TRUE(item_named(division, "LK-GLOB")->is_global);
  EXPECT_EQ(child_names(*item_named(division, "LK-GLOB")), (Names{"LK-ON"}));
  EXPECT_TRUE(parsed.stream->is_empty());
}

// Embedded SQL between the entries becomes nodes of its own, in source order, and does not disturb
// the data items around it.
TEST(DataDivisionParserTest, ExecSqlBlocksAreKeptAmongTheEntries) {
  const auto parsed = parse(R"(       DATA DIVISION.
       WORKING-STORAGE SECTION.
           EXEC SQL INCLUDE SQLCA END-EXEC.
           EXEC SQL BEGIN DECLARE SECTION END-EXEC.
       01  HV-ID PIC S9(9) COMP.
           EXEC SQL END DECLARE SECTION END-EXEC.
           EXEC SQL DECLARE CUSTOMER TABLE
             ( CUST_ID    INTEGER NOT NULL,
               CUST_NAME  CHAR(30) )
           END-EXEC
       01  AFTER-SQL PIC X.
)");
  const auto& result = parsed.result;
  // No period after END-EXEC is needed before the next entry.
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().message;
  const auto& section = *result.division->working_storage_section;
  // Only the table declaration has a class of its own; INCLUDE and the two DECLARE SECTION markers
  // are plain SQL statements.
  EXPECT_EQ(child_names(section),
            (Names{"ExecSQLStatement", "ExecSQLStatement", "HV-ID", "ExecSQLStatement",
                   "DeclareTableStatement", "AFTER-SQL"}));
  std::vector<std::pair<std::optional<std::string>, std::string>> blocks;
  for (const auto& node : section.children) {
    // The cast also succeeds for DeclareTableStatement, which derives from ExecSQLStatement, so
    // four blocks are collected; HV-ID and AFTER-SQL drop out.
    if (const auto sql = std::dynamic_pointer_cast<models::ExecSQLStatement>(node))
      blocks.emplace_back(sql->sql_type, sql->sql_text);
  }
  // The text leaves out EXEC SQL and END-EXEC and is joined with single spaces, so the declaration
  // written over several lines comes out as one line.
  EXPECT_EQ(blocks, (std::vector<std::pair<std::optional<std::string>, std::string>>{
                        {"INCLUDE", "INCLUDE SQLCA"},
                        {"BEGIN DECLARE SECTION", "BEGIN DECLARE SECTION"},
                        {"END DECLARE SECTION", "END DECLARE SECTION"},
                        {"DECLARE TABLE",
                         "DECLARE CUSTOMER TABLE ( CUST_ID INTEGER NOT NULL, CUST_NAME CHAR(30) )"},
                    }));
  // The block is placed at its EXEC word, in column 12 of the third line.
  EXPECT_EQ(section.children[0]->location, models::SourceLocation(3, 12));
}

TEST(DataDivisionParserTest, CopyStatementsArePassedOverWithAWarning) {
  test_support::RecordingHost host;
  const auto parsed = parse(R"(       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-A PIC X.
           COPY CUSTREC.
       01  WS-B PIC X.
           COPY ACCTREC OF MYLIB REPLACING ==:PFX:== BY ==WS==.
       01  WS-C.
           COPY 'ITEMS' SUPPRESS.
       01  WS-D PIC X.
)",
                            &host);
  const auto& result = parsed.result;
  // The warning names the copybook and its library. The REPLACING and SUPPRESS parts are read past
  // but not quoted, and the quotes round ITEMS are gone.
  EXPECT_EQ(messages(result.warnings),
            (Names{
                "COPY CUSTREC at line 4 is not expanded; passed over",
                "COPY ACCTREC OF MYLIB at line 6 is not expanded; passed over",
                "COPY ITEMS at line 8 is not expanded; passed over",
            }));
  // The host hears the same texts in the same order as the result lists them.
  EXPECT_EQ(host.warnings, messages(result.warnings));

  // A host that takes no warnings gets none; the result still lists them.
  test_support::RecordingHost silent;
  silent.accepts_warnings = false;
  // This source has no DATA DIVISION header, so reading starts at its first token.
  const auto again = parse("       01  WS-A PIC X.\n           COPY CUSTREC.\n", &silent);
  EXPECT_TRUE(silent.warnings.empty());
  // One warning is for the entry before any section header, the other for the COPY.
  EXPECT_EQ(again.result.warnings.size(), 2u);
  // Back to the first parse: all four records survive the COPY statements between them.
  EXPECT_EQ(child_names(*result.division->working_storage_section),
            (Names{"WS-A", "WS-B", "WS-C", "WS-D"}));
}

// Where the division ends: the cursor is left on the first word of what follows.
TEST(DataDivisionParserTest, StopsBeforeWhatFollowsTheDivision) {
  struct Case {
    std::string follower;
    // Empty when nothing follows and the stream should be used up.
    std::optional<std::string> first_word;
  };
  const std::vector<Case> cases = {
      {"       PROCEDURE DIVISION.\n", "PROCEDURE"},
      {"       PROCEDURE DIVISION USING WS-A RETURNING WS-A.\n", "PROCEDURE"},
      {"       END PROGRAM CUSTPGM.\n", "END"},
      {"       IDENTIFICATION DIVISION.\n", "IDENTIFICATION"},
      {"       ID DIVISION.\n", "ID"},
      {"       ENVIRONMENT DIVISION.\n", "ENVIRONMENT"},
      {"       PROGRAM-ID. NEXTPGM.\n", "PROGRAM-ID"},
      {"", std::nullopt},
  };
  for (const auto& [follower, first_word] : cases) {
    SCOPED_TRACE(follower);
    // Every follower is tried after an entry with its period and after one without. In the second
    // case the parser must not swallow the next header as if it were more clauses of WS-A.
    for (const std::string last_entry : {"       01  WS-A PIC X.\n", "       01  WS-A PIC X\n"}) {
      const auto parsed =
          parse("       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n" + last_entry + follower);
      EXPECT_EQ(child_names(*parsed.result.division->working_storage_section), (Names{"WS-A"}));
      if (first_word) {
        ASSERT_FALSE(parsed.stream->is_empty());
        EXPECT_EQ(parsed.stream->peek()->value, first_word);
      } else {
        EXPECT_TRUE(parsed.stream->is_empty());
      }
      // The period is the only difference between the two variants, so its absence tells which one
      // is running and whether a warning is due.
      if (last_entry.find('.') == std::string::npos) {
        EXPECT_TRUE(has_warning(messages(parsed.result.warnings),
                                "Missing period after data description entry WS-A at line 3"));
      } else {
        EXPECT_TRUE(parsed.result.warnings.empty());
      }
    }
  }
}

// Each snippet is bad in one way: it warns, and the entry after it is still read.
TEST(DataDivisionParserTest, OddInputWarnsAndGoesOn) {
  struct Case {
    std::string snippet;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"       01  WS-FLAG PIC X.\n           88  VALUE 'Y'.\n",
       "Level 88 entry at line 4 has no name"},
      {"       01  A OCCURS.\n", "OCCURS without a count in entry A at line 3"},
      {"       01  A OCCURS 99999999999999999999 TIMES.\n",
       "OCCURS count 99999999999999999999 in entry A at line 3 is not a usable integer"},
      {"       01  A PIC X(4).\n       01  B REDEFINES.\n",
       "REDEFINES without a data name in entry B at line 4"},
      {"       01  A PIC X VALUE.\n", "VALUE without a literal in entry A at line 3"},
      {"       01  A PIC X VALUE 'A' THRU.\n", "THRU without a literal in entry A at line 3"},
      {"       01  A USAGE.\n", "USAGE without a usage word in entry A at line 3"},
      {"       01  A PIC.\n", "PICTURE without a character string in entry A at line 3"},
      {"       01  A PIC S9 SIGN IS 5.\n", "SIGN without LEADING or TRAILING in entry A at line 3"},
      {"       01  A PIC X GARBAGE ( ) + 'LIT' MORE.\n",
       "Unexpected 'GARBAGE' at line 3 in data description entry A; skipped"},
      {"       55  A PIC X.\n", "Invalid level number 55 at line 3; entry skipped"},
      {"       01  A PIC X\n", "Missing period after data description entry A at line 3"},
      {"       GARBAGE WORDS 'HERE' 12.\n",
       "Unexpected 'GARBAGE' at line 3 in the DATA DIVISION; skipped to the next entry"},
      {"       05  ORPHAN PIC X.\n       10  ORPHAN-2 PIC X.\n",
       "Level 05 item ORPHAN at line 3 has no group above it; kept at section level"},
      {"       88  LONELY VALUE 'Y'.\n",
       "Condition name LONELY at line 3 follows no data item; kept at section level"},
      {"       WORKING-STORAGE SECTION.\n",
       "WORKING-STORAGE SECTION at line 3 is written twice; its entries are merged"},
      {"       SCREEN SECTION.\n",
       "SCREEN SECTION at line 3 is not a DATA DIVISION section of this dialect"},
      {"       FD.\n", "FD entry at line 3 names no file"},
      {"       FD  LOST-FILE.\n", "FD entry LOST-FILE at line 3 stands outside the FILE SECTION"},
      {"           EXEC CICS LINK PROGRAM('X') END-EXEC.\n",
       "EXEC CICS block at line 3 in the DATA DIVISION skipped"},
      {"           REPLACE ==A== BY ==B==.\n",
       "REPLACE at line 3 is not applied here; passed over"},
  };
  for (const auto& [snippet, warning] : cases) {
    SCOPED_TRACE(snippet);
    // AFTER-X is the probe: if recovery from the bad entry goes too far, this record is lost or
    // ends up with the wrong level.
    const auto parsed = parse("       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n" + snippet +
                              "       01  AFTER-X PIC X.\n       PROCEDURE DIVISION.\n");
    EXPECT_TRUE(has_warning(messages(parsed.result.warnings), warning));
    const auto items = parsed.result.division->find_all_by_type("CobolDataItem");
    // Guards back(), which must not be called on an empty list.
    ASSERT_FALSE(items.empty());
    // The last item found should be the probe, since nothing is declared after it.
    const auto last = as_item(items.back());
    EXPECT_EQ(last->name, "AFTER-X");
    EXPECT_EQ(last->level, 1);
    EXPECT_EQ(parsed.stream->peek()->value, "PROCEDURE");
  }
}

TEST(DataDivisionParserTest, FragmentWithoutSectionHeader) {
  const auto parsed = parse(R"(           05  PA-ID        PIC 9(11).
           05  PA-NAME      PIC X(30).
           05  PA-FLAG      PIC X.
               88  PA-ON    VALUE 'Y'.
)");
  const auto& result = parsed.result;
  // Three level 05 items lack a group, but the warning comes for the first one only. The list is
  // compared whole, so a repeated warning would fail here.
  EXPECT_EQ(messages(result.warnings),
            (Names{"Entry at line 1 stands before any section header; kept in the "
                   "WORKING-STORAGE SECTION",
                   "Level 05 item PA-ID at line 1 has no group above it; kept at section level"}));
  EXPECT_EQ(child_names(*result.division->working_storage_section),
            (Names{"PA-ID", "PA-NAME", "PA-FLAG"}));
  EXPECT_EQ(child_names(*item_named(*result.division, "PA-FLAG")), (Names{"PA-ON"}));

  // A header that comes later takes over that section without another warning.
  const auto headed =
      parse("       01  EARLY PIC X.\n       WORKING-STORAGE SECTION.\n       01  LATE PIC X.\n");
  // The single warning is for EARLY, which comes before the header.
  EXPECT_EQ(headed.result.warnings.size(), 1u);
  EXPECT_EQ(child_names(*headed.result.division->working_storage_section),
            (Names{"EARLY", "LATE"}));
  EXPECT_EQ(headed.result.division->working_storage_section->location,
            models::SourceLocation(2, 8));
}

// Whatever token the parse starts on, it reaches the PROCEDURE DIVISION without a crash or a
// stall, and a start before the section loses no entry.
TEST(DataDivisionParserTest, EverySuffixOfTheTokenStreamParses) {
  const auto tokens = lexer::tokenize(kWorkingStorage).tokens;
  const auto section_header =
      std::find_if(tokens.begin(), tokens.end(),
                   [](const lexer::Token& token) { return token.value == "WORKING-STORAGE"; });
  // Starts once from every token of the sample, so the parse also begins in the middle of clauses,
  // literals and tables.
  for (auto start = tokens.begin(); start != tokens.end(); ++start) {
    // Each start gets its own copy of the remaining tokens, because parsing uses the stream up.
    core::TokenStream stream(std::vector<lexer::Token>(start, tokens.end()));
    std::size_t items = 0;
    // One call may stop at once at another division's header, so calls are repeated and their
    // items added up until PROCEDURE or the end is reached.
    while (true) {
      const auto result = DataDivisionParser().parse_division(stream);
      items += result.division->find_all_by_type("CobolDataItem").size();
      if (stream.is_empty() || stream.peek()->value == "PROCEDURE") break;
      stream.consume();  // another division's header: step over it as a program parser would
    }
    // A start at or before the section header still has every entry ahead of it, so all 31 must
    // turn up. Later starts have cut some off, and for those only getting through matters.
    if (start <= section_header) {
      EXPECT_EQ(items, 31u) << "from token " << start - tokens.begin();
    }
  }
}

// One token of each type in a row, three times over, makes no sensible source; the parser still
// has to use it all up in a single call.
TEST(DataDivisionParserTest, TokenSoupOfEveryTypeIsConsumed) {
  std::vector<lexer::Token> tokens;
  int line = 1;
  for (int round = 0; round < 3; ++round) {
    for (const auto type : lexer::all_token_types()) {
      if (type == lexer::TokenType::EOF_) continue;
      // The name of the type doubles as the token's text, except where the parser needs a number
      // to work with.
      std::string_view text = lexer::name(type);
      // The first round offers condition entries, the later ones level 05 items, so both kinds of
      // level number meet the nonsense around them.
      if (type == lexer::TokenType::LEVEL_NUMBER) text = round == 0 ? "88" : "05";
      if (type == lexer::TokenType::NUMERIC_LITERAL) text = "01";
      // Every token gets a line of its own in column 8, so each one looks like the first word of a
      // line.
      tokens.push_back({type, text, text, models::SourceLocation(line++, 8)});
    }
  }
  core::TokenStream stream(tokens);
  const auto result = DataDivisionParser().parse_division(stream);
  EXPECT_TRUE(stream.is_empty());
  EXPECT_FALSE(result.warnings.empty());
}

TEST(DataDivisionParserTest, CarddemoProgramsParse) {
  const std::filesystem::path root = std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo/app";
  // Without the corpus the test is skipped, not failed, so the suite runs on machines that lack
  // it.
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::vector<std::filesystem::path> programs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // The comparison is case-sensitive, so both spellings of the extension are listed.
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".cbl" || extension == ".CBL")) {
      programs.push_back(entry.path());
    }
  }
  // A directory walk has no fixed order; sorting makes the runs and their failures come out alike.
  std::sort(programs.begin(), programs.end());
  // A corpus directory with no programs in it would otherwise pass without testing anything.
  ASSERT_FALSE(programs.empty());
  std::size_t total_items = 0;
  std::size_t copy_warnings = 0;
  for (const auto& path : programs) {
    SCOPED_TRACE(path.string());
    const auto parsed = parse(ostrevan::test_support::read_file(path));
    // Copybooks are not expanded here; everything else in these programs is well-formed.
    for (const std::string& warning : messages(parsed.result.warnings)) {
      // rfind with position 0 tests for a prefix. The second condition keeps other warnings that
      // begin with COPY from being let through.
      if (warning.rfind("COPY ", 0) == 0 && warning.find("is not expanded") != std::string::npos) {
        ++copy_warnings;
      } else {
        ADD_FAILURE() << warning;
      }
    }
    ASSERT_FALSE(parsed.stream->is_empty());
    EXPECT_EQ(parsed.stream->peek()->value, "PROCEDURE");
    const auto items = parsed.result.division->find_all_by_type("CobolDataItem").size();
    EXPECT_GT(items, 0u);
    total_items += items;
  }
  // The totals are printed for the reader and not checked, so a changed corpus does not break the
  // test.
  std::cout << programs.size() << " programs, " << total_items << " data items, " << copy_warnings
            << " COPY statements passed over\n";
}

}  // namespace
}  // namespace ostrevan::parsers::divisions
