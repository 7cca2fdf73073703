/*
 * Checks how host variables of embedded SQL are matched to data items and DECLARE TABLE columns.
 * Most tests build a small tree from the local builders, run it through a resolver and compare the
 * report, either directly or as JSON; one parses real source instead. In a tree the order of the
 * nodes is part of the input, since the first data item and the first column definition of a name
 * win, while a repeated table declaration replaces the earlier one. The ordered map behind the
 * report, and the tables a resolver keeps between runs, are tested on their own.
 */
#include "ostrevan/analysis/tarnobel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/inventory/trees.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "support/files.hpp"

namespace ostrevan::inventory_trees {
namespace {

using analysis::tarnobel::HostVariableResolver;
using analysis::tarnobel::HostVarResolutionReport;
using Json = core::json::Value;
using Maybe = std::optional<std::string>;
using Strings = std::vector<std::string>;
using ::testing::ElementsAre;

// Builds a level 05 entry. Without a picture the clause stays unset, which is how a group or a
// condition-like entry such as IS-OK appears to the resolver.
std::shared_ptr<models::CobolDataItem> field(Maybe name, Maybe picture,
                                             std::string usage = "DISPLAY") {
  auto item = std::make_shared<models::CobolDataItem>(std::move(name), 5);
  if (picture) item->picture_clause = models::PictureClause{*picture};
  item->usage = std::move(usage);
  return item;
}

// Builds a level 01 item without a picture and hands it the fields as children, so names nested
// below the top level can be tested.
std::shared_ptr<models::CobolDataItem> group(std::string name, std::vector<NodePtr> fields) {
  auto item = field(std::move(name), std::nullopt);
  item->level = 1;
  for (NodePtr& child : fields)
    item->add_child(std::move(child));
  return item;
}

// Builds one column as a table declaration carries it: the SQL type next to the COBOL picture and
// usage that the resolver falls back on when no data item has the name.
models::DB2ColumnDefinition column(std::string name, Maybe picture, std::string usage,
                                   std::string sql_type = "CHAR(8)") {
  models::DB2ColumnDefinition out;
  out.name = std::move(name);
  out.sql_type = std::move(sql_type);
  out.cobol_picture = std::move(picture);
  out.cobol_usage = std::move(usage);
  return out;
}

// Builds a DECLARE TABLE statement. It can carry host variables of its own, which lets a test
// prove that they are ignored.
std::shared_ptr<models::DeclareTableStatement> table(Maybe name,
                                                     std::vector<models::DB2ColumnDefinition> cols,
                                                     Strings host_vars = {}) {
  auto stmt = std::make_shared<models::DeclareTableStatement>();
  stmt->sql_type = "DECLARE TABLE";
  stmt->table_name = std::move(name);
  stmt->columns = std::move(cols);
  stmt->host_variables = std::move(host_vars);
  return stmt;
}

// Builds a statement that uses the given names. They are stored as written, without the colon, and
// duplicates and letter case are kept for the resolver to deal with.
std::shared_ptr<models::ExecSQLStatement> sql(Strings host_vars) {
  auto stmt = std::make_shared<models::ExecSQLStatement>();
  stmt->sql_type = "SELECT";
  stmt->host_variables = std::move(host_vars);
  return stmt;
}

// Resolves the nodes as children of one program, in the given order. Each call uses a new
// resolver, so nothing carries over from an earlier one.
HostVarResolutionReport resolve(std::vector<NodePtr> nodes) {
  return HostVariableResolver().resolve(program_of(std::move(nodes)));
}

// "picture usage has_data_item column-or-null statements" of one resolved name.
std::string brief(const HostVarResolutionReport& report, const std::string& name) {
  // The lookup is exact and the report's keys are in upper case, so the caller must pass the
  // upper-case name.
  const auto* info = report.resolved.find(name);
  if (info == nullptr) return "not resolved";
  // Usage, the item flag and the count are read from the dictionary form, so that these
  // comparisons cover the conversion to JSON as well.
  const Json dict = info->to_dict();
  return info->picture.value_or("null") + " " + dict["usage"].get<std::string>() + " " +
         dict["has_data_item"].dump() + " " +
         (info->db2_column ? info->db2_column->name : std::string("null")) + " " +
         dict["sql_statement_count"].dump();
}

// Each case resolves a single host variable. A data item decides both picture and usage, even when
// its picture is missing, and a column of the same name is then only attached; the column supplies
// them when there is no data item.
TEST(HostVariableResolver, WherePictureAndUsageComeFrom) {
  struct Case {
    const char* name;
    std::vector<NodePtr> nodes;
    std::string host_var;
    std::string expected;
  };
  // The array is not const because the loop adds a statement to each node list and then moves the
  // list away.
  Case cases[] = {
      {"a data item only",
       {field("WS-CUST-NAME", "X(30)")},
       "WS-CUST-NAME",
       "X(30) DISPLAY true null 1"},
      {"data item and column: the data item decides",
       {field("CUST_ID", "S9(9)", "COMP-3"), table("CUST", {column("CUST_ID", "X(9)", "DISPLAY")})},
       "CUST_ID",
       "S9(9) COMP-3 true CUST_ID 1"},
      {"a column only",
       {table("CUST", {column("CUST_ID", "S9(9)", "COMP")})},
       "cust_id",
       "S9(9) COMP false CUST_ID 1"},
      {"a group item has no picture, whatever the column says",
       {group("NAME", {field("NAME-LEN", "S9(4)", "COMP")}),
        table("T", {column("NAME", "X(20)", "DISPLAY")})},
       "NAME",
       "null DISPLAY true NAME 1"},
      {"a column without picture",
       {table("T", {column("DOC", std::nullopt, "SQL TYPE IS CLOB")})},
       "DOC",
       "null SQL TYPE IS CLOB false DOC 1"},
      {"lower case resolves to the entry",
       {field("WS-CUST-ID", "9(5)")},
       "ws-cust-id",
       "9(5) DISPLAY true null 1"},
      {"a data name is stripped and upper-cased",
       {field(" ws-a ", "X")},
       "WS-A",
       "X DISPLAY true null 1"},
      {"the first of two entries of one name",
       {field("WS-A", "X(1)"), group("WS-B", {field("WS-A", "X(2)")})},
       "WS-A",
       "X(1) DISPLAY true null 1"},
      {"an entry without PICTURE",
       {field("IS-OK", std::nullopt)},
       "IS-OK",
       "null DISPLAY true null 1"},
      {"FILLER only through a column",
       {field("FILLER", "X(3)"), table("T", {column("FILLER", "X(1)", "DISPLAY")})},
       "FILLER",
       "X(1) DISPLAY false FILLER 1"},
      {"FILLER without a column", {field("filler", "X(3)")}, "FILLER", "not resolved"},
      {"a host variable is not stripped", {field("WS-A", "X")}, " WS-A", "not resolved"},
      {"a qualified name is one whole name",
       {group("REC", {field("FLD", "X")})},
       "REC.FLD",
       "not resolved"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statement that uses the variable goes after the declarations of the case.
    c.nodes.push_back(sql({c.host_var}));
    const auto report = resolve(std::move(c.nodes));
    // Keys are upper-cased but not trimmed: "cust_id" is looked up as "CUST_ID", while " WS-A"
    // keeps its leading blank and matches no data item.
    EXPECT_EQ(brief(report, core::text::upper(c.host_var)), c.expected);
    // The one variable must land in exactly one of the two collections.
    EXPECT_EQ(report.resolved.size() + report.unresolved.size(), 1u);
  }
}

TEST(HostVariableResolver, StatementsAndUnresolvedNames) {
  // WS-A stands twice in the first statement and in lower case in the second. It must still end up
  // as one entry with three statements, one for each of them.
  auto first = sql({"WS-A", "ZZ", "WS-A"});
  auto second = sql({"ws-a", "AA"});
  auto third = sql({"WS-A", "ZZ"});
  const auto report = resolve({field("WS-A", "X"), first, second, third});
  const auto* info = report.resolved.find("WS-A");
  ASSERT_NE(info, nullptr);
  // The elements are shared pointers, so this compares identity: the report must refer to the very
  // statements of the tree, in program order.
  EXPECT_THAT(info->sql_statements, ElementsAre(first, second, third));
  EXPECT_EQ(report.unresolved, (std::set<std::string>{"AA", "ZZ"}));
  const Json dict = report.to_dict();
  // The names come out sorted, although ZZ is used before AA.
  EXPECT_EQ(dict["unresolved"], Json::parse(R"(["AA", "ZZ"])"));
  EXPECT_EQ(dict["unresolved_count"], 2);
  EXPECT_EQ(dict["resolved"]["WS-A"]["sql_statement_count"], 3);
}

// Covers table names in mixed case, a table declared twice, a table with an empty name, and one
// column name shared by several tables.
TEST(HostVariableResolver, DeclareTables) {
  auto t2 = table("t2", {column("ID", "X(2)", "DISPLAY"), column("B", "X(1)", "DISPLAY")});
  auto t1 = table("T1", {column("id", "X(1)", "DISPLAY")});
  auto t2_again = table("T2", {column("ID", "X(3)", "DISPLAY"), column("C", "X(4)", "DISPLAY")});
  auto unnamed = table("", {column("ID", "X(9)", "DISPLAY")});
  auto inside = table("T3", {column("D", "X", "DISPLAY")}, {"WS-A"});
  HostVariableResolver resolver;
  const auto report = resolver.resolve(
      program_of({t2, t1, t2_again, unnamed, inside, field("WS-A", "X"), sql({"id"})}));
  // Raw addresses show which of the two T2 declarations the report holds, which their names could
  // not.
  std::vector<std::pair<std::string, const void*>> tables;
  for (const auto& [name, stmt] : report.declare_tables)
    tables.emplace_back(name, stmt.get());
  // Keys are upper-cased. The second T2 replaces the first as the value but keeps its position
  // ahead of T1, and the table with the empty name is left out.
  EXPECT_THAT(tables, ElementsAre(std::pair<std::string, const void*>{"T2", t2_again.get()},
                                  std::pair<std::string, const void*>{"T1", t1.get()},
                                  std::pair<std::string, const void*>{"T3", inside.get()}));
  std::vector<std::pair<std::string, Strings>> collisions(report.column_name_collisions.begin(),
                                                          report.column_name_collisions.end());
  // The list has one table name per definition of ID, in declaration order, so T2 is there twice.
  // The unnamed table defines ID as well but adds nothing.
  EXPECT_THAT(collisions, ElementsAre(std::pair<std::string, Strings>{"ID", {"T2", "T1", "T2"}}));
  const Json dict = report.to_dict();
  EXPECT_EQ(dict["collision_count"], 1);
  // The dictionary form sorts the table names: T2, T1, T2 becomes T1, T2, T2.
  EXPECT_EQ(dict["column_name_collisions"], Json::parse(R"({"ID": ["T1", "T2", "T2"]})"));
  // The first definition of ID, in T2, is the one the index keeps.
  const auto index = resolver.get_column_index();
  ASSERT_NE(index.find("ID"), nullptr);
  // The index must lead to the column inside the tree itself, so the address is compared and not
  // the content.
  EXPECT_EQ(index.find("ID")->get(), &t2->columns[0]);
  // The picture comes from that first definition: X(2), not X(1) from T1 or X(3) from the second
  // T2.
  EXPECT_EQ(brief(report, "ID"), "X(2) DISPLAY false ID 1");
  // Host variables inside a DECLARE TABLE are not resolved.
  EXPECT_EQ(report.resolved.find("WS-A"), nullptr);
  // WS-A has a data item and would resolve if it were looked at, so its absence from both
  // collections shows that it was skipped.
  EXPECT_FALSE(report.unresolved.count("WS-A"));
}

// Collisions are counted per definition, not per distinct table. Declaring T twice makes A and B
// collide with themselves, and C does so within the single table U: three colliding names, but
// only two tables.
TEST(HostVariableResolver, TableDeclaredTwiceAndColumnListedTwice) {
  auto first = table("T", {column("A", "X", "DISPLAY"), column("B", "X", "DISPLAY")});
  auto second = table("T", {column("A", "X", "DISPLAY"), column("B", "X", "DISPLAY")});
  auto doubled = table("U", {column("C", "X", "DISPLAY"), column("C", "X", "DISPLAY")});
  const Json dict = resolve({first, second, doubled}).to_dict();
  EXPECT_EQ(dict["collision_count"], 3);
  EXPECT_EQ(dict["column_name_collisions"],
            Json::parse(R"({"A": ["T", "T"], "B": ["T", "T"], "C": ["U", "U"]})"));
  EXPECT_EQ(dict["declare_tables"].size(), 2u);
}

TEST(HostVariableResolver, NoSql) {
  const Json dict = resolve({field("WS-A", "X")}).to_dict();
  // Comparing the dumped text also fixes the order of the keys and the spacing, which a comparison
  // of JSON values would not.
  EXPECT_EQ(core::json::dumps(dict),
            R"({"resolved_count": 0, "unresolved_count": 0, "collision_count": 0, )"
            R"("resolved": {}, "unresolved": [], "declare_tables": {}, )"
            R"("column_name_collisions": {}})");
  // A null program is accepted and gives the same empty report as a program without SQL.
  EXPECT_EQ(core::json::dumps(HostVariableResolver().resolve(nullptr).to_dict()),
            core::json::dumps(dict));
}

// Fills the map far enough to make it grow, then checks iteration order and lookup separately,
// since one can break without the other.
TEST(OrderedMap, KeepsInsertionOrderAndFindsEveryKeyAsItGrows) {
  analysis::tarnobel::OrderedMap<int> map;
  for (int i = 0; i < 1000; ++i)
    map["K" + std::to_string(i)] = i;
  // Assigning to an existing key must change the value in place: K5 stays sixth in the iteration
  // and the size stays 1000.
  map.insert_or_assign("K5", -5);
  ASSERT_EQ(map.size(), 1000u);
  int position = 0;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(key, "K" + std::to_string(position));
    EXPECT_EQ(value, position == 5 ? -5 : position);
    ++position;
  }
  for (int i = 0; i < 1000; ++i) {
    const int* found = map.find("K" + std::to_string(i));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, i == 5 ? -5 : i);
  }
  EXPECT_FALSE(map.contains("K1000"));
  // Keys are case-sensitive here, so folding names to one case is left to the code that uses the
  // map.
  EXPECT_FALSE(map.contains("k1"));

