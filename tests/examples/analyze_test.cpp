// The analyze example as a user runs it: exit status and the one line it prints on failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrevan/analysis/dead_code/dead_code.hpp"
#include "ostrevan/analysis/kastrel.hpp"
#include "ostrevan/analysis/redundancy/redundancy.hpp"
#include "ostrevan/analysis/unused_variables/unused_variables.hpp"
#include "ostrevan/analysis/ylmaret.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/parser.hpp"
#include "preprocess/test_files.hpp"
#include "support/carddemo.hpp"

namespace {

namespace fs = std::filesystem;
using ostrevan::preprocess::testing::TempFolder;

// What one run left behind. The status is the exit status, or 128 plus the signal number when a
// signal ended the process.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  // Address-space limit in bytes (ulimit -v); 0: none.
  rlim_t address_space = 0;
  // Outcome as an unprivileged user when started as root.
  bool unprivileged = false;
  // ANALYZE_THREADS for the run; empty: unset.
  std::string threads = {};
};

// Reads until the end of the file or an error, both of which end the loop, since read then gives 0
// or -1. Reading in blocks keeps embedded null bytes and needs no size beforehand.
std::string slurp(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Runs the example in a child process and waits for it. The child sets up its output, limits, user
// and environment itself, so none of these changes reach the test process. Output goes to files
// rather than pipes, so a long report can't block the child while the parent sits in waitpid.
Outcome analyze(const std::vector<std::string>& args, const RunOptions& options = {}) {
  // The names depend on the process id alone, so two calls in one test process would share them.
  // That works because each call waits for its child and removes both files before it returns.
  const fs::path out_file =
      fs::temp_directory_path() / ("analyze-out-" + std::to_string(::getpid()));
  const fs::path err_file =
      fs::temp_directory_path() / ("analyze-err-" + std::to_string(::getpid()));
  const pid_t child = ::fork();
  if (child == 0) {
    // Opened before the user is changed below: the files are created with the rights of the test
    // process, and the descriptors stay usable after the change.
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The setup failures leave with 120 to 123 and a failed exec with 127, numbers apart from the
    // 0 and 1 the tests expect of the example, so a broken setup shows in the status. _exit skips
    // the exit handlers and buffers copied from the test process.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
    if (options.address_space != 0) {
      // Soft and hard limit are equal, so the program can't raise its own limit. The limit
      // outlives execv.
      const rlimit limit{options.address_space, options.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(121);
    }
    // The group goes first: once the user id is given up, the process no longer has the right to
    // change its group. Without root nothing is changed, and the run keeps the user of the tests.
    if (options.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(122);
    // An empty option removes the variable, so a value set in the environment of the tests can't
    // leak into a run that asked for none.
    if (options.threads.empty() ? ::unsetenv("ANALYZE_THREADS") != 0
                                : ::setenv("ANALYZE_THREADS", options.threads.c_str(), 1) != 0)
      ::_exit(123);
    // argv[0] is the program's own path by convention. execv takes pointers to non-const char for
    // historical reasons but does not write through them; the strings belong to args, which
    // outlives the call.
    std::vector<char*> argv{const_cast<char*>(OSTREVAN_ANALYZE_BINARY)};
    for (const auto& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(OSTREVAN_ANALYZE_BINARY, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Outcome run;
  // For example, a child killed by signal 9 gives 137, which no test mistakes for an ordinary
  // failure with status 1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const int out = ::open(out_file.c_str(), O_RDONLY);
  const int err = ::open(err_file.c_str(), O_RDONLY);
  run.out = slurp(out);
  run.err = slurp(err);
  ::close(out);
  ::close(err);
  fs::remove(out_file);
  fs::remove(err_file);
  return run;
}

// Checks the contract for failures: status 1, nothing on standard output, and one line on standard
// error that contains the expected fragment.
void expect_one_line_failure(const Outcome& run, const std::string& expected) {
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.out.empty());
  // An ASSERT, because the size minus one below would wrap around for an empty text.
  ASSERT_FALSE(run.err.empty());
  // The first newline has to be the last character: this rules out a second line as well as a
  // missing line end.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
}

// A small fixed-format program, whose text starts after the seven leading blanks. Its COPY names a
// member that the tests using it don't provide, and some tests replace that statement, found by
// its exact text, with another.
const std::string kProgram =
    "       IDENTIFICATION DIVISION.\n"
    "       PROGRAM-ID. SMALL.\n"
    "       DATA DIVISION.\n"
    "       WORKING-STORAGE SECTION.\n"
    "       COPY MISSING.\n"
    "       01  X PIC X.\n"
    "       PROCEDURE DIVISION.\n"
    "           STOP RUN.\n";

class AnalyzeTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each has a folder object of its own.
  TempFolder folder_;
};

TEST_F(AnalyzeTest, FilesThatCannotBeReadFailWithOneLineThatSaysWhy) {
  const fs::path root = folder_.path();
  // The child may run as another user than the one who made the folder, and has to be able to
  // enter it. Otherwise cases such as the missing file would fail with a permission error in place
  // of their own.
  fs::permissions(root, fs::perms::all);
  const std::string program = folder_.write("P.cbl", kProgram).string();
  fs::create_directories(root / "locked");
  const std::string locked = folder_.write("locked/P.cbl", kProgram).string();
  // Just the owner may enter, so a child that went from root to another user is refused at the
  // folder, before it reaches the file.
  fs::permissions(root / "locked", fs::perms::owner_all);
  const std::string fifo = (root / "pipe.cbl").string();
  // Opening a FIFO for reading normally waits for a writer, and none comes here; a program that
  // opened it blindly would hang rather than fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // The name itself holds a line break. The file is made unreadable below so that the run fails
  // and has to print that name, which must appear as a backslash and an n for the message to stay
  // on one line.
  const std::string newline = folder_.write("new\nline.cbl", kProgram).string();
  ::chmod(newline.c_str(), 0);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    // A fragment of the message, not the whole of it.
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing file", {(root / "none.cbl").string()}, "no such file"},
      {"folder that cannot be entered", {locked}, "permission denied"},
      {"folder given as the file", {root.string()}, "is a folder, not a file"},
      {"FIFO", {fifo}, "not a regular file"},
      {"over the size limit", {"--max-file-size", "100", program}, "more than the limit of 100"},
      {"missing copybook folder",
       {program, (root / "nowhere").string()},
       "copybook folder '" + (root / "nowhere").string() + "': no such folder"},
      {"file given as copybook folder", {program, program}, "not a folder"},
      {"newline in the name", {newline}, "new\\nline.cbl"},
      {"missing member with --strict", {"--strict", program}, "Copybook 'MISSING' not found"},
  };
  for (const auto& c : cases) {
    // Adds the name of the case to a failure reported from inside the helper, where the line
    // number is the same for all cases.
    SCOPED_TRACE(c.name);
    expect_one_line_failure(analyze(c.args, {.unprivileged = true}), c.expected);
  }
}

TEST_F(AnalyzeTest, MissingMembersAndUnreadableCopyStatementsAreWarningsUnlessStrict) {
  const std::string program = folder_.write("P.cbl", kProgram).string();
  // The same program fails under --strict in the test above; without the option the missing member
  // is listed and the run succeeds.
  const Outcome lenient = analyze({program});
  EXPECT_EQ(lenient.status, 0) << lenient.err;
  // The text is matched with its line breaks and indentation, so it also depends on how the report
  // is laid out.
  EXPECT_NE(lenient.out.find("\"missing_copybooks\": [\n      \"MISSING\"\n    ]"),
            std::string::npos)
      << lenient.out;

  std::string unreadable = kProgram;
  // The 13 characters are the whole COPY statement with its period. The new text breaks off after
  // BY: the replacement operand and the period are gone.
  unreadable.replace(unreadable.find("COPY MISSING."), 13, "COPY MISSING REPLACING ==A== BY");
  const std::string bad = folder_.write("BAD.cbl", unreadable).string();
  const Outcome warned = analyze({bad});
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_NE(warned.out.find("COPY MISSING: REPLACING operand without BY"), std::string::npos)
      << warned.out;
  // The same message moves from the report to standard error, and nothing is written to standard
  // output.
  expect_one_line_failure(analyze({"--strict", bad}), "COPY MISSING: REPLACING operand without BY");
}

TEST_F(AnalyzeTest, LocationsAreLinesOfTheFilesTheyCameFrom) {
  const std::string member = folder_
                                 .write("PARAS.cpy",
                                        "      * a comment line\n"
                                        "       IN-COPY.\n"
                                        "           MOVE 1 TO X.\n")
                                 .string();
  const std::string program = folder_
                                  .write("P.cbl",
                                         "       IDENTIFICATION DIVISION.\n"
                                         "       PROGRAM-ID. LINES.\n"
                                         "      * two comment lines the expansion drops\n"
                                         "      *\n"
                                         "       DATA DIVISION.\n"
                                         "       WORKING-STORAGE SECTION.\n"
                                         "       01  X PIC 9.\n"
                                         "       PROCEDURE DIVISION.\n"
                                         "       COPY PARAS.\n"
                                         "       AFTER-COPY.\n"
                                         "           MOVE 2 TO X.\n")
                                  .string();
  const Outcome outcome = analyze({program, folder_.path().string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  for (const std::string& expected : std::vector<std::string>{
           "\"name\": \"IN-COPY\",\n            \"line\": 2,",
           "\"file\": \"" + member + "\",\n            \"expanded_line\": 7",
           "\"name\": \"AFTER-COPY\",\n            \"line\": 10,",
           "\"file\": \"" + program + "\",\n            \"expanded_line\": 10"}) {
    EXPECT_NE(outcome.out.find(expected), std::string::npos) << expected << "\n" << outcome.out;
  }
}

// A diagnostic is reported at the file and line it concerns; its text keeps the line of the
// expanded text, which is what was parsed.
TEST_F(AnalyzeTest, DataDivisionWarningsAreReportedAtTheirOriginalFileAndLine) {
  const std::string member = folder_
                                 .write("CUSTREC.cpy",
                                        "      * customer record\n"
                                        "       01  CUST-REC.\n"
                                        "           05  CUST-ID     PIC 9(6).\n"
                                        "           05  CUST-NAME   PIC X(20) JUNK.\n")
                                 .string();
  const std::string program = folder_
                                  .write("LOCS.cbl",
                                         "       IDENTIFICATION DIVISION.\n"
                                         "       PROGRAM-ID. LOCS.\n"
                                         "      * a comment line the expansion drops\n"
                                         "       DATA DIVISION.\n"
                                         "       WORKING-STORAGE SECTION.\n"
                                         "       COPY CUSTREC.\n"
                                         "       01  WS-FLAG PIC X.\n"
                                         "           88  VALUE 'Y'.\n"
                                         "       PROCEDURE DIVISION.\n"
                                         "           STOP RUN.\n")
                                  .string();
  const Outcome outcome = analyze({program, folder_.path().string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto report = ostrevan::core::json::loads(outcome.out);
  std::vector<std::string> warnings;
  for (const auto& warning : report["warnings"])
    warnings.push_back(ostrevan::core::json::dumps_compact(warning));
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                R"({"code":"data_entry","severity":"warning","file":")" + member +
                    R"(","line":4,"column":38,"message":"Unexpected 'JUNK' at line 7 in data )"
                    R"(description entry CUST-NAME; skipped","expanded_line":7})",
                R"({"code":"data_entry","severity":"warning","file":")" + program +
                    R"(","line":8,"column":12,"message":"Level 88 entry at line 10 has no name",)"
                    R"("expanded_line":10})",
            }));
}

