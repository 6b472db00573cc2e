// The two hooks that keep the main window on the portal: the navigation hook asked before every
// navigation, and the page-load hook that sees every started and finished main-frame page.
#pragma once

#include <atomic>
#include <string_view>

#include "nav/foreign_landings.h"
#include "platform/window_shell.h"
#include "url/url.h"

namespace knb {

// Set at every finished portal load in the main window and never cleared; the start-up watchdog
// reads it from its own thread. No other data is ordered by it.
extern std::atomic<bool> PORTAL_LOADED;

// What the main window may show: portal addresses and the shell's own pages.
bool may_stay_in_main_window(const Url& url);

// Judges what a page of the main window asks for (the shell's own loads never come here). True
// lets the navigation go on. An about: page is cancelled; anything else that is not a portal
// address, shell pages included, is cancelled and, when it is the first request of a user's press
// (`activation` Fresh), handed to the external opener.
bool on_navigation(App& app, const Url& target, UserActivation activation);

// A page that is neither a portal nor a shell page is pushed out and the window goes back to
// START_URL, within the bounds `landings` keeps for the main window: a web page goes to the
// external opener, an about: page (which a page or a frame sent the window to) only leaves. A
// finished portal page marks the portal as loaded. `now` is the time of the report.
void on_page_load(App& app, const WebViewHandle& webview, const Url& page, PageLoadEvent kind,
                  ForeignLandings& landings, SteadyTime now);

}  // namespace knb
