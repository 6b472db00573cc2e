/*
 * Makes and removes the per-download folders that downloads are staged in. create makes the root
 * if needed, checks that it is private and then makes a fresh "dl-" folder in it. The destructor
 * removes that folder recursively. clear_staging_root removes the "dl-" folders an earlier run
 * left behind.
 */
#include "download_staging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "private_folder.h"

namespace knb::gtk {

namespace {

constexpr std::string_view FOLDER_PREFIX = "dl-";

Error os_error(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

// A root that someone else could write to would let them put a link where the web view writes.
Status check_private_root(const std::filesystem::path& root) {
  Result<posix::UniqueFd> opened = posix::open_private_folder(root);
  return opened ? Status::success() : Status(opened.error());
}

}  // namespace

Result<StagingFolder> StagingFolder::create(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::create_directories(root.parent_path(), ec);
  // An existing root is reused, so its mode is not set by this call, and only check_private_root
  // vouches for it.
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return os_error("cannot make " + root.string());
  if (Status ok = check_private_root(root); !ok) return ok.error();
  std::string folder = (root / (std::string(FOLDER_PREFIX) + "XXXXXX")).string();
  // mkdtemp replaces the six X's in the buffer itself and makes the folder 0700, so `folder` then
  // holds the real path.
  if (!::mkdtemp(folder.data())) return os_error("cannot make a folder in " + root.string());
  return StagingFolder(std::filesystem::path(folder));
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept : m_folder(std::move(other.m_folder)) {
  // Emptied so the moved-from object's destructor removes nothing.
  other.m_folder.clear();
}

StagingFolder::~StagingFolder() {
  if (m_folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
}

void clear_staging_root(const std::filesystem::path& root) {
  if (!check_private_root(root)) return;
  std::error_code ec;
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec))
    if (entry.path().filename().string().rfind(FOLDER_PREFIX, 0) == 0) left.push_back(entry.path());
  for (const auto& folder : left) std::filesystem::remove_all(folder, ec);
}

}  // namespace knb::gtk