TEST_F(AnalyzeTest, ExpansionWarningsNameTheFileAndLineAsWritten) {
  // Comment lines before each COPY: the expanded text's lines differ from the files' lines.
  const std::string member = folder_
                                 .write("OUTER.cpy",
                                        "      * a comment line\n"
                                        "       01  B PIC X.\n"
                                        "       COPY NOSUCH.\n")
                                 .string();
  const std::string program = folder_
                                  .write("P.cbl",
                                         "       IDENTIFICATION DIVISION.\n"
                                         "       PROGRAM-ID. DIAG.\n"
                                         "      * a comment line the expansion drops\n"
                                         "       DATA DIVISION.\n"
                                         "       WORKING-STORAGE SECTION.\n"
                                         "       COPY OUTER.\n"
                                         "           COPY GONE.\n"
                                         "       PROCEDURE DIVISION.\n"
                                         "           STOP RUN.\n")
                                  .string();
  const Outcome outcome = analyze({program, folder_.path().string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string folder = folder_.path().string();
  const auto report = ostrevan::core::json::loads(outcome.out);
  std::vector<std::string> warnings;
  for (const auto& warning : report["warnings"])
    warnings.push_back(ostrevan::core::json::dumps_compact(warning));
  // Both COPY statements are dropped, so these warnings have a file, a line and a column but no
  // expanded line. The nested COPY is reported first because OUTER is expanded before the COPY
  // GONE that follows it. The columns 8 and 12 are those of the word COPY, after seven and eleven
  // blanks.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                R"({"code":"copybook_not_found","severity":"warning","file":")" + member +
                    R"(","line":3,"column":8,"message":"Copybook 'NOSUCH' not found in: )" +
                    folder + R"(; COPY dropped"})",
                R"({"code":"copybook_not_found","severity":"warning","file":")" + program +
                    R"(","line":7,"column":12,"message":"Copybook 'GONE' not found in: )" + folder +
                    R"(; COPY dropped"})",
            }));
  // The statistics keep the texts, the main source as <main>.
  EXPECT_EQ(ostrevan::core::json::dumps_compact(report["expansion"]["warnings"]),
            R"([")" + member + ":3: Copybook 'NOSUCH' not found in: " + folder +
                R"(; COPY dropped","<main>:7: Copybook 'GONE' not found in: )" + folder +
                R"(; COPY dropped"])");
}

