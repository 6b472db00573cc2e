#include "bell/bell.h"

#include <string>

namespace knb {
namespace {

constexpr std::string_view BELL_WINDOW_LABEL = "main";

// One pass. The window is looked up afresh each time and released at the end of the pass, so
// the thread never keeps a closed window alive; a missing window is a silent no-op.
void ring_bell(App& app) {
  WebViewHandle main_window = app.find_webview_window(BELL_WINDOW_LABEL);
  if (!main_window) return;
  Status handed_over = app.run_page_script(main_window, std::string(PORTAL_TICK_SCRIPT), ScriptWorld::Page);
  if (handed_over.ok())
    handed_over = app.run_page_script(main_window, std::string(FRAME_TICK_SCRIPT), ScriptWorld::Shell);
  if (!handed_over.ok())
    app.log_line("[bell] không gọi được __ruvoBellTick: " + handed_over.error().message);
}

}  // namespace

void run_bell_loop(App& app, std::chrono::milliseconds interval) {
  for (;;) {
    app.thread_sleep(interval);
    ring_bell(app);
  }
}

}  // namespace knb
