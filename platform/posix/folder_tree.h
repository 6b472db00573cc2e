// Removing what a folder holds through descriptors, one level at a time, so that nothing inside it
// is ever reached through a link: a link is removed as a link and what it names stays, and a
// folder swapped for a link while the removal runs is refused, not followed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace knb::posix {

// Which file a path or descriptor names, whatever the path says.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity identity_of(const struct stat& st);

// The folder `path` leads to, links followed; none when it leads to no folder.
std::optional<FileIdentity> folder_identity(const std::filesystem::path& path);

// The names in the open folder `folder`, "." and ".." left out, all read before the caller acts
// on any: a directory stream that changes under it may skip entries. `where` names the folder in
// an error.
Result<std::vector<std::string>> entry_names(int folder, const std::filesystem::path& where);

// Everything inside the open folder `folder` goes, depth first. A folder whose identity is `keep`
// stays with all it holds, and so do the folders on the way to it. A failure does not stop the
// rest; the first one is the error, naming its path under `where`.
enum class Emptied { Entirely, AroundTheKeptFolder };
Result<Emptied> empty_folder(int folder, const std::filesystem::path& where,
                             std::optional<FileIdentity> keep = std::nullopt);

}  // namespace knb::posix
