// The page-command dispatcher that the window shell calls for every command that passed its access
// control, and the caller check with which every command body begins.
#pragma once

#include <array>
#include <string_view>

#include "platform/app_builder.h"
#include "platform/window_shell.h"

namespace knb {

// PAGE_COMMANDS, matched byte for byte.
inline constexpr std::array<std::string_view, 7> PAGE_COMMANDS = {
    "nmb_qr", "ruvo_notify", "nmb_action", "ruvo_badge", "ruvo_open_pay", "ruvo_print", "nmb_open_link",
};

// The commands of the portal's desktop interface, which any script of the portal's page may call.
// The others belong to the shell's own frame and are taken only from the shell's script world.
inline constexpr std::array<std::string_view, 4> PAGE_WORLD_COMMANDS = {
    "ruvo_notify", "ruvo_badge", "ruvo_print", "ruvo_open_pay",
};

// Returns false, without answering, for a name outside PAGE_COMMANDS. A frame command sent from
// the page's world is refused: nothing runs and the call is rejected. For the seven it reads the
// arguments, runs the body and answers the call exactly once: null, the text of nmb_qr, or the
// argument error of the first malformed argument (then nothing else runs).
bool dispatch_page_command(App& app, Invocation& call);

// True when the calling web view shows a portal address now. The page that sent the command may
// have been replaced since, so the web view is asked at this moment rather than trusting the
// address the access control saw.
bool is_trusted_caller(App& app, const WebViewHandle& webview);

}  // namespace knb
