#include "private_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace knb::updater {
namespace {

Error os_error(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

// A root that someone else could write to would let them swap our folder for theirs.
Status check_private_root(const std::filesystem::path& root) {
  struct stat st {};
  if (::lstat(root.c_str(), &st) != 0) return os_error("cannot read " + root.string());
  if (!S_ISDIR(st.st_mode)) return Error{root.string() + " is not a folder"};
  if (st.st_uid != ::geteuid()) return Error{root.string() + " belongs to another user"};
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return Error{root.string() + " is writable by other users"};
  return Status::success();
}

}  // namespace

PrivateFile::PrivateFile(std::filesystem::path folder, std::filesystem::path path, int fd)
    : m_folder(std::move(folder)), m_path(std::move(path)), m_fd(fd) {}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_path(std::move(other.m_path)), m_fd(other.m_fd) {
  other.m_fd = -1;
}

PrivateFile::~PrivateFile() {
  if (m_fd >= 0) ::close(m_fd);
}

Result<PrivateFile> PrivateFile::create(const std::filesystem::path& root, std::string_view name) {
  std::error_code ec;
  std::filesystem::create_directories(root.parent_path(), ec);
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return os_error("cannot make " + root.string());
  if (Status ok = check_private_root(root); !ok) return ok.error();
  std::string folder_template = (root / "update-XXXXXX").string();
  if (!::mkdtemp(folder_template.data())) return os_error("cannot make a folder in " + root.string());
  std::filesystem::path folder(folder_template);
  std::filesystem::path path = folder / std::string(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Error failed = os_error("cannot create " + path.string());
    std::filesystem::remove_all(folder, ec);
    return failed;
  }
  return PrivateFile(std::move(folder), std::move(path), fd);
}

Status PrivateFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("cannot write " + m_path.string());
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::success();
}

Status PrivateFile::seal_executable() {
  if (::fchmod(m_fd, 0700) != 0) return os_error("cannot make " + m_path.string() + " executable");
  // A file still open for writing cannot be executed (ETXTBSY).
  int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) return os_error("cannot close " + m_path.string());
  return Status::success();
}

void PrivateFile::discard() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
}

Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // glibc's posix_spawn returns only after the exec: a program that cannot start is an error here.
  int failed = ::posix_spawn(&pid, program_text.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return Error{"cannot start the installer: " + std::string(std::strerror(failed))};
  return Status::success();
}

}  // namespace knb::updater
