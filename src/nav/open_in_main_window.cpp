/*
 * Brings the main window forward and then loads the given address in it, so the user sees the page
 * even when the window was hidden or minimised.
 */
#include "nav/open_in_main_window.h"

#include <optional>

namespace knb {

void bring_window_forward(App& app, const WebViewHandle& window) {
  (void)app.show_window(window);
  (void)app.unminimize_window(window);
  (void)app.focus_window(window);
}

void open_in_main_window(App& app, std::string_view address) {
  WebViewHandle main = app.find_webview_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  bring_window_forward(app, main);
  // Runs after bring_window_forward, so the window still comes forward when the address fails to
  // parse.
  if (std::optional<Url> url = url_parse(address)) (void)app.navigate_webview(main, *url);
}

}  // namespace knb