  // A copy must be independent and complete: a key added to it stays unknown to the original, and
  // old keys are still found among the copy's own entries.
  auto copy = map;
  copy["NEW"] = 1;
  EXPECT_EQ(map.find("NEW"), nullptr);
  ASSERT_NE(copy.find("K999"), nullptr);
  EXPECT_EQ(*copy.find("K999"), 999);
  EXPECT_EQ(copy.size(), 1001u);
}

// The symbol table and the column index describe the latest run. They are empty before the first
// one and are replaced, not extended, by the next.
TEST(HostVariableResolver, TablesOfTheLastRun) {
  HostVariableResolver resolver;
  EXPECT_TRUE(resolver.get_symbol_table().empty());
  EXPECT_TRUE(resolver.get_column_index().empty());
  const auto first = resolver.resolve(program_of(
      {field("WS-A", "X"), table("T", {column("COL", "X", "DISPLAY")}), sql({"WS-A", "COL"})}));
  auto symbols = resolver.get_symbol_table();
  EXPECT_EQ(symbols.size(), 1u);
  // Indexing inserts a default entry, but only into this local copy, so the resolver's own table
  // keeps its single entry.
  symbols["EXTRA"];
  EXPECT_EQ(resolver.get_symbol_table().size(), 1u);
  EXPECT_EQ(resolver.get_column_index().size(), 1u);
  // WS-A and the column index of the first run must be gone: with only WS-B declared, WS-A becomes
  // unresolved.
  const auto second = resolver.resolve(program_of({field("WS-B", "X"), sql({"WS-A"})}));
  EXPECT_EQ(resolver.get_symbol_table().size(), 1u);
  EXPECT_NE(resolver.get_symbol_table().find("WS-B"), nullptr);
  EXPECT_TRUE(resolver.get_column_index().empty());
  // A report outlives the resolver's next run, so the first one still has its two names.
  EXPECT_EQ(first.resolved.size(), 2u);
  EXPECT_EQ(second.resolved.size(), 0u);
  EXPECT_EQ(second.unresolved, (std::set<std::string>{"WS-A"}));
}

// Two tables declared in reverse order, one of them twice; host variables with indicators and a
// qualified name; a column-only variable, a group item and an unresolved name.
TEST(HostVariableResolver, ReportAsDictionary) {
  auto orders = table("CARDDEMO.ORDERS", {column("ORDER_ID", "S9(9)", "COMP", "INTEGER"),
                                          column("CUST_ID", "S9(9)", "COMP", "INTEGER")});
  auto customers =
      table("carddemo.customers", {column("CUST_ID", "S9(9)", "COMP", "INTEGER"),
                                   column("CUST_NAME", "X(30)", "DISPLAY", "CHAR(30)")});
  auto customers_again =
      table("CARDDEMO.CUSTOMERS", {column("CUST_ID", "S9(9)", "COMP", "INTEGER"),
                                   column("CUST_NAME", std::nullopt, "DISPLAY", "VARCHAR(30)")});
  // The column has no picture of its own. The two fields are the length and the text that a
  // VARCHAR takes up in a COBOL record.
  customers_again->columns[1].cobol_group_fields = {{"S9(4)", "COMP"}, {"X(30)", "DISPLAY"}};
  const auto report = resolve(
      {group("WS-CUSTOMER", {field("CUST_NAME", "X(30)"), field("WS-NAME-IND", "S9(4)", "COMP")}),
       field("WS-AMOUNT", "S9(7)V99", "COMP-3"), orders, customers, customers_again,
       sql({"CUST_NAME", "WS-NAME-IND", "ORDER_ID", "ws-amount"}),
       sql({"WS-CUSTOMER.CUST_NAME", "WS-CUSTOMER", "CUST_NAME", "CUST_NAME"})});
  // The expected text is a fixture file that ends in a newline, which the dump lacks. A change to
  // the report's layout has to be made in that file too.
  EXPECT_EQ(core::json::dumps(report.to_dict(), 2) + "\n",
            test_support::read_file(OSTREVAN_FIXTURES_DIR "/tarnobel/report.json"));
}

// BALANCE has no data item, so it can resolve only through the declared column. The colon inside
// the quoted literal must not start a host variable, and CUST_ID is used once qualified and once
// in lower case.
constexpr const char* kSqlProgram = R"(IDENTIFICATION DIVISION.
PROGRAM-ID. SQLPGM.
DATA DIVISION.
WORKING-STORAGE SECTION.
    EXEC SQL DECLARE CUSTOMER TABLE
    ( CUST_ID   INTEGER NOT NULL,
      CUST_NAME VARCHAR(30),
      BALANCE   DECIMAL(9,2)
    ) END-EXEC.
01 WS-CUST.
   05 CUST_ID        PIC S9(9) COMP.
   05 WS-NAME        PIC X(30).
   05 WS-NAME-IND    PIC S9(4) COMP.
PROCEDURE DIVISION.
MAIN-PARA.
    EXEC SQL
       SELECT CUST_NAME, BALANCE
         INTO :WS-NAME :WS-NAME-IND, :BALANCE
         FROM CUSTOMER
        WHERE CUST_ID = :WS-CUST.CUST_ID
          AND CUST_NAME <> ':NOT-A-VAR'
    END-EXEC
    IF WS-NAME = SPACES
       EXEC SQL UPDATE CUSTOMER SET BALANCE = 0
                WHERE CUST_ID = :cust_id
       END-EXEC
    END-IF
    GOBACK.
)";

