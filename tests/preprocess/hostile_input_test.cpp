// Copybook expansion under hostile input: REPLACING that blows up, long replacements, folders
// that change under the reader, odd files and unreadable COPY statements. Inputs are generated
// small; the shapes are those that broke the expansion at full size.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/file_reading.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
#include "preprocess/test_files.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;
namespace text = ostrevan::core::text;
using pp::testing::TempFolder;

std::string repeated(std::string_view line, std::size_t times) {
  std::string out;
  out.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out += line;
  return out;
}

std::string program_with(std::string_view copy_statement) {
  return "       IDENTIFICATION DIVISION.\n"
         "       PROGRAM-ID. HOSTILE.\n"
         "       DATA DIVISION.\n"
         "       WORKING-STORAGE SECTION.\n" +
         std::string(copy_statement) + "       PROCEDURE DIVISION.\n";
}

// `COPY member REPLACING ==TK== BY ==` then 20 lines of 15 TK `==.`: each TK of the member
// grows about 60 times.
std::string blow_up(std::string_view member) {
  // The replacement contains 20 * 15 = 300 further TK, so the result also depends on replaced text
  // not being scanned again for the pattern.
  return "       COPY " + std::string(member) + " REPLACING ==TK== BY ==\n" +
         repeated("           TK TK TK TK TK TK TK TK TK TK TK TK TK TK TK\n", 20) +
         "           ==.\n";
}

class HostileInputTest : public ::testing::Test {
 protected:
  // The cache is shared by the process and doesn't notice changed files, so each test starts
  // without entries from earlier ones.
  void SetUp() override { pp::clear_file_cache(); }
  // The switch is process-wide. Resetting it here also covers a test that leaves early on a failed
  // ASSERT.
  void TearDown() override { pp::detail::use_component_walk_for_testing(false); }

  TempFolder folder_;
};

TEST_F(HostileInputTest, ReplacingBlowUpFailsWithTheTotalSizeErrorAtEveryLevel) {
  // 5000 lines with one TK each, about 70,000 bytes. A replacement is roughly 1,100 bytes, so the
  // full result is above 5 million bytes, several times the limit of 1,048,576 set below.
  folder_.write("TK.cpy", repeated("           TK\n", 5000));
  // The same blow-up one level down.
  folder_.write("OUTER.cpy", blow_up("TK"));
  constexpr std::int64_t kLimit = 1 << 20;
  // "TK" is copied by the program itself with the clause; "OUTER" is copied plainly and carries
  // the same clause inside, so the limit has to hold for nested members too.
  for (const std::string member : {"TK", "OUTER"}) {
    SCOPED_TRACE(member);
    const std::string source =
        program_with(member == "TK" ? blow_up("TK") : "       COPY OUTER.\n");
    try {
      pp::expand_copybooks(source, {folder_.path().string()}, {.max_total_size = kLimit});
      FAIL() << "expected TotalExpansionSizeExceededError";
    } catch (const pp::TotalExpansionSizeExceededError& error) {
      EXPECT_EQ(error.maximum(), kLimit);
      // Stopped as the text grew: at most one replacement past the limit.
      EXPECT_LT(error.total_bytes(), kLimit + 2000);
    }
  }
  // Within the limit, the statistics count the text the replacements produced.
  const pp::CopybookExpansion result =
      pp::expand_copybooks(program_with(blow_up("TK")), {folder_.path().string()});
  // No limit is passed here, so the default has to allow more than 5000 * 900 = 4.5 million bytes.
  EXPECT_GT(result.expanded_source.size(), 5000u * 900u);
  // The member files alone are only some 70,000 bytes, so counting bytes read from disk, without
  // the generated text, would miss this bound by far.
  EXPECT_GE(result.statistics.total_bytes_processed,
            static_cast<std::int64_t>(result.expanded_source.size()) / 2);
}

