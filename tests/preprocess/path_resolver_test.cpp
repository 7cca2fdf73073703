/*
 * Checks how copybook names become file paths and which names are refused, using real files on
 * disk. The fixture builds two search folders, a and b, and puts secret.cpy beside them, so a name
 * that climbs out of a folder would reach an existing file instead of merely missing. Each test
 * has its own fixture object and so its own tree, to which some tests add links, pipes or large
 * files before resolving.
 */
#include "ostrevan/preprocess/path_resolver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ostrevan/preprocess/exceptions.hpp"
#include "preprocess/test_files.hpp"

namespace {

namespace fs = std::filesystem;
using ostrevan::preprocess::CopybookNotFoundError;
using ostrevan::preprocess::CopybookSearchPath;
using ostrevan::preprocess::CopybookSizeExceededError;
using ostrevan::preprocess::PathResolver;
using ostrevan::preprocess::PathTraversalError;
using ostrevan::preprocess::testing::TempFolder;

// The parent folders come first because an output stream does not create them. Binary mode keeps
// the byte count exact, which the size limit test relies on.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class PathResolverTest : public ::testing::Test {
 protected:
  PathResolverTest() {
    write(root() / "a" / "CUSTREC.cpy", "       01 CUST-REC.\n");
    write(root() / "a" / "lower.cbl", "       01 LOWER-REC.\n");
    write(root() / "a" / "PLAIN", "       01 PLAIN-REC.\n");
    write(root() / "a" / "LIB1" / "CUSTREC.CPY", "       01 LIB-REC.\n");
    write(root() / "b" / "ONLYB.cpy", "       01 B-REC.\n");
    write(root() / "secret.cpy", "       01 SECRET.\n");
  }

  fs::path root() const { return folder_.path(); }
  std::string dir(const char* name) const { return (root() / name).string(); }
  // Folder a is listed before b, and that order decides both the search and the folder list in the
  // error text. The default limit is 1048576 bytes.
  PathResolver resolver(std::int64_t max_file_size = 1 << 20) const {
    return PathResolver(
        CopybookSearchPath{.directories = {dir("a"), dir("b")}, .max_file_size = max_file_size});
  }

 private:
  TempFolder folder_;
};

TEST_F(PathResolverTest, FindsMembersInFolderOrderWithCaseAndExtensionVariants) {
  const PathResolver r = resolver();
  EXPECT_EQ(r.resolve("CUSTREC"), dir("a") + "/CUSTREC.cpy");
  EXPECT_EQ(r.resolve("custrec"), dir("a") + "/CUSTREC.cpy");
  EXPECT_EQ(r.resolve("LOWER"), dir("a") + "/lower.cbl");
  EXPECT_EQ(r.resolve("PLAIN"), dir("a") + "/PLAIN");
  EXPECT_EQ(r.resolve("CUSTREC.cpy"), dir("a") + "/CUSTREC.cpy");
  EXPECT_EQ(r.resolve("ONLYB"), dir("b") + "/ONLYB.cpy");
  // A library is a sub-folder, tried before the folder itself.
  EXPECT_EQ(r.resolve("CUSTREC", "LIB1"), dir("a") + "/LIB1/CUSTREC.CPY");
  // LIB1 exists under a but not under b, so this member is found by falling back from the library
  // to the folder itself.
  EXPECT_EQ(r.resolve("ONLYB", "LIB1"), dir("b") + "/ONLYB.cpy");
  // The same member always gives the same text.
  EXPECT_EQ(PathResolver(CopybookSearchPath{.directories = {dir("a") + "/./"}}).resolve("CUSTREC"),
            dir("a") + "/CUSTREC.cpy");
}

TEST_F(PathResolverTest, MissingMemberNamesTheFoldersSearched) {
  try {
    resolver().resolve("NOPE", "LIB9");
    FAIL() << "expected CopybookNotFoundError";
  } catch (const CopybookNotFoundError& error) {
    EXPECT_EQ(error.member(), "NOPE");
    EXPECT_EQ(error.library(), "LIB9");
    EXPECT_EQ(std::string(error.what()),
              "Copybook 'NOPE' of library 'LIB9' not found in: " + dir("a") + ", " + dir("b"));
  }
}

TEST_F(PathResolverTest, NamesThatWouldLeaveTheFoldersAreRefused) {
  const PathResolver r = resolver();
  const std::string absolute = (root() / "secret.cpy").string();
  // The explicit length 7 keeps the NUL and the text after it; built from the bare literal, the
  // string would stop at "sec".
  for (const std::string& name : {std::string("../secret"), std::string("sub/../../secret"),
                                  absolute, std::string("..\\secret"), std::string("C:secret"),
                                  std::string("sec\0ret", 7), std::string(""), std::string("  ")}) {
    EXPECT_THROW(r.resolve(name), PathTraversalError) << name;
  }
  EXPECT_THROW(r.resolve("CUSTREC", std::string("..")), PathTraversalError);
  EXPECT_THROW(r.resolve("CUSTREC", absolute), PathTraversalError);
}

TEST_F(PathResolverTest, SymlinkEscapingTheFolderIsRefused) {
  fs::create_symlink(root() / "secret.cpy", root() / "a" / "LEAK.cpy");
  fs::create_symlink(root() / "a" / "CUSTREC.cpy", root() / "a" / "ALIAS.cpy");
  const PathResolver r = resolver();
  EXPECT_THROW(r.resolve("LEAK"), PathTraversalError);
  // The result is the path of the link, not of CUSTREC.cpy to which it points.
  EXPECT_EQ(r.resolve("ALIAS"), dir("a") + "/ALIAS.cpy");  // inside the folder: fine
}

TEST_F(PathResolverTest, OnlyRegularFilesWithinTheSizeLimitAreAccepted) {
  // Asserted, because without the pipe the name would simply be missing and the refusal below
  // would not be tested.
  ASSERT_EQ(::mkfifo((root() / "a" / "PIPE.cpy").c_str(), 0600), 0);
  fs::create_directories(root() / "a" / "DIRONLY.cpy");
  const PathResolver r = resolver();
  EXPECT_THROW(r.resolve("PIPE"), PathTraversalError);
  EXPECT_THROW(r.resolve("DIRONLY"), CopybookNotFoundError);  // folders are skipped

  write(root() / "a" / "BIG.cpy", std::string(101, 'x'));
  // The limit is inclusive: 101 bytes pass with a maximum of 101 and fail with 100.
  EXPECT_EQ(resolver(101).resolve("BIG"), dir("a") + "/BIG.cpy");
  try {
    resolver(100).resolve("BIG");
    FAIL() << "expected CopybookSizeExceededError";
  } catch (const CopybookSizeExceededError& error) {
    EXPECT_EQ(error.size(), 101);
    EXPECT_EQ(error.maximum(), 100);
  }
}

}  // namespace
