// Whether anything is at a path, for the wipe of the web view's folders: only "no such file"
// means absent. A folder the process could not look at (a parent it may not enter, a loop of
// links, a failing disk) may still hold the old session, so it must not pass for gone. Free of GTK,
// so the backend's tests run it on the real file system.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace knb::gtk {

// True when the path's metadata can be read, links followed; false when nothing is there; an
// error naming the path otherwise.
Result<bool> path_exists(const std::filesystem::path& path);

}  // namespace knb::gtk
