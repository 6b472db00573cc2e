#include "nav/navigation.h"

#include <optional>
#include <string>

#include "lib/fatal.h"
#include "nav/addresses.h"
#include "nav/opener.h"
#include "ua/ua_capture.h"

namespace knb {

std::atomic<bool> PORTAL_LOADED{false};

// The one list of what the main window may show. Every test works on the parsed address, so a
// look-alike host, another port or plain http is simply not a portal address.
bool may_stay_in_main_window(const Url& url) {
  return is_portal_url(url) || is_shell_url(url) || is_about_url(url);
}

namespace {

void return_to_start(App& app, const WebViewHandle& webview) {
  std::optional<Url> start = url_parse(start_url());
  if (!start) fatal("START_URL cố định");
  // A failed navigation leaves the window where it is; there is nothing better to do with it.
  (void)app.navigate_webview(webview, *start);
}

void push_out_foreign_page(App& app, const WebViewHandle& webview, const Url& page) {
  std::string href = page.href();
  app.log_line("[nav] main frame rơi ra host lạ (" + href + ") — đẩy ra trình duyệt và quay về " +
               start_url());
  open_external(app, href);
  return_to_start(app, webview);
}

}  // namespace

bool on_navigation(App& app, const Url& target) {
  if (may_stay_in_main_window(target)) return true;
  // open_external runs its own checks and writes its own line when it refuses.
  open_external(app, target.href());
  return false;
}

void on_page_load(App& app, const WebViewHandle& webview, const Url& page, PageLoadEvent kind) {
  // A redirect or a server-side move can land the main frame off the portal without a navigation
  // the hook could cancel, so every report is checked again, started and finished alike.
  if (!may_stay_in_main_window(page)) {
    push_out_foreign_page(app, webview, page);
    return;
  }
  if (kind != PageLoadEvent::Finished || !is_portal_url(page)) return;
  PORTAL_LOADED.store(true, std::memory_order_relaxed);
  // Neither step waits: the capture answers later on the loop, the probe runs on its own thread.
  request_user_agent_capture(app, webview);
  // The start of one reachability probe for this load comes here.
}

}  // namespace knb
