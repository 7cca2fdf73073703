#pragma once

// The CardDemo programs of the shared corpus, the folders each one reads, and a fixture for the
// tests that walk them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/preprocess.hpp"

namespace ostrevan::test_support {

inline const std::filesystem::path& carddemo_app() {
  static const std::filesystem::path path =
      std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app";
  return path;
}

// Every .cbl (or .cob) file under the application folder, sorted.
inline std::vector<std::filesystem::path> carddemo_programs() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(carddemo_app())) {
    const std::string extension = core::text::upper(entry.path().extension().string());
    if (entry.is_regular_file() && (extension == ".CBL" || extension == ".COB")) {
      out.push_back(entry.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The `subfolders` of the program's own application folder, then those of the base
// application: each one that exists, once.
inline std::vector<std::string> carddemo_folders(
    const std::filesystem::path& program, std::initializer_list<std::string_view> subfolders) {
  std::vector<std::string> dirs;
  for (const std::filesystem::path& base : {program.parent_path().parent_path(), carddemo_app()}) {
    for (const std::string_view subfolder : subfolders) {
      const std::filesystem::path dir = base / subfolder;
      if (std::filesystem::is_directory(dir) &&
          std::find(dirs.begin(), dirs.end(), dir.string()) == dirs.end()) {
        dirs.push_back(dir.string());
      }
    }
  }
  return dirs;
}

// The "cpy" folders of the program.
inline std::vector<std::string> carddemo_copybook_dirs(const std::filesystem::path& program) {
  return carddemo_folders(program, {"cpy"});
}

// Every folder the program's COPY and EXEC SQL INCLUDE members come from: copybooks, BMS map
// copybooks and DB2 declarations.
inline std::vector<std::string> carddemo_library_dirs(const std::filesystem::path& program) {
  return carddemo_folders(program, {"cpy", "cpy-bms", "dcl"});
}

// Skips its tests when the corpus is not there; each starts with an empty file cache.
class CardDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(carddemo_app())) GTEST_SKIP() << "corpus not present";
    preprocess::clear_file_cache();
  }
};

}  // namespace ostrevan::test_support
