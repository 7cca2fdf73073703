/*
 * Checks what parse_sql reads from the text of an EXEC SQL block: the statement type, cursor,
 * tables and host variables. A DECLARE ... TABLE text gives a DeclareTableStatement instead, which
 * the tests reach with a dynamic cast to compare its columns and the COBOL items derived from
 * them. The last suite tests the scrubber, which blanks literals and comments while keeping the
 * length and offsets of the text. One table of rows drives the general SQL forms and another the
 * scrubber; the column mapping is one large declaration compared as a whole.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/parsers/embedded/sql.hpp"

namespace ostrevan::parsers::embedded {
namespace {

using models::DB2ColumnDefinition;
using models::DeclareTableStatement;
using models::ExecSQLStatement;
using Names = std::vector<std::string>;

// Tables are optional, so a statement that names none, such as OPEN, expects nullopt and not an
// empty list. The two variable lists are plain and may be empty. Host variables stay in source
// order with duplicates: the first row uses WS-FLAG twice and expects it twice.
struct SqlCase {
  std::string text;
  std::optional<std::string> sql_type;
  std::optional<std::string> cursor_name;
  std::optional<Names> tables;
  Names into_variables;
  Names host_variables;
};

// Lets GoogleTest show a failing row by its SQL text.
void PrintTo(const SqlCase& c, std::ostream* os) {
  *os << c.text;
}

class SqlStatementTest : public ::testing::TestWithParam<SqlCase> {};

TEST_P(SqlStatementTest, MembersAreReadFromTheText) {
  const SqlCase& c = GetParam();
  const auto statement = parse_sql(c.text, models::SourceLocation{3, 12});
  EXPECT_EQ(statement->class_name(), "ExecSQLStatement");
  EXPECT_EQ(statement->statement_type, "EXEC SQL");
  // The text is kept whole, including the comments and literals whose contents must not show up in
  // the variable lists.
  EXPECT_EQ(statement->sql_text, c.text);
  EXPECT_EQ(statement->sql_type, c.sql_type);
  EXPECT_EQ(statement->cursor_name, c.cursor_name);
  EXPECT_EQ(statement->tables, c.tables);
  EXPECT_EQ(statement->into_variables, c.into_variables);
  EXPECT_EQ(statement->host_variables, c.host_variables);
  // The location is optional and is dereferenced on the next line.
  ASSERT_TRUE(statement->location);
  EXPECT_EQ(statement->location->line, 3);
}

// The type is the leading verb in upper case, but DECLARE takes its object along, as in "DECLARE
// CURSOR". INTO and FROM depend on the verb: INSERT INTO names a table and gives no INTO
// variables, FETCH NEXT FROM C2 names a cursor, and PREPARE S1 FROM takes a host variable.
// Indicators count as variables, so :HV-A:HV-A-IND gives two. WHERE CURRENT OF sets the cursor,
// while FETCH FIRST 1 ROW ONLY at the end of a SELECT does not. The colon name after WHENEVER ...
// GO TO is a paragraph and no host variable.
INSTANTIATE_TEST_SUITE_P(
    RealForms, SqlStatementTest,
    ::testing::Values(
        // Literals and comments that hold colon names are not host variables.
        SqlCase{"SELECT COUNT(1) INTO :WS-COUNT FROM CARDDEMO.TRANSACTION_TYPE WHERE "
                "((:WS-FLAG = '1' AND TR_TYPE = :WS-FILTER) OR :WS-FLAG <> ':NOT-A-VAR') "
                "/* :ALSO-NOT */ AND TS > '12:30:00'",
                "SELECT",
                std::nullopt,
                Names{"CARDDEMO.TRANSACTION_TYPE"},
                {"WS-COUNT"},
                {"WS-COUNT", "WS-FLAG", "WS-FILTER", "WS-FLAG"}},
        SqlCase{"SELECT A, B INTO :HV-A:HV-A-IND, :HV-B INDICATOR :HV-B-IND FROM T1 X "
                "JOIN T2 Y ON X.K = Y.K, T3 WHERE X.D = :HV-D",
                "SELECT",
                std::nullopt,
                Names{"T1", "T2", "T3"},
                {"HV-A", "HV-A-IND", "HV-B", "HV-B-IND"},
                {"HV-A", "HV-A-IND", "HV-B", "HV-B-IND", "HV-D"}},
        // A FROM inside a function is no table; a subquery's is.
        SqlCase{"SELECT EXTRACT(YEAR FROM D), SUBSTR(N FROM 1 FOR 2) INTO :Y, :N FROM ORDERS O "
                "WHERE O.ID IN (SELECT ID FROM ITEMS WHERE P = :DCLITEM.ITEM-PRICE)",
                "SELECT",
                std::nullopt,
                Names{"ORDERS", "ITEMS"},
                {"Y", "N"},
                {"Y", "N", "DCLITEM.ITEM-PRICE"}},
        SqlCase{"DECLARE C-TR-TYPE-FORWARD CURSOR FOR SELECT TR_TYPE ,TR_DESCRIPTION FROM "
                "CARDDEMO.TRANSACTION_TYPE WHERE TR_TYPE >= :WS-START-KEY ORDER BY TR_TYPE",
                "DECLARE CURSOR",
                "C-TR-TYPE-FORWARD",
                Names{"CARDDEMO.TRANSACTION_TYPE"},
                {},
                {"WS-START-KEY"}},
        SqlCase{"DECLARE C1 SCROLL CURSOR WITH HOLD FOR SELECT * FROM (SELECT A FROM T9) AS S",
                "DECLARE CURSOR",
                "C1",
                Names{"T9"},
                {},
                {}},
        SqlCase{"OPEN C-TR-TYPE-FORWARD", "OPEN", "C-TR-TYPE-FORWARD", std::nullopt, {}, {}},
        SqlCase{"CLOSE C1", "CLOSE", "C1", std::nullopt, {}, {}},
        SqlCase{"FETCH C-TR-TYPE-FORWARD INTO :DCL-TR-TYPE ,:DCL-TR-DESCRIPTION",
                "FETCH",
                "C-TR-TYPE-FORWARD",
                std::nullopt,
                {"DCL-TR-TYPE", "DCL-TR-DESCRIPTION"},
                {"DCL-TR-TYPE", "DCL-TR-DESCRIPTION"}},
        SqlCase{"FETCH NEXT FROM C2 INTO :A", "FETCH", "C2", std::nullopt, {"A"}, {"A"}},
        SqlCase{"FETCH ABSOLUTE 5 C3 INTO :A", "FETCH", "C3", std::nullopt, {"A"}, {"A"}},
        SqlCase{"INSERT INTO CARDDEMO.TRANSACTION_TYPE (TR_TYPE, TR_DESCRIPTION) VALUES "
                "(:DCL-TR-TYPE, :DCL-TR-DESCRIPTION)",
                "INSERT",
                std::nullopt,
                Names{"CARDDEMO.TRANSACTION_TYPE"},
                {},
                {"DCL-TR-TYPE", "DCL-TR-DESCRIPTION"}},
        SqlCase{"INSERT INTO HIST SELECT * FROM CURR WHERE K = :K",
                "INSERT",
                std::nullopt,
                Names{"HIST", "CURR"},
                {},
                {"K"}},
        SqlCase{"UPDATE CARDDEMO.TRANSACTION_TYPE SET TR_DESCRIPTION = :DCL-TR-DESCRIPTION "
                "WHERE TR_TYPE = :DCL-TR-TYPE",
                "UPDATE",
                std::nullopt,
                Names{"CARDDEMO.TRANSACTION_TYPE"},
                {},
                {"DCL-TR-DESCRIPTION", "DCL-TR-TYPE"}},
        SqlCase{"update accts set bal = bal - :amt where current of acct-cur",
                "UPDATE",
                "acct-cur",
                Names{"accts"},
                {},
                {"amt"}},
        SqlCase{"DELETE FROM CARDDEMO.TRANSACTION_TYPE WHERE TR_TYPE = :DCL-TR-TYPE",
                "DELETE",
                std::nullopt,
                Names{"CARDDEMO.TRANSACTION_TYPE"},
                {},
                {"DCL-TR-TYPE"}},
        SqlCase{"SELECT 1 INTO :WS-DUMMY-DB2-INT FROM SYSIBM.SYSDUMMY1 FETCH FIRST 1 ROW ONLY",
                "SELECT",
                std::nullopt,
                Names{"SYSIBM.SYSDUMMY1"},
                {"WS-DUMMY-DB2-INT"},
                {"WS-DUMMY-DB2-INT"}},
        SqlCase{"INCLUDE SQLCA", "INCLUDE", std::nullopt, std::nullopt, {}, {}},
        SqlCase{
            "WHENEVER SQLERROR GO TO :ERR-PARA", "WHENEVER", std::nullopt, std::nullopt, {}, {}},
        SqlCase{"COMMIT WORK", "COMMIT", std::nullopt, std::nullopt, {}, {}},
        SqlCase{"ROLLBACK", "ROLLBACK", std::nullopt, std::nullopt, {}, {}},
        SqlCase{"CALL PROC1 (:P1, :P2)", "CALL", std::nullopt, std::nullopt, {}, {"P1", "P2"}},
        SqlCase{"SET :WS-TS = CURRENT TIMESTAMP", "SET", std::nullopt, std::nullopt, {}, {"WS-TS"}},
        SqlCase{"VALUES (CURRENT DATE) INTO :WS-D",
                "VALUES",
                std::nullopt,
                std::nullopt,
                {"WS-D"},
                {"WS-D"}},
        SqlCase{
            "BEGIN DECLARE SECTION", "BEGIN DECLARE SECTION", std::nullopt, std::nullopt, {}, {}},
        SqlCase{"END DECLARE SECTION", "END DECLARE SECTION", std::nullopt, std::nullopt, {}, {}},
        SqlCase{"DECLARE S1 STATEMENT", "DECLARE STATEMENT", std::nullopt, std::nullopt, {}, {}},
        SqlCase{
            "PREPARE S1 FROM :STMT-TEXT", "PREPARE", std::nullopt, std::nullopt, {}, {"STMT-TEXT"}},
        SqlCase{"", std::nullopt, std::nullopt, std::nullopt, {}, {}}));