TEST(HostVariableResolver, ParsedProgram) {
  const ParseResult result = parse_fixed(kSqlProgram);
  ASSERT_TRUE(result.errors.empty());
  const auto report = HostVariableResolver().resolve(result.program);
  Strings names;
  for (const auto& [name, info] : report.resolved)
    names.push_back(name);
  // Names come in order of first use, indicator variables included. CUST_ID is last because only
  // the UPDATE inside the IF uses it unqualified, so nested statements are searched too.
  EXPECT_EQ(names, (Strings{"WS-NAME", "WS-NAME-IND", "BALANCE", "CUST_ID"}));
  // The qualified name is looked up whole and so does not resolve. NOT-A-VAR would appear in this
  // set if the literal were scanned.
  EXPECT_EQ(report.unresolved, (std::set<std::string>{"WS-CUST.CUST_ID"}));
  EXPECT_EQ(brief(report, "WS-NAME"), "X(30) DISPLAY true null 1");
  EXPECT_EQ(brief(report, "WS-NAME-IND"), "S9(4) COMP true null 1");
  // The picture is derived from DECIMAL(9,2): 9 digits less 2 decimals leave 7 before the point,
  // in packed decimal.
  EXPECT_EQ(brief(report, "BALANCE"), "S9(7)V9(2) COMP-3 false BALANCE 1");
  // The count is 1 although two statements mention the field, because the qualified use in the
  // SELECT is a separate name.
  EXPECT_EQ(brief(report, "CUST_ID"), "S9(9) COMP true CUST_ID 1");
  ASSERT_NE(report.declare_tables.find("CUSTOMER"), nullptr);
  EXPECT_EQ((*report.declare_tables.find("CUSTOMER"))->columns.size(), 3u);
}

}  // namespace
}  // namespace ostrevan::inventory_trees
