#include "run_guarded.h"

#include <exception>
#include <string>

#include "platform/fatal.h"

namespace knb::gtk {

void run_guarded(const char* where, const std::function<void()>& body) noexcept {
  std::string line = std::string("window shell: exception in ") + where;
  try {
    body();
    return;
  } catch (const std::exception& e) {
    line += std::string(": ") + e.what();
  } catch (...) {
    line += ": unknown exception";
  }
  // Outside the handler: the exception object is gone before the process ends.
  fatal(line);
}

}  // namespace knb::gtk
