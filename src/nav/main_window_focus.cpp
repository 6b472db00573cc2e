#include "nav/main_window_focus.h"

#include <optional>

#include "config/constants.h"

namespace knb {

void bring_window_forward(App& app, const WebViewHandle& window) {
  // Each step is tried whatever the one before gave: a window that cannot be focused should
  // still show the page the user asked for.
  (void)app.show_window(window);
  (void)app.unminimize_window(window);
  (void)app.focus_window(window);
}

void open_in_main_window(App& app, std::string_view address) {
  WebViewHandle window = app.find_webview_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  bring_window_forward(app, window);
  std::optional<Url> url = url_parse(address);
  if (!url) return;
  (void)app.navigate_webview(window, *url);
}

}  // namespace knb