TEST(SqlOperands, HostVariablesAreTheOperandsAndQualifiedOnesReferenceEachName) {
  const auto statement =
      parse_sql("SELECT A INTO :X:X-IND FROM T WHERE K = :REC.KEY-1", std::nullopt);
  // The operands keep a qualified variable in one piece, REC.KEY-1, while the data references
  // below split it at the period into REC and KEY-1. The indicator X-IND is an entry of its own in
  // both.
  EXPECT_EQ(statement->operands, (Names{"X", "X-IND", "REC.KEY-1"}));
  EXPECT_EQ(statement->data_references, (Names{"X", "X-IND", "REC", "KEY-1"}));
}

TEST(SqlInclude, MemberIsKept) {
  EXPECT_EQ(parse_sql("INCLUDE DCLTRTYP", std::nullopt)->include_member, "DCLTRTYP");
  // Other statements leave the member unset, not empty.
  EXPECT_EQ(parse_sql("SELECT 1 FROM T", std::nullopt)->include_member, std::nullopt);
}

// The braces fill the column by position, so the parameters must stay in the order of the model's
// fields. The empty default group suits types that map to one item or none; the VARCHAR and
// VARGRAPHIC rows pass a group.
DB2ColumnDefinition column(std::string name, std::string type, bool nullable,
                           std::optional<std::string> picture, std::string usage,
                           std::vector<DB2ColumnDefinition::CobolField> group = {}) {
  return {std::move(name),    std::move(type),  nullable,
          std::move(picture), std::move(usage), std::move(group)};
}

