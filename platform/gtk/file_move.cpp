#include "file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace knb::gtk {

namespace {

Error os_error(const std::string& what, int code) { return Error{what + ": " + std::strerror(code)}; }

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  // Closes now, so a failure to write the last bytes is seen.
  bool close() {
    int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
};

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

Status copy_contents(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("cannot read", errno);
    if (n == 0) return Status::success();
    if (!write_all(to, buffer, static_cast<size_t>(n))) return os_error("cannot write", errno);
  }
}

// O_CREAT | O_EXCL creates the name or fails, and fails on a link of that name whatever it points
// at, so the copy never lands anywhere but in a new file.
Result<FileMove> copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (source.get() < 0) return os_error("cannot open " + from.string(), errno);
  Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (target.get() < 0) {
    if (errno == EEXIST) return FileMove::NameTaken;
    return os_error("cannot create " + to.string(), errno);
  }
  Status copied = copy_contents(source.get(), target.get());
  if (copied && ::fsync(target.get()) != 0) copied = os_error("cannot write " + to.string(), errno);
  if (copied && !target.close()) copied = os_error("cannot write " + to.string(), errno);
  if (!copied) {
    // Half a file would be announced as nothing, yet left where the user looks.
    ::unlink(to.c_str());
    return copied.error();
  }
  ::unlink(from.c_str());
  return FileMove::Moved;
}

}  // namespace

Result<FileMove> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return FileMove::Moved;
  if (errno == EEXIST) return FileMove::NameTaken;
  if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
    return os_error("cannot move " + from.string() + " to " + to.string(), errno);
  // No atomic no-replace rename on this file system: a hard link refuses an existing name too.
  if (errno != EXDEV) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return FileMove::Moved;
    }
    if (errno == EEXIST) return FileMove::NameTaken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV)
      return os_error("cannot move " + from.string() + " to " + to.string(), errno);
  }
  return copy_no_replace(from, to);
}

}  // namespace knb::gtk
