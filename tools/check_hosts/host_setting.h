// Hosts fixed at build time are compared byte for byte with what the URL parser makes of an
// address, so a host setting must be exactly what the parser writes for that host. A host the
// parser rewrites ("127.1" becomes "127.0.0.1", "My.Kelu.NET" becomes lower case) or refuses
// ("my.kelu.123" ends in a number, "xn--a.net" is no valid A-label) would build a shell that never
// recognises its own portal; the build stops instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace knb::tools {

// None when `host` parses, as the host of an https address, to exactly itself; else why not.
std::optional<std::string> host_setting_problem(std::string_view host);

}  // namespace knb::tools
