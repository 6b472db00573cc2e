/*
 * Makes the installer's file in a fresh folder of the download root and keeps two descriptors of
 * it: one for writing and one read-only, checked to be the same file, from which start launches
 * it. Calls go create, write any number of times, seal_executable, then start, which refuses while
 * the writing descriptor is open. After create the file is opened through the folder's descriptor,
 * not through a path. remove runs from start after a launch and from the destructor, and does
 * nothing the second time.
 */
#include "private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "detached_start.h"
#include "folder_tree.h"

namespace knb::updater {
namespace {

using posix::UniqueFd;

// errno must still hold the failed call's code, so this is built before any further system call.
Error os_error(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

// A failed fstat on either side counts as not the same file.
bool same_file(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && posix::identity_of(sa) == posix::identity_of(sb);
}

}  // namespace

PrivateFile::PrivateFile(DownloadRoot root, DownloadRoot::Folder folder, std::string name, UniqueFd writing,
                         UniqueFd reading)
    : m_root(std::move(root)),
      m_folder(std::move(folder)),
      m_name(std::move(name)),
      m_writing(std::move(writing)),
      m_reading(std::move(reading)) {}

PrivateFile::~PrivateFile() { remove(); }

Result<PrivateFile> PrivateFile::create(const std::filesystem::path& root_path, std::string_view name) {
  Result<DownloadRoot> root = DownloadRoot::open_for_download(root_path);
  if (!root) return root.error();
  Result<DownloadRoot::Folder> folder = root->make_folder();
  if (!folder) return folder.error();
  const std::string file_name(name);
  const std::filesystem::path shown = root_path / folder->name / file_name;
  UniqueFd writing(
      ::openat(folder->fd.get(), file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!writing) {
    // Taken before remove_folder, whose own calls could change errno.
    Error failed = os_error("cannot create " + shown.string());
    root->remove_folder(folder->name);
    return failed;
  }
  // The start needs a descriptor that does not write; it is taken now, in the folder only we can
  // change, and checked to be the very file we write.
  UniqueFd reading(::openat(folder->fd.get(), file_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!reading || !same_file(reading.get(), writing.get())) {
    Error failed =
        reading ? Error{shown.string() + " changed while it was made"} : os_error("cannot open " + shown.string());
    ::unlinkat(folder->fd.get(), file_name.c_str(), 0);
    root->remove_folder(folder->name);
    return failed;
  }
  return PrivateFile(std::move(*root), std::move(*folder), file_name, std::move(writing), std::move(reading));
}

std::filesystem::path PrivateFile::path() const { return m_root.path() / m_folder.name / m_name; }

Status PrivateFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(m_writing.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("cannot write " + path().string());
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::success();
}

Status PrivateFile::seal_executable() {
  if (::fchmod(m_writing.get(), 0700) != 0) return os_error("cannot make " + path().string() + " executable");
  // A write that failed late (a full disk, a network file system) is reported by close.
  if (::close(m_writing.release()) != 0) return os_error("cannot close " + path().string());
  return Status::success();
}

Status PrivateFile::start(const std::vector<std::string>& arguments) {
  if (m_writing) return Error{path().string() + " is still open for writing"};
  Status started = start_detached(m_reading.get(), path().string(), arguments);
  // Only a successful start removes the file; after a failure it stays until the destructor.
  if (started) remove();
  return started;
}

void PrivateFile::remove() {
  if (!m_folder.fd) return;  // removed already, or moved from
  m_writing.reset();
  ::unlinkat(m_folder.fd.get(), m_name.c_str(), 0);
  // An empty folder descriptor marks the object as removed for later calls.
  m_folder.fd.reset();
  m_root.remove_folder(m_folder.name);
}

}  // namespace knb::updater
