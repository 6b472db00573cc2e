// Smoke test of the GTK + WebKitGTK window shell against a real web view (run under Xvfb with a
// private session bus). Pages come from the application's own scheme; the checks run on a shell
// thread, as the shell's own threads use the window shell, and read the page's results back.
//
// Covered: the opener service's link script, the relay's internals object in the top frame only, commands granted / refused by the
// access control / unknown to the handler / dropped unanswered, the native handler out of reach
// of page scripts, the initialisation script in the top frame only, the navigation hook refusing
// an address, get_webview_url and script results from another thread, and the window-state file
// written on exit, a second start handing over its arguments, the deep-link scheme registration, the launcher badge and a notification.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/context.h"
#include "gtk_app.h"
#include "gtk_webview_window.h"
#include "platform/app_builder.h"

namespace {

using namespace knb;
using nlohmann::json;

const char* const INDEX_PAGE = R"(<!doctype html><html><body>
<iframe id="f" src="knbshell://app/frame.html"></iframe>
<iframe src="https://frame.example/embedded"></iframe>
<script>
const r = window.__results = { done: false };
r.internals = typeof window.__knbInternals;
r.init = window.__initRuns;
r.handlerVisible = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.knbInvoke);
r.shellGlobal = typeof window.__shellRuns;
window.addEventListener("popstate", (e) => { r.popState = JSON.stringify(e.state); });
const clickOn = (href, target, ctrl) => {
  const a = document.createElement("a");
  a.href = href;
  if (target) a.target = target;
  document.body.append(a);
  const ev = new MouseEvent("click", { bubbles: true, cancelable: true, ctrlKey: !!ctrl });
  a.dispatchEvent(ev);
  return ev.defaultPrevented;
};
r.blankTaken = clickOn("https://blank.example/", "_blank");
r.ctrlTaken = clickOn("mailto:a@example.com", "", true);
r.otherSchemeLeft = !clickOn("knbshell://app/other.html", "_blank");
const inv = window.__knbInternals.invoke;
const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: String(e && e.message) }));
Promise.all([
  settle(inv("granted", { n: 7 })),
  settle(inv("refused", {})),
  settle(inv("unhandled", {})),
  settle(inv("dropped", {})),
  settle(inv("granted", new Uint8Array([1, 2, 255]))),
  new Promise((ok) => document.getElementById("f").addEventListener("load", ok)),
]).then(([granted, refused, unhandled, dropped, raw]) => {
  const f = document.getElementById("f").contentWindow;
  Object.assign(r, { granted, refused, unhandled, dropped, raw,
    frameInternals: typeof f.__knbInternals, frameInit: typeof f.__initRuns, done: true });
});
</script></body></html>)";

const char* const FRAME_PAGE = "<!doctype html><p>frame</p>";

struct Observed {
  std::mutex mutex;
  std::vector<std::pair<std::string, UserActivation>> navigations;  // what the hook was asked, in order
  int finished_loads = 0;
  std::vector<std::string> second_args;
  std::string second_cwd;
};

int g_failures = 0;
void check(bool ok, const std::string& what) {
  std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
  if (!ok) ++g_failures;
}

std::unique_ptr<ShellContext> test_context() {
  auto context = std::make_unique<ShellContext>();
  context->config.identifier = "net.kelu.nimbo.smoke";
  context->config.product_name = "KELU Nimbo";
  context->config.plugins["deep-link"] = json{{"desktop", {{"schemes", {"kelu"}}}}};
  // One grant: the command "granted" for local pages (the test's scheme) in the window "main".
  CommandGrant grant;
  grant.context.page_class = PageClass::Local;
  grant.windows.push_back(*label_pattern_compile("main"));
  context->acl.allowed["granted"].push_back(std::move(grant));
  context->acl.allowed["unhandled"] = context->acl.allowed["granted"];
  context->acl.allowed["dropped"] = context->acl.allowed["granted"];
  return context;
}

// The shell's world: its own script at document start sends a command through its own internals
// object, which the window shell marks as the shell's.
const char* const SHELL_SCRIPT = R"(
window.__shellRuns = (window.__shellRuns || 0) + 1;
window.__results = { pageResults: typeof window.__knbTestPage };
window.__knbInternals.invoke("granted", { n: 8 }).then((v) => { window.__results.granted = v; });
// The frame moves the portal in place this way: the page's router must get the entry's state.
window.addEventListener("load", () => {
  history.pushState({ from: "shell" }, "", location.href);
  window.dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
});
)";