TEST_F(AnalyzeTest, IoLogAndDynamicCallTargetsOfEachProgram) {
  const std::string program = folder_
                                  .write("DYN.cbl",
                                         "       IDENTIFICATION DIVISION.\n"
                                         "       PROGRAM-ID. DYN.\n"
                                         "       DATA DIVISION.\n"
                                         "       WORKING-STORAGE SECTION.\n"
                                         "       01  WS-PGM PIC X(8) VALUE 'SUBA'.\n"
                                         "       01  WS-IN  PIC X(8).\n"
                                         "       PROCEDURE DIVISION.\n"
                                         "           ACCEPT WS-IN\n"
                                         "           MOVE 'SUBB' TO WS-PGM\n"
                                         "           CALL WS-PGM USING BY CONTENT WS-IN\n"
                                         "           CALL 'SUBC'\n"
                                         "           DISPLAY 'DONE'\n"
                                         "           GOBACK.\n")
                                  .string();
  const Outcome outcome = analyze({program});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto report = ostrevan::core::json::loads(outcome.out);
  const auto& described = report["programs"][0];
  // SUBA comes from the VALUE clause and SUBB from the MOVE, in that order. Both are literals, so
  // the list is complete. The program has no COPY and no comment line, which is why line and
  // expanded line are both 10.
  EXPECT_EQ(ostrevan::core::json::dumps_compact(described["dynamic_calls"]),
            R"([{"target":"WS-PGM","line":10,"possible_values":["SUBA","SUBB"],)"
            R"("possible_values_incomplete":false,"file":")" +
                program + R"(","expanded_line":10}])");
  // The four operations are ACCEPT, DISPLAY and the two CALLs; the MOVE and the GOBACK don't
  // count. The directions add up to the same total, 2 + 1 + 1, and categories without an operation
  // are still listed with zero.
  EXPECT_EQ(ostrevan::core::json::dumps_compact(described["io_log"]["summary"]),
            R"({"total":4,"inputs":2,"outputs":1,"bidirectional":1,)"
            R"("by_category":{"CALL":2,"ENTRY":0,"SQL":0,"FILE-IO":0,"CONSOLE-IO":2}})");
  // The ACCEPT stands first in the source, yet the CALL is the first operation, so the list is not
  // ordered by line.
  const auto& first = described["io_log"]["operations"][0];
  EXPECT_EQ(first["operation"], "CALL WS-PGM");
  EXPECT_EQ(ostrevan::core::json::dumps_compact(first["details"]),
            R"({"is_dynamic":true,"possible_values":["SUBA","SUBB"],"passing_mode":"CONTENT"})");
  EXPECT_EQ(first["file"], program);
}

