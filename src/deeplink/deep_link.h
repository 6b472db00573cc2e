// Deep links and second starts: every "kelu" link — from the command line, from a second start or
// from the deep-link service's event — goes through `handle_deep_link`, which opens its checked
// portal page in the main window and brings the window back from the tray.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_shell.h"
#include "url/url.h"

namespace knb {

// The deep-link service's open-URL event; its payload is a JSON array of address texts.
inline constexpr std::string_view DEEP_LINK_EVENT = "deep-link://new-url";
inline constexpr std::string_view DEEP_LINK_REFUSED_LINE = "[deeplink] TỪ CHỐI deep link không hợp lệ";
inline constexpr std::string_view DEEP_LINK_NAVIGATION_FAILED = "[deeplink] không điều hướng được: ";

// One parsed link: another scheme is ignored, a refused link writes DEEP_LINK_REFUSED_LINE, an
// accepted one shows, restores and focuses the main window and navigates it.
void handle_deep_link(App& app, const Url& link);

// Each text that parses as an address, in order, to `handle_deep_link`; the others are skipped.
void handle_deep_link_args(App& app, std::vector<std::string> args);
void handle_deep_link_urls(App& app, const std::vector<Url>& links);

// The handler of DEEP_LINK_EVENT: a payload that is not a JSON array of addresses is dropped whole.
void on_deep_link_event(App& app, const std::string& payload);

// A second start's whole argument list (program path first), on this instance's loop: handed to
// the deep-link service, scanned for links, then the main window is brought forward. The working
// folder is not used: no argument is a path to resolve.
void on_second_instance(App& app, std::vector<std::string> args, std::string cwd);

// A JSON array whose every element is a string that parses as an address; nothing otherwise.
std::optional<std::vector<Url>> json_parse_url_list(std::string_view text);

}  // namespace knb
