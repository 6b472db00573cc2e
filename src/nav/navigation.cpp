#include "nav/navigation.h"

#include <optional>
#include <string>

#include "nav/addresses.h"
#include "nav/opener.h"
#include "offline/reachability.h"
#include "platform/fatal.h"
#include "ua/ua_capture.h"

namespace knb {

std::atomic<bool> PORTAL_LOADED{false};

// The one list of what the main window may show. Every test works on the parsed address, so a
// look-alike host, another port or plain http is simply not a portal address. An about: page is
// the web view's empty page: the user has no address bar to leave it by, so a window sent there
// would show nothing until a restart.
bool may_stay_in_main_window(const Url& url) { return is_portal_url(url) || is_shell_url(url); }

namespace {

// A page the main window may not show leaves it. A web page goes to the browser, within the
// bounds `landings` keeps; an about: page is only left, as the browser has nothing to show of it.
// Either way the window goes back as after any landing, and the same bounds on returns hold.
void push_out_foreign_page(App& app, const WebViewHandle& webview, const Url& page, PageLoadEvent kind,
                           ForeignLandings& landings, SteadyTime now) {
  std::string href = page.href();
  const bool empty_page = is_about_url(page);
  const bool hand_off = !empty_page && landings.may_hand_off(href, now);
  const ForeignLandings::Way way = landings.next_way(kind == PageLoadEvent::Started, now);
  std::optional<Url> back = way == ForeignLandings::Way::Start ? url_parse(start_url()) : rest_page_url();
  if (!back) fatal("START_URL cố định");
  if (empty_page) {
    app.log_line("[nav] main frame rơi ra trang trống (" + href + ") — quay về " + back->href());
  } else {
    app.log_line("[nav] main frame rơi ra host lạ (" + href + ") — " +
                 (hand_off ? "đẩy ra trình duyệt và quay về " : "không đẩy ra trình duyệt lần nữa, quay về ") +
                 back->href());
  }
  if (hand_off) open_external(app, href);
  if (way == ForeignLandings::Way::StopHere) {
    app.log_line("[nav] không về được " + start_url() + " sau " + std::to_string(RETURNS_IN_A_ROW_MAX) +
                 " lần liền — dừng ở " + back->href());
  }
  // The foreign page is discarded, not merely navigated away from, so nothing it does can cancel
  // the way back. A failure leaves the window where it is; there is nothing better to do with it.
  (void)app.leave_foreign_page(webview, *back);
}

}  // namespace

bool on_navigation(App& app, const Url& target, UserActivation activation) {
  // Only the shell sends the window to its own pages, and those loads never come here. A page
  // (or a frame moving the top window) that took it to one would park it there: the offline page
  // never retries by itself. So a shell page is refused like any other page the window may not
  // show, and the opener refuses it in turn with its line.
  if (is_portal_url(target)) return true;
  // An empty page would leave the user nothing to go on with; the page stays where it is, and the
  // browser is not asked to show what it could not either.
  if (is_about_url(target)) return false;
  // Whatever leaves the window here needs the user's press, one request per press, as a new window
  // does. A web address the top document announced comes from the user's click anyway; a mail
  // address is asked about for any frame and never lands, so nothing else would bound how many
  // pre-written mails a page's script or a frame puts in front of the user.
  if (activation != UserActivation::Fresh) {
    app.log_line(external_refusal_line(target.href()));
    return false;
  }
  // open_external runs its own checks and writes its own line when it refuses.
  open_external(app, target.href());
  return false;
}

void on_page_load(App& app, const WebViewHandle& webview, const Url& page, PageLoadEvent kind,
                  ForeignLandings& landings, SteadyTime now) {
  // A redirect or a server-side move can land the main frame off the portal without a navigation
  // the hook could cancel, so every report is checked again, started and finished alike.
  if (!may_stay_in_main_window(page)) {
    push_out_foreign_page(app, webview, page, kind, landings, now);
    return;
  }
  if (kind != PageLoadEvent::Finished || !is_portal_url(page)) return;
  PORTAL_LOADED.store(true, std::memory_order_relaxed);
  landings.portal_finished(now);
  // Neither step waits: the capture answers later on the loop, the probe runs on its own thread.
  request_user_agent_capture(app, webview);
  app.thread_start([&app, webview] { check_reachable_after_load(app, webview); });
}

}  // namespace knb
