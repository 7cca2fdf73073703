// Arbitrary source text and copybook contents through expand_copybooks. The input is split at
// each line "~~~": the first part is the main source, the next ones are the members A, B, C
// and D of a copybook folder in memory (/dev/shm when there is one). The first byte picks the
// options: bit 0 keeps source locations, bit 1 runs the conditional pass, bit 2 validates level
// numbers, bits 4-7 the nesting limit. Every failure must be one of the expansion's errors,
// and every limit must hold.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/preprocess.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;
namespace text = ostrevan::core::text;

constexpr std::int64_t kMaxTotal = 1 << 20;
constexpr std::int64_t kMaxFile = 64 << 10;
constexpr const char* kMembers[] = {"A.cpy", "B.cpy", "C.cpy", "D.cpy"};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

const fs::path& folder() {
  static const fs::path path = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path dir = base / ("ostrevan-expand-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::atexit([] { fs::remove_all(folder()); });
    return dir;
  }();
  return path;
}

std::vector<std::string_view> parts_of(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (parts.size() < 5) {
    const std::size_t at = input.find("\n~~~\n", start);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(start, at + 1 - start));
    start = at + 5;
  }
  parts.push_back(input.substr(start));
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::vector<std::string_view> parts =
      parts_of(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  for (std::size_t i = 0; i < 4; ++i) {
    const fs::path member = folder() / kMembers[i];
    if (i + 1 < parts.size()) {
      std::ofstream(member, std::ios::binary | std::ios::trunc)
          .write(parts[i + 1].data(), static_cast<std::streamsize>(parts[i + 1].size()));
    } else {
      fs::remove(member);
    }
  }
  // The files change from one input to the next.
  pp::clear_file_cache();

  const std::map<std::string, std::string> symbols = {{"ON", "1"}};
  const pp::ExpandOptions options{.max_nesting_depth = flags >> 4,
                                  .preserve_source_locations = (flags & 1) != 0,
                                  .validate_levels = (flags & 4) != 0,
                                  .process_conditionals = (flags & 2) != 0,
                                  .defined_symbols = &symbols,
                                  .max_file_size = kMaxFile,
                                  .max_total_size = kMaxTotal};
  pp::CopybookExpansion result;
  try {
    result = pp::expand_copybooks(parts[0], {folder().string()}, options);
  } catch (const ostrevan::core::exceptions::PreprocessError&) {
    return 0;
  }

  check(result.max_depth_reached <= options.max_nesting_depth);
  check(result.statistics.file_count ==
        static_cast<std::int64_t>(result.included_copybooks.size()) + 1);
  check(result.included_copybooks.size() <= 4);
  check(result.statistics.total_bytes_processed <=
        static_cast<std::int64_t>(parts[0].size()) + kMaxTotal);
  const auto lines = text::splitlines(result.expanded_source);
  check(result.statistics.total_lines >= 0);
  if (options.preserve_source_locations) {
    check(result.source_location_map.has_value());
    check(result.source_location_map->size() == lines.size());
  }
  if (!result.included_copybooks.empty()) {
    // Normalized text stays within column 72, but for a floating comment pushed past it.
    for (const auto line : lines) {
      check(text::codepoint_length(line) <= 72 || line.find("*>") != std::string_view::npos);
    }
  } else if (!options.process_conditionals) {
    check(result.expanded_source == parts[0]);
  }
  return 0;
}
