// Every download of every web view goes through here: a window's download hook decides, and a
// download of a window without one is cancelled before anything is written. WebKit's own default
// (a file in the Downloads folder, or the home folder, under the page's name) never runs.
#pragma once

#include <webkit2/webkit2.h>

namespace knb::gtk {

class GtkApp;

// Loop thread, once per web context.
void watch_downloads(GtkApp& app, WebKitWebContext* context);

}  // namespace knb::gtk
