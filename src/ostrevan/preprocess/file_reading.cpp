/*
 * Opens files below an already open folder without letting the name or its symbolic links lead
 * outside, and reads their bytes up to a limit. A caller gets a folder descriptor from open_folder
 * and passes it to open_beneath, which asks the kernel first and falls back to walk_beneath where
 * openat2 is lacking or reports a way out. read_descriptor then reads what was opened; read_bytes
 * does the same for a plain path, after checking that it is a regular file. Opening reports
 * failure through an errno value, which describe_file_error puts into words, while reading throws.
 */
#include "ostrevan/preprocess/file_reading.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess {

std::string describe_file_error(int error_number) {
  switch (error_number) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ELOOP:
      return "symlink loop";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case EISDIR:
      return "is a folder, not a file";
    case ENAMETOOLONG:
      return "name too long";
    // Both openat2 and walk_beneath use EXDEV for a name or link that leaves the folder, so the
    // system's own text about devices would mislead here.
    case EXDEV:
      return "leads outside the folder";
    default:
      return std::error_code(error_number, std::generic_category()).message();
  }
}

}  // namespace ostrevan::preprocess

namespace ostrevan::preprocess::detail {

namespace text = core::text;
using core::exceptions::ValueError;

namespace {

std::string os_error_text(int error_number, const std::string& path) {
  return fmt::format("[Errno {}] {}: {}", error_number,
                     std::error_code(error_number, std::generic_category()).message(),
                     text::py_repr(path));
}

// While set, openat2_beneath answers ENOSYS as an old kernel would, which sends open_beneath to
// the component walk.
std::atomic<bool> component_walk_only{false};

// O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
// terminal from becoming the controlling one; the type can be checked only after the open.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kMaxSymlinks = 40;

// Empty and "." parts are dropped but ".." is kept for the walk to interpret: "a//./b/../c" gives
// a, b, "..", c.
std::vector<std::string> split_components(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
    if (end > start && name.substr(start, end - start) != ".")
      parts.emplace_back(name.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// openat2 with RESOLVE_BENEATH; ENOSYS where the kernel lacks it.
int openat2_beneath(int folder, const std::string& relative, int flags) {
  if (component_walk_only.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  // Zeroed first, because the kernel rejects a nonzero mode when no file is created.
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
  }
}

// An absolute path as a name below the open folder `folder`, when it lies inside it (compared
// with the folder's own path, lexically).
std::optional<std::string> relative_to_folder(int folder, const std::string& absolute) {
  std::string own(4096, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t n = ::readlink(link.c_str(), own.data(), own.size());
  if (n <= 0) return std::nullopt;
  own.resize(static_cast<std::size_t>(n));
  // Comparing whole components keeps look-alike names apart: for the folder /srv/cpy, /srv/cpy/a/b
  // gives "a/b", while /srv/cpybooks/a gives nothing. Normalizing first folds "..", so
  // /srv/cpy/../x does not count as inside.
  const std::filesystem::path base = std::filesystem::path(own).lexically_normal();
  const std::filesystem::path target = std::filesystem::path(absolute).lexically_normal();
  auto t = target.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++t) {
    if (b->empty()) continue;
    if (t == target.end() || *t != *b) return std::nullopt;
  }
  std::filesystem::path rest;
  for (; t != target.end(); ++t)
    rest /= *t;
  return rest.string();
}

// The name walked one component at a time: each component is opened without following a
// symbolic link; a link's target is read and walked in its place, ".." steps back to the
// folder before, and never above `folder`.
FileHandle walk_beneath(int folder, const std::string& relative, int flags, int& error) {
  std::vector<std::string> pending = split_components(relative);
  // Reversed so that pop_back yields the next component: "a/b/c" is held as c, b, a.
  std::reverse(pending.begin(), pending.end());
  std::vector<FileHandle> parents;  // the folders entered below `folder`
  int links = 0;
  const auto current = [&] { return parents.empty() ? folder : parents.back().fd(); };
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == "..") {
      // An empty `parents` means the walk stands in `folder` itself, so one more step up would
      // leave it. Otherwise the pop closes the current folder and returns to the one entered
      // before.
      if (parents.empty()) {
        error = EXDEV;
        return {};
      }
      parents.pop_back();
      continue;
    }
    // O_PATH with O_NOFOLLOW opens a link itself, not its target. The checks below then look at
    // this opened object, even if the name is changed meanwhile.
    FileHandle located(::openat(current(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!located) {
      error = errno;
      return {};
    }
    struct stat status {};
    if (::fstat(located.fd(), &status) != 0) {
      error = errno;
      return {};
    }
    if (S_ISLNK(status.st_mode)) {
      // Counted over the whole walk, so links that point at each other end with ELOOP at the 41st.
      if (++links > kMaxSymlinks) {
        error = ELOOP;
        return {};
      }
      std::string target(4096, '\0');
      // The empty name makes readlinkat read the link that the descriptor refers to.
      const ssize_t n = ::readlinkat(located.fd(), "", target.data(), target.size());
      if (n < 0) {
        error = errno;
        return {};
      }
      target.resize(static_cast<std::size_t>(n));
      if (target.empty()) {
        error = ENOENT;
        return {};
      }
      if (target.front() == '/') {
        // An absolute link may name a place inside the folder; the walk starts over there.
        const std::optional<std::string> inside = relative_to_folder(folder, target);
        if (!inside) {
          error = EXDEV;
          return {};
        }
        // The new target counts from `folder`, so the folders entered so far no longer apply.
        parents.clear();
        target = *inside;
      }
      std::vector<std::string> parts = split_components(target);
      // Pushed back to front, on top of what is left: for "x/z" with x linking to "p/q", `pending`
      // becomes z, q, p and p comes next.
      for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        pending.push_back(std::move(*it));
      continue;
    }
    if (!pending.empty()) {
      if (!S_ISDIR(status.st_mode)) {
        error = ENOTDIR;
        return {};
      }
      parents.push_back(std::move(located));
      continue;
    }
    if ((flags & O_PATH) != 0) return located;
    // The last component again, for reading; a link put in its place meanwhile is refused.
    FileHandle opened(::openat(current(), part.c_str(), flags | O_NOFOLLOW));
    // ELOOP here means the name became a link after the check above. Putting it back lets the next
    // round read it as one, and counting it bounds the retries.
    if (!opened && errno == ELOOP && ++links <= kMaxSymlinks) {
      pending.push_back(part);
      continue;
    }
    if (!opened) error = errno;
    return opened;
  }
  // Reached when the name runs out with no last component to open, as for "" or "a/..".
  error = ENOENT;
  return {};
}

}  // namespace

// The old descriptor is closed before the new one is taken, and the source is left with -1 so that
// only one handle closes it. Without the self check, the handle would close the descriptor it
// keeps.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// O_PATH needs no read permission on the folder itself, and O_DIRECTORY makes other file types
// fail. `error` is written only on failure.
FileHandle open_folder(const std::string& path, int& error) {
  FileHandle folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) error = errno;
  return folder;
}

FileHandle open_beneath(int folder, const std::string& relative, int& error, bool path_only) {
  error = 0;
  const int flags = path_only ? O_PATH | O_CLOEXEC : kReadFlags;
  const int fd = openat2_beneath(folder, relative, flags);
  if (fd >= 0) return FileHandle(fd);
  // openat2 refuses every absolute link; the walk tells those that stay inside.
  if (errno != ENOSYS && errno != EXDEV) {
    error = errno;
    return {};
  }
  return walk_beneath(folder, relative, flags, error);
}

void use_component_walk_for_testing(bool enabled) {
  component_walk_only.store(enabled, std::memory_order_relaxed);
}

std::string read_descriptor(int fd, const std::string& name, std::size_t limit) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw OSError(os_error_text(errno, name), errno);
  // The reported size is only a first guess for the buffer. With a limit of 10 and a size of 4, 4
  // bytes are read first and the second loop may add up to 6.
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
      if (errno != EINTR) throw OSError(os_error_text(errno, name), errno);
    }
  };
  // A read may return less than asked for, so it repeats until the buffer is full or the file
  // ends; the resize then drops the unused tail of a file that shrank.
  while (got < bytes.size()) {
    const std::size_t n = read_some(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  // The file may have grown since fstat.
  char chunk[65536];
  // This also reads files whose reported size is 0 although they have content, as under /proc. A
  // result of exactly `limit` bytes does not tell whether more follows.
  while (bytes.size() < limit) {
    const std::size_t n = read_some(chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  return bytes;
}

std::string read_bytes(const std::filesystem::path& path, std::size_t limit) {
  const std::string& name = path.native();
  // The system call stops at the first null byte and would open a different, shorter name.
  if (name.find('\0') != std::string::npos) throw ValueError("embedded null byte");
  const FileHandle file(::open(name.c_str(), kReadFlags));
  if (!file) throw OSError(os_error_text(errno, name), errno);
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) throw OSError(os_error_text(errno, name), errno);
  // Opening a folder read-only succeeds, so it has to be turned away here. The type comes from the
  // descriptor, so it belongs to the very file that is read next.
  if (S_ISDIR(status.st_mode)) throw OSError(os_error_text(EISDIR, name), EISDIR);
  if (!S_ISREG(status.st_mode)) {
    throw OSError(fmt::format("Not a regular file: {}", text::py_repr(name)), 0);
  }
  return read_descriptor(file.fd(), name, limit);
}

}  // namespace ostrevan::preprocess::detail
