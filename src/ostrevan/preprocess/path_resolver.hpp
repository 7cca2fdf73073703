#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrevan/preprocess/models.hpp"

namespace ostrevan::preprocess {

// Finds the file of a COPY member in the search folders, and never outside them.
//
// For each folder in order (and, when a library is named, first in the library's sub-folder of
// it) the member is tried as written, upper-cased and lower-cased, each bare and with the
// extensions .cpy .CPY .cbl .CBL .cob .COB .dcl .DCL; the first regular file found wins.
// Refused with PathTraversalError: an empty name, an absolute name, a name with a ".."
// component, a backslash, a colon or a NUL, a candidate whose real path (symlinks resolved)
// lies outside its folder, and a candidate that is not a regular file. A file over the
// configuration's max_file_size gives CopybookSizeExceededError; nothing is read. No match
// gives CopybookNotFoundError.
class PathResolver {
 public:
  explicit PathResolver(CopybookSearchPath search_config);

  const CopybookSearchPath& search_config() const { return search_config_; }

  // The path of the member's file: the folder joined with the name tried, lexically
  // normalized (not resolved), so the same member always gives the same text.
  std::string resolve(std::string_view member,
                      const std::optional<std::string>& library = std::nullopt) const;

 private:
  CopybookSearchPath search_config_;
};

}  // namespace ostrevan::preprocess