std::optional<json> page_results(App& app, const WebViewHandle& view, ScriptWorld world = ScriptWorld::Page) {
  auto promise = std::make_shared<std::promise<std::string>>();
  auto future = promise->get_future();
  auto once = std::make_shared<std::once_flag>();
  Status sent = app.run_page_script_with_result(view, "JSON.stringify(window.__results || null)", world,
                                                [=](std::string v) {
    std::call_once(*once, [&] { promise->set_value(v); });
  });
  if (!sent || future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  json outer = json::parse(future.get(), nullptr, false);
  if (!outer.is_string()) return std::nullopt;
  json inner = json::parse(outer.get<std::string>(), nullptr, false);
  if (!inner.is_object()) return std::nullopt;
  return inner;
}

// A press and release of the first mouse button in the middle of the web view, delivered as GTK
// delivers the display's input: the page sees the user's click.
void click_web_view(App& app, const WebViewHandle& view) {
  auto window = std::dynamic_pointer_cast<gtk::GtkWebViewWindow>(view);
  auto done = std::make_shared<std::promise<void>>();
  auto clicked = done->get_future();
  Status posted = app.post_to_event_loop([window, done] {
    GtkWidget* widget = window ? GTK_WIDGET(window->web_view()) : nullptr;
    GdkWindow* target = widget ? gtk_widget_get_window(widget) : nullptr;
    if (target) {
      GtkAllocation box;
      gtk_widget_get_allocation(widget, &box);
      const bool own_window = gtk_widget_get_has_window(widget);
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
      for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(target));
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = (own_window ? 0 : box.x) + box.width / 2.0;
        event->button.y = (own_window ? 0 : box.y) + box.height / 2.0;
        event->button.button = 1;
        gdk_event_set_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
      }
    }
    done->set_value();
  });
  if (posted) clicked.wait_for(std::chrono::seconds(5));
}

