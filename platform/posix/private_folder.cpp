#include "private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace knb::posix {

Result<UniqueFd> open_private_folder(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int err = errno;
    if (err != ELOOP && err != ENOTDIR) return Error{"cannot open " + path.string() + ": " + std::strerror(err)};
    // Only for the message: the open has refused it already.
    struct stat st {};
    bool link = err == ELOOP || (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    return Error{path.string() + (link ? " is a link" : " is not a folder")};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{"cannot read " + path.string() + ": " + std::strerror(errno)};
  if (st.st_uid != ::geteuid()) return Error{path.string() + " belongs to another user"};
  // Someone who could write it could take the place of our folder in it.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return Error{path.string() + " is writable by other users"};
  return fd;
}

}  // namespace knb::posix
