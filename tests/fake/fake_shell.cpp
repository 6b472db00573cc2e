/*
 * Implements the recording fake shell behind FakeApp, and the fake updater and update it hands
 * out. Operations that record usually append their text to calls first, then answer an injected
 * failure if one is set, and only then change state, so a failed attempt still shows in calls but
 * leaves the fake's maps and windows as they were. Window operations reach their FakeWebView
 * through the handle. The updater and its updates keep a reference back to the FakeApp and write
 * into its calls and exit_code. Threads, spawned tasks, posted work and script callbacks are
 * stored rather than run, so the test decides when they run.
 */
#include "fake/fake_shell.h"

#include "config/generated.h"
#include "platform/deep_link_service.h"

namespace knb::testing {

namespace {
// Assumes the handle's window was made by this fake, through add_window or build_webview_window;
// the cast does not check it.
FakeWebView& fake(const WebViewHandle& h) { return static_cast<FakeWebView&>(*h); }
// The fake update service: its check answers what the test set, and its install either fails
// with the set error or throws InstallerStarted where the real one would end the process.
class FakeUpdate : public Update {
 public:
  FakeUpdate(FakeApp& app, std::string version) : m_app(app), m_version(std::move(version)) {}
  const std::string& version() const override { return m_version; }
  // exit_code is set to 0 before the throw, so a test that catches InstallerStarted also sees the
  // code a finished install would leave. A set fail_install returns instead, and exit_code stays
  // as it was.
  Error install(ChunkCallback, std::function<void()>) override {
    m_app.calls.push_back("update_install " + m_version);
    if (m_app.fail_install) return *m_app.fail_install;
    m_app.exit_code = 0;
    throw InstallerStarted{m_version};
  }

 private:
  FakeApp& m_app;
  std::string m_version;
};

class FakeUpdater : public Updater {
 public:
  explicit FakeUpdater(FakeApp& app) : m_app(app) {}
  // Three answers from check_answer: an error is passed on, an empty optional means no update, and
  // a version such as "2.1.0" gives a FakeUpdate carrying "2.1.0".
  Result<std::optional<std::unique_ptr<Update>>> check() override {
    m_app.calls.push_back("updater_check");
    if (!m_app.check_answer) return m_app.check_answer.error();
    if (!*m_app.check_answer) return std::optional<std::unique_ptr<Update>>{};
    return std::optional<std::unique_ptr<Update>>{std::make_unique<FakeUpdate>(m_app, **m_app.check_answer)};
  }

