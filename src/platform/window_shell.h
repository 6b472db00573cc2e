// The window shell as the shell's own logic sees it: the platform operations, named as the shell
// names them (`find_webview_window`, `navigate_webview`, `run_page_script`, ...). Backends live
// outside src/ (platform/gtk for GTK + WebKitGTK; the recording fake beside the tests); nothing in
// src/ includes a backend header.
//
// Threading: every window and web-view operation may be called from any thread. A backend carries
// it out on its event loop: at once when called there, posted otherwise; an operation that gives a
// value (get_webview_url) waits for the loop's answer. Callbacks (hooks, script results) always run
// on the event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/window_icon.h"
#include "platform/result.h"
#include "platform/updater.h"
#include "url/url.h"

namespace knb {

// One top-level window of the application with its one web view, found by its label. A handle
// keeps the backend's objects alive; operations on a window that has been destroyed fail.
class WebViewWindow {
 public:
  virtual ~WebViewWindow() = default;
  virtual const std::string& label() const = 0;
};
using WebViewHandle = std::shared_ptr<WebViewWindow>;

enum class PageLoadEvent { Started, Finished };

// The script worlds of a web view's top document. Both see the same DOM and storage; the shell's
// world has globals and built-ins of its own, which no script of the page can see, replace or call
// into, so what the shell's scripts do there cannot be watched or steered by the page.
enum class ScriptWorld { Page, Shell };

struct LogicalSize {
  int width = 0;
  int height = 0;
};

// What the web view reports to a window's download hook: a download about to start (the hook sets
// where the file is to go; false cancels it before anything is written) or one that has ended,
// reported once whatever the web view signals.
//
// The web view never writes at that destination: it writes into a private staging folder of the
// window shell's, where nothing of anyone else's waits under the names it writes (its partial
// file included). A successful download is handed to the hook there, and the hook puts it in its
// place (`move_file_no_replace`); whatever is left in the staging folder after the hook is removed.
enum class DownloadStage { Requested, Finished };
struct DownloadReport {
  DownloadStage stage = DownloadStage::Requested;
  Url source;
  // Requested: the destination the web view proposes (often only a suggested name), which the hook
  // replaces by the destination it wants. Finished: the staged file, or none when nothing was
  // saved.
  std::optional<std::filesystem::path> path;
  bool success = false;  // Finished only
  // Finished only: the destination the hook set when the download was requested.
  std::optional<std::filesystem::path> destination;
};

// What `move_file_no_replace` did.
enum class FileMove { Moved, NameTaken };

// One HEAD request by a new HTTP client (nothing shared with another request or the web view),
// through no proxy.
struct HeadProbeRequest {
  std::string url;
  std::chrono::seconds connect_timeout{0};
  std::chrono::seconds timeout{0};  // the whole request, from its start
  long max_redirects = 0;
};

// Which navigations a window's navigation hook is asked about. TopDocument: those of the window's
// top document (a backend that cannot always tell a frame's navigation from the top document's
// asks about those it can attribute, and about every one to a scheme only the system or the shell
// itself serves). EveryDocument: every navigation of the window, frames included, each before its
// request is sent, server redirects included, so that nothing the hook refuses is ever loaded there.
enum class NavigationScope { TopDocument, EveryDocument };

// Whether a request of a window's page is the first that one user's click or key press in the
// window stands behind. A page can ask for any number of windows or outside addresses in answer to
// one click: only the first of those requests is Fresh. A request that no input of the user stands
// behind is Spent as well. New-window requests and the navigations put to the navigation hook
// draw on the same press.
enum class UserActivation { Fresh, Spent };

// What `build_webview_window` needs. Hooks are only ever handed addresses that `url_parse`
// accepted; hooks that are left empty are not attached.
struct WebViewWindowBuilder {
  std::string label;
  Url url;                                  // first address, loaded as an outside address
  std::string init_script;                  // run at document start, top frame only, page's world
  std::string shell_script;                 // the same, in the shell's world
  // Judges what the window's pages ask for: links, forms, scripts, redirects. The shell's own loads
  // (the first address, navigate_webview, leave_foreign_page) are its decision already and are
  // never put to it. True lets the navigation go on. The activation is taken for each navigation
  // put to the hook, so a hook that hands the address out of the window can ask for a press.
  std::function<bool(const Url&, UserActivation)> on_navigation;
  NavigationScope navigation_scope = NavigationScope::TopDocument;
  std::function<void(const WebViewHandle&, const Url&, PageLoadEvent)> on_page_load;
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  std::optional<std::string> user_agent;    // absent: the web view's own
  // New-window requests (a link's target, window.open): the web view never opens a window of its
  // own for one, whether or not the hook is set; the hook decides what happens instead.
  std::function<void(const Url&, UserActivation)> on_new_window;
  // Without a download hook every download of the window is cancelled.
  std::function<bool(DownloadReport&)> on_download;
};

// An event of one window, as `listen_window_events` delivers it. A close request carries the means
// to keep the window open; the window closes after the handler unless it was kept open.
enum class WindowEventKind { CloseRequested, Resized, Moved, Focused, Unfocused };
class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : m_kind(kind) {}
  WindowEventKind kind() const { return m_kind; }
  void keep_window_open() { m_keep_open = true; }  // close requests only
  bool kept_open() const { return m_keep_open; }

