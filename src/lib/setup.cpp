#include "lib/setup.h"

#include <optional>

#include "bell/bell.h"
#include "build_settings.h"
#include "deeplink/deep_link.h"
#include "lib/main_window.h"
#include "nav/addresses.h"
#include "nav/navigation.h"
#include "offline/reachability.h"
#include "platform/fatal.h"
#include "signout/wipe_on_start.h"
#include "tray/close_to_tray.h"
#include "tray/tray_menu.h"
#include "updater/check_update.h"

namespace knb {

Url start_address(std::string_view start_text) {
  // The start text comes from a file: an address the main window may not show would load for a
  // moment and then be handed to the system browser at every start, so it counts as no address.
  std::optional<Url> parsed = url_parse(start_text);
  if (parsed && may_stay_in_main_window(*parsed)) return *parsed;
  std::optional<Url> start = url_parse(start_url());
  if (!start) fatal("START_URL cố định");
  return *start;
}

Status setup(App& app) {
  // A wipe asked for by the last sign-out runs first, before any web view exists, and may choose
  // the sign-in page as the start text; without it the start text is START_URL.
  std::string start_text = wipe_on_start(app);

  // Deep links from a second start and the command line still work without the registration, so
  // its failure is only reported.
  if (Status registered = app.deep_link_register_schemes(); !registered.ok())
    app.log_line("[app] không đăng ký được scheme kelu://: " + registered.error().message);
  app.listen_app_event(std::string(DEEP_LINK_EVENT), [&app](std::string payload) { on_deep_link_event(app, payload); });

  Result<WebViewHandle> main_window = build_main_window(app, start_address(start_text));
  if (!main_window) return main_window.error();

  // Close to tray: the handler that hides the main window instead of closing it. Without it the
  // window would simply close; the start goes on.
  (void)app.listen_window_events(*main_window, [&app](WindowEvent& event) { on_main_window_event(app, event); });
  // The tray menu and the tray icon, both fatal to the start when they cannot be made.
  if (Status tray = build_tray(app); !tray.ok()) return tray;

  start_updater(app);

  // Deep links given on the command line, handed over now that the main window exists.
  std::vector<std::string> arguments = app.process_arguments();
  if (!arguments.empty()) arguments.erase(arguments.begin());
  handle_deep_link_args(app, std::move(arguments));

  app.thread_start([&app] { run_bell_loop(app); });

  app.thread_start([&app] { run_startup_watchdog(app); });
  return Status::success();
}

}  // namespace knb
