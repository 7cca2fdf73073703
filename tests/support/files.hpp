#pragma once

// Reading test inputs from disk.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostrevan::test_support {

// The bytes of the file at `path`; "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace ostrevan::test_support
