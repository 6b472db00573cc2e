// Assembly of the application: the window shell's builder with its services, the page-command
// handler and the setup hook; then the compiled-in context, the application and its event loop.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/app_builder.h"

namespace knb {

inline constexpr std::string_view WINDOW_STATE_FILE = ".window-state.json";
// The context is a large value built in one go; a stack of its own keeps that independent of the
// main thread's limit.
inline constexpr size_t CONTEXT_THREAD_STACK = size_t{8} << 20;

// The builder as `run` hands it to the window shell: the five services in their order, the
// page-command handler and the setup hook.
AppBuilder assemble_app_builder();

// Builds the compiled-in context on `context_thread` and waits for it. A thread that cannot be
// started ends the process.
std::unique_ptr<const ShellContext> build_context_on_thread();

// The program: assembles, builds and runs the application. Never returns; a failure to build the
// application ends the process with a line on standard error.
[[noreturn]] void run();

}  // namespace knb
