// Putting a finished download in its place. The last step must not replace anything or write
// through anything: another download may have taken the name a moment ago, and a link may wait
// under it (pointing at a file elsewhere, or at nothing yet).
#pragma once

#include <filesystem>

#include "platform/result.h"
#include "platform/window_shell.h"

namespace knb::gtk {

// Moves `from` (a regular file) to `to` when no directory entry of that name exists; NameTaken
// leaves both as they were. Across file systems the file is copied into a file created new at `to`
// and the original removed.
Result<FileMove> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace knb::gtk