void run_checks(App& app, Observed& seen, const std::filesystem::path& state_file) {
  WebViewHandle view;
  std::optional<json> r;
  for (int i = 0; i < 200; ++i) {
    view = app.find_webview_window("main");
    if (view && (r = page_results(app, view)) && (*r)["done"] == true && r->contains("popState")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  check(r && (*r)["done"] == true, "page finished its calls");
  if (!r) return app.exit(1);
  std::cout << "     page results: " << r->dump() << std::endl;
  check((*r)["internals"] == "object", "internals object exists in the top frame");
  check((*r)["init"] == 1, "initialisation script ran once in the top frame, before the page");
  check((*r)["handlerVisible"] == false, "native message handler is not visible to the page");
  check((*r)["granted"]["ok"] == json({{"n", 7}, {"world", "page"}}),
        "granted command reaches the handler as the page's and its reply comes back");
  check((*r)["shellGlobal"] == "undefined", "the page does not see the shell's world");
  check((*r)["popState"] == R"({"from":"shell"})", "a popstate the shell's world sends reaches the page with its state");
  std::optional<json> shell = page_results(app, view, ScriptWorld::Shell);
  check(shell && (*shell)["granted"] == json({{"n", 8}, {"world", "shell"}}),
        "the shell's world sends as the shell: " + (shell ? shell->dump() : std::string("no results")));
  check(shell && (*shell)["pageResults"] == "undefined", "the shell's world has globals of its own");
  check((*r)["refused"].contains("err"), "command without a grant is refused");
  check((*r)["unhandled"]["err"] == "command unhandled not found", "command the handler declines gets not-found");
  check((*r)["dropped"].contains("err"), "command dropped unanswered is rejected, not left pending");
  check((*r)["raw"]["ok"] == "bytes:3", "raw bytes reach the handler as bytes");
  check((*r)["frameInternals"] == "undefined", "a frame gets no internals object");
  check((*r)["frameInit"] == "undefined", "a frame gets no initialisation script");
  check((*r)["blankTaken"] == true && (*r)["ctrlTaken"] == true,
        "opener script takes target=_blank and Ctrl clicks on web and mail links from the web view");
  check((*r)["otherSchemeLeft"] == true, "opener script leaves links of other schemes alone");

  auto url = app.get_webview_url(view);
  check(url && url->href() == "knbshell://app/index.html", "get_webview_url from a shell thread");

  // The hook refuses these addresses: a link of the top document that the user clicks, a mail
  // address set by a script with no input, and two set by the handler of the user's click; the page
  // must stay where it is. Only the first request of a press is the user's.
  check(app.run_page_script(view, "const a = document.createElement('a'); a.href = 'https://refused.example/x';"
                                  "a.id = 'cover'; a.style = 'position:fixed;inset:0;z-index:9;display:block';"
                                  "document.body.append(a);", ScriptWorld::Page).ok(),
        "script run from a shell thread");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  click_web_view(app, view);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  check(app.run_page_script(view, "document.getElementById('cover').remove(); location.href = 'mailto:someone@example.com'",
                            ScriptWorld::Page).ok(),
        "second script run");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  check(app.run_page_script(view, "const c = document.createElement('div'); c.id = 'mail-cover';"
                                  "c.style = 'position:fixed;inset:0;z-index:9';"
                                  "c.addEventListener('click', () => { location.href = 'mailto:first@example.com';"
                                  "  setTimeout(() => { location.href = 'mailto:second@example.com'; }, 100); });"
                                  "document.body.append(c);", ScriptWorld::Page).ok(),
        "mail-cover script run");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  click_web_view(app, view);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  check(app.run_page_script(view, "document.getElementById('mail-cover').remove();", ScriptWorld::Page).ok(),
        "mail-cover removed");
  url = app.get_webview_url(view);
  check(url && url->href() == "knbshell://app/index.html", "refused navigations leave the page in place");
  // The activation each time the hook was asked about `href`.
  auto asked = [&](const std::string& href) {
    std::lock_guard lock(seen.mutex);
    std::vector<UserActivation> found;
    for (const auto& [seen_href, activation] : seen.navigations)
      if (seen_href == href) found.push_back(activation);
    return found;
  };
  using Asked = std::vector<UserActivation>;
  check(asked("https://refused.example/x") == Asked{UserActivation::Fresh},
        "the navigation hook judged the link the user clicked, as the user's");
  check(asked("mailto:someone@example.com") == Asked{UserActivation::Spent},
        "the navigation hook judged a mail address set with no input, as no one's");
  check(asked("mailto:first@example.com") == Asked{UserActivation::Fresh},
        "a mail address set by the handler of the user's click is the user's");
  check(asked("mailto:second@example.com") == Asked{UserActivation::Spent},
        "a second one of the same click is not");
  check(asked("https://frame.example/embedded").empty(), "a frame's navigation is not the main window's");
  {
    std::lock_guard lock(seen.mutex);
    check(seen.finished_loads >= 1, "page-load hook reported the finished load");
  }
  // A click the page makes itself is no navigation of the user's: it is judged where it lands
  // (here nowhere, as nothing answers on that port), not by the hook. Last, as the page may go.
  check(app.run_page_script(view, "const b = document.createElement('a'); b.href = 'https://127.0.0.1:9/scripted';"
                                  "document.body.append(b); b.click();", ScriptWorld::Page).ok(),
        "third script run");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  check(asked("https://127.0.0.1:9/scripted").empty(), "a link the page's script clicks is not put to the hook");
  check(!std::filesystem::exists(state_file), "no window-state file before exit");

  // A second start of the same application hands its arguments over and ends with 0.
  std::string second = "cd /tmp && '" + std::filesystem::read_symlink("/proc/self/exe").string() +
                       "' --second 'kelu://a b' >/dev/null 2>&1";
  check(std::system(second.c_str()) == 0, "a second start exits with 0");
  {
    std::lock_guard lock(seen.mutex);
    check(seen.second_args.size() == 3 && seen.second_args[1] == "--second" && seen.second_args[2] == "kelu://a b",
          "the running instance received the second start's arguments");
    check(seen.second_cwd == "/tmp", "and its working folder");
  }

  Status registered = app.deep_link_register_schemes();
  check(registered.ok(), "deep-link scheme registered: " + (registered.ok() ? std::string("ok") : registered.error().message));
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme("kelu");
  check(handler && std::string(g_app_info_get_id(handler)) == "net.kelu.nimbo.smoke.desktop",
        "the registered desktop entry is the default handler of kelu:");
  if (handler) g_object_unref(handler);
  check(app.set_taskbar_badge(view, 5).ok() && app.set_taskbar_badge(view, std::nullopt).ok(),
        "launcher badge set and cleared on the session bus");
  Status shown = app.notification_show("KELU Nimbo", "smoke");
  check(shown.ok(), "notification shown: " + (shown.ok() ? std::string("ok") : shown.error().message));
  app.exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool second_start = argc > 1 && std::string(argv[1]) == "--second";
  char dir_template[] = "/tmp/knb-smoke-XXXXXX";
  std::filesystem::path home = mkdtemp(dir_template);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  const auto state_file = home / "config" / "net.kelu.nimbo.smoke" / ".window-state.json";

  Observed seen;
  AppBuilder builder = app_builder_new();
  builder.add_plugin(SingleInstancePlugin{[&](App&, std::vector<std::string> args, std::string cwd) {
    std::lock_guard lock(seen.mutex);
    seen.second_args = std::move(args);
    seen.second_cwd = std::move(cwd);
  }});
  builder.add_plugin(WindowStatePlugin{".window-state.json", kStateAll});
  builder.add_plugin(OpenerPlugin{});
  builder.set_invoke_handler([](App&, Invocation& call) {
    if (call.command == "granted") {
      if (call.payload.raw_bytes) {
        call.resolve(InvokeReply::text("bytes:" + std::to_string(call.payload.raw_bytes->size())));
      } else {
        json reply = call.payload.json;
        reply["world"] = call.world == ScriptWorld::Shell ? "shell" : "page";
        call.resolve(InvokeReply{reply, std::nullopt});
      }
      return true;
    }
    return call.command == "dropped";  // accepted and never answered
  });
  builder.register_async_uri_scheme("knbshell", [](App&, const SchemeRequest& request, auto respond) {
    bool frame = request.uri.find("frame.html") != std::string::npos;
    respond(SchemeResponse{200, "text/html", frame ? FRAME_PAGE : INDEX_PAGE, {}});
  });
  builder.set_setup_hook([&](App& app) -> Status {
    // A second start must never get this far: the running instance takes its arguments.
    if (second_start) return Error{"the second start ran its own setup"};
    WebViewWindowBuilder window;
    window.label = "main";
    window.url = *url_parse("knbshell://app/index.html");
    window.init_script = "window.__initRuns = (window.__initRuns || 0) + 1; window.__knbTestPage = 1;";
    window.shell_script = SHELL_SCRIPT;
    window.title = "smoke";
    window.inner_size = LogicalSize{800, 600};
    window.on_navigation = [&](const Url& url, UserActivation activation) {
      std::lock_guard lock(seen.mutex);
      seen.navigations.emplace_back(url.href(), activation);
      return url.scheme == "knbshell";
    };
    window.on_page_load = [&](const WebViewHandle&, const Url&, PageLoadEvent kind) {
      std::lock_guard lock(seen.mutex);
      if (kind == PageLoadEvent::Finished) ++seen.finished_loads;
    };
    auto built = app.build_webview_window(std::move(window));
    if (!built) return built.error();
    app.thread_start([&app, &seen, state_file] { run_checks(app, seen, state_file); });
    return Status::success();
  });

  auto app = build_app(std::move(builder), test_context());
  if (!app) {
    std::cerr << "build_app: " << app.error().message << std::endl;
    return 2;
  }
  int code = static_cast<gtk::GtkApp*>(app->get())->run();
  if (second_start) {
    std::filesystem::remove_all(home);
    std::_Exit(code);
  }
  check(code == 0, "application ended through exit(0)");
  json state = json::parse(std::ifstream(state_file), nullptr, false);
  check(state.is_object() && state.contains("main") && state["main"]["width"].get<int>() > 0,
        "window state written on exit");
  std::filesystem::remove_all(home);
  std::cout << (g_failures ? "FAILED" : "PASSED") << std::endl;
  std::_Exit(g_failures ? 1 : 0);
}
