/*
 * Turns a COPY member and an optional library into an open file beneath one of the search folders,
 * then reads it within the size limit. open checks the names and tries candidates in nested order:
 * folder, library base, spelling, extension. reopen takes a location that open returned and
 * repeats the file checks without the search. read uses the descriptor in OpenedCopybook, so it
 * reads the file that was checked even if the name has since come to mean another. Failures that
 * only rule out a place are gathered as notes for the not-found error, while the others end the
 * search at once.
 */
#include "ostrevan/preprocess/path_resolver.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/exceptions.hpp"

namespace ostrevan::preprocess {

namespace fs = std::filesystem;

namespace {

// The order decides which file wins when both PAY.cpy and PAY.cbl exist. The bare name comes
// first, so a member written with its extension is found as it stands.
constexpr std::array<std::string_view, 9> kExtensions = {"",     ".cpy", ".CPY", ".cbl", ".CBL",
                                                         ".cob", ".COB", ".dcl", ".DCL"};

// Changes A to Z only, so the bytes of UTF-8 characters pass through untouched and the locale has
// no say.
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
  // Must come first: it also makes sure that name.front() below has a character to read.
  if (core::text::strip(name).empty())
    throw PathTraversalError(shown, std::string(what) + " is empty");
  // C strings end at the first NUL, so a system call would see a shorter name than the one checked
  // here.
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
  // Looks at whole components, so "a/../b" is refused and "a..b" passes. start may equal the size
  // after a trailing slash, which gives one last empty part.
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") throw PathTraversalError(shown, std::string(what) + " has a '..' component");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
}

// "Pay" gives Pay, PAY and pay, while "PAY" gives PAY and pay; dropping repeats saves opening the
// same names twice.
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

// A name under a folder, as shown in messages: the folder joined with the name.
std::string joined(const std::string& directory, const std::string& relative) {
  // Works on the text alone, without asking the file system: "./lib" and "A.cpy" give "lib/A.cpy".
  return (fs::path(directory) / relative).lexically_normal().string();
}

std::string folder_note(const std::string& folder, int error) {
  if (error == ENOENT) return folder + ": no such folder";
  if (error == ENOTDIR) return folder + ": not a folder";
  if (error == EACCES || error == EPERM) return folder + ": permission denied";
  return folder + ": " + describe_file_error(error);
}

// Stat of an open descriptor.
bool stat_of(int fd, struct stat& status) {
  // Asks the descriptor, not the path, so the answer is about the file actually opened. On false,
  // errno holds the reason and callers read it at once.
  return ::fstat(fd, &status) == 0;
}

// For files already known not to be regular. A folder would get only the last, general wording, so
// callers handle folders themselves.
std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

PathResolver::PathResolver(CopybookSearchPath search_config)
    : search_config_(std::move(search_config)) {}

std::string PathResolver::resolve(std::string_view member,
                                  const std::optional<std::string>& library) const {
  // Runs the full search with its size check, so it throws whatever open throws; the opened file
  // is closed again on return.
  return open(member, library).location.path;
}

OpenedCopybook PathResolver::open(std::string_view member,
                                  const std::optional<std::string>& library) const {
  check_name(member, "COPY member name");
  // The library becomes a folder prefix of each name tried below, so it has to pass the same
  // checks as the member.
  if (library) check_name(*library, "COPY library name");

  std::vector<std::string> notes;
  const auto& directories = search_config_.directories;
  for (std::size_t d = 0; d < directories.size(); ++d) {
    const std::string& directory = directories[d];
    // A skipped entry still counts in d, which must remain the index into directories that reopen
    // uses.
    if (directory.empty()) continue;
    int error = 0;
    const detail::FileHandle folder = detail::open_folder(directory, error);
    if (!folder) {
      // One folder that cannot be opened does not end the search; its note surfaces only if
      // nothing is found.
      notes.push_back(folder_note(directory, error));
      continue;
    }
    std::vector<std::string> bases;
    if (library) {
      for (const auto& spelling : spellings(*library))
        bases.push_back(spelling + "/");
    }
    // The empty base is the search folder itself and comes last: library LIB gives "LIB/", "lib/"
    // and then "".
    bases.emplace_back();
    for (const auto& base : bases) {
      bool base_blocked = false;
      for (const auto& spelling : spellings(member)) {
        for (const auto extension : kExtensions) {
          const std::string relative = base + spelling + std::string(extension);
          detail::FileHandle file = detail::open_beneath(folder.fd(), relative, error);
          const std::string path = joined(directory, relative);
          if (!file) {
            // The candidate is simply absent. ENOTDIR arises when a component before the last,
            // such as the library name, is a file.
            if (error == ENOENT || error == ENOTDIR) continue;
            // Ends the whole search, so a later folder cannot quietly supply a different file
            // under the same member name.
            if (error == EXDEV) {
              throw PathTraversalError(path,
                                       "the file lies outside the search folder " + directory);
            }
            if (error == ELOOP) throw PathTraversalError(path, "symlink loop");
            if (error == EACCES || error == EPERM) {
              // Located without read permission: the file is unreadable; else its folder
              // cannot be entered.
              int located_error = 0;
              if (detail::open_beneath(folder.fd(), relative, located_error, true)) {
                throw CopybookAccessError(path, "permission denied");
              }
              notes.push_back(folder_note(joined(directory, base), located_error));
              // Leaves both the extension and the spelling loop; the search goes on with the next
              // base.
              base_blocked = true;
              break;
            }
            throw CopybookAccessError(path, describe_file_error(error));
          }
          struct stat status {};
          if (!stat_of(file.fd(), status))
            throw CopybookAccessError(path, describe_file_error(errno));
          // A folder can be opened for reading too, so it is told apart only here. With a folder
          // PAY beside PAY.cpy, the folder is noted and the search goes on to PAY.cpy.
          if (S_ISDIR(status.st_mode)) {
            notes.push_back(path + ": a folder");
            continue;
          }
          if (!S_ISREG(status.st_mode)) {
            throw PathTraversalError(path, "not a regular file (" + kind_of(status.st_mode) + ")");
          }
          const auto size = static_cast<std::int64_t>(status.st_size);
          // A negative limit counts as 0, which lets only an empty file through. The file may
          // still grow after this, so read checks again.
          if (size > std::max<std::int64_t>(search_config_.max_file_size, 0)) {
            throw CopybookSizeExceededError(path, size, search_config_.max_file_size);
          }
          // The file handle moves into the result; the folder's handle closes on return, which
          // leaves the file open.
          return {{path, d, relative}, std::move(file), size};
        }
        if (base_blocked) break;
      }
    }
  }
  throw CopybookNotFoundError(std::string(member), library, directories, std::move(notes));
}

OpenedCopybook PathResolver::reopen(const MemberLocation& location) const {
  const auto& directories = search_config_.directories;
  // Guards the index below against a location found with a longer list of folders.
  if (location.directory >= directories.size()) {
    throw CopybookAccessError(location.path, "not under a search folder");
  }
  const std::string& directory = directories[location.directory];
  int error = 0;
  const detail::FileHandle folder = detail::open_folder(directory, error);
  if (!folder) throw CopybookAccessError(location.path, folder_note(directory, error));
  detail::FileHandle file = detail::open_beneath(folder.fd(), location.relative, error);
  if (!file) {
    if (error == EXDEV) {
      throw PathTraversalError(location.path,
                               "the file lies outside the search folder " + directory);
    }
    if (error == ELOOP) throw PathTraversalError(location.path, "symlink loop");
    // Unlike in open, a file that is gone is an error here, because there is no other candidate to
    // try.
    throw CopybookAccessError(location.path, describe_file_error(error));
  }
  struct stat status {};
  if (!stat_of(file.fd(), status))
    throw CopybookAccessError(location.path, describe_file_error(errno));
  if (!S_ISREG(status.st_mode)) {
    throw PathTraversalError(location.path,
                             S_ISDIR(status.st_mode)
                                 ? std::string("not a regular file (a folder)")
                                 : "not a regular file (" + kind_of(status.st_mode) + ")");
  }
  const auto size = static_cast<std::int64_t>(status.st_size);
  if (size > std::max<std::int64_t>(search_config_.max_file_size, 0)) {
    throw CopybookSizeExceededError(location.path, size, search_config_.max_file_size);
  }
  return {location, std::move(file), size};
}

std::string PathResolver::read(const OpenedCopybook& copybook) const {
  const auto maximum = std::max<std::int64_t>(search_config_.max_file_size, 0);
  std::string bytes;
  try {
    // Asking for one byte over the limit tells a full file from one that is too large: with a
    // limit of 100, a file of 100 bytes passes and a longer one yields 101.
    bytes = detail::read_descriptor(copybook.file.fd(), copybook.location.path,
                                    static_cast<std::size_t>(maximum) + 1);
  } catch (const detail::OSError& error) {
    throw CopybookAccessError(copybook.location.path, describe_file_error(error.error_number()));
  }
  if (static_cast<std::int64_t>(bytes.size()) > maximum) {
    // Reports the larger of the size at opening and the bytes read, so a file that grew from 80 to
    // 500 under a limit of 100 is reported as 101.
    throw CopybookSizeExceededError(
        copybook.location.path, std::max(copybook.size, static_cast<std::int64_t>(bytes.size())),
        search_config_.max_file_size);
  }
  return bytes;
}

}  // namespace ostrevan::preprocess
