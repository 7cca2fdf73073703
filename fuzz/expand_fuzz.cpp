// Arbitrary source text and copybook contents through expand_copybooks. The input is split at
// each line "~~~": the first part is the main source, the next ones are the members A, B, C
// and D of a copybook folder in memory (/dev/shm when there is one). The first byte picks the
// options: bit 0 keeps source locations, bit 1 runs the conditional pass, bit 2 validates level
// numbers, bits 4-7 the nesting limit. Every failure must be one of the expansion's errors,
// and every limit must hold, on the text produced as on the bytes read. Each input's folder
// is removed when it is done, and folders that dead runs left behind at the first input.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "ostrevan/preprocess/reference_format.hpp"
#include "ostrevan/preprocess/source_survey.hpp"
#include "ostrevan/preprocess/sql_include.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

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

const fs::path& base_folder() {
  static const fs::path base =
      fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return base;
}

constexpr std::string_view kPrefix = "ostrevan-expand-fuzz-";

// Folders left by runs that ended without cleaning up (a crash, a timeout, a kill).
void remove_stale_folders() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(base_folder(), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    const long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      fs::remove_all(entry.path(), error);
    }
  }
}

// The copybook folder of one input, removed when the input is done.
class InputFolder {
 public:
  InputFolder() {
    static const bool cleaned = (remove_stale_folders(), true);
    (void)cleaned;
    path_ = base_folder() / (std::string(kPrefix) + std::to_string(::getpid()));
    fs::create_directories(path_);
  }
  InputFolder(const InputFolder&) = delete;
  InputFolder& operator=(const InputFolder&) = delete;
  ~InputFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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
  const InputFolder folder;
  for (std::size_t i = 0; i + 1 < parts.size() && i < 4; ++i) {
    std::ofstream(folder.path() / kMembers[i], std::ios::binary | std::ios::trunc)
        .write(parts[i + 1].data(), static_cast<std::streamsize>(parts[i + 1].size()));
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
  // The reading about each INCLUDE word finds the blocks that reading every line finds; the
  // survey, whole and in small pieces, agrees with the searches it stands for.
  for (const int indicator : {6, 0, -1}) {
    const auto about = pp::find_sql_includes(parts[0], "f", {.indicator_position = indicator});
    const auto every = pp::detail::find_sql_includes_in_every_line(
        parts[0], "f", {.indicator_position = indicator});
    check(about.size() == every.size());
    for (std::size_t i = 0; i < about.size(); ++i) {
      check(about[i].member_name == every[i].member_name);
      check(about[i].start_index == every[i].start_index);
      check(about[i].source_location->line == every[i].source_location->line);
      check(about[i].source_location->column == every[i].source_location->column);
    }
  }
  const pp::detail::SourceSurvey whole = pp::detail::survey_source(parts[0]);
  const pp::detail::SourceSurvey pieces = pp::detail::survey_source(parts[0], 7, 1);
  check(whole.copy == text::contains_ascii_upper(parts[0], "COPY") && whole.copy == pieces.copy);
  check(whole.replace == text::contains_ascii_upper(parts[0], "REPLACE") &&
        whole.replace == pieces.replace);
  check(whole.include == text::contains_ascii_upper(parts[0], "INCLUDE") &&
        whole.include == pieces.include);
  check(whole.directives == (parts[0].find(">>") != std::string_view::npos) &&
        whole.directives == pieces.directives);
  check(whole.lines == pp::detail::count_lines(parts[0]) && whole.lines == pieces.lines);

  pp::CopybookExpansion result;
  try {
    result = pp::expand_copybooks(parts[0], {folder.path().string()}, options);
  } catch (const ostrevan::core::exceptions::PreprocessError&) {
    return 0;
  }

  check(result.max_depth_reached <= options.max_nesting_depth);
  check(result.statistics.file_count ==
        static_cast<std::int64_t>(result.included_copybooks.size()) + 1);
  check(result.included_copybooks.size() <= 4);
  check(result.statistics.total_bytes_processed <=
        static_cast<std::int64_t>(parts[0].size()) + kMaxTotal);
  // The text produced holds to the limit too: the main source, what was inlined, and the
  // margin and continuation indentation that re-flowing adds.
  check(result.expanded_source.size() <= 3 * (parts[0].size() + kMaxTotal));
  // Lines as the expansion and the lexer end them (LF, CR LF, CR, NEL).
  std::vector<std::string_view> lines;
  for (const auto& line : pp::detail::lines::each_line(result.expanded_source))
    lines.push_back(pp::detail::lines::content_of(result.expanded_source, line));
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
