// The folder where downloaded installers wait for their start: one per user, the user's own,
// writable by no one else (0700). It is opened once, refusing a link, and everything under it is
// made and used through that descriptor, so whoever can write the folders above it may rename or
// replace the path but never reaches what the updater verified.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"
#include "unique_fd.h"

namespace knb::updater {

class DownloadRoot {
 public:
  // Makes the root (0700) when it is missing and opens it for a download. A link, something that
  // is not a folder, a folder of another user or one that others may write is refused.
  static Result<DownloadRoot> open_for_download(const std::filesystem::path& root);

  // A fresh folder (0700) under the root, with its name.
  struct Folder {
    posix::UniqueFd fd;
    std::string name;
  };
  Result<Folder> make_folder() const;
  // Removes the folder `name` from the root (it must be empty), then the root itself when no
  // other download uses it.
  void remove_folder(const std::string& name);

  int fd() const { return m_fd.get(); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  DownloadRoot(std::filesystem::path path, posix::UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
  std::filesystem::path m_path;
  posix::UniqueFd m_fd;
};

// What earlier runs left (a download ended by a crash, a kill or the user's quit; the file of an
// installer that started) goes, and the root with it, unless a download of this user is under
// way. A root that fails the checks is someone else's and is not touched.
void remove_download_leftovers(const std::filesystem::path& root);

}  // namespace knb::updater