TEST_F(HostileInputTest, LongReplacementIsBrokenIntoLinesThatKeepEveryWord) {
  folder_.write("OK.cpy", "       01  OK-ITEM PIC X.\n");
  // Five words on each of 2000 lines make a replacement of 10,000 words for the single OK-ITEM.
  constexpr std::size_t kLines = 2000;
  const std::string source = program_with(
      "       COPY OK REPLACING ==OK-ITEM== BY ==\n" +
      repeated("           AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA\n", kLines) +
      "           ==.\n");
  const pp::CopybookExpansion result = pp::expand_copybooks(source, {folder_.path().string()});
  std::size_t words = 0;
  for (const auto line : text::splitlines(result.expanded_source)) {
    // In fixed-format COBOL the program text ends at column 72, so words beyond it would be lost
    // to a parser.
    EXPECT_LE(text::codepoint_length(line), 72u);
    // The search resumes 10 characters on, the length of a word, so no match overlaps another. A
    // word split across two lines would not be found and would lower the total.
    for (std::size_t at = line.find("AAAAAAAAAA"); at != std::string::npos;
         at = line.find("AAAAAAAAAA", at + 10)) {
      ++words;
    }
  }
  EXPECT_EQ(words, 5 * kLines);
}

// A thread swaps a symlink to a file outside the folder, a hard link to a large sparse file and
// the real member over the member's name while the expansion runs again and again: no run may
// read the outside file or more than the size limit.
TEST_F(HostileInputTest, SwappingLinksOverAMemberNeverReadsOutsideOrPastTheLimit) {
  const fs::path cpy = folder_.path() / "cpy";
  fs::create_directories(cpy);
  // This file lies beside the `cpy` folder that is searched, so "../SECRET.txt" seen from a member
  // leads outside it.
  folder_.write("SECRET.txt", "       01  SECRET-OUTSIDE PIC X.\n");
  const fs::path huge = cpy / "huge.dat";
  {
    FILE* file = std::fopen(huge.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Extending the file gives it a size of 64 MiB without writing that much data; that is 64
    // times `kMaxFile`.
    ASSERT_EQ(::ftruncate(::fileno(file), 64 << 20), 0);
    std::fclose(file);
  }
  const fs::path member = cpy / "M.cpy";
  const std::string good = "       01  GOOD-ITEM PIC X.\n";
  folder_.write("cpy/M.cpy", good);
  constexpr std::int64_t kMaxFile = 1 << 20;

  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "component walk" : "openat2");
    // Chosen before the swapper starts and before the first expansion of this pass, so all 300
    // runs use the same way of opening files.
    pp::detail::use_component_walk_for_testing(walk);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      // Each replacement is prepared under another name in the same folder and then renamed over
      // the member. A rename within one file system is atomic, so a reader finds the old or the
      // new file, not a half-made one.
      const fs::path staged = cpy / "M.staged";
      for (int round = 0; !stop.load(); ++round) {
        // The overloads taking an error code don't throw; an exception leaving the thread function
        // would end the whole process.
        std::error_code ignored;
        fs::remove(staged, ignored);
        switch (round % 3) {
          case 0:
            fs::create_symlink("../SECRET.txt", staged, ignored);
            break;
          case 1:
            // A hard link is an ordinary file inside the folder, so refusing symlinks doesn't stop
            // it; the size limit has to.
            fs::create_hard_link(huge, staged, ignored);
            break;
          default:
            folder_.write("cpy/M.staged", good);  // `staged` was removed: no link followed
            break;
        }
        fs::rename(staged, member, ignored);
      }
    });
    int expanded = 0;
    for (int run = 0; run < 300; ++run) {
      // Without this, the first good text would be served from the cache and later runs would no
      // longer race with the swapper.
      pp::clear_file_cache();
      try {
        const pp::CopybookExpansion result = pp::expand_copybooks(
            program_with("       COPY M.\n"), {cpy.string()}, {.max_file_size = kMaxFile});
        // A run that succeeds must have read the good member. The other accepted outcomes are the
        // three errors caught below: path traversal, oversized file and member not found.
        EXPECT_EQ(result.expanded_source.find("SECRET"), std::string::npos);
        EXPECT_NE(result.expanded_source.find("GOOD-ITEM"), std::string::npos);
        ++expanded;
      } catch (const pp::PathTraversalError&) {
      } catch (const pp::CopybookSizeExceededError& error) {
        EXPECT_EQ(error.maximum(), kMaxFile);
      } catch (const pp::CopybookNotFoundError&) {
      }
    }
    // The swapper must be finished before the member is restored, or it could replace the restored
    // file again.
    stop = true;
    swapper.join();
    // The name may still be a link at this point. Removing it first keeps the write from going
    // through to SECRET.txt or huge.dat.
    fs::remove(member);
    folder_.write("cpy/M.cpy", good);
    pp::clear_file_cache();
    EXPECT_NE(pp::expand_copybooks(program_with("       COPY M.\n"), {cpy.string()})
                  .expanded_source.find("GOOD-ITEM"),
              std::string::npos);
    // How many runs succeed depends on timing, so the number is recorded and not asserted.
    RecordProperty(walk ? "expanded_walk" : "expanded_openat2", expanded);
  }
}

