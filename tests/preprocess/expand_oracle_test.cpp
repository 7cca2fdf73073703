// Differential check of copybook expansion against GnuCOBOL's preprocessor (`cobc -E`): for
// each fixture the two expansions must give the same token sequence and read the same
// copybooks. Layout is not compared (cobc writes free-form text with #line markers). Skipped
// when cobc is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
#include "preprocess/test_files.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;
namespace text = ostrevan::core::text;
using ostrevan::lexer::TokenType;

// Where the two preprocessors deliberately part ways; these fixtures are not compared.
struct Difference {
  // The name is matched against the whole name of a folder under the fixtures' copybooks folder,
  // so a fixture is left out only when the two are exactly equal.
  const char* fixture;
  const char* reason;
};
// The array size has to equal the number of entries. One entry too many does not compile, while
// one too few leaves a null fixture pointer, which the comparison with a std::string in the
// fixture loop must not meet.
constexpr std::array<Difference, 6> kDifferences = {{
    {"(EXEC SQL INCLUDE)",
     "cobc inlines EXEC SQL INCLUDE members like COPY members; here they stay SQL statements "
     "for the SQL step, so programs with them are not compared"},
    {"nested_replacing",
     "an outer REPLACING applies to the named copybook's own text only; cobc applies it to the "
     "copybooks nested in it too"},
    {"replacing_partial",
     "after a multi-word operand fails part-way, cobc 3.1 tries no other clause on the word that "
     "failed; COBOL tries every clause at every word"},
    {"conditional", "directive syntax (>>DEFINE without AS) and the optional conditional pass"},
    {"warnings", "a malformed COPY statement is a warning here and an error for cobc"},
    {"(limits)",
     "the nesting-depth, file-size and total-size limits exist only here (cobc expands 120 "
     "levels); they are covered by the expansion tests"},
}};

// The shell's own lookup answers with exit status 0 when cobc is on the PATH. Both output streams
// are discarded so that nothing appears in the test log.
bool have_cobc() {
  return std::system("command -v cobc >/dev/null 2>&1") == 0;
}

// Puts a path in single quotes for the shell. A quote inside it closes the string, adds an escaped
// quote and opens the string again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The status is what pclose returns, a wait status rather than a plain exit code. The tests rely
// on zero versus non-zero alone, and -1 means that the pipe could not be opened.
struct CobcRun {
  std::string output;
  int status = 0;
};

// cobc -E in an empty working folder, so that it finds copybooks only in the given folders.
CobcRun run_cobc(const fs::path& main, const std::vector<std::string>& dirs, const fs::path& cwd) {
  // With && a failed cd keeps cobc from running and leaves a non-zero status. The fold option
  // makes cobc look for copybook names in upper case.
  std::string command = "cd " + quoted(cwd.string()) + " && cobc -E -ffold-copy=upper";
  for (const auto& dir : dirs)
    command += " -I " + quoted(dir);
  // Messages on standard error are thrown away, so a failure of cobc shows in the status alone.
  command += " " + quoted(main.string()) + " 2>/dev/null";
  CobcRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::array<char, 65536> buffer{};
  std::size_t n = 0;
  // The pipe is read to its end before pclose. Closing it earlier could cut cobc off in the middle
  // of its output and change its status.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.output.append(buffer.data(), n);
  run.status = ::pclose(pipe);
  return run;
}

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string, not an error.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Token texts: words upper-cased, literals as they are, separator commas dropped. cobc drops
// the comment-entry paragraphs (AUTHOR. ... and the like), so they are dropped here too.
std::vector<std::string> tokens_of(std::string_view source, bool free_format) {
  static const std::set<std::string> kCommentParagraphs = {
      "AUTHOR", "INSTALLATION", "DATE-WRITTEN", "DATE-COMPILED", "SECURITY", "REMARKS"};
  std::vector<std::string> out;
  for (const auto& token : ostrevan::lexer::tokenize(source, {.free_format = free_format}).tokens) {
    if (token.type == TokenType::COMMA || token.type == TokenType::COMMENT_ENTRY) continue;
    const std::string value = token.value.value_or("");
    // The paragraph name was already pushed when its period arrives, so the name is taken back and
    // the period is not added: AUTHOR followed by a period leaves nothing in the list. The size
    // test protects back() on an empty list, and stored words are upper-cased, so the case in the
    // source does not matter.
    if (token.type == TokenType::PERIOD && out.size() >= 1 &&
        kCommentParagraphs.count(out.back())) {
      out.pop_back();
      continue;
    }
    // Literals get single quotes whichever kind the source used, so "abc" and 'abc' compare equal,
    // while the quotes keep the literal 'ABC' apart from the word ABC.
    out.push_back(token.type == TokenType::STRING_LITERAL ? "'" + value + "'" : text::upper(value));
  }
  return out;
}

struct CobcExpansion {
  std::vector<std::string> tokens;
  std::set<std::string> included;
};

// Separates cobc's output into program text and the files named in its markers. The main source
// appears in markers too and is left out of the included set, since the expansion's own list holds
// copybooks only.
CobcExpansion parse_cobc_output(const std::string& output, const fs::path& main) {
  CobcExpansion result;
  std::string program;
  for (const auto line : text::splitlines(output)) {
    if (line.rfind("#line ", 0) == 0) {
      const auto first = line.find('"');
      const auto last = line.rfind('"');
      if (first != std::string_view::npos && last > first) {
        const fs::path file(std::string(line.substr(first + 1, last - first - 1)));
        // Canonical paths make two spellings of one file equal, and the weak form also accepts a
        // path that does not exist.
        const std::string canonical = fs::weakly_canonical(file).string();
        if (canonical != fs::weakly_canonical(main).string()) result.included.insert(canonical);
      }
      program += "\n";
      continue;
    }
    program += std::string(line) + "\n";
  }
  result.tokens = tokens_of(program, /*free_format=*/true);
  return result;
}

