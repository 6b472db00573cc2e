/*
 * Removes a folder tree for the wipe, working through the descriptor of each parent folder so that
 * an entry is looked at and removed without following a link. A link at the top is opened: the
 * folder it leads to is emptied and kept, along with the link, while a link to anything else, or a
 * plain file, is only unlinked. The kept folder is turned into an identity once and compared at
 * every level, so any spelling of its path is spared. posix::empty_folder does the recursive
 * emptying, and its Emptied answer decides whether the top folder goes too.
 */
#include "folder_wipe.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "folder_tree.h"
#include "unique_fd.h"

namespace knb::gtk {
namespace {

using posix::Emptied;
using posix::FileIdentity;
using posix::UniqueFd;

// errno is read here, so this must be called straight after the failing call, before anything else
// can change errno.
Error os_error(const std::string& what, const std::filesystem::path& path) {
  return Error{what + " " + path.string() + ": " + std::strerror(errno)};
}

// Empties the open folder; true when the folder itself may go too.
Result<bool> empty(int folder, const std::filesystem::path& path, std::optional<FileIdentity> keep) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return os_error("cannot read", path);
  if (keep && posix::identity_of(st) == *keep) return false;
  Result<Emptied> emptied = posix::empty_folder(folder, path, keep);
  if (!emptied) return emptied.error();
  return *emptied == Emptied::Entirely;
}

// The top of the wipe is a link: it is opened following the link. ENOTDIR (a link to a file) and
// ENOENT (a link to nothing) remove the link alone.
Status wipe_linked(const std::filesystem::path& path, int parent, const std::string& name,
                   std::optional<FileIdentity> keep) {
  UniqueFd target(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!target) {
    // Nothing the web view could use is behind a link to no folder: only the link goes.
    if (errno != ENOTDIR && errno != ENOENT) return os_error("cannot open", path);
    if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) return os_error("cannot remove", path);
    return Status::success();
  }
  // The folder behind the link is emptied but never removed, whatever empty answers, so the link
  // still leads to a folder.
  Result<bool> emptied = empty(target.get(), path, keep);
  if (!emptied) return emptied.error();
  return Status::success();
}

}  // namespace

Status wipe_folder_tree(const std::filesystem::path& given, const std::optional<std::filesystem::path>& keep) {
  // "a/b/" names the folder b, as "a/b" does.
  std::filesystem::path path = given.has_filename() ? given : given.parent_path();
  // Resolved before anything is removed, so the kept folder is still recognised when it sits below
  // the wiped one.
  std::optional<FileIdentity> kept = keep ? posix::folder_identity(*keep) : std::nullopt;
  std::filesystem::path parent_path = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  UniqueFd parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A missing parent means nothing is there to remove: that counts as success.
  if (!parent) return errno == ENOENT ? Status::success() : Status(os_error("cannot open", parent_path));
  const std::string name = path.filename().string();

  struct stat st {};
  // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link at the top is told apart from the
  // folder it leads to.
  if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Status::success() : Status(os_error("cannot read", path));
  if (S_ISLNK(st.st_mode)) return wipe_linked(path, parent.get(), name, kept);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent.get(), name.c_str(), 0) != 0 && errno != ENOENT) return os_error("cannot remove", path);
    return Status::success();
  }
  // O_NOFOLLOW: should the folder be swapped for a link after the look above, the open fails
  // instead of following it.
  UniqueFd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return os_error("cannot open", path);
  Result<bool> emptied = empty(folder.get(), path, kept);
  if (!emptied) return emptied.error();
  // The folder goes only when emptied entirely; ENOENT is accepted because a folder already gone
  // is what was asked.
  if (*emptied && ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    return os_error("cannot remove", path);
  return Status::success();
}

}  // namespace knb::gtk
