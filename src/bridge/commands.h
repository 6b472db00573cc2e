// The bodies of the five page commands that are not about device links. Each begins with the
// caller check, handles its own failures (a line on standard error at most) and returns nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "platform/window_shell.h"

namespace knb {

// Card checkout host, wallet live host, wallet sandbox host; compared byte for byte with the
// parsed (lower-case) host.
inline constexpr std::array<std::string_view, 3> PAYMENT_HOSTS = settings::PAYMENT_HOSTS;
inline constexpr int64_t BADGE_MAX = 9999;

// SUPPORT_MAILTO: the support address with a fixed subject.
std::string support_mailto();

void ruvo_notify(App& app, const WebViewHandle& caller, std::optional<std::string> title,
                 std::optional<std::string> body, std::optional<std::string> path);
void ruvo_badge(App& app, const WebViewHandle& caller, std::optional<int64_t> count);
void ruvo_print(App& app, const WebViewHandle& caller);
void ruvo_open_pay(App& app, const WebViewHandle& caller, std::optional<std::string> url);
void nmb_action(App& app, const WebViewHandle& caller, std::optional<std::string> action);

}  // namespace knb
