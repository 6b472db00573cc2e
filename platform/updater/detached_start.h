// Starting a program that outlives this process, from an open descriptor of its file.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace knb::updater {

// Starts the program in the file open for reading at `program` with `arguments`, in a session of
// its own. It is executed from the descriptor (a script's interpreter reads it from "/dev/fd/3"),
// so what runs is the file that descriptor names, whatever its path names by then. The program
// gets the standard descriptors and, for a script, the one its interpreter reads: none of the
// others this process has open. `shown_path` is its first argument. Succeeds only once the
// program has been executed.
Status start_detached(int program, const std::string& shown_path, const std::vector<std::string>& arguments);

}  // namespace knb::updater
