// Putting a finished download in its place. The last step must not replace anything or write
// through anything: another download may have taken the name a moment ago, and a link may wait
// under it (pointing at a file elsewhere, or at nothing yet). And the name must never stand for
// less than the whole file: the user trusts a file under a download's name, and the next download
// of that name goes to "name (1)" beside it.
#pragma once

#include <filesystem>

#include "platform/result.h"
#include "platform/window_shell.h"

namespace knb::gtk {

// Moves `from` (a regular file) to `to` when no directory entry of that name exists; NameTaken
// leaves both as they were. The file's data reaches the disk before its new name does, and the
// name before the answer. Across file systems the copy is made where no one sees it: an unnamed
// file in the destination folder, or where its file system has none a hidden temporary there
// (".knb-download-" and 16 hexadecimal digits). Only the whole, flushed copy gets the name; a
// failed copy leaves nothing in the folder and `from` where it was.
Result<FileMove> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes from `folder` the hidden temporaries that a move stopped in the middle (a killed or
// crashed run) left there: regular files of exactly that name form, never a link (nor what it
// leads to), a folder or anything else, and no other name.
void remove_hidden_copies(const std::filesystem::path& folder);

}  // namespace knb::gtk
