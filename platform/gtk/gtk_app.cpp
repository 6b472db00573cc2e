/*
 * Carries out the shell's platform calls on GTK and WebKit. Calls from other threads that touch a
 * window or web view are run on the event loop through m_loop: call_and_wait where an answer is
 * needed (no answer means the loop did not run the task, reported as loop_gone), post or
 * run_or_post where the caller must not wait. m_windows maps labels to windows under
 * m_windows_mutex; it is filled in a loop task and emptied by window_destroyed, which ends the
 * application once the last window goes after setup. Exit runs shut_down once and quits the
 * GApplication, and a restart sets a flag before that exit.
 */
#include "gtk_app.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "folder_wipe.h"
#include "path_exists.h"
#include "platform/log.h"
#include "restart.h"
#include "web_context.h"
#include "window_state.h"

namespace knb::gtk {

namespace {

Error not_a_window() { return Error{"the window does not exist"}; }
Error loop_gone() { return Error{"the event loop did not answer"}; }

}  // namespace

void GtkApp::log_line(std::string_view line) { write_log_line(line); }

// Unset and not valid UTF-8 both read as absent; env_lookup_raw keeps any bytes, as a path.
std::optional<std::string> GtkApp::env_lookup(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
  return std::string(value);
}

// An empty path from app_data_folder_of means there is no such folder.
std::optional<std::filesystem::path> GtkApp::app_data_folder() {
  std::filesystem::path folder = app_data_folder_of(identifier());
  if (folder.empty()) return std::nullopt;
  return folder;
}

std::vector<std::string> GtkApp::process_arguments() { return m_args; }

// A failed open, a read error (bad) or text that is not valid UTF-8 give nullopt; an empty file
// reads as an empty string.
std::optional<std::string> GtkApp::read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string bytes = text.str();
  if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::nullopt;
  return bytes;
}

// Any error from status, a permission refusal included, reads as false, and status follows links,
// so a link to nothing reads as false; path_exists reports such errors instead.
bool GtkApp::file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

Result<bool> GtkApp::path_exists(const std::filesystem::path& path) { return gtk::path_exists(path); }

Status GtkApp::write_text_file(const std::filesystem::path& path, std::string_view text) {
  // GLib writes a temporary file beside it, flushes it to disk and renames it over the old one.
  GErrorOwner error;
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), error.out()))
    return Error{error.message()};
  return Status::success();
}

