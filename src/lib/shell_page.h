// The responder of the shell's own scheme: every request, whatever its method, path or headers,
// gets the offline page.
#pragma once

#include <functional>
#include <string_view>

#include "platform/app_builder.h"

namespace knb {

// Nothing but the page's own inline style and images in data: addresses.
inline constexpr std::string_view SHELL_PAGE_CSP = "default-src 'none'; style-src 'unsafe-inline'; img-src data:";
inline constexpr std::string_view SHELL_PAGE_CONTENT_TYPE = "text/html; charset=utf-8";

// Answers through `respond` once, at once.
void serve_shell_page(App& app, const SchemeRequest& request, const std::function<void(SchemeResponse)>& respond);

}  // namespace knb
