// The token with which the desktop lets a started program bring its window forward: an
// xdg-activation token on Wayland (XDG_ACTIVATION_TOKEN) or a startup-notification id on X11
// (DESKTOP_STARTUP_ID). A second start hands its token to the running instance with its command
// line; the instance presents the main window with it, since compositors refuse to raise a window
// for a token its own process made. Written without GTK so that its checks are tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace knb::gtk {

// The keys of GApplication's platform data that carry the token, in the order they are preferred.
inline constexpr const char* ACTIVATION_TOKEN_KEY = "activation-token";
inline constexpr const char* STARTUP_ID_KEY = "desktop-startup-id";

// The token as it may be handed to GTK and the compositor: 1 to 1024 printable ASCII characters
// without spaces. The text comes from whichever process started the program, so anything else is
// dropped, and the window is then presented as it would be without a token.
std::optional<std::string> usable_activation_token(std::string_view text);

// The first usable token of the two the platform data may carry.
std::optional<std::string> pick_activation_token(std::optional<std::string_view> activation_token,
                                                 std::optional<std::string_view> startup_id);

// The X server time of the user's action, which a startup-notification id carries after its last
// "_TIME" ("…_TIME4242"); none when it carries no such time or a zero one.
std::optional<uint32_t> startup_id_time(std::string_view id);

}  // namespace knb::gtk
