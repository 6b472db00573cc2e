// The downloaded installer's home until it starts: a fresh folder (0700) in the download root,
// and in it one file created new (0600), reached only through descriptors. The file is started
// from the descriptor that was written and verified, never by its path, so nothing can take its
// place between the verification and the start. The file and its folder go with the object, or
// as soon as the installer has started.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "download_root.h"
#include "platform/result.h"
#include "unique_fd.h"

namespace knb::updater {

class PrivateFile {
 public:
  static Result<PrivateFile> create(const std::filesystem::path& root, std::string_view name);

  PrivateFile(PrivateFile&&) noexcept = default;
  PrivateFile& operator=(PrivateFile&&) = delete;
  ~PrivateFile();

  std::filesystem::path path() const;  // for messages only
  Status write(std::string_view bytes);
  // Makes the file executable by the user alone (0700) and closes its writing end: a file still
  // open for writing cannot be executed (ETXTBSY).
  Status seal_executable();
  // Starts the sealed file with `arguments` in a session of its own (start_detached). Its file
  // and folder are removed once it runs: it holds its program open, and needs no path.
  Status start(const std::vector<std::string>& arguments);

 private:
  PrivateFile(DownloadRoot root, DownloadRoot::Folder folder, std::string name, posix::UniqueFd writing,
              posix::UniqueFd reading);
  void remove();

  DownloadRoot m_root;
  DownloadRoot::Folder m_folder;
  std::string m_name;
  posix::UniqueFd m_writing;
  posix::UniqueFd m_reading;  // the same file, for the start
};

}  // namespace knb::updater
