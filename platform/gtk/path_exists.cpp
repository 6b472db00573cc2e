#include "path_exists.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace knb::gtk {

Result<bool> path_exists(const std::filesystem::path& path) {
  struct stat st {};
  // Links are followed: a web view's folder may be a link, and the wipe empties where it leads.
  // A link that leads nowhere holds no data and counts as absent (ENOENT); kept as a failure, its
  // marker would stay and wipe every later session at each start.
  if (::stat(path.c_str(), &st) == 0) return true;
  // ENOTDIR: a file stands where a folder on the way should be, so nothing can be at the path.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return Error{"cannot look at " + path.string() + ": " + std::strerror(errno)};
}

}  // namespace knb::gtk
