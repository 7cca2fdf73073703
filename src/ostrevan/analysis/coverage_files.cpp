/*
 * Reads whole files and replaces files through POSIX calls, turning a failed call into an
 * exception with the system's error text and the path. A replacement is written in full to a
 * temporary file, synced, closed and only then renamed over the target, so a reader opening the
 * path finds either the old content or the new. Error numbers travel in errno, so cleanup must not
 * overwrite one before it is reported.
 */
#include "ostrevan/analysis/coverage_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::analysis {

namespace {

// Closes the descriptor when the scope ends, keeping errno as it was.
class FileDescriptor {
 public:
  // Takes ownership of the descriptor; a negative one from a failed open is accepted and not
  // closed.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
  }
  int get() const { return fd_; }
  // Closes now; false (with errno set) when close reports a failure.
  bool close() {
    const int fd = fd_;
    // Cleared before closing so that the destructor cannot close the same number again, even when
    // this close fails.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// One write may accept only part of the data: if 4096 of 10000 bytes go out, the loop goes on with
// the remaining 5904.
bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Opens a new file beside `path` for writing; the name is returned in `temp_path`.
int open_temporary_beside(const std::string& path, std::string& temp_path) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path target(path);
  const std::string folder = target.parent_path().string();
  // The process id keeps processes apart and the atomic counter keeps threads apart. For
  // "out/report.csv" in process 42 the first name is "out/.report.csv.42.0.tmp".
  const std::string prefix = (folder.empty() ? std::string() : folder + "/") + "." +
                             target.filename().string() + "." + std::to_string(::getpid()) + ".";
  for (;;) {
    temp_path = prefix + std::to_string(counter++) + ".tmp";
    // O_EXCL refuses a name already in use, such as a leftover file, and the loop then tries the
    // next number.
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

}  // namespace

OSError::OSError(int error_number, const std::string& path)
    : OstrevanError(os_error_text(error_number, path)), error_number_(error_number) {}

std::string os_error_text(int error_number, std::string_view path) {
  return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number) + ": " +
         core::text::py_repr(path);
}

void throw_os_error(int error_number, const std::string& path) {
  if (error_number == ENOENT || error_number == ENOTDIR) {
    throw core::exceptions::FileNotFoundError(os_error_text(error_number, path));
  }
  throw OSError(error_number, path);
}

std::string read_file_bytes(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw_os_error(errno, path);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw_os_error(errno, path);
  // Opening a folder read-only succeeds, so it has to be turned away here.
  if (S_ISDIR(info.st_mode)) throw_os_error(EISDIR, path);
  std::string content;
  // The size only sets the first allocation; the loop reads to the end, even if the file has
  // grown.
  if (S_ISREG(info.st_mode)) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, path);
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

std::string read_utf8_file(const std::string& path) {
  return core::charset::decode(read_file_bytes(path), "utf-8");
}

void write_file_replacing(const std::string& path, std::string_view content) {
  std::string temp_path;
  FileDescriptor file(open_temporary_beside(path, temp_path));
  if (file.get() < 0) throw_os_error(errno, path);
  // The error number is passed by value, so unlink may change errno without altering the report.
  const auto fail = [&](int error_number) {
    ::unlink(temp_path.c_str());
    throw_os_error(error_number, path);
  };
  struct stat existing {};
  // The mask drops the file type from the mode. When no regular file exists at the path, the
  // permissions from the open stay.
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
    fail(errno);
  }
  if (!write_all(file.get(), content)) fail(errno);
  // Syncing before the rename keeps the name from pointing at unwritten data after a crash. EINVAL
  // means the file does not support syncing and is let through.
  if (::fsync(file.get()) != 0 && errno != EINVAL) fail(errno);
  if (!file.close()) fail(errno);
  if (::rename(temp_path.c_str(), path.c_str()) != 0) fail(errno);
}

}  // namespace ostrevan::analysis
