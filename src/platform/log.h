// The one writer of diagnostic lines: the line and a line break, in one write to standard error,
// so lines from several threads never interleave. Backends implement App::log_line with it.
#pragma once

#include <string_view>

namespace knb {

void write_log_line(std::string_view line);

}  // namespace knb