// The dead code, unused data and I/O operations are written item by item without building
// each item's dictionary: what is written is still that dictionary, member for member and in
// its order, with each line's file and expanded line beside it.
TEST_F(AnalyzeTest, FindingsWrittenOneByOneAreTheAnalysesOwnDictionaries) {
  namespace json = ostrevan::core::json;
  namespace analysis = ostrevan::analysis;
  // Gives each analysis something to find: file, SQL, CALL and console operations, data items that
  // no statement names, a paragraph that nothing performs, and two TWIN paragraphs with the same
  // three statements. An empty list would make the comparison below prove nothing.
  const std::string source =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. FINDS.\n"
      "       ENVIRONMENT DIVISION.\n"
      "       INPUT-OUTPUT SECTION.\n"
      "       FILE-CONTROL.\n"
      "           SELECT IN-FILE ASSIGN TO INDD.\n"
      "       DATA DIVISION.\n"
      "       FILE SECTION.\n"
      "       FD  IN-FILE.\n"
      "       01  IN-REC PIC X(80).\n"
      "       WORKING-STORAGE SECTION.\n"
      "       01  WS-PGM PIC X(8) VALUE 'SUBA'.\n"
      "       01  WS-GROUP.\n"
      "           05  WS-USED PIC X(8).\n"
      "           05  WS-SPARE PIC 9(4) COMP.\n"
      "       77  WS-NEVER PIC X.\n"
      "       PROCEDURE DIVISION.\n"
      "       MAIN-PARA.\n"
      "           OPEN INPUT IN-FILE\n"
      "           READ IN-FILE INTO WS-USED AT END DISPLAY 'END' END-READ\n"
      "           CALL WS-PGM USING BY REFERENCE WS-USED\n"
      "           EXEC SQL SELECT A INTO :WS-USED FROM T END-EXEC\n"
      "           CLOSE IN-FILE\n"
      "           GOBACK.\n"
      "       ORPHAN-PARA.\n"
      "           DISPLAY 'NEVER'.\n"
      "       TWIN-ONE.\n"
      "           MOVE 1 TO WS-USED\n"
      "           DISPLAY 'A'\n"
      "           DISPLAY 'B'.\n"
      "       TWIN-TWO.\n"
      "           MOVE 1 TO WS-USED\n"
      "           DISPLAY 'A'\n"
      "           DISPLAY 'B'.\n";
  const std::string program = folder_.write("FINDS.cbl", source).string();
  const Outcome outcome = analyze({program});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto report = json::loads(outcome.out);
  const auto& written = report["programs"][0];

  // Parsed again in this process from the same text and under the same name, so that the analyses
  // below can be compared with what the example wrote.
  ostrevan::ParseResult parsed = ostrevan::parse_cobol(source, program);
  ASSERT_FALSE(parsed.programs.empty());
  // The reference points into parsed, which has to stay alive as long as the analyses use the
  // program.
  auto& parsed_program = *parsed.programs.front();
  // The result is dropped: the call is made for what it leaves in the program, and so has to come
  // before the analyses that read the program, such as the I/O log with the possible values of a
  // dynamic CALL.
  analysis::ylmaret::DynamicCallAnalyzer().analyze(parsed_program);
  // The dictionary as analyze places it: every object with a line gets its file and expanded
  // line (a program without COPY is its own expanded text).
  const auto placed = [&](json::Value value) {
    // Walks the value with a stack of pointers instead of recursion. The parameter is a copy, so
    // the additions don't reach the caller's dictionary. The order of the visits doesn't matter,
    // as each object is completed on its own.
    std::vector<json::Value*> pending{&value};
    while (!pending.empty()) {
      json::Value& at = *pending.back();
      pending.pop_back();
      // A line that is null, zero or not an integer gets no file: such an item has no place in the
      // source.
      if (at.is_object() && at.contains("line") && at["line"].is_number_integer() &&
          at["line"].get<std::int64_t>() > 0) {
        at["file"] = program;
        at["expanded_line"] = at["line"];
      }
      // The children are pushed after the two members were added. An object that grows can move
      // its members, which would leave pointers taken earlier dangling.
      if (at.is_structured()) {
        for (auto& child : at)
          pending.push_back(&child);
      }
    }
    return json::dumps_compact(value);
  };
  const auto expect_items = [&](const json::Value& items, const auto& expected) {
    // Ends the lambda on a mismatch, so that the loop never indexes past the written items. The
    // test itself goes on with the next list.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(json::dumps_compact(items[i]), placed(expected[i].to_dict())) << i;
  };
  const auto dead = analysis::dead_code::DeadCodeAnalyzer().analyze(parsed_program);
  ASSERT_FALSE(dead.dead_items.empty());
  expect_items(written["dead_code"]["dead_items"], dead.dead_items);
  const auto unused = analysis::unused_variables::UnusedVariableAnalyzer().analyze(parsed_program);
  // The lower bounds on the sizes keep the test from passing on lists that are nearly empty on
  // both sides.
  ASSERT_GE(unused.unused_items.size(), 2U);
  expect_items(written["unused_variables"]["unused_items"], unused.unused_items);
  const auto log = analysis::kastrel::Kastrel().analyze(parsed_program);
  ASSERT_GE(log.operations.size(), 5U);
  expect_items(written["io_log"]["operations"], log.operations);
  // Takes the results of the two earlier analyses as input, so it has to run after them.
  const auto redundancy =
      analysis::redundancy::RedundancyAnalyzer().analyze(parsed_program, dead, unused);
  ASSERT_FALSE(redundancy.clone_groups.empty());
  expect_items(written["redundancy"]["clone_groups"], redundancy.clone_groups);
}