 private:
  FakeApp& m_app;
};

}  // namespace

// Starts from the compiled-in configuration, so app_config answers as the real app would until a
// test edits plugins.
FakeApp::FakeApp() : plugins(generated::shell_config().plugins) {}

std::shared_ptr<FakeWebView> FakeApp::add_window(const std::string& label) {
  auto w = std::make_shared<FakeWebView>(label);
  // A second window with the same label replaces the first in the map; the earlier pointer stays
  // alive, but lookups by label no longer find it.
  windows[label] = w;
  return w;
}

std::shared_ptr<FakeWebView> FakeApp::window(const std::string& label) {
  auto it = windows.find(label);
  // Null for an unknown label, and find_webview_window passes that on unchanged.
  return it == windows.end() ? nullptr : it->second;
}

void FakeApp::log_line(std::string_view line) {
  log.emplace_back(line);
  // Also written to calls, so a test can check the log's order against the other operations.
  calls.push_back("log " + std::string(line));
}

std::optional<std::string> FakeApp::env_lookup(std::string_view name) {
  calls.push_back("env " + std::string(name));
  auto it = env.find(std::string(name));
  if (it == env.end()) return std::nullopt;
  return it->second;
}

std::optional<std::filesystem::path> FakeApp::app_data_folder() { return data_folder; }

std::vector<std::string> FakeApp::process_arguments() { return args; }

std::optional<std::string> FakeApp::read_text_file(const std::filesystem::path& path) {
  calls.push_back("read " + path.string());
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

bool FakeApp::file_exists(const std::filesystem::path& path) {
  // A path with an injected metadata error counts as absent even if it is also in files. Links are
  // left out here; only move_file_no_replace sees them.
  if (fail_path_query.count(path) > 0) return false;
  return files.count(path) > 0 || unreadable.count(path) > 0 || folders.count(path) > 0;
}

Result<bool> FakeApp::path_exists(const std::filesystem::path& path) {
  // The injected error wins; otherwise the answer is the same as file_exists.
  if (auto it = fail_path_query.find(path); it != fail_path_query.end()) return it->second;
  return file_exists(path);
}

Status FakeApp::write_text_file(const std::filesystem::path& path, std::string_view text) {
  calls.push_back("write " + path.string());
  if (fail_write) return *fail_write;
  // A path that is also in unreadable stays there, so it still counts as existing after a later
  // delete from files.
  files[path] = std::string(text);
  return Status::success();
}

Status FakeApp::delete_file(const std::filesystem::path& path) {
  calls.push_back("delete " + path.string());
  if (fail_delete) return *fail_delete;
  // The path is removed from both maps; the sum is nonzero if either map held it. Folders are not
  // touched here, so deleting a folder's path answers "no such file".
  bool had = files.erase(path) + unreadable.erase(path) > 0;
  if (!had) return Error{"no such file"};
  return Status::success();
}

std::optional<std::filesystem::path> FakeApp::downloads_folder() { return downloads; }

Result<FileMove> FakeApp::move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  calls.push_back("move " + from.string() + " -> " + to.string());
  if (fail_move) return *fail_move;
  // The target counts as taken if it is a file, an unreadable file, a folder or a dangling link. A
  // target whose metadata query fails counts as free, because file_exists answers false for it.
  if (file_exists(to) || links.count(to) > 0) return FileMove::NameTaken;
  auto staged = files.find(from);
  // Only readable files can be moved; a source that is only in unreadable answers "no such file".
  if (staged == files.end()) return Error{"no such file"};
  files[to] = std::move(staged->second);
  files.erase(staged);
  return FileMove::Moved;
}

void FakeApp::thread_start(std::function<void()> body) {
  calls.push_back("thread");
  // The body is not run; a test runs it later by taking it from threads.
  threads.push_back(std::move(body));
}

void FakeApp::thread_sleep(std::chrono::milliseconds duration) {
  // Recorded before the hook runs, so a hook that throws to end a loop still leaves this sleep
  // recorded. Sleeps are not written to calls.
  sleeps.push_back(duration);
  if (on_sleep) on_sleep(duration);
}

Status FakeApp::open_with_system(std::string_view url) {
  calls.push_back("open " + std::string(url));
  if (fail_open) return *fail_open;
  opened.emplace_back(url);
  return Status::success();
}

Status FakeApp::notification_show(std::string_view title, std::string_view body) {
  calls.push_back("notify " + std::string(title));
  if (fail_notify) return *fail_notify;
  notifications.emplace_back(title, body);
  return Status::success();
}

Status FakeApp::deep_link_register_schemes() {
  calls.push_back("register_schemes");
  if (fail_register) return *fail_register;
  return Status::success();
}

void FakeApp::deep_link_take_arguments(const std::vector<std::string>& args) {
  calls.push_back("take_arguments " + std::to_string(args.size()));
  // Like the real service, emit on the loop at once: listeners run before this returns.
  std::optional<Url> link = deep_link_single_link(args, deep_link_schemes);
  if (!link) return;
  std::string payload = deep_link_event_payload(std::span<const Url>(&*link, 1));
  calls.push_back("emit deep-link://new-url " + payload);
  // operator[] adds an empty entry when nothing listens, so the loop then does nothing.
  for (auto& handler : app_event_handlers["deep-link://new-url"]) handler(payload);
}

Result<long> FakeApp::http_head_probe(const HeadProbeRequest& request) {
  calls.push_back("probe " + request.url);
  probes.push_back(request);
  // Each probe gets the same probe_answer; the request is kept so its fields can be checked.
  return probe_answer;
}

Result<WebViewHandle> FakeApp::build_webview_window(WebViewWindowBuilder builder) {
  calls.push_back("build_window " + builder.label + " " + builder.url.href());
  if (fail_build) return *fail_build;
  // The label and url are read before the builder is moved into the window, and current_url is set
  // so get_webview_url answers the built address.
  auto w = add_window(builder.label);
  w->current_url = builder.url;
  w->builder = std::move(builder);
  return WebViewHandle(w);
}

WebViewHandle FakeApp::find_webview_window(std::string_view label) {
  return window(std::string(label));
}

Status FakeApp::navigate_webview(const WebViewHandle& webview, const Url& url) {
  calls.push_back("navigate " + webview->label() + " " + url.href());
  auto& w = fake(webview);
  if (w.fail_navigate) return *w.fail_navigate;
  // current_url is not changed, so get_webview_url keeps answering the address the window was
  // built with.
  w.navigations.push_back(url.href());
  return Status::success();
}

Status FakeApp::leave_foreign_page(const WebViewHandle& webview, const Url& url) {
  calls.push_back("leave " + webview->label() + " " + url.href());
  auto& w = fake(webview);
  // Shares fail_navigate and navigations with navigate_webview; the two differ only in the word
  // written to calls.
  if (w.fail_navigate) return *w.fail_navigate;
  w.navigations.push_back(url.href());
  return Status::success();
}

Result<Url> FakeApp::get_webview_url(const WebViewHandle& webview) {
  return fake(webview).current_url;
}

Status FakeApp::run_page_script(const WebViewHandle& webview, std::string script, ScriptWorld world) {
  calls.push_back("script " + webview->label());
  auto& w = fake(webview);
  if (w.fail_script) return *w.fail_script;
  w.scripts.push_back(std::move(script));
  w.script_worlds.push_back(world);
  return Status::success();
}

Status FakeApp::run_page_script_with_result(const WebViewHandle& webview, std::string script, ScriptWorld world,
                                            std::function<void(std::string json)> callback) {
  calls.push_back("script_with_result " + webview->label());
  auto& w = fake(webview);
  if (w.fail_script) return *w.fail_script;
  w.scripts.push_back(std::move(script));
  w.script_worlds.push_back(world);
  // The callback is kept, not called; a test calls it with the JSON the page would have returned.
  w.script_callbacks.push_back(std::move(callback));
  return Status::success();
}

Status FakeApp::print_webview(const WebViewHandle& webview) {
  calls.push_back("print " + webview->label());
  auto& w = fake(webview);
  if (w.fail_print) return *w.fail_print;
  ++w.prints;
  return Status::success();
}

Status FakeApp::set_taskbar_badge(const WebViewHandle& window, std::optional<int64_t> count) {
  calls.push_back("badge " + window->label() + " " + (count ? std::to_string(*count) : "none"));
  auto& w = fake(window);
  // Counted before the failure check, so failed attempts count too, and badge keeps its earlier
  // value.
  ++w.badge_calls;
  if (w.fail_badge) return *w.fail_badge;
  w.badge = count;
  return Status::success();
}

Status FakeApp::show_window(const WebViewHandle& window) {
  calls.push_back("show " + window->label());
  auto& w = fake(window);
  if (w.fail_show) return *w.fail_show;
  w.visible = true;
  return Status::success();
}

Status FakeApp::hide_window(const WebViewHandle& window) {
  calls.push_back("hide " + window->label());
  auto& w = fake(window);
  if (w.fail_hide) return *w.fail_hide;
  w.visible = false;
  return Status::success();
}

Status FakeApp::unminimize_window(const WebViewHandle& window) {
  calls.push_back("unminimize " + window->label());
  auto& w = fake(window);
  if (w.fail_unminimize) return *w.fail_unminimize;
  w.minimized = false;
  return Status::success();
}

Status FakeApp::minimize_window(const WebViewHandle& window) {
  calls.push_back("minimize " + window->label());
  auto& w = fake(window);
  if (w.fail_minimize) return *w.fail_minimize;
  w.minimized = true;
  return Status::success();
}

Status FakeApp::focus_window(const WebViewHandle& window) {
  calls.push_back("focus " + window->label());
  auto& w = fake(window);
  // Changes no window state, whether it succeeds or fails.
  return w.fail_focus ? Status(*w.fail_focus) : Status::success();
}

Status FakeApp::listen_window_events(const WebViewHandle& window, std::function<void(WindowEvent&)> handler) {
  calls.push_back("listen_window " + window->label());
  auto& w = fake(window);
  // Unlike the per-window failures, this failure is set on the app and applies to every window.
  if (fail_listen_window) return *fail_listen_window;
  w.event_handlers.push_back(std::move(handler));
  return Status::success();
}

Result<MenuItem> FakeApp::menu_item_new(std::string id, std::string label) {
  calls.push_back("menu_item " + id + " " + label);
  // One 0-based counter covers both items and separators and grows even on failure. For example,
  // with fail_menu_entry_at 2, the calls item, separator, item fail on the second item. An empty
  // fail_menu_entry_at never matches. The counter is never reset, so a second menu continues the
  // count.
  if (fail_menu_entry_at == menu_entries_made++) return Error{"no menu item " + id};
  return MenuItem{std::move(id), std::move(label), false};
}

Result<MenuItem> FakeApp::menu_separator_new() {
  calls.push_back("menu_separator");
  if (fail_menu_entry_at == menu_entries_made++) return Error{"no separator"};
  // A separator is a MenuItem with an empty id and label and its flag set.
  return MenuItem{"", "", true};
}

Result<Menu> FakeApp::menu_new(std::vector<MenuItem> items) {
  calls.push_back("menu " + std::to_string(items.size()));
  if (fail_menu) return *fail_menu;
  return Menu{std::move(items)};
}

Status FakeApp::tray_icon_build(TrayIconBuilder builder) {
  calls.push_back("tray " + builder.id);
  if (fail_tray) return *fail_tray;
  tray = std::move(builder);
  return Status::success();
}

TrayHost FakeApp::tray_host() { return tray_host_answer; }

std::optional<RgbaImage> FakeApp::default_window_icon() { return window_icon; }

void FakeApp::listen_app_event(std::string name, std::function<void(std::string payload)> handler) {
  calls.push_back("listen " + name);
  app_event_handlers[name].push_back(std::move(handler));
}

std::optional<nlohmann::json> FakeApp::app_config(std::string_view plugin_name) {
  // The map's std::less<> comparator lets the string_view be looked up without building a string;
  // the caller gets a copy of the JSON.
  auto it = plugins.find(plugin_name);
  if (it == plugins.end()) return std::nullopt;
  return it->second;
}

Status FakeApp::add_plugin_at_runtime(UpdaterPlugin) {
  calls.push_back("add_plugin updater");
  if (fail_add_plugin) return *fail_add_plugin;
  return Status::success();
}

void FakeApp::spawn_task(std::function<void()> task) {
  calls.push_back("spawn_task");
  tasks.push_back(std::move(task));
}

Result<std::unique_ptr<Updater>> FakeApp::updater_build() {
  calls.push_back("updater_build");
  if (fail_updater_build) return *fail_updater_build;
  // A set updater_source takes precedence over the fake updater, but fail_updater_build is checked
  // first.
  if (updater_source) return updater_source();
  // The fake updater holds a reference to this app, so the app must outlive the updater and every
  // update it returns.
  return std::unique_ptr<Updater>(std::make_unique<FakeUpdater>(*this));
}

void FakeApp::exit(int code) {
  calls.push_back("exit " + std::to_string(code));
  // The process is not ended; a later exit or a started install overwrites the code.
  exit_code = code;
}

std::optional<std::filesystem::path> FakeApp::home_folder() { return home; }

std::optional<std::filesystem::path> FakeApp::env_lookup_raw(std::string_view name) {
  // Unlike env_lookup, this reads the separate raw_env map and is not recorded in calls.
  auto it = raw_env.find(std::string(name));
  if (it == raw_env.end()) return std::nullopt;
  return it->second;
}

std::vector<std::filesystem::path> FakeApp::webview_data_folders() { return own_webview_folders; }

Status FakeApp::create_folders(const std::filesystem::path& path) {
  calls.push_back("mkdirs " + path.string());
  if (fail_create_folders) return *fail_create_folders;
  // Only the given path is added, not its parents, so file_exists on a parent stays false unless
  // that parent is added too.
  folders.insert(path);
  return Status::success();
}

Status FakeApp::delete_folder_tree(const std::filesystem::path& path) {
  calls.push_back("rmtree " + path.string());
  if (auto it = fail_delete_tree.find(path); it != fail_delete_tree.end()) return it->second;
  // Only this exact path is removed; folders and files below it stay in their maps.
  folders.erase(path);
  return Status::success();
}

Status FakeApp::post_to_event_loop(std::function<void()> task) {
  calls.push_back("post");
  if (fail_post) return *fail_post;
  // Queued for the test to run; it is not run here.
  posted.push_back(std::move(task));
  return Status::success();
}

void FakeApp::app_restart() {
  calls.push_back("restart");
  // Only counted, so the test carries on after a restart.
  ++restarts;
}

}  // namespace knb::testing