TEST(DeclareTable, EveryTypeMapsToItsCobolItem) {
  // The declaration mixes present and absent lengths, NOT NULL, defaults and multi-word types. A
  // column without NOT NULL is nullable. The space in DECIMAL(12, 2) is dropped from the expected
  // type text, and the NOT NULL and DEFAULT phrases are not part of it, but FOR BIT DATA and WITH
  // TIME ZONE are.
  const auto statement = parse_sql(
      "DECLARE CARDDEMO.EVERYTHING TABLE ( C_CHAR CHAR(16) NOT NULL, C_CHAR1 CHARACTER, "
      "C_VAR VARCHAR(50) NOT NULL WITH DEFAULT, C_SMALL SMALLINT, C_INT INTEGER NOT NULL, "
      "C_BIG BIGINT, C_DEC DECIMAL(12, 2), C_DEC0 DECIMAL(11,0) NOT NULL, C_FRAC DEC(3,3), "
      "C_NUM NUMERIC(7,2), C_DATE DATE, C_TIME TIME NOT NULL, C_TS TIMESTAMP, "
      "C_TS0 TIMESTAMP(0), C_TSZ TIMESTAMP(6) WITH TIME ZONE NOT NULL, "
      "C_REAL REAL, C_DBL DOUBLE PRECISION, C_FLT FLOAT(53), C_GR GRAPHIC(10), "
      "C_VGR VARGRAPHIC(20), C_BIT CHAR(8) FOR BIT DATA, C_BLOB BLOB(1M), "
      "C_ODD DECFLOAT(16) DEFAULT 0 )",
      models::SourceLocation{1, 8});
  const auto table = std::dynamic_pointer_cast<DeclareTableStatement>(statement);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->sql_type, "DECLARE TABLE");
  EXPECT_EQ(table->table_name, "CARDDEMO.EVERYTHING");
  EXPECT_EQ(table->tables, Names{"CARDDEMO.EVERYTHING"});
  EXPECT_TRUE(table->host_variables.empty());
  // A varying-length column becomes a binary length field followed by the text at its maximum
  // size.
  const std::vector<DB2ColumnDefinition::CobolField> x50 = {{"S9(4)", "COMP"},
                                                            {"X(50)", "DISPLAY"}};
  const std::vector<DB2ColumnDefinition::CobolField> g20 = {{"S9(4)", "COMP"},
                                                            {"G(20)", "DISPLAY-1"}};
  // Decimal pictures split the precision: DECIMAL(12,2) has 12 - 2 = 10 integer digits and gives
  // S9(10)V9(2), scale 0 drops the V part, and DEC(3,3) has no integer digits and gives SV9(3). A
  // timestamp takes 19 characters without fractions, 26 with the default six digits and their
  // point, and 32 with a time zone. The picture is unset for groups, floating point and BLOB
  // columns. DECFLOAT has no COBOL item here: its picture is unset and its usage empty, yet the
  // column stays.
  const std::vector<DB2ColumnDefinition> expected = {
      column("C_CHAR", "CHAR(16)", false, "X(16)", "DISPLAY"),
      column("C_CHAR1", "CHARACTER", true, "X(1)", "DISPLAY"),
      column("C_VAR", "VARCHAR(50)", false, std::nullopt, "DISPLAY", x50),
      column("C_SMALL", "SMALLINT", true, "S9(4)", "COMP"),
      column("C_INT", "INTEGER", false, "S9(9)", "COMP"),
      column("C_BIG", "BIGINT", true, "S9(18)", "COMP"),
      column("C_DEC", "DECIMAL(12,2)", true, "S9(10)V9(2)", "COMP-3"),
      column("C_DEC0", "DECIMAL(11,0)", false, "S9(11)", "COMP-3"),
      column("C_FRAC", "DEC(3,3)", true, "SV9(3)", "COMP-3"),
      column("C_NUM", "NUMERIC(7,2)", true, "S9(5)V9(2)", "COMP-3"),
      column("C_DATE", "DATE", true, "X(10)", "DISPLAY"),
      column("C_TIME", "TIME", false, "X(8)", "DISPLAY"),
      column("C_TS", "TIMESTAMP", true, "X(26)", "DISPLAY"),
      column("C_TS0", "TIMESTAMP(0)", true, "X(19)", "DISPLAY"),
      column("C_TSZ", "TIMESTAMP(6) WITH TIME ZONE", false, "X(32)", "DISPLAY"),
      column("C_REAL", "REAL", true, std::nullopt, "COMP-1"),
      column("C_DBL", "DOUBLE PRECISION", true, std::nullopt, "COMP-2"),
      column("C_FLT", "FLOAT(53)", true, std::nullopt, "COMP-2"),
      column("C_GR", "GRAPHIC(10)", true, "G(10)", "DISPLAY-1"),
      column("C_VGR", "VARGRAPHIC(20)", true, std::nullopt, "DISPLAY", g20),
      column("C_BIT", "CHAR(8) FOR BIT DATA", true, "X(8)", "DISPLAY"),
      column("C_BLOB", "BLOB(1M)", true, std::nullopt, "SQL TYPE IS BLOB(1M)"),
      column("C_ODD", "DECFLOAT(16)", true, std::nullopt, ""),
  };
  EXPECT_EQ(table->columns, expected);
}

