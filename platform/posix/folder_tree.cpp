/*
 * Removes a folder's contents through descriptors. empty_folder drives a Remover, whose empty
 * reads every name with entry_names before acting on any. It hands each name to remove_entry,
 * which unlinks anything that is not a folder and recurses into sub-folders opened with openat on
 * the parent's descriptor. The Remover's only state is the identity to keep and the first failure,
 * and the walk continues after a failure.
 */
#include "folder_tree.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace knb::posix {
namespace {

// errno is taken as an argument at the call site, before the string building here can change it.
Error os_error(const std::string& what, const std::filesystem::path& path, int error) {
  return Error{what + " " + path.string() + ": " + std::strerror(error)};
}

class Remover {
 public:
  explicit Remover(std::optional<FileIdentity> keep) : m_keep(keep) {}

  // True when the folder held the kept one, and so stays.
  bool empty(int folder, const std::filesystem::path& where) {
    Result<std::vector<std::string>> names = entry_names(folder, where);
    if (!names) {
      fail(names.error());
      return false;
    }
    // OR-ing, rather than returning early, keeps the walk going after a kept entry, so the kept
    // folder's siblings are still removed.
    bool kept = false;
    for (const std::string& name : *names) kept |= remove_entry(folder, name, where / name);
    return kept;
  }

  const std::optional<Error>& failure() const { return m_failure; }

 private:
  bool remove_entry(int folder, const std::string& name, const std::filesystem::path& where) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that has gone since the names were read counts as removed, not as a failure.
      if (errno != ENOENT) fail(os_error("cannot read", where, errno));
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) fail(os_error("cannot remove", where, errno));
      return false;
    }
    // O_NOFOLLOW: a folder replaced by a link since fstatat is refused here, never entered.
    UniqueFd sub(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub) {
      fail(os_error("cannot open", where, errno));
      return false;
    }
    if (::fstat(sub.get(), &st) != 0) {
      fail(os_error("cannot read", where, errno));
      return false;
    }
    // The identity comes from the opened descriptor, not from the earlier fstatat, so the
    // comparison is about the folder actually entered.
    if (m_keep && identity_of(st) == *m_keep) return true;
    // A folder that holds the kept one is neither removed nor reported, and its true result
    // travels up to its own parent.
    if (empty(sub.get(), where)) return true;
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      fail(os_error("cannot remove", where, errno));
    return false;
  }

  void fail(Error error) {
    // Only the first error is kept, so the reported path is the earliest failure in walk order.
    if (!m_failure) m_failure = std::move(error);
  }

  std::optional<FileIdentity> m_keep;
  std::optional<Error> m_failure;
};

}  // namespace

Result<std::vector<std::string>> entry_names(int folder, const std::filesystem::path& where) {
  // The stream owns the descriptor it is given, so it reads through a copy.
  int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return os_error("cannot read", where, errno);
  DIR* stream = ::fdopendir(copy);
  if (!stream) {
    int error = errno;
    ::close(copy);
    return os_error("cannot read", where, error);
  }
  ::rewinddir(stream);
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, so errno is cleared first; a non-zero value
  // afterwards means the read failed.
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int error = errno;
  ::closedir(stream);
  if (error != 0) return os_error("cannot read", where, error);
  return names;
}

FileIdentity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::optional<FileIdentity> folder_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return identity_of(st);
}

Result<Emptied> empty_folder(int folder, const std::filesystem::path& where, std::optional<FileIdentity> keep) {
  Remover remover(keep);
  bool kept = remover.empty(folder, where);
  if (remover.failure()) return *remover.failure();
  return kept ? Emptied::AroundTheKeptFolder : Emptied::Entirely;
}

}  // namespace knb::posix
