#include "file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "folder_tree.h"
#include "random_name.h"
#include "unique_fd.h"

namespace knb::gtk {

namespace {

using posix::UniqueFd;

constexpr std::string_view HIDDEN_PREFIX = ".knb-download-";

Error os_error(const std::string& what, int code) { return Error{what + ": " + std::strerror(code)}; }

// The folder of a destination, open, and the name in it. Everything after the open goes through
// the folder's descriptor, so the check, the copy and the naming all happen in one folder. The
// folder itself may be a link (a Downloads folder kept on another disk); the name never is
// followed.
struct Place {
  UniqueFd folder;
  std::string name;
  std::filesystem::path path;  // for messages
};

Result<Place> open_place(const std::filesystem::path& to) {
  std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  std::string name = to.filename().string();
  if (name.empty() || name == "." || name == "..") return Error{"no file name in " + to.string()};
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return os_error("cannot open " + folder.string(), errno);
  return Place{std::move(fd), std::move(name), to};
}

// A name is recorded apart from the data: without this, a power cut soon after the rename can
// leave the name on an empty file. A folder's flush makes its new name last.
Status flush(int fd, const std::string& what) {
  if (::fsync(fd) != 0) return os_error("cannot write " + what, errno);
  return Status::success();
}

bool same_device(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The name is written to the disk on a best-effort basis: the file under it is whole already, and
// a failure here would only make the move look failed while the file sits under its name.
void flush_folder(const Place& place) { (void)::fsync(place.folder.get()); }

// What one attempt to name a file without replacing anything came to.
enum class Naming { Named, Taken, Unsupported, Failed };  // Failed: errno says why

// A rename that refuses a taken name; where the file system has none, a hard link, which refuses
// one too, and then the old name goes. Unsupported: neither works here (or the two folders are on
// different file systems).
Naming rename_no_replace(int from_folder, const char* from, const Place& place) {
  if (::renameat2(from_folder, from, place.folder.get(), place.name.c_str(), RENAME_NOREPLACE) == 0)
    return Naming::Named;
  if (errno == EEXIST) return Naming::Taken;
  if (errno == EXDEV) return Naming::Unsupported;
  if (errno != EINVAL && errno != ENOSYS) return Naming::Failed;
  if (::linkat(from_folder, from, place.folder.get(), place.name.c_str(), 0) == 0) {
    ::unlinkat(from_folder, from, 0);
    return Naming::Named;
  }
  if (errno == EEXIST) return Naming::Taken;
  if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EXDEV) return Naming::Unsupported;
  return Naming::Failed;
}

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

// The whole of `from`, from its start, into `to`, flushed to the disk.
Status fill(int from, int to, const Place& place) {
  if (::lseek(from, 0, SEEK_SET) != 0) return os_error("cannot read the download", errno);
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("cannot read the download", errno);
    if (n == 0) break;
    if (!write_all(to, buffer, static_cast<size_t>(n))) return os_error("cannot write " + place.path.string(), errno);
  }
  return flush(to, place.path.string());
}

// Neither a rename that refuses a taken name nor a hard link (some network and shared-folder file
// systems): the name is taken first with an empty file created new, which fails on anything under
// the name, links included, and the whole copy is renamed over that file of our own. The name
// shows an empty file only between those two steps, never part of the download.
Naming rename_over_reserved(const std::string& hidden, const Place& place) {
  UniqueFd reserved(::openat(place.folder.get(), place.name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!reserved) return errno == EEXIST ? Naming::Taken : Naming::Failed;
  if (::renameat(place.folder.get(), hidden.c_str(), place.folder.get(), place.name.c_str()) == 0)
    return Naming::Named;
  int error = errno;
  ::unlinkat(place.folder.get(), place.name.c_str(), 0);
  errno = error;
  return Naming::Failed;
}

Result<UniqueFd> create_hidden(const Place& place, std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = posix::random_name(HIDDEN_PREFIX);
    if (name.empty()) return os_error("cannot name a file in " + place.path.parent_path().string(), errno);
    UniqueFd fd(::openat(place.folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd) return fd;
    if (errno != EEXIST) return os_error("cannot create a file in " + place.path.parent_path().string(), errno);
  }
  return Error{"cannot create a file in " + place.path.parent_path().string()};
}

// For file systems without unnamed files: the copy goes into a hidden temporary in the folder and
// is renamed once whole. A run killed meanwhile leaves only the hidden file, which the next start
// removes (remove_hidden_copies).
Result<FileMove> copy_through_hidden(int source, const Place& place) {
  std::string hidden;
  Result<UniqueFd> copy = create_hidden(place, hidden);
  if (!copy) return copy.error();
  Status filled = fill(source, copy->get(), place);
  if (filled && ::close(copy->release()) != 0) filled = os_error("cannot write " + place.path.string(), errno);
  Naming naming = Naming::Failed;
  if (filled) {
    naming = rename_no_replace(place.folder.get(), hidden.c_str(), place);
    if (naming == Naming::Unsupported) naming = rename_over_reserved(hidden, place);
    if (naming == Naming::Failed) filled = os_error("cannot name " + place.path.string(), errno);
  }
  if (naming != Naming::Named) ::unlinkat(place.folder.get(), hidden.c_str(), 0);
  if (!filled) return filled.error();
  return naming == Naming::Named ? FileMove::Moved : FileMove::NameTaken;
}

// An unnamed file (O_TMPFILE) gets a name by a hard link from its descriptor, which refuses a
// taken name. AT_EMPTY_PATH needs a capability on many kernels; the descriptor's entry under
// /proc names the same file for everyone.
Naming link_unnamed(int fd, const Place& place) {
  if (::linkat(fd, "", place.folder.get(), place.name.c_str(), AT_EMPTY_PATH) == 0) return Naming::Named;
  if (errno == EEXIST) return Naming::Taken;
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), place.folder.get(), place.name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return Naming::Named;
  if (errno == EEXIST) return Naming::Taken;
  if (errno == EPERM || errno == EOPNOTSUPP) return Naming::Unsupported;
  return Naming::Failed;
}

// The copy is made in a file without a name, so until it is whole and flushed nobody sees it; a
// run killed meanwhile leaves nothing at all (the file goes with its last descriptor).
Result<FileMove> copy_unnamed(int source, const Place& place) {
  // 0666 less the umask, like any new file of the user's; it is only named once it is whole.
  UniqueFd copy(::openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!copy) {
    // The file system has no unnamed files (EOPNOTSUPP), or the kernel does not know the flag and
    // sees a folder opened for writing (EISDIR); some file systems answer EINVAL.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return copy_through_hidden(source, place);
    return os_error("cannot create a file in " + place.path.parent_path().string(), errno);
  }
  if (Status filled = fill(source, copy.get(), place); !filled) return filled.error();
  switch (link_unnamed(copy.get(), place)) {
    case Naming::Named: return FileMove::Moved;
    case Naming::Taken: return FileMove::NameTaken;
    case Naming::Unsupported:
      copy.reset();  // its room is needed for the second copy
      return copy_through_hidden(source, place);
    case Naming::Failed: break;
  }
  return os_error("cannot name " + place.path.string(), errno);
}

// Copying a large file only to find its name taken would cost a whole copy for nothing: a name
// taken now is answered at once, and only a name taken during the copy costs one.
Result<bool> name_taken(const Place& place) {
  struct stat st {};
  if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT) return false;
  return os_error("cannot look at " + place.path.string(), errno);
}