Status GtkApp::delete_file(const std::filesystem::path& path) {
  std::error_code ec;
  // remove answers false without an error when nothing is there; that is turned into an error, so
  // deleting a missing file fails.
  if (!std::filesystem::remove(path, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return Error{"cannot delete " + path.string() + ": " + ec.message()};
  return Status::success();
}

void GtkApp::thread_start(std::function<void()> body) {
  try {
    // Detached, so nothing joins it; run_guarded wraps the body.
    std::thread([body = std::move(body)] { run_guarded("thread", body); }).detach();
  } catch (const std::system_error& e) {
    // A thread the shell needs and cannot have is an internal failure: end at once.
    write_log_line(std::string("window shell: cannot start a thread: ") + e.what());
    std::_Exit(EXIT_FAILURE);
  }
}

void GtkApp::thread_sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

Result<WebViewHandle> GtkApp::build_webview_window(WebViewWindowBuilder builder) {
  auto built = m_loop.call_and_wait<Result<WebViewHandle>>([this, builder = std::move(builder)]() mutable
                                                           -> Result<WebViewHandle> {
    // A null context means the application is not running (not yet, or no longer).
    if (!m_web_context) return Error{"the application is not running"};
    // Windows are only built on the loop thread, so the label cannot be taken in between.
    if (find_webview_window(builder.label)) return Error{"a window labelled \"" + builder.label + "\" already exists"};
    std::string label = builder.label;
    auto window = GtkWebViewWindow::build(*this, std::move(builder));
    if (!window) return window.error();
    // The lock covers only the insertion: find_webview_window and window_of read the table from
    // other threads under the same mutex.
    std::lock_guard lock(m_windows_mutex);
    m_windows.emplace(label, *window);
    return WebViewHandle(*window);
  });
  if (!built) return loop_gone();
  return std::move(*built);
}

WebViewHandle GtkApp::find_webview_window(std::string_view label) {
  std::lock_guard lock(m_windows_mutex);
  auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : it->second;
}

// A handle of another kind, a destroyed window or one without a web view gives null, so a task
// that runs after the window went does nothing.
std::shared_ptr<GtkWebViewWindow> GtkApp::window_for(const WebViewHandle& handle) {
  auto window = std::dynamic_pointer_cast<GtkWebViewWindow>(handle);
  if (!window || window->destroyed() || !window->web_view()) return nullptr;
  return window;
}

std::shared_ptr<GtkWebViewWindow> GtkApp::window_of(WebKitWebView* web_view) {
  if (!web_view) return nullptr;
  std::lock_guard lock(m_windows_mutex);
  for (const auto& [label, window] : m_windows)
    if (!window->destroyed() && window->web_view() == web_view) return window;
  return nullptr;
}

void GtkApp::window_destroyed(const std::string& label) {
  bool none_left;
  {
    std::lock_guard lock(m_windows_mutex);
    m_windows.erase(label);
    // none_left is read under the same lock as the erase; exit is called after the lock is
    // released.
    none_left = m_windows.empty();
  }
  // With no window left there is nothing for the user to reach: the application ends normally.
  if (none_left && m_setup_done && !m_quitting) exit(0);
}

Status GtkApp::navigate_webview(const WebViewHandle& webview, const Url& url) {
  auto done = m_loop.call_and_wait<Status>([this, webview, href = url.href()]() -> Status {
    auto window = window_for(webview);
    if (!window) return not_a_window();
    window->load_own(href);
    return Status::success();
  });
  return done ? *done : Status(loop_gone());
}

Status GtkApp::leave_foreign_page(const WebViewHandle& webview, const Url& url) {
  // Posted, also on the loop: the page-load hook asks for this from inside WebKit's load signal,
  // and the web process must not be ended under that emission.
  bool posted = m_loop.post([this, webview, href = url.href()] {
    if (auto window = window_for(webview)) window->leave_page(href);
  });
  return posted ? Status::success() : Status(loop_gone());
}

Result<Url> GtkApp::get_webview_url(const WebViewHandle& webview) {
  auto answer = m_loop.call_and_wait<Result<Url>>([this, webview]() -> Result<Url> {
    auto window = window_for(webview);
    if (!window) return not_a_window();
    const char* uri = webkit_web_view_get_uri(window->web_view());
    if (!uri) return Error{"the web view has no address"};
    auto url = url_parse(uri);
    if (!url) return Error{std::string("the web view's address does not parse: ") + uri};
    return std::move(*url);
  });
  if (!answer) return loop_gone();
  return std::move(*answer);
}

// Without a callback the script's result is dropped.
Status GtkApp::run_page_script(const WebViewHandle& webview, std::string script, ScriptWorld world) {
  return run_page_script_with_result(webview, std::move(script), world, nullptr);
}

namespace {

struct ScriptCall {
  std::function<void(std::string)> callback;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  // Owned from the first line, so the ScriptCall is freed on every return, an exception in the
  // script included.
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GErrorOwner error;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out());
  if (!value) return;  // an exception in the script: no value, no callback
  GObjectRef<JSCValue> owned = GObjectRef<JSCValue>::adopt(value);
  // undefined has no JSON text; it reads as null, as a value that is not there.
  GCharOwner json(jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0));
  std::string text = json ? json.str() : "null";
  run_guarded("script result", [&] { call->callback(std::move(text)); });
}

}  // namespace

