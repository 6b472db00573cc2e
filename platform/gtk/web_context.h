// The web context that every window's web view shares: where WebKit keeps the user's web data,
// the responders of the application's own URI schemes and, in test builds only, the end-to-end
// tests' certificate.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "g_handles.h"
#include "web_data_folders.h"

namespace knb::gtk {

class GtkApp;

// APP_DATA_DIR, $XDG_CONFIG_HOME/<identifier>; empty when there is none.
std::filesystem::path app_data_folder_of(const std::string& identifier);
// $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>, kept apart from APP_DATA_DIR
// (web_data_folders.h).
WebDataFolders web_data_folders(const std::string& identifier);

// Loop thread, after GTK is initialised.
GObjectRef<WebKitWebContext> make_web_context(GtkApp& app);

}  // namespace knb::gtk
