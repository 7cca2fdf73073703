// The CardDemo DB2 programs: their host variables resolved to the data items and DB2 columns
// that EXEC SQL INCLUDE brings in from the DCLGEN members.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ostrevan/analysis/tarnobel.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"

namespace ostrevan {
namespace {

namespace fs = std::filesystem;
using analysis::tarnobel::HostVariableResolver;
using analysis::tarnobel::HostVarResolutionReport;
using test_support::carddemo_app;
using Strings = std::vector<std::string>;

// Parses one CardDemo program with its copybooks expanded and resolves its host variables. The
// path is relative to the CardDemo root and must have the form app/cbl/program, because the
// copybook directories are found by going up from it.
HostVarResolutionReport resolve(const fs::path& relative) {
  const fs::path path = carddemo_app() / relative;
  // Two steps up from the program file: app-transaction-type-db2/cbl/COBTUPDT.cbl gives
  // app-transaction-type-db2, whose cpy and dcl directories come before the shared cpy in the
  // list.
  const fs::path own = path.parent_path().parent_path();
  std::vector<std::string> dirs;
  for (const fs::path& dir : {own / "cpy", own / "dcl", carddemo_app() / "cpy"}) {
    // An application need not have both directories, so those that do not exist are left out of
    // the list.
    if (fs::is_directory(dir)) dirs.push_back(dir.string());
  }
  preprocess::ExpansionParseOptions options;
  options.skip_missing_copybooks = true;
  const ParseResult result = preprocess::parse_cobol_with_expansion(test_support::read_file(path),
                                                                    path.string(), dirs, options);
  // EXPECT does not stop the run: after a parse error the program is still resolved, and the
  // comparisons in the caller fail as well.
  EXPECT_TRUE(result.errors.empty()) << relative;
  return HostVariableResolver().resolve(result.program);
}

// "NAME picture usage [item] [column NAME] xSTATEMENTS" per resolved variable. The DCLGEN
// members name the COBOL items with hyphens and the columns with underscores, so no host variable
// has a column of its own name.
Strings brief(const HostVarResolutionReport& report) {
  Strings out;
  for (const auto& [name, info] : report.resolved) {
    // A data item without a picture prints "-", as in "DCL-TR-DESCRIPTION - DISPLAY item x4".
    std::string line = name + " " + info.picture.value_or("-") + " " + info.usage;
    if (info.data_item) line += " item";
    if (info.db2_column) line += " column " + info.db2_column->name;
    // This is the number of statements recorded for the variable, so a name used twice within one
    // statement adds one.
    line += " x" + std::to_string(info.sql_statements.size());
    out.push_back(line);
  }
  return out;
}

// Gives "NAME COLUMNS" per declared table, such as "CARDDEMO.TRANSACTION_TYPE 2", in the order in
// which the report holds them.
Strings table_names(const HostVarResolutionReport& report) {
  Strings out;
  for (const auto& [name, table] : report.declare_tables)
    out.push_back(name + " " + std::to_string(table->columns.size()));
  return out;
}

TEST(HostVariableResolverCardDemo, Db2Programs) {
  if (!fs::exists(carddemo_app())) GTEST_SKIP() << "corpus not present";
  // What the report of one program must hold. The resolved and table lists follow the insertion
  // order of the report's maps, so the order of the lines matters; the unresolved names come from
  // a sorted set.
  struct Expected {
    Strings resolved;
    Strings unresolved;
    Strings tables;
  };
  const std::map<std::string, Expected> programs = {
      {"app-transaction-type-db2/cbl/COBTUPDT.cbl",
       {{"INPUT-REC-NUMBER X(2) DISPLAY item x3", "INPUT-REC-DESC X(50) DISPLAY item x2"},
        {},
        {"CARDDEMO.TRANSACTION_TYPE 2"}}},
      {"app-transaction-type-db2/cbl/COTRTLIC.cbl",
       {{"WS-START-KEY X(02) DISPLAY item x2", "WS-EDIT-TYPE-FLAG X(1) DISPLAY item x3",
         "WS-TYPE-CD-FILTER X(02) DISPLAY item x3", "WS-EDIT-DESC-FLAG X(1) DISPLAY item x3",
         "WS-TYPE-DESC-FILTER X(52) DISPLAY item x3", "DCL-TR-TYPE X(2) DISPLAY item x5",
         "DCL-TR-DESCRIPTION - DISPLAY item x4", "WS-RECORDS-COUNT S9(4) COMP-3 item x1",
         "WS-DUMMY-DB2-INT S9(4) COMP-3 item x1"},
        {},
        {"CARDDEMO.TRANSACTION_TYPE 2"}}},
      {"app-transaction-type-db2/cbl/COTRTUPC.cbl",
       {{"DCL-TR-TYPE X(2) DISPLAY item x4", "DCL-TR-DESCRIPTION - DISPLAY item x3"},
        {},
        {"CARDDEMO.TRANSACTION_TYPE 2", "CARDDEMO.TRANSACTION_TYPE_CATEGORY 3"}}},
      {"app-authorization-ims-db2-mq/cbl/COPAUS2C.cbl",
       {{"CARD-NUM X(16) DISPLAY item x2",
         "AUTH-TS X(26) DISPLAY item x2",
         "AUTH-TYPE X(4) DISPLAY item x1",
         "CARD-EXPIRY-DATE X(4) DISPLAY item x1",
         "MESSAGE-TYPE X(6) DISPLAY item x1",
         "MESSAGE-SOURCE X(6) DISPLAY item x1",
         "AUTH-ID-CODE X(6) DISPLAY item x1",
         "AUTH-RESP-CODE X(2) DISPLAY item x1",
         "AUTH-RESP-REASON X(4) DISPLAY item x1",
         "PROCESSING-CODE X(6) DISPLAY item x1",
         "TRANSACTION-AMT S9(10)V9(2) COMP-3 item x1",
         "APPROVED-AMT S9(10)V9(2) COMP-3 item x1",
         "MERCHANT-CATAGORY-CODE X(4) DISPLAY item x1",
         "ACQR-COUNTRY-CODE X(3) DISPLAY item x1",
         "POS-ENTRY-MODE S9(4) COMP item x1",
         "MERCHANT-ID X(15) DISPLAY item x1",
         "MERCHANT-NAME - DISPLAY item x1",
         "MERCHANT-CITY X(13) DISPLAY item x1",
         "MERCHANT-STATE X(2) DISPLAY item x1",
         "MERCHANT-ZIP X(9) DISPLAY item x1",
         "TRANSACTION-ID X(15) DISPLAY item x1",
         "MATCH-STATUS X(1) DISPLAY item x1",
         "AUTH-FRAUD X(1) DISPLAY item x2",
         "ACCT-ID S9(11)V COMP-3 item x1",
         "CUST-ID S9(9)V COMP-3 item x1"},
        {},
        {"CARDDEMO.AUTHFRDS 26"}}},
  };
  // The checks in the loop do not abort, so one run reports the differences of every program, each
  // traced to its file.
  for (const auto& [file, expected] : programs) {
    SCOPED_TRACE(file);
    const HostVarResolutionReport report = resolve(file);
    EXPECT_EQ(brief(report), expected.resolved);
    // The set is copied into a vector so that both sides have the same type for the comparison.
    EXPECT_EQ(Strings(report.unresolved.begin(), report.unresolved.end()), expected.unresolved);
    EXPECT_EQ(table_names(report), expected.tables);
    // COTRTUPC declares two tables, and the check holds for it too: a column name present in both
    // would be listed as a collision.
    EXPECT_TRUE(report.column_name_collisions.empty());
  }
}

}  // namespace
}  // namespace ostrevan