Status GtkApp::run_page_script_with_result(const WebViewHandle& webview, std::string script, ScriptWorld world,
                                           std::function<void(std::string json)> callback) {
  auto window = std::dynamic_pointer_cast<GtkWebViewWindow>(webview);
  if (!window) return not_a_window();
  // The shell world runs the script in the relay's named isolated world; nullptr runs it in the
  // page's own world.
  const char* world_name = world == ScriptWorld::Shell ? m_relay.world_name.c_str() : nullptr;
  bool posted = m_loop.run_or_post([this, webview, world_name, script = std::move(script),
                                    callback = std::move(callback)] {
    auto window = window_for(webview);
    if (!window) return;
    // Freed by on_script_done; without a callback no completion is asked for at all.
    auto* call = callback ? new ScriptCall{callback} : nullptr;
    webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), static_cast<gssize>(script.size()),
                                        world_name, nullptr, nullptr, call ? on_script_done : nullptr, call);
  });
  if (!posted) return loop_gone();
  // Checked after posting: a window found destroyed is reported, and the posted task finds no
  // window and does nothing.
  if (window->destroyed()) return not_a_window();
  return Status::success();
}

Status GtkApp::print_webview(const WebViewHandle& webview) {
  if (!std::dynamic_pointer_cast<GtkWebViewWindow>(webview)) return not_a_window();
  // The print dialog runs a nested loop until it is answered; it is opened from its own loop
  // task, so the page command that asked for it is answered first and nothing waits on it.
  bool posted = m_loop.post([this, webview] {
    auto window = window_for(webview);
    if (!window) return;
    // Adopted: the new operation is released when the dialog returns.
    auto operation = GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(window->web_view()));
    webkit_print_operation_run_dialog(operation.get(), window->window());
  });
  return posted ? Status::success() : Status(loop_gone());
}

void GtkApp::listen_app_event(std::string name, std::function<void(std::string payload)> handler) {
  std::lock_guard lock(m_events_mutex);
  // Handlers are kept as shared_ptr so emit_app_event can copy the list under the lock and run
  // them outside it; a handler added during an emission runs from the next one.
  m_event_handlers[name].push_back(std::make_shared<std::function<void(std::string)>>(std::move(handler)));
}

void GtkApp::emit_app_event(const std::string& name, const std::string& payload) {
  m_loop.run_or_post([this, name, payload] {
    std::vector<std::shared_ptr<std::function<void(std::string)>>> handlers;
    {
      std::lock_guard lock(m_events_mutex);
      auto it = m_event_handlers.find(name);
      if (it != m_event_handlers.end()) handlers = it->second;
    }
    for (const auto& handler : handlers) run_guarded("app event", [&] { (*handler)(payload); });
  });
}

void GtkApp::exit(int code) {
  m_loop.run_or_post([this, code] {
    // A second exit is a no-op, so the first code wins: exit(0) then exit(1) ends with 0.
    if (m_quitting) return;
    m_quitting = true;
    m_exit_code.store(code);
    shut_down();
    if (m_application) g_application_quit(G_APPLICATION(m_application.get()));
  });
}

std::optional<std::filesystem::path> GtkApp::home_folder() {
  const char* home = g_get_home_dir();
  // An empty home directory counts as none.
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home);
}

std::optional<std::filesystem::path> GtkApp::env_lookup_raw(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::filesystem::path(value);
}

std::vector<std::filesystem::path> GtkApp::webview_data_folders() {
  WebDataFolders folders = web_data_folders(identifier());
  // Always two folders, data then cache.
  return {folders.data, folders.cache};
}

Status GtkApp::create_folders(const std::filesystem::path& path) {
  std::error_code ec;
  // An existing folder is no error: create_directories reports none for it.
  std::filesystem::create_directories(path, ec);
  if (ec) return Error{"cannot create " + path.string() + ": " + ec.message()};
  return Status::success();
}

Status GtkApp::delete_folder_tree(const std::filesystem::path& path) {
  // Whatever spelling of a path the wipe is given, the shell's own state is not the web view's.
  return wipe_folder_tree(path, app_data_folder());
}

Status GtkApp::post_to_event_loop(std::function<void()> task) {
  if (!m_loop.post([task = std::move(task)] { run_guarded("posted task", task); })) return loop_gone();
  return Status::success();
}

void GtkApp::app_restart() {
  // The normal exit path first (the window state is saved), then run_app starts the program again.
  m_restart.store(true);
  // With the loop not running the program is restarted here, then exit(0) follows in either case.
  if (!m_loop.running()) restart_program(G_APPLICATION(m_application.get()));
  exit(0);
}

}  // namespace knb::gtk
