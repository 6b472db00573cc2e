#include "download_root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "folder_tree.h"
#include "private_folder.h"
#include "random_name.h"

namespace knb::updater {
namespace {

using posix::UniqueFd;

Error os_error(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

bool removed_meanwhile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

}  // namespace

Result<DownloadRoot> DownloadRoot::open_for_download(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::create_directories(root.parent_path(), ec);
  // A clean-up of another check may remove an empty root between our open and our lock; then it
  // is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return os_error("cannot make " + root.string());
    Result<UniqueFd> fd = posix::open_private_folder(root);
    if (!fd) return fd.error();
    // Shared: downloads run side by side; a clean-up waits until none holds it.
    if (::flock(fd->get(), LOCK_SH) != 0 && errno != ENOLCK) return os_error("cannot lock " + root.string());
    if (!removed_meanwhile(fd->get())) return DownloadRoot(root, std::move(*fd));
  }
  return Error{"cannot keep " + root.string() + ": it was removed again and again"};
}

Result<DownloadRoot::Folder> DownloadRoot::make_folder() const {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = posix::random_name("update-");
    if (name.empty()) return os_error("cannot name a folder in " + m_path.string());
    if (::mkdirat(m_fd.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return os_error("cannot make a folder in " + m_path.string());
    }
    UniqueFd fd(::openat(m_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return os_error("cannot open " + (m_path / name).string());
    return Folder{std::move(fd), std::move(name)};
  }
  return Error{"cannot make a folder in " + m_path.string()};
}

void DownloadRoot::remove_folder(const std::string& name) {
  ::unlinkat(m_fd.get(), name.c_str(), AT_REMOVEDIR);
  // Exclusive only when no other download holds the root; then nothing else is in it either.
  if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) ::rmdir(m_path.c_str());
}

void remove_download_leftovers(const std::filesystem::path& root) {
  Result<UniqueFd> fd = posix::open_private_folder(root);
  if (!fd) return;
  if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) return;
  if (Result<posix::Emptied> emptied = posix::empty_folder(fd->get(), root); emptied)
    ::rmdir(root.c_str());  // only an empty folder goes: a link or a filled folder in its place stays
}

}  // namespace knb::updater