 private:
  WindowEventKind m_kind;
  bool m_keep_open = false;
};

// Menus: text items with an id (no accelerator, enabled) and separators, in order.
struct MenuItem {
  std::string id;  // empty for a separator
  std::string label;
  bool separator = false;
};
struct Menu {
  std::vector<MenuItem> items;
};

// A mouse event on the tray icon, where the host delivers them.
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  bool pressed = false;  // clicks: pressed or released
};

// Whether a tray host (a panel or dock that shows status icons) shows the tray icon now. Stock
// GNOME runs none: there the icon exists for no one, and nothing can be reached through it.
enum class TrayHost { Present, Absent };

// What `tray_icon_build` needs. The handlers run on the event loop.
struct TrayIconBuilder {
  std::string id;
  std::string tooltip;
  std::optional<RgbaImage> icon;  // none: the icon has no image of its own
  Menu menu;
  bool menu_on_left_click = true;
  std::function<void(const std::string& item_id)> on_menu_event;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

// The running application, as the window shell hands it to the shell's handlers and threads.
// One App exists per process and it outlives every thread the shell starts, so handlers and
// threads keep a reference to it (the "clone of the application handle").
class App {
 public:
  virtual ~App() = default;

  // Diagnostics: one line on standard error.
  virtual void log_line(std::string_view line) = 0;

  // Environment, folders and files.
  virtual std::optional<std::string> env_lookup(std::string_view name) = 0;  // unset or not UTF-8: none
  virtual std::optional<std::filesystem::path> app_data_folder() = 0;        // APP_DATA_DIR
  virtual std::vector<std::string> process_arguments() = 0;                  // program path first
  virtual std::optional<std::string> read_text_file(const std::filesystem::path& path) = 0;  // whole, UTF-8
  virtual bool file_exists(const std::filesystem::path& path) = 0;  // false also when it cannot be looked at
  // Whether anything is at `path`, links followed: false only when nothing is there; an error when
  // its metadata cannot be read (a parent that may not be entered, a loop of links, a failing disk).
  virtual Result<bool> path_exists(const std::filesystem::path& path) = 0;
  // Replaces the whole file at once (a temporary file renamed over it), so a crash never leaves
  // half of it behind. The parent folder must exist.
  virtual Status write_text_file(const std::filesystem::path& path, std::string_view text) = 0;
  virtual Status delete_file(const std::filesystem::path& path) = 0;
  virtual std::optional<std::filesystem::path> downloads_folder() = 0;  // the user's Downloads folder
  // Moves the file `from` to `to` when nothing at all is at `to`; anything there (a link, also one
  // that points nowhere) gives NameTaken and leaves both as they were. Never replaces and never
  // writes through a link; works across file systems.
  virtual Result<FileMove> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Threads: a detached thread with the default stack size. A thread that cannot be started is an
  // internal failure: the backend ends the process at once.
  virtual void thread_start(std::function<void()> body) = 0;
  virtual void thread_sleep(std::chrono::milliseconds duration) = 0;

  // System services.
  virtual Status open_with_system(std::string_view url) = 0;
  virtual Status notification_show(std::string_view title, std::string_view body) = 0;
  // Registers the configuration's deep-link schemes ("kelu") for the current user, in order;
  // stops at the first failure with its error.
  virtual Status deep_link_register_schemes() = 0;
  // The deep-link service's look at a second start's arguments (program path first): exactly one
  // further argument that parses as an address of a configured scheme becomes its current link and
  // is emitted as "deep-link://new-url" with a one-element JSON array; any other list is ignored.
  virtual void deep_link_take_arguments(const std::vector<std::string>& args) = 0;
  // Blocks the calling thread for the whole request; never called on the event loop. The status
  // code of the response, whatever it is, or the failure that left no response.
  virtual Result<long> http_head_probe(const HeadProbeRequest& request) = 0;

