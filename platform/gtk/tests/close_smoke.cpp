// A close request of the main window on a desktop without a tray host, in the real window shell
// (run under a Wayland compositor by tests/wayland/with_weston.sh): the shell's own close handler
// must leave the window reachable, minimised to the dock, not hidden where nothing brings it back.
//
// Weston's headless backend has no seat and no close binding, so the compositor cannot ask for the
// close itself. gtk_window_close asks for it the way GTK turns a compositor's close into one: a
// delete event through the window's "delete-event" handlers, which hand it to the shell's handler.
// The compositor's protocol log (KNB_WESTON_PROTOCOL_LOG) shows what the window asked of it.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gdk/gdkwayland.h>

#include "config/context.h"
#include "gtk_app.h"
#include "platform/app_builder.h"
#include "tray/close_to_tray.h"

namespace {

using namespace knb;

int g_failures = 0;
void check(bool ok, const std::string& what) {
  std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
  if (!ok) ++g_failures;
}

std::string read_file(const char* path) {
  std::ifstream in(path ? path : "");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits until the compositor's log holds a line matching `pattern`.
bool protocol_shows(const std::regex& pattern) {
  for (int i = 0; i < 50; ++i) {
    if (std::regex_search(read_file(std::getenv("KNB_WESTON_PROTOCOL_LOG")), pattern)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Runs `query` on the loop and gives its answer.
template <class T>
T on_loop(gtk::GtkApp& app, std::function<T()> query) {
  return app.loop().call_and_wait<T>(std::move(query)).value();
}

void run_checks(gtk::GtkApp& app) {
  WebViewHandle main = app.find_webview_window("main");
  auto* window = std::dynamic_pointer_cast<gtk::GtkWebViewWindow>(main)->window();
  check(on_loop<bool>(app, [] { return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()); }),
        "the window shell runs on the Wayland backend");
  check(protocol_shows(std::regex(R"(xdg_toplevel@\d+\.set_app_id\("net\.kelu\.nimbo\.smoke"\))")),
        "the toplevel's app_id is the application identifier");
  check(app.tray_host() == TrayHost::Absent, "no tray host shows the icon");

  check(app.post_to_event_loop([window] { gtk_window_close(window); }).ok(), "a close request is asked for");
  check(protocol_shows(std::regex(R"(xdg_toplevel@\d+\.set_minimized\(\))")),
        "the close request minimised the window to the dock");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  check(on_loop<bool>(app, [window] { return gtk_widget_get_visible(GTK_WIDGET(window)) != 0; }),
        "the window is still shown, not hidden");
  check(!std::regex_search(read_file(std::getenv("KNB_WESTON_PROTOCOL_LOG")),
                           std::regex(R"(xdg_toplevel@\d+\.destroy\(\))")),
        "the toplevel was not destroyed");
  check(app.find_webview_window("main") != nullptr, "the main window still lives under its label");
  app.exit(0);
}

std::unique_ptr<ShellContext> test_context() {
  auto context = std::make_unique<ShellContext>();
  context->config.identifier = "net.kelu.nimbo.smoke";
  context->config.product_name = "KELU Nimbo";
  return context;
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/knb-close-smoke-XXXXXX";
  std::filesystem::path home = mkdtemp(dir_template);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);

  AppBuilder builder = app_builder_new();
  builder.register_async_uri_scheme("knbshell", [](App&, const SchemeRequest&, auto respond) {
    respond(SchemeResponse{200, "text/html", "<!doctype html><p>smoke</p>", {}});
  });
  builder.set_setup_hook([](App& app) -> Status {
    WebViewWindowBuilder window;
    window.label = "main";
    window.url = *url_parse("knbshell://app/index.html");
    window.title = "smoke";
    window.inner_size = LogicalSize{800, 600};
    auto built = app.build_webview_window(std::move(window));
    if (!built) return built.error();
    // As setup does: the shell's close handler, then the tray, here with no host on the bus.
    if (Status listened = app.listen_window_events(*built, [&app](WindowEvent& e) { on_main_window_event(app, e); });
        !listened)
      return listened;
    TrayIconBuilder tray;
    tray.id = "main-tray";
    tray.tooltip = "KELU Nimbo";
    tray.menu.items.push_back(MenuItem{"quit", "Thoát", false});
    if (Status made = app.tray_icon_build(std::move(tray)); !made) return made;
    app.thread_start([&app] { run_checks(static_cast<gtk::GtkApp&>(app)); });
    return Status::success();
  });

  auto app = build_app(std::move(builder), test_context());
  if (!app) {
    std::cerr << "build_app: " << app.error().message << std::endl;
    return 2;
  }
  int code = static_cast<gtk::GtkApp*>(app->get())->run();
  check(code == 0, "application ended through exit(0)");
  std::filesystem::remove_all(home);
  std::cout << (g_failures ? "FAILED" : "PASSED") << std::endl;
  std::_Exit(g_failures ? 1 : 0);
}
