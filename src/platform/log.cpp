#include "platform/log.h"

#include <unistd.h>

#include <string>

namespace knb {

void write_log_line(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 1);
  out.append(line);
  out.push_back('\n');
  const char* p = out.data();
  size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;  // standard error is gone: nothing else to report to
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace knb
