// The per-user desktop entry that registers the application as the handler of its deep-link
// schemes. Written without GTK so that its quoting is tested on its own.
#pragma once

#include <string>
#include <vector>

namespace knb::gtk {

// The entry's text: the program started with the link as its one argument ("%u"). `wm_class` is the
// window class (and Wayland app_id) that the program's windows carry, so desktops tie them to it.
std::string deep_link_desktop_entry(const std::string& name, const std::string& executable,
                                    const std::vector<std::string>& schemes, const std::string& wm_class);

// An argument of the Exec key, quoted as the freedesktop Desktop Entry format asks: in double quotes
// with '"', '`', '$' and '\' escaped, every '%' doubled (field codes are expanded first), then every
// '\' doubled and line breaks and tabs escaped for the key's string value. A path with spaces,
// quotes or percent signs then reaches the program as one argument, unchanged.
std::string desktop_exec_quoted(const std::string& arg);

}  // namespace knb::gtk
