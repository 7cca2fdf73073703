#pragma once

// Opening and reading files for source decoding: regular files only, at most a given number
// of bytes, and, for copybooks, names opened beneath their folder without leaving it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::preprocess {

// What an errno value means for a file, in a few words: "no such file", "permission denied",
// "symlink loop", "a part of the path is not a folder", ...
std::string describe_file_error(int error_number);

}  // namespace ostrevan::preprocess

namespace ostrevan::preprocess::detail {

// An operating-system failure while opening or reading a file; what() reads like Python's
// OSError ("[Errno 2] No such file or directory: 'x.cpy'").
class OSError : public core::exceptions::OstrevanError {
 public:
  OSError(const std::string& message, int error_number)
      : OstrevanError(message), error_number_(error_number) {}

  // The errno value, or 0 when the failure has none (a file that is not a regular file).
  int error_number() const { return error_number_; }

 private:
  int error_number_;
};

// An open file descriptor, closed when the handle goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens a folder to look names up in; the errno value on failure (ENOTDIR for a file).
FileHandle open_folder(const std::string& path, int& error);

// Opens `relative` (a name with '/' between its components, no ".." and not absolute) beneath
// the folder `folder` for reading, without blocking on a FIFO. Symbolic links are followed
// only while they stay inside the folder: one that leads out of it fails with EXDEV, a loop
// with ELOOP. With `path_only` the file is only located (O_PATH), which needs no read
// permission on it. Uses openat2 with RESOLVE_BENEATH where the kernel has it, else walks the
// name component by component.
FileHandle open_beneath(int folder, const std::string& relative, int& error,
                        bool path_only = false);

// Walks component by component even where openat2 exists (for tests of that road).
void use_component_walk_for_testing(bool enabled);

// At most `limit` bytes from the open file `fd`, read to its end; `name` labels errors.
std::string read_descriptor(int fd, const std::string& name, std::size_t limit);

// At most `limit` bytes of the regular file `path`. Directories, FIFOs and devices are
// refused before any read, so that a path can neither hang the reader nor feed it forever.
// Throws OSError, or core::exceptions::ValueError for a path with a null byte.
std::string read_bytes(const std::filesystem::path& path, std::size_t limit);

}  // namespace ostrevan::preprocess::detail
