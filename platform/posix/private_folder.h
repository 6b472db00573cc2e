// A folder of this user's own that no one else may write: the place where the updater's installers
// and the web view's downloads wait, so that nobody else can put a link or a file of theirs there.
#pragma once

#include <filesystem>

#include "platform/result.h"
#include "unique_fd.h"

namespace knb::posix {

// Opens the folder without following a link and checks it on the descriptor itself, so that what
// is checked is what is used. A link, something that is not a folder, a folder of another user or
// one that others may write is refused, with a message naming the path.
Result<UniqueFd> open_private_folder(const std::filesystem::path& path);

}  // namespace knb::posix
