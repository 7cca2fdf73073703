#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"

namespace ostrevan::preprocess {

// Checks a copybook before it is inlined. `text` is the copybook without comment lines and
// sequence area, `raw_content` the decoded file as read. Returns warnings for control
// characters in the text and, in `reference_format`, for lines with text past column 80 (which
// the reference format cuts off); each names `path` and its first line. Throws CopybookSyntaxError
// when the file is plainly not COBOL text: NUL characters, or more than one character in ten a
// control character (a binary file, or text decoded with the wrong codec). :TAG: placeholders are
// fine.
std::vector<core::Diagnostic> validate_copybook_content(std::string_view text,
                                                        const std::string& path,
                                                        std::string_view raw_content,
                                                        bool reference_format = true);

// Checks that a data copybook fits where it is copied. `pre_context` is the text before the
// COPY statement and `text` the copybook, both with the indicator first on each line. The
// first level number of the copybook is compared with the data description entry before the
// COPY statement: after a group item it must be greater (a subordinate item) or the group is
// left empty; after an elementary item it must not be greater (but 88); right after a section
// header it must be 01 or 77. Nothing is checked in the PROCEDURE DIVISION or when either side
// has no entry.
std::vector<core::Diagnostic> validate_level_numbers(std::string_view pre_context,
                                                     std::string_view text,
                                                     const std::string& path);

}  // namespace ostrevan::preprocess
