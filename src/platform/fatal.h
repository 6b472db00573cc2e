// Internal failures: a value fixed at build time that fails to parse, a thread that cannot start.
// Nothing sensible can follow such a failure, so the process ends at once without unwinding.
#pragma once

#include <string_view>

namespace knb {

// Writes `line` to standard error and aborts the process.
[[noreturn]] void fatal(std::string_view line);

}  // namespace knb
