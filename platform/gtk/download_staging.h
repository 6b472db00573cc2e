// Where the web view writes a download until it is complete: a fresh folder of its own (0700)
// inside a root that only the user can write, under the user's cache. The web view's names (the
// file and its partial ".wkdownload" file) are never looked up in a folder where anything else
// could wait under them, and a download's partial file is never in the user's Downloads folder.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace knb::gtk {

class StagingFolder {
 public:
  // Makes `root` (0700) when it is missing, checks that it is the user's own and writable by no one
  // else, then a fresh folder in it.
  static Result<StagingFolder> create(const std::filesystem::path& root);

  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder();  // removes the folder and whatever is left in it (links are not followed)

  // The one file a download is written to.
  std::filesystem::path file() const { return m_folder / "download"; }

 private:
  explicit StagingFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}
  std::filesystem::path m_folder;
};

// Removes the folders that downloads of an earlier run left when it ended before they did.
void clear_staging_root(const std::filesystem::path& root);

}  // namespace knb::gtk
