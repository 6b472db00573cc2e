#include "offline/reachability.h"

#include "config/constants.h"
#include "nav/addresses.h"
#include "nav/navigation.h"

namespace knb {

std::string probe_url() { return portal_origin() + "/"; }

bool is_portal_reachable(App& app) {
  HeadProbeRequest request;
  request.url = probe_url();
  request.connect_timeout = PROBE_CONNECT_TIMEOUT;
  request.timeout = PROBE_TIMEOUT;
  request.max_redirects = PROBE_MAX_REDIRECTS;
  // Any status is an answer from the server; only a failure without a response means the portal
  // cannot be reached, and that failure is the result, not a line.
  return app.http_head_probe(request).ok();
}

void check_reachable_after_load(App& app, const WebViewHandle& webview) {
  if (is_portal_reachable(app)) return;
  (void)app.navigate_webview(webview, offline_url());
}

void run_startup_watchdog(App& app, std::chrono::milliseconds delay) {
  app.thread_sleep(delay);
  // A portal page that has loaded once is proof enough; the probe is not even sent then.
  if (PORTAL_LOADED.load()) return;
  if (is_portal_reachable(app)) return;
  WebViewHandle main = app.find_webview_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  (void)app.navigate_webview(main, offline_url());
}

}  // namespace knb
