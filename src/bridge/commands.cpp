#include "bridge/commands.h"

#include <algorithm>

#include "bridge/dispatch.h"
#include "config/constants.h"
#include "nav/addresses.h"
#include "nav/opener.h"
#include "notify/notifications.h"
#include "signout/logout_wipe.h"
#include "updater/check_update.h"

namespace knb {
namespace {

constexpr std::string_view OPEN_PAY_REFUSED =
    "[bridge] TỪ CHỐI openPay: host không nằm trong danh sách thanh toán";

// Only an https address whose parsed host is exactly one of the payment hosts leaves the shell
// from here. The host is compared after parsing, so capitals are folded and look-alikes such as
// "checkout.stripe.com.evil.example" or a trailing dot fail; the length check comes first so that
// an oversized text is never parsed.
bool is_payment_url(std::string_view text) {
  if (text.size() > EXTERNAL_URL_MAX) return false;
  std::optional<Url> url = url_parse(text);
  if (!url || url->scheme != "https" || !url->host) return false;
  return std::find(PAYMENT_HOSTS.begin(), PAYMENT_HOSTS.end(), *url->host) != PAYMENT_HOSTS.end();
}

void go_home(App& app) {
  WebViewHandle main = app.find_webview_window(MAIN_WINDOW_LABEL);
  std::optional<Url> start = url_parse(start_url());
  if (!main || !start) return;
  // Routine step: a failed navigation is dropped without a line, and the window stays as it is
  // (hidden in the tray or not).
  (void)app.navigate_webview(main, *start);
}

}  // namespace

std::string support_mailto() {
  return "mailto:" + std::string(settings::SUPPORT_EMAIL) + "?subject=KELU%20Nimbo%20app";
}

void ruvo_notify(App& app, const WebViewHandle& caller, std::optional<std::string> title,
                 std::optional<std::string> body, std::optional<std::string> /*path*/) {
  if (!is_trusted_caller(app, caller)) return;
  show_notification(app, truncate_chars(title.value_or(std::string(PRODUCT_NAME)), NOTIFY_TITLE_MAX),
                    truncate_chars(body.value_or(""), NOTIFY_BODY_MAX));
}

void ruvo_badge(App& app, const WebViewHandle& caller, std::optional<int64_t> count) {
  if (!is_trusted_caller(app, caller)) return;
  // The badge belongs to the main window, whichever web view sent the command.
  WebViewHandle main = app.find_webview_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  const int64_t c = std::clamp<int64_t>(count.value_or(0), 0, BADGE_MAX);
  Status status = app.set_taskbar_badge(main, c > 0 ? std::optional<int64_t>(c) : std::nullopt);
  if (!status) app.log_line("[bridge] không đặt được badge: " + status.error().message);
}

void ruvo_print(App& app, const WebViewHandle& caller) {
  if (!is_trusted_caller(app, caller)) return;
  Status status = app.print_webview(caller);
  if (!status) app.log_line("[bridge] không mở được hộp in: " + status.error().message);
}

void ruvo_open_pay(App& app, const WebViewHandle& caller, std::optional<std::string> url) {
  const bool trusted = is_trusted_caller(app, caller);
  if (!trusted || !url) return;
  if (!is_payment_url(*url)) {
    app.log_line(OPEN_PAY_REFUSED);
    return;
  }
  // Handed on exactly as received, not re-serialised; the opener checks it again.
  open_external(app, *url);
}

void nmb_action(App& app, const WebViewHandle& caller, std::optional<std::string> action) {
  if (!is_trusted_caller(app, caller)) return;
  const std::string name = action.value_or("");
  if (name == "home") {
    go_home(app);
  } else if (name == "logout_wipe") {
    logout_wipe(app);
  } else if (name == "check_update") {
    check_update(app, CheckKind::Manual);
  } else if (name == "mail_support") {
    open_external(app, support_mailto());
  } else {
    app.log_line("[bridge] nmb_action lạ — bỏ qua");
  }
}

}  // namespace knb
