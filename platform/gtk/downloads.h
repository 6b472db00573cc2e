// Every download of every web view goes through here: a window's download hook decides, and a
// download of a window without one is cancelled before anything is written. WebKit's own default
// (a file in the Downloads folder, or the home folder, under the page's name) never runs. An
// accepted download is written into a staging folder of its own (download_staging.h) and handed
// to the hook there when it is complete; the hook moves it to its place.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace knb::gtk {

class GtkApp;

// Loop thread, once per web context. Staging folders that an earlier run left are removed first,
// and so are the hidden temporaries of a move into Downloads that it did not finish.
void watch_downloads(GtkApp& app, WebKitWebContext* context);

// $XDG_CACHE_HOME/<identifier>-downloads, beside the web view's own cache.
std::filesystem::path download_staging_root(const GtkApp& app);

}  // namespace knb::gtk