TEST(DeclareTable, ToDictListsTheColumns) {
  const auto table = std::dynamic_pointer_cast<DeclareTableStatement>(parse_sql(
      "DECLARE CARDDEMO.TRANSACTION_TYPE TABLE ( TR_TYPE CHAR(2) NOT NULL, TR_DESCRIPTION "
      "VARCHAR(50) NOT NULL )",
      std::nullopt));
  ASSERT_TRUE(table);
  // The dump is compared as text, so key order matters as well as content. An unset picture is
  // written as null and a missing group as an empty array. The custom raw string delimiter is
  // needed because text such as CHAR(2)", would end a plain one.
  EXPECT_EQ(table->to_dict().dump(),
            R"j({"table_name":"CARDDEMO.TRANSACTION_TYPE","columns":[)j"
            R"j({"name":"TR_TYPE","sql_type":"CHAR(2)","nullable":false,"cobol_picture":"X(2)",)j"
            R"j("cobol_usage":"DISPLAY","cobol_group_fields":[]},)j"
            R"j({"name":"TR_DESCRIPTION","sql_type":"VARCHAR(50)","nullable":false,)j"
            R"j("cobol_picture":null,"cobol_usage":"DISPLAY","cobol_group_fields":[)j"
            R"j({"picture":"S9(4)","usage":"COMP"},{"picture":"X(50)","usage":"DISPLAY"}]}]})j");
}

