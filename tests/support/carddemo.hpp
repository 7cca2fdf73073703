#pragma once

// The CardDemo programs of the shared corpus and the copybook folders each one reads.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrevan/core/text.hpp"

namespace ostrevan::test_support {

inline const std::filesystem::path& carddemo_app() {
  static const std::filesystem::path path =
      std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app";
  return path;
}

// Every .cbl file under the application folder, sorted.
inline std::vector<std::filesystem::path> carddemo_programs() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(carddemo_app())) {
    if (core::text::upper(entry.path().extension().string()) == ".CBL") {
      out.push_back(entry.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The "cpy" folder beside the program's own folder, then the application's.
inline std::vector<std::string> carddemo_copybook_dirs(const std::filesystem::path& program) {
  std::vector<std::string> dirs;
  for (const std::filesystem::path& base : {program.parent_path().parent_path(), carddemo_app()}) {
    const std::filesystem::path dir = base / "cpy";
    if (std::filesystem::is_directory(dir) &&
        std::find(dirs.begin(), dirs.end(), dir.string()) == dirs.end()) {
      dirs.push_back(dir.string());
    }
  }
  return dirs;
}

}  // namespace ostrevan::test_support
