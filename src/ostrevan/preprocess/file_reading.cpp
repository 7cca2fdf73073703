#include "ostrevan/preprocess/file_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess::detail {

namespace text = core::text;
using core::exceptions::ValueError;

namespace {

std::string os_error_text(int error_number, const std::string& path) {
  return fmt::format("[Errno {}] {}: {}", error_number,
                     std::error_code(error_number, std::generic_category()).message(),
                     text::py_repr(path));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::string read_bytes(const std::filesystem::path& path, std::size_t limit) {
  const std::string& name = path.native();
  if (name.find('\0') != std::string::npos) throw ValueError("embedded null byte");
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw OSError(os_error_text(errno, name));
  const FileDescriptor file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw OSError(os_error_text(errno, name));
  if (S_ISDIR(status.st_mode)) throw OSError(os_error_text(EISDIR, name));
  if (!S_ISREG(status.st_mode)) {
    throw OSError(fmt::format("Not a regular file: {}", text::py_repr(name)));
  }

  const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(limit, size));
  std::string bytes;
  lines::reserve_large(bytes, expected);
  bytes.resize(expected);
  std::size_t got = 0;
  const auto read_some = [&](char* into, std::size_t room) -> std::size_t {
    for (;;) {
      const ssize_t n = ::read(fd, into, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw OSError(os_error_text(errno, name));
    }
  };
  while (got < bytes.size()) {
    const std::size_t n = read_some(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  // The file may have grown since fstat.
  char chunk[65536];
  while (bytes.size() < limit) {
    const std::size_t n = read_some(chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  return bytes;
}

}  // namespace ostrevan::preprocess::detail