TEST(DeclareTable, TableConstraintsAndOddTextLoseNoColumn) {
  // PRIMARY KEY (A) is a constraint and must not become a column, and the missing closing
  // parenthesis must not cost the last column, B.
  const auto table = std::dynamic_pointer_cast<DeclareTableStatement>(
      parse_sql("DECLARE T TABLE ( A INTEGER NOT NULL, PRIMARY KEY (A), B CHAR(3)", std::nullopt));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->columns.size(), 2u);
  EXPECT_EQ(table->columns[0].name, "A");
  EXPECT_EQ(table->columns[1].name, "B");
  EXPECT_EQ(table->columns[1].cobol_picture, "X(3)");

  // Without a column list the result is still a table declaration, with its name and no columns.
  const auto bare =
      std::dynamic_pointer_cast<DeclareTableStatement>(parse_sql("DECLARE T TABLE", std::nullopt));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->table_name, "T");
  EXPECT_TRUE(bare->columns.empty());
}

// The expected text must be as long as the input, byte for byte, as blanking replaces characters
// and removes none.
struct ScrubCase {
  std::string text;
  std::string expected;
};

void PrintTo(const ScrubCase& c, std::ostream* os) {
  *os << c.text;
}

class ScrubberTest : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubberTest, BlanksLiteralsAndCommentsOnly) {
  const ScrubCase& c = GetParam();
  const std::string out = models::_strip_sql_literals_and_comments(c.text);
  EXPECT_EQ(out, c.expected);
  // Equal length lets the loop index both strings, and it keeps an offset in the scrubbed text
  // valid in the original.
  ASSERT_EQ(out.size(), c.text.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A character that survives must stand where it stood before; the full comparison above
    // already settles which ones are blanked.
    if (out[i] != ' ') {
      EXPECT_EQ(out[i], c.text[i]) << "offset " << i;
    }
  }
}

// A doubled quote stays inside the literal, and an open literal or comment is blanked to the end
// of the text. Newlines within or after comments survive. Double quotes mark identifiers, so
// "COL:A" is left alone, as are a lone minus and slash. Blanking works on bytes: in the N literal
// the two quotes, two two-byte letters and one t make seven blanks, and the N prefix stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrubberTest,
    ::testing::Values(ScrubCase{"SELECT A INTO :B FROM T WHERE C = 'X:Y'",
                                "SELECT A INTO :B FROM T WHERE C =      "},
                      ScrubCase{"WHERE N = 'IT''S :A' AND M = :M",
                                "WHERE N =            AND M = :M"},
                      ScrubCase{"SELECT A -- :GONE\n FROM T", "SELECT A         \n FROM T"},
                      ScrubCase{"SELECT /* :X\n :Y */ A", "SELECT      \n       A"},
                      ScrubCase{"SELECT \"COL:A\" FROM T", "SELECT \"COL:A\" FROM T"},
                      ScrubCase{"A = 'open :X", "A =         "},
                      ScrubCase{"A /* open", "A        "},
                      ScrubCase{"X = 1 - 2 / 3 * 4", "X = 1 - 2 / 3 * 4"},
                      ScrubCase{"N = N'\xc3\xa9t\xc3\xa9'", "N = N       "}, ScrubCase{"", ""}));

}  // namespace
}  // namespace ostrevan::parsers::embedded
