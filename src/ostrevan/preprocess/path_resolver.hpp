#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrevan/preprocess/file_reading.hpp"
#include "ostrevan/preprocess/models.hpp"

namespace ostrevan::preprocess {

// A copybook file found by PathResolver::open, open for reading.
struct OpenedCopybook {
  MemberLocation location{};
  detail::FileHandle file{};
  // Size in bytes when opened.
  std::int64_t size = 0;
};

// Finds the file of a COPY member in the search folders, and never outside them.
//
// For each folder in order (and, when a library is named, first in the library's sub-folder of
// it) the member is tried as written, upper-cased and lower-cased, each bare and with the
// extensions .cpy .CPY .cbl .CBL .cob .COB .dcl .DCL; the first regular file found wins. Each
// candidate is opened beneath its folder, following symbolic links only while they stay
// inside it, and what was opened is checked, not the name.
// Refused with PathTraversalError: an empty name, an absolute name, a name with a ".."
// component, a backslash, a colon or a NUL, a candidate that leads outside its folder, a
// symlink loop, and a candidate that is neither a regular file nor a folder (a folder is
// passed over). A file that cannot be read gives CopybookAccessError, one over the
// configuration's max_file_size CopybookSizeExceededError; nothing is read. No match gives
// CopybookNotFoundError, which names the folders that could not be searched and the folders
// met in place of the member.
class PathResolver {
 public:
  explicit PathResolver(CopybookSearchPath search_config);

  const CopybookSearchPath& search_config() const { return search_config_; }

  // The path of the member's file: the folder joined with the name tried, lexically
  // normalized (not resolved), so the same member always gives the same text.
  std::string resolve(std::string_view member,
                      const std::optional<std::string>& library = std::nullopt) const;

  // Finds the member as resolve does and keeps its file open.
  OpenedCopybook open(std::string_view member,
                      const std::optional<std::string>& library = std::nullopt) const;

  // Opens a member found before at the same place again, with the same checks.
  OpenedCopybook reopen(const MemberLocation& location) const;

  // The content of an opened copybook, read from its descriptor; more than max_file_size bytes
  // give CopybookSizeExceededError once the limit is passed.
  std::string read(const OpenedCopybook& copybook) const;

 private:
  CopybookSearchPath search_config_;
};

}  // namespace ostrevan::preprocess
