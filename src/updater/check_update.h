// Update checks: when the window shell's updater service is switched on, when checks run, what a
// check does with what it finds, and what the user is told.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

enum class CheckKind { Automatic, Manual };

// The text of the updater's refusal to start without a key, as it stands in the log.
inline constexpr std::string_view UPDATER_OFF_LINE =
    "[updater] TẮT — chưa có `plugins.updater.pubkey` (xem doc đầu tệp updater)";

// Six hours between two automatic checks of the update thread.
inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL{21'600};

// True when the configuration's updater settings carry a public key that is a text, not blank
// once Unicode white space is trimmed from both ends. Without a key no update can be verified, so
// the updater stays off.
bool is_updater_configured(App& app);

// Returns at once. Switched off: a manual check shows why, an automatic one does nothing.
// Switched on: the check runs as a task of its own on the async runtime.
void check_update(App& app, CheckKind kind);

// The update task: build an updater, check, and act on the result (see the source).
void run_update(App& app, CheckKind kind);

// The body of the update thread: sleep one interval, then start an automatic check; forever. The
// interval is a parameter only so that tests need not wait six hours.
[[noreturn]] void run_update_loop(App& app, std::chrono::seconds interval = UPDATE_CHECK_INTERVAL);

// Setup's updater step: off without a key (one line), else register the service, check once and
// start the update thread. Never fatal to the start.
void start_updater(App& app);

}  // namespace knb
