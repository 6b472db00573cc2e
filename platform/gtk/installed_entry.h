// Whether the application is installed with its own desktop entry (cmake --install puts one in a
// system data folder under the identifier's id). The per-user deep-link registration then names
// that entry instead of writing a second one of the same id, which would shadow it.
#pragma once

#include <string>
#include <vector>

namespace knb::gtk {

// True when a system data folder holds applications/`desktop_id` whose Exec starts `executable`
// (the same file) and whose MimeType lists the handler type of every scheme.
bool installed_entry_handles(const std::string& desktop_id, const std::string& executable,
                             const std::vector<std::string>& schemes);

}  // namespace knb::gtk