// Runs `body` in a child process as an unprivileged user (permissions mean nothing to root)
// and returns what it printed.
std::string as_unprivileged_user(const std::function<std::string()>& body) {
  // The child sends its text back through this pipe, since nothing it changes in its own memory
  // reaches the parent after the fork.
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The group is changed first because a process that has given up root may no longer change it.
    // If either call fails the child exits without output, so the caller gets an empty string. A
    // process that isn't root keeps its user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const std::string out = body();
    const ssize_t written = ::write(pipe_ends[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 4);
  }
  ::close(pipe_ends[1]);
  std::string out;
  char buffer[4096];
  // The read returns 0 only when no write end is left open, which is why the parent has closed its
  // own. Reading before waiting also matters: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

// Returns the outcome as text because it runs in the forked child, where a failed assertion would
// not be seen by the parent's test run.
std::string failure_of(const std::vector<std::string>& dirs, const std::string& member = "M") {
  try {
    pp::expand_copybooks(program_with("       COPY " + member + ".\n"), dirs);
    return "no failure";
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST_F(HostileInputTest, MessagesNameWhatIsWrongAndWhere) {
  const fs::path root = folder_.path();
  // Every folder and file is open to all but where a case says otherwise.
  fs::permissions(root, fs::perms::all);
  // The member is written before the permissions are applied, so a restrictive mode can't get in
  // the way of creating it.
  const auto make_folder = [&](const std::string& name, fs::perms perms) {
    fs::create_directories(root / name);
    folder_.write(name + "/M.cpy", "       01  M-ITEM PIC X.\n");
    fs::permissions(root / name, perms);
    return (root / name).string();
  };
  // Only the owner may enter this folder, and a child that has dropped root is no longer the
  // owner.
  const std::string locked = make_folder("locked", fs::perms::owner_all);
  const std::string unreadable = make_folder("unreadable", fs::perms::all);
  // The folder stays open and just the file is closed, so the failure comes from reading the
  // member, not from reaching it.
  fs::permissions(root / "unreadable" / "M.cpy", fs::perms::none);
  const std::string as_folder = make_folder("as-folder", fs::perms::all);
  fs::remove(root / "as-folder" / "M.cpy");
  // The folder bears the bare member name without an extension, matching the "/M" in the expected
  // message.
  fs::create_directories(root / "as-folder" / "M");
  const std::string fifo = make_folder("fifo", fs::perms::all);
  fs::remove(root / "fifo" / "M.cpy");
  // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would hang
  // the test here.
  ASSERT_EQ(::mkfifo((root / "fifo" / "M.cpy").c_str(), 0666), 0);
  const std::string loop = make_folder("loop", fs::perms::all);
  fs::remove(root / "loop" / "M.cpy");
  // The link names itself as its target, so resolving it can't end.
  fs::create_symlink("M.cpy", root / "loop" / "M.cpy");
  const std::string plain_file = folder_.write("plain.txt", "x").string();
  const std::string missing = (root / "missing").string();
  // The member is removed again so that the lookup fails and the message has to name this folder,
  // with the newline written as a backslash and an n.
  const std::string newline = make_folder("new\nline", fs::perms::all);
  fs::remove(root / "new\nline" / "M.cpy");

  struct Case {
    const char* name;
    std::vector<std::string> dirs;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"folder that cannot be entered",
       {locked},
       "Copybook 'M' not found in: " + locked + " (" + locked + "/: permission denied)"},
      {"member that cannot be read", {unreadable}, "permission denied"},
      {"missing folder",
       {missing},
       "Copybook 'M' not found in: " + missing + " (" + missing + ": no such folder)"},
      {"file given as folder",
       {plain_file},
       "Copybook 'M' not found in: " + plain_file + " (" + plain_file + ": not a folder)"},
      {"folder in place of the member",
       {as_folder},
       "Copybook 'M' not found in: " + as_folder + " (" + as_folder + "/M: a folder)"},
      {"FIFO in place of the member", {fifo}, "not a regular file (a FIFO)"},
      {"symlink loop", {loop}, "symlink loop"},
      {"newline in a folder name", {newline}, "new\\nline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh child, so whatever one expansion caches there doesn't reach the next
    // case.
    const std::string message = as_unprivileged_user([&] { return failure_of(c.dirs); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }

  // The lossy-decode warning advises the setting its caller offers.
  fs::create_directories(root / "lossy");
  // FF isn't ASCII, so with the encoding set below the member decodes with a loss and the warning
  // carries the caller's own wording of the setting.
  folder_.write("lossy/M.cpy", "       01  M-ITEM PIC X VALUE '\xff'.\n");
  const pp::CopybookExpansion result =
      pp::expand_copybooks(program_with("       COPY M.\n"), {(root / "lossy").string()},
                           {.encoding = "ascii", .encoding_setting = "analyze --encoding CODEC"});
  ASSERT_FALSE(result.statistics.warnings.empty());
  EXPECT_NE(result.statistics.warnings.front().text().find(
                "Set analyze --encoding CODEC explicitly to silence this warning."),
            std::string::npos);
}

TEST_F(HostileInputTest, UnreadableCopyStatementsWarnWithMemberAndLineOrFailWhenStrict) {
  folder_.write("M.cpy", "       01  M-ITEM PIC X.\n");
  struct Case {
    const char* name;
    std::string statement;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"unterminated pseudo-text", "       COPY M REPLACING ==A== BY ==B.\n",
       "<main>:5: COPY M with unterminated pseudo-text; not expanded"},
      {"no period before the next word", "       COPY M\n",
       "<main>:5: COPY M: expected a period, found 'PROCEDURE'; not expanded"},
      {"no name", "       COPY .\n", "<main>:5: COPY statement without a member name"},
      {"empty pattern", "       COPY M REPLACING ==== BY ==X==.\n",
       "<main>:5: COPY M: empty pseudo-text cannot be replaced; clause ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = program_with(c.statement);
    // The lenient run must return normally and report the problem as its first warning.
    const pp::CopybookExpansion lenient = pp::expand_copybooks(source, {folder_.path().string()});
    ASSERT_FALSE(lenient.statistics.warnings.empty());
    EXPECT_NE(lenient.statistics.warnings.front().text().find(c.warning), std::string::npos)
        << lenient.statistics.warnings.front().text();
    // The flag turns all four cases into errors, including the empty pattern, where the lenient
    // warning speaks only of an ignored clause.
    EXPECT_THROW(
        pp::expand_copybooks(source, {folder_.path().string()}, {.fail_on_unreadable_copy = true}),
        pp::CopyStatementError);
  }
}

TEST_F(HostileInputTest, EachMemberIsLookedUpOncePerExpansion) {
  folder_.write("A.cpy", "       01  A-ITEM PIC X.\n");
  folder_.write("B.cpy", "       01  B-ITEM PIC X.\n");
  std::string copies;
  for (int i = 0; i < 40; ++i) {
    // A clause of its own each time, so that no expansion is served from the cache.
    copies += "       COPY A REPLACING ==A-ITEM== BY ==A" + std::to_string(i) + "==.\n";
    copies += "       COPY B REPLACING ==B-ITEM== BY ==B" + std::to_string(i) + "==.\n";
  }
  const pp::PathResolver resolver(pp::CopybookSearchPath{.directories = {folder_.path().string()}});
  pp::ExpansionContext context;
  std::vector<std::string> included;
  // The inner function is called directly because the test needs the context, which holds the
  // locations found during the expansion.
  const auto result = pp::detail::_expand_source_recursive(program_with(copies), "<main>", resolver,
                                                           context, false, included);
  // The last clause turns A-ITEM into A39, so finding it shows that the loop's final round was
  // expanded too.
  EXPECT_NE(result.text.find("A39"), std::string::npos);
  // 80 COPY statements over two members leave two remembered locations.
  EXPECT_EQ(context.member_locations.size(), 2u);
  EXPECT_EQ(included.size(), 2u);
}

}  // namespace