  // Windows and web views.
  virtual Result<WebViewHandle> build_webview_window(WebViewWindowBuilder builder) = 0;
  virtual WebViewHandle find_webview_window(std::string_view label) = 0;  // null: none
  virtual Status navigate_webview(const WebViewHandle& webview, const Url& url) = 0;
  // Navigates away from a page that must not stay: the page is discarded first (its loading and
  // its scripts end), so nothing it does can cancel or delay the load of `url`.
  virtual Status leave_foreign_page(const WebViewHandle& webview, const Url& url) = 0;
  virtual Result<Url> get_webview_url(const WebViewHandle& webview) = 0;
  // Runs a script in the web view's top document, in the given world.
  virtual Status run_page_script(const WebViewHandle& webview, std::string script, ScriptWorld world) = 0;
  // The callback receives the value's JSON text, at most once, on the event loop.
  virtual Status run_page_script_with_result(const WebViewHandle& webview, std::string script, ScriptWorld world,
                                             std::function<void(std::string json)> callback) = 0;
  virtual Status print_webview(const WebViewHandle& webview) = 0;
  // Show, hide, restore from minimised and focus a top-level window. A hidden window keeps its web
  // view, its page and its label.
  virtual Status show_window(const WebViewHandle& window) = 0;
  virtual Status hide_window(const WebViewHandle& window) = 0;
  virtual Status unminimize_window(const WebViewHandle& window) = 0;
  // Minimises a top-level window: it leaves the screen and stays in the dock or taskbar and the
  // window switcher, from which the user brings it back.
  virtual Status minimize_window(const WebViewHandle& window) = 0;
  // Focus only: a hidden window is not shown by it (show_window does that).
  virtual Status focus_window(const WebViewHandle& window) = 0;
  // The handler receives every later event of that one window, on the event loop.
  virtual Status listen_window_events(const WebViewHandle& window, std::function<void(WindowEvent&)> handler) = 0;
  // A count sets the launcher/taskbar badge of the window's application; none clears it.
  virtual Status set_taskbar_badge(const WebViewHandle& window, std::optional<int64_t> count) = 0;

  // Application events ("deep-link://new-url" and the like), delivered on the event loop.
  virtual void listen_app_event(std::string name, std::function<void(std::string payload)> handler) = 0;

  // The tray: menu items, the menu, and the notification-area icon, kept for the life of the
  // process. The application's default window icon, when it has one.
  virtual Result<MenuItem> menu_item_new(std::string id, std::string label) = 0;
  virtual Result<MenuItem> menu_separator_new() = 0;
  virtual Result<Menu> menu_new(std::vector<MenuItem> items) = 0;
  virtual Status tray_icon_build(TrayIconBuilder builder) = 0;
  // Absent until the icon is built and while no tray host shows it.
  virtual TrayHost tray_host() = 0;
  virtual std::optional<RgbaImage> default_window_icon() = 0;

  // Configuration and services added while running.
  // A plugin's settings from the compiled-in configuration ("deep-link", "updater"); none else.
  virtual std::optional<nlohmann::json> app_config(std::string_view plugin_name) = 0;
  virtual Status add_plugin_at_runtime(UpdaterPlugin plugin) = 0;
  // Runs a task on the shared async runtime, detached; never on the event loop's thread.
  virtual void spawn_task(std::function<void()> task) = 0;
  // An updater from the registered updater service and the running version; an error when no
  // service was registered.
  virtual Result<std::unique_ptr<Updater>> updater_build() = 0;

  // `app_exit`: ends the event loop through the normal exit path (the window state is saved);
  // the process exits with `code`.
  virtual void exit(int code) = 0;

  // Sign-out and the wipe of the web view's data.
  virtual std::optional<std::filesystem::path> home_folder() = 0;  // the user's profile folder
  // An environment variable as the system holds it (a path need not be UTF-8); unset: none.
  virtual std::optional<std::filesystem::path> env_lookup_raw(std::string_view name) = 0;
  // Where this backend's web views keep their data (cookies, storage, caches, HSTS), so that a
  // wipe can find them wherever the desktop's folder settings put them.
  virtual std::vector<std::filesystem::path> webview_data_folders() = 0;
  virtual Status create_folders(const std::filesystem::path& path) = 0;       // with missing parents
  // Removes the folder with everything in it; success only when none of it is left. A link inside
  // is removed as a link, never followed; a folder that is itself a link is emptied where it
  // leads. The application-data folder is never removed, by whatever path it is reached.
  virtual Status delete_folder_tree(const std::filesystem::path& path) = 0;
  // Runs `task` once on the event loop; an error when the loop is gone.
  virtual Status post_to_event_loop(std::function<void()> task) = 0;
  // Ends this process through the exit path and starts the program again, with no arguments, as
  // the single running instance. A backend never returns from it.
  virtual void app_restart() = 0;
};

}  // namespace knb
