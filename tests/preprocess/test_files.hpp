/*
 * Gives tests a private folder on disk that lives as long as its object, and access to the
 * encoding fixtures. Bytes are written and read in binary mode, so line ends and odd encodings
 * survive unchanged.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ostrevan::preprocess::testing {

// A fresh folder for the files of one test, removed afterwards.
class TempFolder {
 public:
  // The process id keeps parallel runs apart and the test name keeps tests apart. Two objects
  // alive in one test would share a path, and the second would wipe the first one's files.
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("ostrevan-preprocess-" + std::to_string(::getpid()) + "-" +
             (info != nullptr ? std::string(info->name()) : std::string("test")));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // The destructor deletes the folder, so a copy would delete it under the other owner.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // The overload with an error code does not throw on a failed removal, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(OSTREVAN_FIXTURES_DIR) + "/encoding/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string fixture_path(const std::string& name) {
  return std::string(OSTREVAN_FIXTURES_DIR) + "/encoding/" + name;
}

}  // namespace ostrevan::preprocess::testing
