#pragma once

// Reading files for source decoding: regular files only, at most a given number of bytes.

#include <cstddef>
#include <filesystem>
#include <string>

#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::preprocess::detail {

// An operating-system failure while opening or reading a file; what() reads like Python's
// OSError ("[Errno 2] No such file or directory: 'x.cpy'").
class OSError : public core::exceptions::OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

// At most `limit` bytes of the regular file `path`. Directories, FIFOs and devices are
// refused before any read, so that a path can neither hang the reader nor feed it forever.
// Throws OSError, or core::exceptions::ValueError for a path with a null byte.
std::string read_bytes(const std::filesystem::path& path, std::size_t limit);

}  // namespace ostrevan::preprocess::detail