Result<FileMove> copy_no_replace(int source, const std::filesystem::path& from, const Place& place) {
  Result<bool> taken = name_taken(place);
  if (!taken) return taken.error();
  if (*taken) return FileMove::NameTaken;
  Result<FileMove> copied = copy_unnamed(source, place);
  if (copied && *copied == FileMove::Moved) {
    flush_folder(place);
    ::unlink(from.c_str());
  }
  return copied;
}

}  // namespace

Result<FileMove> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!source) return os_error("cannot open " + from.string(), errno);
  Result<Place> place = open_place(to);
  if (!place) return place.error();
  // Only a rename keeps the staged file's own data; across file systems the copy is flushed instead,
  // and flushing a large staged file there would cost a whole write for nothing.
  if (same_device(source.get(), place->folder.get())) {
    if (Status flushed = flush(source.get(), from.string()); !flushed) return flushed.error();
  }
  switch (rename_no_replace(AT_FDCWD, from.c_str(), *place)) {
    case Naming::Named: flush_folder(*place); return FileMove::Moved;
    case Naming::Taken: return FileMove::NameTaken;
    case Naming::Unsupported: return copy_no_replace(source.get(), from, *place);
    case Naming::Failed: break;
  }
  return os_error("cannot move " + from.string() + " to " + to.string(), errno);
}

void remove_hidden_copies(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  Result<std::vector<std::string>> names = posix::entry_names(fd.get(), folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!posix::is_random_name(name, HIDDEN_PREFIX)) continue;
    struct stat st {};
    // Should the file be swapped for a link or a folder after this look, unlinkat removes a link
    // as a link and refuses a folder: nothing is ever followed.
    if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(fd.get(), name.c_str(), 0);
  }
}

}  // namespace knb::gtk
