// The removal behind `delete_folder_tree`, for the wipe of the web view's data after a sign-out.
// Free of GTK, so the backend's tests run it on the real file system.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/result.h"

namespace knb::gtk {

// Removes the folder `path` with everything in it. Nothing inside is reached through a link: a
// link is removed as a link. When `path` itself is a link, the web view keeps its data in the
// folder the link leads to: that folder is emptied, and the link and the folder stay so the web
// view finds its place again; a link to anything else is removed. The folder `keep` (the shell's
// own state) is never removed, by whatever path it is reached. Success means nothing that was
// removable is left.
Status wipe_folder_tree(const std::filesystem::path& path, const std::optional<std::filesystem::path>& keep);

}  // namespace knb::gtk