TEST_F(AnalyzeTest, TreeGivesEachStatementWithItsMembersAtItsOriginalLine) {
  const std::string member = folder_
                                 .write("CHECK.cpy",
                                        "      * a comment line\n"
                                        "       IN-COPY.\n"
                                        "           IF X = 1\n"
                                        "               MOVE 2 TO X\n"
                                        "           END-IF.\n")
                                 .string();
  const std::string program = folder_
                                  .write("TREE.cbl",
                                         "       IDENTIFICATION DIVISION.\n"
                                         "       PROGRAM-ID. TREE.\n"
                                         "       DATA DIVISION.\n"
                                         "       WORKING-STORAGE SECTION.\n"
                                         "       01  X PIC 9.\n"
                                         "       PROCEDURE DIVISION.\n"
                                         "       COPY CHECK.\n")
                                  .string();
  // Without --tree a statement is written as the bare name of its type. The MOVE inside the IF
  // does not show in that list.
  const Outcome outline = analyze({program, folder_.path().string()});
  ASSERT_EQ(outline.status, 0) << outline.err;
  const auto plain = ostrevan::core::json::loads(outline.out);
  EXPECT_EQ(ostrevan::core::json::dumps_compact(
                plain["programs"][0]["procedure_division"]["paragraphs"][0]["statements"]),
            R"(["IfStatement"])");

  const Outcome outcome = analyze({"--tree", program, folder_.path().string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto report = ostrevan::core::json::loads(outcome.out);
  const auto& statement =
      report["programs"][0]["procedure_division"]["paragraphs"][0]["statements"][0];
  EXPECT_EQ(statement["node_type"], "IfStatement");
  EXPECT_EQ(statement["condition"]["text"], "X = 1");
  EXPECT_EQ(ostrevan::core::json::dumps_compact(statement["location"]),
            R"({"line":3,"column":12,"file":")" + member + R"(","expanded_line":8})");
  // A statement inside another one has its own location, also translated to the member's file and
  // line.
  const auto& move = statement["then_statements"][0];
  EXPECT_EQ(move["node_type"], "MoveStatement");
  EXPECT_EQ(move["source"], "2");
  EXPECT_EQ(ostrevan::core::json::dumps_compact(move["targets"]), R"(["X"])");
  EXPECT_EQ(move["location"]["line"], 4);
  EXPECT_EQ(move["location"]["file"], member);
}

TEST_F(AnalyzeTest, FreeAndFixedFormatSourcesWithCopy) {
  // Starts in column 1, which suits free format alone: fixed format takes the first six columns as
  // a sequence area.
  folder_.write("REC.cpy", "01 REC-ITEM PIC X(3) VALUE 'ABC'.\n");
  const std::string free =
      "IDENTIFICATION DIVISION.\nPROGRAM-ID. FREEPGM.\nDATA DIVISION.\n"
      "WORKING-STORAGE SECTION.\nCOPY REC.\nPROCEDURE DIVISION.\n";
  const std::string by_option = folder_.write("FREE.cbl", free).string();
  // The same text as the other free program with the directive in front and no option on the
  // command line, so the directive alone has to switch the format.
  const std::string by_directive =
      folder_.write("DIRECTIVE.cbl", ">>SOURCE FORMAT IS FREE\n" + free).string();
  folder_.write("FIXREC.cpy", "       01  REC-ITEM PIC X(3) VALUE 'ABC'.\n");
  std::string fixed_text = kProgram;
  // The blank after the period makes the new statement 13 characters long, as long as the old one.
  fixed_text.replace(fixed_text.find("COPY MISSING."), 13, "COPY FIXREC. ");
  const std::string fixed = folder_.write("FIXED.cbl", fixed_text).string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"--free", {"--free", by_option, folder_.path().string()}, "\"program_name\": \"FREEPGM\""},
      {"directive", {by_directive, folder_.path().string()}, "\"program_name\": \"FREEPGM\""},
      {"fixed", {fixed, folder_.path().string()}, "\"program_name\": \"SMALL\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = analyze(c.args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(c.expected), std::string::npos) << outcome.out;
    // REC-ITEM is declared in the copybooks alone, so finding it shows that the member was read in
    // the right format and not just the program.
    EXPECT_NE(outcome.out.find("\"name\": \"REC-ITEM\""), std::string::npos) << outcome.out;
  }
}

TEST_F(AnalyzeTest, SourceFormatSwitchesInTheProgramAndItsCopybooks) {
  // Fixed, free, fixed, free and fixed again, with copybooks in either format and one that
  // switches inside: every item and paragraph is read, at its line of the file it is in.
  const std::string folder = std::string(OSTREVAN_FIXTURES_DIR) + "/source_format";
  const std::string program = folder + "/mixed.cbl";
  const Outcome outcome = analyze({program, folder + "/cpy"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto report = ostrevan::core::json::loads(outcome.out);
  // Text read in the wrong format tends to end in a diagnostic, so the two empty lists matter as
  // much as the names checked below.
  EXPECT_EQ(ostrevan::core::json::dumps_compact(report["warnings"]), "[]");
  EXPECT_EQ(ostrevan::core::json::dumps_compact(report["errors"]), "[]");
  const auto& division = report["programs"][0]["procedure_division"];
  std::vector<std::string> paragraphs;
  for (const auto& paragraph : division["paragraphs"]) {
    // Puts name, file and line in one string, so that a single comparison covers all three and the
    // order of the paragraphs.
    paragraphs.push_back(paragraph["name"].get<std::string>() + " at " +
                         paragraph["file"].get<std::string>() + ":" +
                         std::to_string(paragraph["line"].get<int>()));
  }
  EXPECT_EQ(paragraphs, (std::vector<std::string>{"MAIN-PARA at " + program + ":19",
                                                  "FIXED-PARA at " + program + ":24"}));
  // These are looked for in the raw text because their depth in the data division doesn't matter
  // here.
  for (const char* item : {"SWITCH-FREE", "FREE-REGION-ITEM", "FIXBOOK-ITEM", "AFTER-FIXBOOK",
                           "BOOK-ITEM", "AFTER-FREEBOOK"}) {
    EXPECT_NE(outcome.out.find(std::string("\"name\": \"") + item + "\""), std::string::npos)
        << item;
  }
}

TEST_F(AnalyzeTest, ImsCallsAndSqlHostVariablesPerProgram) {
  const std::string program = folder_
                                  .write("IMSSQL.cbl",
                                         "       IDENTIFICATION DIVISION.\n"
                                         "       PROGRAM-ID. IMSSQL.\n"
                                         "       DATA DIVISION.\n"
                                         "       WORKING-STORAGE SECTION.\n"
                                         "       01  FUNC-GU  PIC X(4) VALUE 'GU  '.\n"
                                         "       01  WS-NAME  PIC X(30).\n"
                                         "       01  SSA.\n"
                                         "           05 FILLER PIC X(9) VALUE 'CUSTOMER '.\n"
                                         "       LINKAGE SECTION.\n"
                                         "       01  DB-PCB   PIC X(40).\n"
                                         "       PROCEDURE DIVISION.\n"
                                         "           ENTRY 'DLITCBL' USING DB-PCB.\n"
                                         "           CALL 'CBLTDLI' USING FUNC-GU DB-PCB\n"
                                         "                                WS-NAME SSA.\n"
                                         "           EXEC SQL SELECT NAME INTO :WS-NAME\n"
                                         "                FROM T WHERE ID = :WS-ID END-EXEC.\n"
                                         "           GOBACK.\n")
                                  .string();
  const Outcome outcome = analyze({program});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto report = ostrevan::core::json::loads(outcome.out);
  const auto& described = report["programs"][0];
  const auto& ims = described["ims_dli"];
  EXPECT_EQ(ims["entry_points"][0]["pcb_names"], ostrevan::core::json::loads(R"(["DB-PCB"])"));
  const auto& call = ims["calls"][0];
  // The argument is a data item, so the code comes from its VALUE clause, with the padding blanks
  // of 'GU  ' removed.
  EXPECT_EQ(call["function_code"], "GU");
  // Found through the fourth argument: SSA has no value of its own, but its FILLER holds 'CUSTOMER
  // ', which is trimmed as well.
  EXPECT_EQ(call["primary_segment"], "CUSTOMER");
  // The CALL runs over two lines and is placed at the first of them.
  EXPECT_EQ(call["location"]["line"], 13);
  EXPECT_EQ(call["location"]["file"], program);
  EXPECT_EQ(ims["segment_names"], ostrevan::core::json::loads(R"(["CUSTOMER"])"));
  const auto& sql = described["sql_host_variables"];
  EXPECT_EQ(sql["unresolved"], ostrevan::core::json::loads(R"(["WS-ID"])"));
  const auto& name = sql["resolved"]["WS-NAME"];
  EXPECT_EQ(name["picture"], "X(30)");
  EXPECT_EQ(name["data_item"]["name"], "WS-NAME");
  EXPECT_EQ(name["data_item"]["line"], 6);
}

TEST_F(AnalyzeTest, EveryCardDemoProgramIsAnalysedWithItsMissingMembersListed) {
  const fs::path app = fs::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app";
  if (!fs::exists(app)) GTEST_SKIP() << "corpus not present";
  std::vector<std::string> folders;
  std::vector<fs::path> programs;
  for (const auto& entry : fs::recursive_directory_iterator(app)) {
    const std::string name = entry.path().filename().string();
    // Copybook folders are known by their names, wherever they are in the tree, and all those
    // found are given to every program.
    if (entry.is_directory() && (name == "cpy" || name == "cpy-bms" || name == "dcl"))
      folders.push_back(entry.path().string());
    if (entry.is_regular_file() &&
        (entry.path().extension() == ".cbl" || entry.path().extension() == ".CBL"))
      programs.push_back(entry.path());
  }
  // An exact count, so that an incomplete corpus, or a search that misses one of the two spellings
  // of the extension, doesn't pass unnoticed.
  ASSERT_EQ(programs.size(), 44u);
  std::size_t with_missing = 0;
  for (const auto& program : programs) {
    SCOPED_TRACE(program.string());
    // The program has to come first; the arguments after it are taken as copybook folders.
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), folders.begin(), folders.end());
    const Outcome outcome = analyze(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    if (outcome.out.find("\"missing_copybooks\"") != std::string::npos) ++with_missing;
  }
  // The CICS and MQ system members are not in the corpus.
  EXPECT_GT(with_missing, 20u);
}

// The report with the timings of the expansion taken out.
ostrevan::core::json::Value timeless_report(const Outcome& outcome) {
  auto report = ostrevan::core::json::loads(outcome.out);
  // These two differ from run to run even on one thread, and would make the comparison of reports
  // fail at random.
  for (const char* timing : {"parse_time_ms", "expansion_time_ms"})
    report["expansion"].erase(timing);
  return report;
}

// The analyses made on other threads while the sections are written give the report of one
// thread, byte for byte: nested programs that share the dynamic CALL values, with and without
// --tree (which waits for those values before the statements), and every corpus program.
TEST_F(AnalyzeTest, ReportsMadeOnSeveralThreadsAreTheOneThreadReport) {
  // INNER is nested in OUTER, and each has a dynamic CALL of its own. OUTER also has an unused
  // item and a paragraph that nothing performs, so that several analyses have results which could
  // end up out of order.
  const std::string nested = folder_
                                 .write("OUTER.cbl",
                                        "       IDENTIFICATION DIVISION.\n"
                                        "       PROGRAM-ID. OUTER.\n"
                                        "       DATA DIVISION.\n"
                                        "       WORKING-STORAGE SECTION.\n"
                                        "       01  WS-PGM PIC X(8) VALUE 'SUBA'.\n"
                                        "       01  WS-UNUSED PIC X.\n"
                                        "       PROCEDURE DIVISION.\n"
                                        "       MAIN-PARA.\n"
                                        "           MOVE 'SUBB' TO WS-PGM\n"
                                        "           CALL WS-PGM\n"
                                        "           PERFORM LOOSE-PARA\n"
                                        "           GOBACK.\n"
                                        "       LOOSE-PARA.\n"
                                        "           DISPLAY 'LOOSE'.\n"
                                        "       DEAD-PARA.\n"
                                        "           DISPLAY 'DEAD'.\n"
                                        "       IDENTIFICATION DIVISION.\n"
                                        "       PROGRAM-ID. INNER.\n"
                                        "       DATA DIVISION.\n"
                                        "       WORKING-STORAGE SECTION.\n"
                                        "       01  WS-TARGET PIC X(8).\n"
                                        "       PROCEDURE DIVISION.\n"
                                        "           ACCEPT WS-TARGET\n"
                                        "           MOVE 'SUBC' TO WS-TARGET\n"
                                        "           CALL WS-TARGET\n"
                                        "           GOBACK.\n"
                                        "       END PROGRAM INNER.\n"
                                        "       END PROGRAM OUTER.\n")
                                 .string();
  for (const bool tree : {false, true}) {
    std::vector<std::string> args{nested};
    // Options go before the program's path, hence the insertion at the front.
    if (tree) args.insert(args.begin(), "--tree");
    const Outcome one = analyze(args, {.threads = "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    // Checks that both programs are in the reference report; two reports that lacked the nested
    // one would still compare equal.
    ASSERT_EQ(timeless_report(one)["programs"].size(), 2u);
    // Fewer and more threads than there may be separate analyses to share out, so that some runs
    // have threads waiting for work and others work waiting for threads.
    for (const char* threads : {"2", "3", "8"}) {
      const Outcome several = analyze(args, {.threads = threads});
      EXPECT_EQ(timeless_report(several), timeless_report(one))
          << threads << " threads, tree " << tree;
    }
  }

  namespace support = ostrevan::test_support;
  // Skipping here still leaves the nested case above checked, since it ran before this point.
  if (!fs::exists(support::carddemo_app())) GTEST_SKIP() << "corpus not present";
  for (const auto& program : support::carddemo_programs()) {
    SCOPED_TRACE(program.string());
    std::vector<std::string> args{"--tree", program.string()};
    // Chosen for each program, unlike the test above, which passes every folder it finds.
    const std::vector<std::string> folders =
        support::carddemo_folders(program, {"cpy", "cpy-bms", "dcl"});
    args.insert(args.end(), folders.begin(), folders.end());
    const Outcome one = analyze(args, {.threads = "1"});
    const Outcome several = analyze(args, {.threads = "3"});
    // A failed reference run ends the test at once, before its output is parsed as a report.
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(several.status, 0) << several.err;
    EXPECT_EQ(timeless_report(several), timeless_report(one));
  }
}

TEST_F(AnalyzeTest, ExhaustedMemoryEndsInOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any ulimit -v allows";
#else
  // One token per byte: the lexer needs far more than the 512 MiB allowed.
  std::string line = "       " + std::string(64, '(') + "\n";
  std::string text;
  // 150000 lines of 72 bytes make a file of about 10.8 MB with 9.6 million parentheses. The limit
  // of 536870912 bytes leaves about 56 bytes for each of them, with the program itself and the
  // text still to be held.
  for (int i = 0; i < 150000; ++i)
    text += line;
  const std::string hostile = folder_.write("HOSTILE.cbl", text).string();
  // The shift gives 512 * 1048576 bytes, computed as rlim_t. Running out has to end as an ordinary
  // failure: a crash would give a status of 128 or more.
  expect_one_line_failure(analyze({hostile}, {.address_space = rlim_t{512} << 20}),
                          "out of memory while analysing");
#endif
}

}  // namespace
