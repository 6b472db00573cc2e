#include "nav/new_window.h"

#include <string>

#include "config/constants.h"
#include "nav/addresses.h"
#include "nav/opener.h"

namespace knb {

std::atomic<uint32_t> CONSOLE_WINDOW_COUNTER{0};

namespace {

void open_console_window(App& app, const Url& requested) {
  // fetch_add gives each request its own number even if two ever raced.
  uint32_t number = CONSOLE_WINDOW_COUNTER.fetch_add(1, std::memory_order_relaxed) + 1;
  std::string label = std::string(CONSOLE_LABEL_PREFIX) + std::to_string(number);
  WebViewWindowBuilder builder;
  builder.label = label;
  builder.url = requested;
  builder.title = std::string(CONSOLE_WINDOW_TITLE);
  builder.inner_size = CONSOLE_WINDOW_SIZE;
  builder.min_inner_size = CONSOLE_WINDOW_MIN_SIZE;
  // Only the filter: no page script, no user agent of ours, no page-load, new-window or download
  // hook. Its label is not "main", so its pages are granted no page command.
  builder.on_navigation = [](const Url& target, UserActivation) { return on_console_navigation(target); };
  // Every navigation, frames and redirects included, is judged before its request leaves: a page
  // judged only once it has loaded would already have run its scripts and received its form, and
  // a console window has no address bar that would tell the user where they are.
  builder.navigation_scope = NavigationScope::EveryDocument;
  Result<WebViewHandle> built = app.build_webview_window(std::move(builder));
  if (!built) {
    app.log_line("[nav] không dựng được cửa sổ " + label + " cho " + requested.href() + ": " +
                 built.error().message);
  }
  // On success the window shell owns the window until the user closes it; the handle goes here.
}

void load_in_main_window(App& app, const Url& requested) {
  WebViewHandle main = app.find_webview_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  // Focus only: a hidden main window stays hidden, as the page that asked is in that window.
  (void)app.navigate_webview(main, requested);
  (void)app.focus_window(main);
}

}  // namespace

void on_new_window(App& app, const Url& requested, UserActivation activation) {
  // As a browser's popup blocking does: a page may answer one click with any number of requests,
  // and only the first opens anything, so one click never floods the desktop with windows or
  // browser tabs.
  if (activation != UserActivation::Fresh) {
    app.log_line(external_refusal_line(requested.href()));
  } else if (is_console_url(requested)) {
    open_console_window(app, requested);
  } else if (!is_portal_url(requested)) {
    open_external(app, requested.href());
  } else {
    load_in_main_window(app, requested);
  }
}

bool on_console_navigation(const Url& target) { return is_console_url(target) || is_about_url(target); }

}  // namespace knb