// As a set, the result ignores order and repetition, so the comparison asks which copybooks were
// read, not when or how often.
std::set<std::string> canonical_set(const std::vector<std::string>& paths) {
  std::set<std::string> out;
  for (const auto& path : paths)
    out.insert(fs::weakly_canonical(path).string());
  return out;
}

// Walks both lists to the first mismatch or to the end of the shorter one. For A B C against A B
// it stops at index 2 and reports C against <end>.
std::string first_difference(const std::vector<std::string>& ours,
                             const std::vector<std::string>& theirs) {
  std::size_t i = 0;
  while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i])
    ++i;
  std::string context;
  // The index is unsigned, so the start is clamped: a mismatch at 3 shows tokens from 0, one at 7
  // shows them from 2.
  for (std::size_t k = i >= 5 ? i - 5 : 0; k < i; ++k)
    context += ours[k] + " ";
  return "first difference at token " + std::to_string(i) + " after [" + context + "]: ours " +
         (i < ours.size() ? ours[i] : "<end>") + ", cobc " +
         (i < theirs.size() ? theirs[i] : "<end>");
}

class ExpandOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so compare can assume that cobc is
    // there.
    if (!have_cobc()) GTEST_SKIP() << "cobc is not installed";
    pp::clear_file_cache();
    // The folder must exist before run_cobc changes into it.
    fs::create_directories(cwd());
  }

  fs::path cwd() const { return work_.path() / "cwd"; }
  fs::path scratch() const { return work_.path() / "scratch"; }

  // Compares the expansions of `main`, or checks that both fail.
  void compare(const fs::path& main, const std::vector<std::string>& dirs) {
    SCOPED_TRACE(main.string());
    const CobcRun cobc = run_cobc(main, dirs, cwd());
    try {
      const pp::CopybookExpansion ours = pp::expand_copybooks(read(main), dirs);
      // The assertion leaves compare, not the calling test, so the loop goes on with the next
      // program.
      ASSERT_EQ(cobc.status, 0) << "cobc failed where the expansion succeeded";
      const CobcExpansion theirs = parse_cobc_output(cobc.output, main);
      // The expansion is still in reference format, unlike cobc's free-form text, hence the other
      // lexer setting.
      const std::vector<std::string> our_tokens = tokens_of(ours.expanded_source, false);
      EXPECT_TRUE(our_tokens == theirs.tokens) << first_difference(our_tokens, theirs.tokens);
      EXPECT_EQ(canonical_set(ours.included_copybooks), theirs.included);
    } catch (const pp::CircularReferenceError&) {
      // A cycle or a missing member is an agreement when cobc fails too. Other exceptions are not
      // caught here and fail the test.
      EXPECT_NE(cobc.status, 0) << "cobc expanded a circular chain";
    } catch (const pp::CopybookNotFoundError&) {
      EXPECT_NE(cobc.status, 0) << "cobc found a member that the expansion did not";
    }
  }

 private:
  pp::testing::TempFolder work_;
};

TEST_F(ExpandOracle, FixturesExpandAsCobcExpandsThem) {
  const fs::path root = fs::path(OSTREVAN_FIXTURES_DIR) / "copybooks";
  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    bool differs = false;
    for (const auto& difference : kDifferences)
      differs = differs || name == difference.fixture;
    if (differs) continue;
    for (const auto& file : fs::directory_iterator(entry.path())) {
      // In the basic fixture expanded.cbl is the expected result of an expansion, not a program to
      // expand.
      if (file.path().extension() != ".cbl" || file.path().filename() == "expanded.cbl") continue;
      compare(file.path(), {(entry.path() / "cpy").string()});
      ++compared;
    }
  }
  // Without a lower bound, an empty or moved fixture folder would pass with nothing compared.
  EXPECT_GE(compared, 10u);
}

TEST_F(ExpandOracle, CardDemoProgramsExpandAsCobcExpandsThem) {
  const fs::path app = fs::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app";
  if (!fs::exists(app)) GTEST_SKIP() << "corpus not present";
  // CICS and MQ members of the system libraries, empty here.
  const fs::path system = scratch();
  fs::create_directories(system);
  for (const char* member :
       {"DFHAID", "DFHBMSCA", "CMQGMOV", "CMQPMOV", "CMQMDV", "CMQODV", "CMQV", "CMQTML"}) {
    // The temporary stream creates an empty file and closes it at once. Both preprocessors can
    // then resolve the name, and the member adds no tokens.
    std::ofstream(system / (std::string(member) + ".cpy"));
  }
  std::vector<std::string> dirs;
  // Both sides receive the folders in this order, so a member present in two of them is looked up
  // along the same path.
  for (const char* sub : {"cpy", "cpy-bms", "app-authorization-ims-db2-mq/cpy",
                          "app-authorization-ims-db2-mq/cpy-bms",
                          "app-authorization-ims-db2-mq/dcl", "app-transaction-type-db2/cpy",
                          "app-transaction-type-db2/cpy-bms", "app-transaction-type-db2/dcl"}) {
    dirs.push_back((app / sub).string());
  }
  dirs.push_back(system.string());
  std::size_t compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(app)) {
    const std::string extension = text::upper(entry.path().extension().string());
    if (extension != ".CBL") continue;
    // Searches the whole text, comments included, so it may pass over more programs than those
    // with EXEC SQL INCLUDE. Those must stay out, because cobc inlines the members and the
    // expansion does not.
    if (text::upper(read(entry.path())).find(" INCLUDE ") != std::string::npos) continue;
    compare(entry.path(), dirs);
    ++compared;
  }
  EXPECT_GE(compared, 35u);
}

}  // namespace
