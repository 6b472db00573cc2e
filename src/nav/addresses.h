// The shell's fixed addresses and the tests that sort a parsed address into its class: portal,
// shell page, console, about:. Every navigation, page-load, new-window and download decision and
// the page commands' caller check rest on these.
#pragma once

#include <string>
#include <string_view>

#include "build_settings.h"
#include "url/url.h"

namespace knb {

inline constexpr std::string_view PORTAL_HOST = settings::PORTAL_HOST;
inline constexpr std::string_view CONSOLE_HOST = settings::CONSOLE_HOST;
inline constexpr std::string_view SHELL_SCHEME = "knbshell";
inline constexpr std::string_view ABOUT_SCHEME = "about";

std::string portal_origin();   // "https://" + PORTAL_HOST
std::string start_url();       // START_URL: PORTAL_ORIGIN + "/nimbo"
std::string login_url();       // LOGIN_URL: PORTAL_ORIGIN + "/login"
std::string shell_host();      // SHELL_HOST: "knbshell.localhost"
std::string offline_url_text();  // OFFLINE_URL on this platform

// OFFLINE_URL as the Windows build serves it: WebView2 answers the shell's scheme under an http
// host. WebKitGTK refuses a handler for "http", so this build serves its own pages under
// "knbshell://" + SHELL_HOST instead (offline_url_text()).
inline constexpr std::string_view OFFLINE_URL_WINDOWS = "http://knbshell.localhost/offline.html";

// Whether http(s)://SHELL_HOST addresses are the shell's own pages: true only where the web view
// serves the shell's scheme under that host (WebView2). WebKitGTK serves nothing there; it
// resolves every *.localhost name to this machine, so such an address is whatever local service
// listens on the port, a foreign page like any other.
inline constexpr bool SHELL_PAGES_OVER_HTTP = false;

bool is_portal_url(const Url& url);
bool is_shell_url(const Url& url);
bool is_console_url(const Url& url);
bool is_about_url(const Url& url);  // the about rule: scheme is exactly "about"

// The parsed OFFLINE_URL, a new value on every call. The text is fixed; a parse failure is an
// internal failure that ends the process.
Url offline_url();

}  // namespace knb
