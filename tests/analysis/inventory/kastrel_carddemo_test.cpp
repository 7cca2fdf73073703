// On every CardDemo program the log's file operations are the program's READ, WRITE, REWRITE,
// DELETE and START statements, and one per file of each OPEN and CLOSE, in statement order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrevan/analysis/kastrel.hpp"
#include "ostrevan/analysis/ylmaret.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"

namespace ostrevan {
namespace {

namespace fs = std::filesystem;

// "VERB target" of each file operation the statement types give, in statement order.
std::vector<std::string> expected_file_operations(const models::CobolProgram& program) {
  // This list is built from the statement nodes alone, without Kastrel, so the two sides of the
  // comparison are derived independently.
  std::vector<std::string> out;
  for (const models::NodePtr& node : program.get_all_statements()) {
    // The walk yields general nodes, and those that are not statements carry no verb, so they are
    // passed over.
    const auto* stmt = dynamic_cast<const models::Statement*>(node.get());
    if (stmt == nullptr) continue;
    const std::string verb = stmt->statement_type.value_or("");
    // OPEN and CLOSE are recognised by type because they need their file lists: one naming two
    // files gives two entries. The other five verbs give one bare entry per statement, with no
    // target to compare.
    if (const auto* open = dynamic_cast<const models::IOOpenStatement*>(stmt)) {
      for (const std::string& file : open->file_names)
        out.push_back("OPEN " + file);
    } else if (const auto* close = dynamic_cast<const models::IOCloseStatement*>(stmt)) {
      for (const std::string& file : close->file_names)
        out.push_back("CLOSE " + file);
    } else if (verb == "READ" || verb == "WRITE" || verb == "REWRITE" || verb == "DELETE" ||
               verb == "START") {
      out.push_back(verb);
    }
  }
  return out;
}

TEST(KastrelCardDemo, FileOperationsAreTheFileStatements) {
  // The corpus is optional, so a checkout without it reports a skip and not a failure.
  if (!fs::exists(test_support::carddemo_app())) GTEST_SKIP() << "corpus not present";
  preprocess::ExpansionParseOptions options;
  options.skip_missing_copybooks = true;
  std::size_t total = 0;
  for (const fs::path& path : test_support::carddemo_programs()) {
    SCOPED_TRACE(path.string());
    // Binary mode keeps the line ends as they are in the file, so the parser sees the same bytes
    // on each platform.
    std::ifstream in(path, std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ParseResult result = preprocess::parse_cobol_with_expansion(
        source, path.string(), test_support::carddemo_copybook_dirs(path), options);
    for (const auto& program : result.programs) {
      analysis::ylmaret::DynamicCallAnalyzer().analyze(*program);
      auto report = analysis::kastrel::Kastrel().analyze(*program);
      std::vector<std::string> logged;
      for (const auto* op : report.file_operations()) {
        // An OPEN operation carries its mode, as in "OPEN INPUT", so it is matched by prefix and
        // cut at the first blank. CLOSE has no blank: find returns npos and substr keeps the whole
        // word. Both then get the target, which turns "OPEN I-O" on CUSTFILE into "OPEN CUSTFILE".
        const bool per_file = op->operation.rfind("OPEN", 0) == 0 || op->operation == "CLOSE";
        logged.push_back(per_file ? op->operation.substr(0, op->operation.find(' ')) + " " +
                                        op->target.value_or("")
                                  : op->operation);
      }
      EXPECT_EQ(logged, expected_file_operations(*program));
      total += logged.size();
    }
  }
  // Without this floor the test would also pass if the programs parsed to nothing, since two empty
  // lists are equal.
  EXPECT_GT(total, 100u);
}

}  // namespace
}  // namespace ostrevan
