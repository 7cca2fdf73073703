#pragma once

#include <string>
#include <string_view>

#include "ostrevan/core/exceptions.hpp"

// File access of the coverage reporter and the coverage command: whole-file reads and
// replacing writes, with failures reported in the words of the operating system.
namespace ostrevan::analysis {

// A file-system failure other than a missing file. what() reads
// "[Errno <n>] <strerror>: '<path>'".
class OSError : public core::exceptions::OstrevanError {
 public:
  OSError(int error_number, const std::string& path);
  int error_number() const { return error_number_; }

 private:
  int error_number_;
};

// The message of OSError for `error_number` and `path`.
std::string os_error_text(int error_number, std::string_view path);

// Throws core::exceptions::FileNotFoundError (ENOENT, ENOTDIR) or OSError for `error_number`.
[[noreturn]] void throw_os_error(int error_number, const std::string& path);

// The bytes of the file at `path`. Throws as throw_os_error when it cannot be opened or read
// (a folder gives EISDIR).
std::string read_file_bytes(const std::string& path);

// The bytes of the file at `path`, which must be UTF-8; throws core::charset::UnicodeDecodeError
// otherwise, and as read_file_bytes when the file cannot be read.
std::string read_utf8_file(const std::string& path);

// Replaces the file at `path` with `content`: the bytes go to a new file in the same folder,
// which is then renamed over `path`. Any failure removes the new file and leaves an earlier
// file at `path` as it was; it throws as throw_os_error. The folder must exist. A new file gets
// the permissions 0666 less the umask; a replaced file keeps its permission bits.
void write_file_replacing(const std::string& path, std::string_view content);

}  // namespace ostrevan::analysis
