#include "ostrevan/preprocess/path_resolver.hpp"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/exceptions.hpp"

namespace ostrevan::preprocess {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 9> kExtensions = {"",     ".cpy", ".CPY", ".cbl", ".CBL",
                                                         ".cob", ".COB", ".dcl", ".DCL"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Refuses a name that could leave the folder it is joined to.
void check_name(std::string_view name, std::string_view what) {
  const std::string shown(name);
  if (core::text::strip(name).empty())
    throw PathTraversalError(shown, std::string(what) + " is empty");
  if (name.find('\0') != std::string_view::npos) {
    throw PathTraversalError(shown, std::string(what) + " contains a NUL character");
  }
  if (name.find('\\') != std::string_view::npos) {
    throw PathTraversalError(shown, std::string(what) + " contains a backslash");
  }
  if (name.find(':') != std::string_view::npos) {
    throw PathTraversalError(shown, std::string(what) + " contains a colon");
  }
  if (name.front() == '/')
    throw PathTraversalError(shown, std::string(what) + " is an absolute path");
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") throw PathTraversalError(shown, std::string(what) + " has a '..' component");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
}

std::vector<std::string> spellings(std::string_view name) {
  std::vector<std::string> out{std::string(name)};
  for (std::string variant : {core::text::ascii_upper(name), ascii_lower(name)}) {
    bool seen = false;
    for (const auto& known : out)
      seen = seen || known == variant;
    if (!seen) out.push_back(std::move(variant));
  }
  return out;
}

bool is_within(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

}  // namespace

PathResolver::PathResolver(CopybookSearchPath search_config)
    : search_config_(std::move(search_config)) {}

std::string PathResolver::resolve(std::string_view member,
                                  const std::optional<std::string>& library) const {
  check_name(member, "COPY member name");
  if (library) check_name(*library, "COPY library name");

  for (const auto& directory : search_config_.directories) {
    if (directory.empty()) continue;
    const fs::path folder(directory);
    std::vector<fs::path> bases;
    if (library) {
      for (const auto& spelling : spellings(*library))
        bases.push_back(folder / spelling);
    }
    bases.push_back(folder);
    for (const auto& base : bases) {
      for (const auto& spelling : spellings(member)) {
        for (const auto extension : kExtensions) {
          const fs::path candidate = base / (spelling + std::string(extension));
          std::error_code error;
          const fs::file_status status = fs::status(candidate, error);
          if (error || !fs::exists(status) || fs::is_directory(status)) continue;
          const std::string path = candidate.lexically_normal().string();
          if (!fs::is_regular_file(status)) throw PathTraversalError(path, "not a regular file");
          const fs::path real_folder = fs::canonical(folder, error);
          const fs::path real_file = error ? fs::path() : fs::canonical(candidate, error);
          if (error || !is_within(real_file, real_folder)) {
            throw PathTraversalError(path, "the file lies outside the search folder " + directory);
          }
          const auto size = fs::file_size(candidate, error);
          if (!error && static_cast<std::uintmax_t>(
                            std::max<std::int64_t>(search_config_.max_file_size, 0)) < size) {
            throw CopybookSizeExceededError(path, static_cast<std::int64_t>(size),
                                            search_config_.max_file_size);
          }
          return path;
        }
      }
    }
  }
  throw CopybookNotFoundError(std::string(member), library, search_config_.directories);
}

}  // namespace ostrevan::preprocess
