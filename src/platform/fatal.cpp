#include "platform/fatal.h"

#include <cstdlib>

#include "platform/log.h"

namespace knb {

void fatal(std::string_view line) {
  // The line goes out through the same one-write helper as every other diagnostic line, so it is
  // complete on standard error before abort() tears the process down.
  write_log_line(line);
  std::abort();
}

}  // namespace knb
