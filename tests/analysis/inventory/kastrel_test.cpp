/*
 * Checks how Kastrel turns statement nodes into I/O operations, kind by kind: calls, entries, SQL,
 * files and console. Most tests build nodes by hand, wrap them in a program, analyse it and
 * compare the result as text, which allows combinations that a parser might not produce. Table
 * cases cover the absent and odd values, and direct calls check the search for INTO variables in
 * SQL text. The last tests run a mixed program, where possible CALL targets appear after
 * DynamicCallAnalyzer has stored them on the same tree, and then confirm that repeated runs do not
 * affect each other.
 */
#include "ostrevan/analysis/kastrel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/inventory/trees.hpp"
#include "ostrevan/analysis/ylmaret.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/parsers/embedded/sql.hpp"
#include "support/files.hpp"

namespace ostrevan::inventory_trees {
namespace {

using analysis::kastrel::IOLogReport;
using analysis::kastrel::IOOperation;
using analysis::kastrel::Kastrel;
using Json = core::json::Value;
using Strings = std::vector<std::string>;
using ::testing::ElementsAre;

// The column is fixed because the tests look at lines alone.
models::SourceLocation at(int line) {
  return {line, 8};
}

// "direction variables details" of each operation, one per line.
std::string brief(const std::vector<IOOperation>& ops) {
  // Category and line are left out here, so tests that care about them check them separately. A
  // missing target prints as "-", and an empty variable list prints nothing.
  std::string out;
  for (const IOOperation& op : ops) {
    out += op.operation + " " + op.direction;
    for (const std::string& v : op.variables)
      out += " " + v;
    out += " " + op.target.value_or("-") + " " + op.details.dump() + "\n";
  }
  return out;
}

// Program and report are temporaries that end with this statement; the operations are returned by
// value and can be used after both are gone.
std::vector<IOOperation> analyze(std::vector<NodePtr> statements) {
  return Kastrel().analyze(*program_with(std::move(statements))).operations;
}

// Builds a static CALL whose items keep the order and the exact mode text given, including an
// empty or lower-case mode.
std::shared_ptr<models::CallStatement> call_using(
    std::string program, std::vector<std::pair<std::string, std::string>> items) {
  auto stmt = call(std::move(program), false);
  for (auto& [name, mode] : items)
    stmt->add_using_parameter(name, mode);
  return stmt;
}

// A CALL gives one operation per item, and a CALL without items still gives one, so that it does
// not vanish from the log. CONTENT and VALUE go in, RETURNING and GIVING come out, and REFERENCE
// goes both ways.
TEST(Kastrel, CallOperations) {
  struct Case {
    const char* name;
    NodePtr call;
    std::string expected;
  };
  auto returning = call_using("SUB", {{"A", "REFERENCE"}, {"B", "CONTENT"}});
  returning->set_returning_parameter("R");
  auto giving = call_using("SUB", {{"V", "VALUE"}});
  giving->set_giving_parameter("G");
  // With no program set, both the operation text and the target fall back to UNKNOWN.
  auto unnamed = std::make_shared<models::CallStatement>();
  // Values are stored on this static CALL on purpose: the log must leave them out, because a
  // static CALL has one known target.
  auto static_with_values = call("SUB", false);
  static_with_values->set_possible_values({"X"});
  // A dynamic CALL with no values found leaves the key out and does not write an empty list.
  auto dynamic_empty = call("WS-PGM", true);
  auto dynamic_values = call("WS-PGM", true);
  dynamic_values->set_possible_values({"P1", "P2"});
  // The odd items show that modes are matched exactly: an empty mode and a lower-case "reference"
  // both end up BIDIRECTIONAL, and the details repeat the mode as it was given. OMITTED is treated
  // like a name.
  const Case cases[] = {
      {"no items", call("SUB", false), "CALL SUB BIDIRECTIONAL SUB {\"is_dynamic\":false}\n"},
      {"REFERENCE, CONTENT and RETURNING", returning,
       "CALL SUB BIDIRECTIONAL A SUB {\"is_dynamic\":false,\"passing_mode\":\"REFERENCE\"}\n"
       "CALL SUB INPUT B SUB {\"is_dynamic\":false,\"passing_mode\":\"CONTENT\"}\n"
       "CALL SUB OUTPUT R SUB {\"is_dynamic\":false,\"passing_mode\":\"RETURNING\"}\n"},
      {"VALUE and GIVING", giving,
       "CALL SUB INPUT V SUB {\"is_dynamic\":false,\"passing_mode\":\"VALUE\"}\n"
       "CALL SUB OUTPUT G SUB {\"is_dynamic\":false,\"passing_mode\":\"GIVING\"}\n"},
      {"absent, odd and OMITTED items", call_using("SUB", {{"A", ""}, {"OMITTED", "reference"}}),
       "CALL SUB BIDIRECTIONAL A SUB {\"is_dynamic\":false,\"passing_mode\":\"\"}\n"
       "CALL SUB BIDIRECTIONAL OMITTED SUB "
       "{\"is_dynamic\":false,\"passing_mode\":\"reference\"}\n"},
      {"no program", unnamed, "CALL UNKNOWN BIDIRECTIONAL UNKNOWN {\"is_dynamic\":false}\n"},
      {"a static CALL never shows values", static_with_values,
       "CALL SUB BIDIRECTIONAL SUB {\"is_dynamic\":false}\n"},
      {"a dynamic CALL without values", dynamic_empty,
       "CALL WS-PGM BIDIRECTIONAL WS-PGM {\"is_dynamic\":true}\n"},
      {"a dynamic CALL with values", dynamic_values,
       "CALL WS-PGM BIDIRECTIONAL WS-PGM "
       "{\"is_dynamic\":true,\"possible_values\":[\"P1\",\"P2\"]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(brief(analyze({c.call})), c.expected);
  }
}

// ENTRY works like CALL: one operation per parameter, or a single one when there are none. The
// repeated A is logged twice, so parameters are not reduced to a set.
TEST(Kastrel, EntryOperations) {
  auto bare = std::make_shared<models::EntryStatement>();
  auto three = std::make_shared<models::EntryStatement>();
  three->entry_name = "ALT";
  three->using_parameters = {"A", "B", "A"};
  EXPECT_EQ(brief(analyze({bare, three})),
            "ENTRY UNKNOWN BIDIRECTIONAL UNKNOWN {}\n"
            "ENTRY ALT BIDIRECTIONAL A ALT {}\n"
            "ENTRY ALT BIDIRECTIONAL B ALT {}\n"
            "ENTRY ALT BIDIRECTIONAL A ALT {}\n");
}

// The search works on plain text: it looks for INTO followed by a colon name and collects names
// until the list breaks off.
TEST(Kastrel, SqlIntoSearch) {
  using analysis::kastrel::detail::sql_into_host_vars;
  struct Case {
    const char* text;
    Strings names;
  };
  // In the first case FROM ends the list, so the later :C is not taken. The comma between names is
  // optional, INTO matches in either case and needs no blank around it, and names keep their
  // spelling. An underscore ends a name, so :WS_X gives WS, and a name cannot start with a digit.
  // An INTO without a colon name, as in INSERT INTO T, is passed over and the search goes on,
  // which is how LATER is found. Two commas in a row end the list after A.
  const Case cases[] = {
      {"SELECT A, B INTO :A, :B-IND FROM T WHERE C = :C", {"A", "B-IND"}},
      {"FETCH C1 INTO :A :B", {"A", "B"}},
      {"select x into:lower , :Up from t", {"lower", "Up"}},
      {"SELECT X INTO :WS_X FROM T", {"WS"}},
      {"SELECT X INTO :1A FROM T", {}},
      {"INSERT INTO T VALUES (:X)", {}},
      {"SELECT X INTO T FROM U WHERE Y INTO :LATER", {"LATER"}},
      {"SELECTINTO:A", {"A"}},
      {"SELECT X INTO :A,, :B", {"A"}},
      // Outside ASCII: a no-break space is a space, and a letter such as "\xC3\x89" carries
      // the item on but ends the name.
      {"SELECT X INTO\xC2\xA0:A FROM T", {"A"}},
      {"SELECT X INTO :NAM\xC3\x89, :B FROM T", {"NAM", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sql_into_host_vars(c.text), c.names);
  }
}

// An EXEC SQL node at line 7 with the members the SQL reader fills.
NodePtr sql_node(std::optional<std::string> type, std::string text,
                 std::optional<Strings> tables = std::nullopt,
                 std::optional<std::string> cursor = std::nullopt, Strings into = {},
                 Strings host = {}) {
  // The members are set independently of the text, so a case can make them disagree and show which
  // one Kastrel uses. An empty `into` makes it search the text for the INTO names.
  auto stmt = std::make_shared<models::ExecSQLStatement>(at(7));
  stmt->sql_type = std::move(type);
  stmt->sql_text = std::move(text);
  stmt->tables = std::move(tables);
  stmt->cursor_name = std::move(cursor);
  stmt->into_variables = std::move(into);
  stmt->host_variables = std::move(host);
  return stmt;
}

// A statement with both INTO names and other host variables gives two operations, the output
// first. Without variables it still gives one, whose direction follows from the type: SELECT is
// OUTPUT, INSERT is INPUT, and COMMIT and ROLLBACK are BIDIRECTIONAL.
TEST(Kastrel, SqlOperations) {
  struct Case {
    const char* name;
    NodePtr sql;
    std::string expected;
  };
  // In the first case the text gives A and B-IND as outputs; taking those out of the host
  // variables leaves C as input. In the FETCH case the stored list {A} is used and the :Z in the
  // text ignored, while both X entries remain. The target is the first table, T for the INSERT
  // even though a cursor is set, and the cursor name when there are no tables. An empty table list
  // is left out of the details, while a missing type is written as null and leaves the operation
  // text empty.
  const Case cases[] = {
      {"INTO names found in the text",
       sql_node("SELECT", "SELECT A INTO :A, :B-IND FROM T", Strings{"T"}, std::nullopt, {},
                {"A", "B-IND", "C"}),
       "SELECT OUTPUT A B-IND T {\"sql_type\":\"SELECT\",\"sql_text\":\"SELECT A INTO :A, "
       ":B-IND FROM T\",\"tables\":[\"T\"]}\n"
       "SELECT INPUT C T {\"sql_type\":\"SELECT\",\"sql_text\":\"SELECT A INTO :A, :B-IND FROM "
       "T\",\"tables\":[\"T\"]}\n"},
      {"a name inside a literal or comment is no INTO name",
       sql_node("SELECT", "SELECT 'INTO :Q' /* INTO :R */ FROM T"),
       "SELECT OUTPUT - {\"sql_type\":\"SELECT\",\"sql_text\":\"SELECT 'INTO :Q' /* INTO :R */ "
       "FROM T\"}\n"},
      {"the stored INTO list wins; a repeated input stays twice",
       sql_node("FETCH", "FETCH C1 INTO :Z", std::nullopt, "C1", {"A"}, {"A", "X", "X"}),
       "FETCH OUTPUT A C1 {\"sql_type\":\"FETCH\",\"sql_text\":\"FETCH C1 INTO :Z\","
       "\"cursor_name\":\"C1\"}\n"
       "FETCH INPUT X X C1 {\"sql_type\":\"FETCH\",\"sql_text\":\"FETCH C1 INTO :Z\","
       "\"cursor_name\":\"C1\"}\n"},
      {"COMMIT", sql_node("COMMIT", "COMMIT"),
       "COMMIT BIDIRECTIONAL - {\"sql_type\":\"COMMIT\",\"sql_text\":\"COMMIT\"}\n"},
      {"ROLLBACK", sql_node("ROLLBACK", "ROLLBACK"),
       "ROLLBACK BIDIRECTIONAL - {\"sql_type\":\"ROLLBACK\",\"sql_text\":\"ROLLBACK\"}\n"},
      {"INSERT without variables",
       sql_node("INSERT", "INSERT INTO T VALUES (1)", Strings{"T", "U"}, "CUR"),
       "INSERT INPUT T {\"sql_type\":\"INSERT\",\"sql_text\":\"INSERT INTO T VALUES (1)\","
       "\"tables\":[\"T\",\"U\"],\"cursor_name\":\"CUR\"}\n"},
      {"an empty block", sql_node(std::nullopt, "", Strings{}),
       " INPUT - {\"sql_type\":null,\"sql_text\":\"\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<IOOperation> ops = analyze({c.sql});
    EXPECT_EQ(brief(ops), c.expected);
    // Both operations of a split statement carry the line of the statement they come from.
    for (const IOOperation& op : ops)
      EXPECT_EQ(op.line, 7);
  }
}

// Without a line the node gets no location at all, which is how the tests reach operations whose
// line is absent.
template <class T>
std::shared_ptr<T> node(std::optional<int> line = std::nullopt) {
  return std::make_shared<T>(line ? std::optional(at(*line)) : std::nullopt);
}

TEST(Kastrel, FileOperations) {
  // INTO and the record name are both set, and the expected variable is WS-REC: the INTO target
  // takes the place of the record. The second READ has no INTO and falls back to F1-REC.
  auto read = node<models::IOReadStatement>(3);
  read->file_name = "F1";
  read->into_target = "WS-REC";
  read->record_name = "F1-REC";
  read->access_mode = "NEXT";
  auto read_plain = node<models::IOReadStatement>();
  read_plain->file_name = "F1";
  read_plain->record_name = "F1-REC";
  // The same order holds for WRITE: FROM names the data that is written, so WS-OUT is logged and
  // F2-REC is not.
  auto write = node<models::IOWriteStatement>();
  write->file_name = "F2";
  write->record_name = "F2-REC";
  write->from_clause = "WS-OUT";
  // The statement's mode and the mode stored for F2 differ on purpose. Both files are logged with
  // the statement's mode, INPUT.
  auto open = node<models::IOOpenStatement>();
  open->set_open_mode("INPUT");
  open->add_file("F1", "INPUT");
  open->add_file("F2", "OUTPUT");
  // Modes are matched exactly: the lower-case form is copied into the log as given and takes the
  // INPUT direction, unlike the upper-case I-O further down.
  auto open_io = node<models::IOOpenStatement>();
  open_io->set_open_mode("i-o");
  open_io->add_file("F3", "i-o");
  // No file is added, so this OPEN gives no operation and has no line in the expected text.
  auto open_none = node<models::IOOpenStatement>();
  open_none->set_open_mode("EXTEND");
  // With no mode on the statement, the log shows UNKNOWN with the INPUT direction.
  auto open_unknown = node<models::IOOpenStatement>();
  open_unknown->add_file("F4", std::nullopt);
  auto close = node<models::IOCloseStatement>();
  close->file_names = {"F1", "F2", "F3"};
  auto rewrite = node<models::IORewriteStatement>();
  rewrite->file_name = "F3";
  rewrite->record_name = "F3-REC";
  auto del = node<models::IODeleteStatement>();
  del->file_name = "F3";
  auto start = node<models::IOStartStatement>();
  start->file_name = "F3";
  start->key_condition = ">= K";
  auto unlock = node<models::IOUnlockStatement>();
  unlock->file_name = "F3";
  const auto ops = analyze({read, read_plain, write, open, open_io, open_none, open_unknown, close,
                            rewrite, del, start, unlock});
  // The twelve statements give fourteen operations: the first OPEN adds one for its second file,
  // CLOSE adds two for its extra files, and the OPEN without files adds none.
  EXPECT_EQ(brief(ops),
            "READ INPUT WS-REC F1 {\"access_mode\":\"NEXT\"}\n"
            "READ INPUT F1-REC F1 {\"access_mode\":null}\n"
            "WRITE OUTPUT WS-OUT F2 {\"from_clause\":\"WS-OUT\"}\n"
            "OPEN INPUT INPUT F1 {\"open_mode\":\"INPUT\"}\n"
            "OPEN INPUT INPUT F2 {\"open_mode\":\"INPUT\"}\n"
            "OPEN i-o INPUT F3 {\"open_mode\":\"i-o\"}\n"
            "OPEN UNKNOWN INPUT F4 {\"open_mode\":\"UNKNOWN\"}\n"
            "CLOSE BIDIRECTIONAL F1 {}\n"
            "CLOSE BIDIRECTIONAL F2 {}\n"
            "CLOSE BIDIRECTIONAL F3 {}\n"
            "REWRITE OUTPUT F3-REC F3 {}\n"
            "DELETE OUTPUT F3 {}\n"
            "START INPUT F3 {\"key_condition\":\">= K\"}\n"
            "UNLOCK BIDIRECTIONAL F3 {\"record_scope\":null}\n");
  // The first READ has a location and the second has none, so a missing location becomes a missing
  // line and not zero.
  EXPECT_EQ(ops[0].line, 3);
  EXPECT_EQ(ops[1].line, std::nullopt);
  for (const IOOperation& op : ops)
    EXPECT_EQ(op.category, "FILE-IO");

  // These are the modes whose direction is not INPUT: I-O reads and writes, so it goes both ways,
  // and EXTEND adds to a file, so it counts as output.
  auto io = node<models::IOOpenStatement>();
  io->set_open_mode("I-O");
  io->add_file("F", "I-O");
  auto extend = node<models::IOOpenStatement>();
  extend->set_open_mode("EXTEND");
  extend->add_file("F", "EXTEND");
  EXPECT_EQ(brief(analyze({io, extend})),
            "OPEN I-O BIDIRECTIONAL F {\"open_mode\":\"I-O\"}\n"
            "OPEN EXTEND OUTPUT F {\"open_mode\":\"EXTEND\"}\n");
}

// DISPLAY logs its items as variables word for word, including literals and SPACES, with the
// device as target. ACCEPT turns this round: the receiving field is the variable and the FROM
// source is the target. A bare ACCEPT is still logged, with no variable and a null source.
TEST(Kastrel, ConsoleOperations) {
  auto accept = node<models::IOAcceptStatement>();
  accept->set_target("WS-DATE");
  accept->set_from("DATE YYYYMMDD");
  auto accept_bare = node<models::IOAcceptStatement>();
  auto display = node<models::DisplayStatement>();
  display->display_items = {"'TOTAL: '", "WS-TOTAL", "SPACES"};
  display->output_device = "CONSOLE";
  EXPECT_EQ(brief(analyze({display, accept_bare, accept})),
            "DISPLAY OUTPUT 'TOTAL: ' WS-TOTAL SPACES CONSOLE {\"output_device\":\"CONSOLE\"}\n"
            "ACCEPT INPUT - {\"from_source\":null}\n"
            "ACCEPT INPUT WS-DATE DATE YYYYMMDD {\"from_source\":\"DATE YYYYMMDD\"}\n");
}

// A program with one statement of each kind, DISPLAY first in source order.
std::shared_ptr<models::CobolProgram> mixed_program() {
  // The accented letter in this literal makes the report text need an escape outside ASCII.
  auto display = node<models::DisplayStatement>(10);
  display->display_items = {"'CAF\xC3\x89'"};
  auto dynamic = node<models::CallStatement>(11);
  // The CALL is dynamic but has no possible values yet; they appear once DynamicCallAnalyzer has
  // run over the program.
  dynamic->set_called_program("WS-PGM", true);
  dynamic->add_using_parameter("WS-A", "REFERENCE");
  dynamic->add_using_parameter("WS-B", "CONTENT");
  // This node comes from the SQL reader and not from sql_node, so its type, table and variables
  // are the ones the reader finds in the text.
  auto sql = parsers::embedded::parse_sql("SELECT NAME INTO :WS-NAME FROM CUSTOMER", at(12));
  auto entry = node<models::EntryStatement>(13);
  entry->entry_name = "ALT";
  auto open = node<models::IOOpenStatement>(14);
  open->set_open_mode("I-O");
  open->add_file("CUSTFILE", "I-O");
  // ACCEPT has no line, so the program also covers an operation without one. MOVE, added last, is
  // the one statement here that does no I/O and calls nothing.
  auto accept = node<models::IOAcceptStatement>();
  accept->set_target("WS-IN");
  return program_with(
      {display, dynamic, sql, entry, open, accept, std::make_shared<models::MoveStatement>(at(15))},
      "MIXED");
}

// The same tree is analysed before and after the call analysis, which shows that the possible
// values come from that step and not from Kastrel.
TEST(Kastrel, MixedProgramText) {
  auto program = mixed_program();
  auto data = std::make_shared<models::CobolDataItem>("WS-PGM", 1);
  // The value keeps its COBOL quotes, as a VALUE clause is written in source.
  data->value_clause = "'PROGA'";
  program->add_child(data);
  const IOLogReport before = Kastrel().analyze(*program);
  // The first operation is the CALL's WS-A item, although DISPLAY comes first in the source,
  // because calls lead the report. Its details have no possible values at this point.
  EXPECT_EQ(before.operations[0].details.dump(),
            R"({"is_dynamic":true,"passing_mode":"REFERENCE"})");

  // This step writes the value it finds for WS-PGM onto the CALL node, so a new Kastrel run is
  // needed to see it; `before` is left as it was.
  analysis::ylmaret::DynamicCallAnalyzer().analyze(*program);
  const IOLogReport report = Kastrel().analyze(*program);
  EXPECT_EQ(report.to_json(),
            test_support::read_file(OSTREVAN_FIXTURES_DIR "/kastrel/mixed_report.json"));
}

// One Kastrel object is used for three runs. If it kept operations from an earlier run, `second`
// would differ from `first` and the empty program would not give an empty list.
TEST(Kastrel, ReportsAreIndependent) {
  auto program = mixed_program();
  Kastrel kastrel;
  IOLogReport first = kastrel.analyze(*program);
  // The copy records the first report as it was, so the last check can show that the later runs
  // did not change it.
  const IOLogReport copy = first;
  const IOLogReport second = kastrel.analyze(*program);
  EXPECT_EQ(first, copy);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.program_name, "MIXED");
  // A program without a name gives a report without a name; the UNKNOWN used for calls and entries
  // does not apply here.
  const IOLogReport empty = kastrel.analyze(*program_with({}, std::nullopt));
  EXPECT_TRUE(empty.operations.empty());
  EXPECT_EQ(empty.program_name, std::nullopt);
  EXPECT_EQ(first, copy);
}

}  // namespace
}  // namespace ostrevan::inventory_trees
