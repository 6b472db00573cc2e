// The recording fake of the window shell. Every operation is recorded in `calls`, in order, as one
// short text ("navigate main https://…"), and answers with what the test set up beforehand.
// Threads are not started: their bodies are kept in `threads` for the test to run.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/window_shell.h"

namespace knb::testing {

class FakeWebView : public WebViewWindow {
 public:
  explicit FakeWebView(std::string label) : m_label(std::move(label)) {}
  const std::string& label() const override { return m_label; }

  // What get_webview_url answers.
  Result<Url> current_url = Error{"no address yet"};
  std::vector<std::string> navigations;  // hrefs, in order
  std::vector<std::string> scripts;      // run_page_script and run_page_script_with_result
  std::vector<ScriptWorld> script_worlds;  // the world of each of them
  std::vector<std::function<void(std::string)>> script_callbacks;
  std::optional<int64_t> badge;
  int badge_calls = 0;
  int prints = 0;
  WebViewWindowBuilder builder;  // as given to build_webview_window

  // Failures to inject: a set Error makes that operation fail.
  std::optional<Error> fail_navigate, fail_script, fail_print, fail_badge;
  std::optional<Error> fail_show, fail_hide, fail_unminimize, fail_minimize, fail_focus;
  bool visible = true;
  bool minimized = false;
  std::vector<std::function<void(WindowEvent&)>> event_handlers;  // listen_window_events

 private:
  std::string m_label;
};

// Thrown by the fake update's install when it would have started the installer: the real one
// ends the process there and never returns.
struct InstallerStarted {
  std::string version;
};

class FakeApp : public App {
 public:
  FakeApp();

  // Set up by the test.
  std::map<std::string, std::string> env;
  std::optional<std::filesystem::path> data_folder = std::filesystem::path("/fake/appdata/net.kelu.nimbo");
  std::vector<std::string> args = {"/opt/kelu-nimbo/kelu-nimbo"};
  std::map<std::filesystem::path, std::string> files;          // readable UTF-8 files
  std::map<std::filesystem::path, std::string> unreadable;     // exist but do not read as text
  std::set<std::filesystem::path> links;                       // links that point nowhere: exist for no one but a move
  std::optional<Error> fail_move;
  std::optional<Error> fail_open, fail_notify, fail_build, fail_write, fail_delete, fail_register;
  std::vector<std::string> deep_link_schemes = {"kelu"};  // the configuration's desktop schemes
  std::optional<std::filesystem::path> downloads = std::filesystem::path("/home/u/Downloads");
  Result<long> probe_answer = 200L;  // what http_head_probe answers
  // Tray: the nth (0-based) menu_item_new / menu_separator_new call fails; menu and icon failures.
  std::optional<size_t> fail_menu_entry_at;
  std::optional<Error> fail_menu, fail_tray, fail_listen_window;
  std::optional<RgbaImage> window_icon;
  TrayHost tray_host_answer = TrayHost::Present;  // what tray_host answers

  // Recorded.
  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::deque<std::function<void()>> threads;
  std::vector<std::chrono::milliseconds> sleeps;
  std::map<std::string, std::vector<std::function<void(std::string)>>> app_event_handlers;
  std::map<std::string, std::shared_ptr<FakeWebView>> windows;
  std::vector<HeadProbeRequest> probes;
  std::optional<int> exit_code;
  std::optional<TrayIconBuilder> tray;  // as given to tray_icon_build
  size_t menu_entries_made = 0;

  // Sign-out and wipe.
  std::optional<std::filesystem::path> home = std::filesystem::path("/home/user");
  std::map<std::string, std::filesystem::path> raw_env;
  std::vector<std::filesystem::path> own_webview_folders;
  std::set<std::filesystem::path> folders;                     // existing folders
  std::map<std::filesystem::path, Error> fail_delete_tree;     // per folder
  // Paths whose metadata cannot be read (a parent the user may not enter, a loop of links, a
  // failing disk): path_exists answers the error, and file_exists no.
  std::map<std::filesystem::path, Error> fail_path_query;
  std::optional<Error> fail_create_folders, fail_post;
  std::deque<std::function<void()>> posted;                    // post_to_event_loop, not yet run
  int restarts = 0;
  // The updater service. `plugins` starts as the compiled-in configuration's.
  std::map<std::string, nlohmann::json, std::less<>> plugins;
  std::optional<Error> fail_add_plugin, fail_updater_build, fail_install;
  // What the fake updater's check answers: an error, no update (none) or an update's version.
  Result<std::optional<std::string>> check_answer = std::optional<std::string>{};
  std::deque<std::function<void()>> tasks;  // spawn_task's tasks, for the test to run
  // When set, updater_build hands out this source's updaters (a real service) instead of the fake's.
  std::function<Result<std::unique_ptr<Updater>>()> updater_source;

  // A sleep hook lets a test stop a loop that never returns: throw from it.
  std::function<void(std::chrono::milliseconds)> on_sleep;

  std::shared_ptr<FakeWebView> add_window(const std::string& label);
  std::shared_ptr<FakeWebView> window(const std::string& label);

  void log_line(std::string_view line) override;
  std::optional<std::string> env_lookup(std::string_view name) override;
  std::optional<std::filesystem::path> app_data_folder() override;
  std::vector<std::string> process_arguments() override;
  std::optional<std::string> read_text_file(const std::filesystem::path& path) override;
  bool file_exists(const std::filesystem::path& path) override;
  Result<bool> path_exists(const std::filesystem::path& path) override;
  Status write_text_file(const std::filesystem::path& path, std::string_view text) override;
  Status delete_file(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> downloads_folder() override;
  Result<FileMove> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void thread_start(std::function<void()> body) override;
  void thread_sleep(std::chrono::milliseconds duration) override;
  Status open_with_system(std::string_view url) override;
  Status notification_show(std::string_view title, std::string_view body) override;
  Status deep_link_register_schemes() override;
  void deep_link_take_arguments(const std::vector<std::string>& args) override;
  Result<long> http_head_probe(const HeadProbeRequest& request) override;
  Result<WebViewHandle> build_webview_window(WebViewWindowBuilder builder) override;
  WebViewHandle find_webview_window(std::string_view label) override;
  Status navigate_webview(const WebViewHandle& webview, const Url& url) override;
  Status leave_foreign_page(const WebViewHandle& webview, const Url& url) override;
  Result<Url> get_webview_url(const WebViewHandle& webview) override;
  Status run_page_script(const WebViewHandle& webview, std::string script, ScriptWorld world) override;
  Status run_page_script_with_result(const WebViewHandle& webview, std::string script, ScriptWorld world,
                                     std::function<void(std::string json)> callback) override;
  Status print_webview(const WebViewHandle& webview) override;
  Status set_taskbar_badge(const WebViewHandle& window, std::optional<int64_t> count) override;
  Status show_window(const WebViewHandle& window) override;
  Status hide_window(const WebViewHandle& window) override;
  Status unminimize_window(const WebViewHandle& window) override;
  Status minimize_window(const WebViewHandle& window) override;
  Status focus_window(const WebViewHandle& window) override;
  Status listen_window_events(const WebViewHandle& window, std::function<void(WindowEvent&)> handler) override;
  Result<MenuItem> menu_item_new(std::string id, std::string label) override;
  Result<MenuItem> menu_separator_new() override;
  Result<Menu> menu_new(std::vector<MenuItem> items) override;
  Status tray_icon_build(TrayIconBuilder builder) override;
  TrayHost tray_host() override;
  std::optional<RgbaImage> default_window_icon() override;
  void listen_app_event(std::string name, std::function<void(std::string payload)> handler) override;
  std::optional<nlohmann::json> app_config(std::string_view plugin_name) override;
  Status add_plugin_at_runtime(UpdaterPlugin plugin) override;
  void spawn_task(std::function<void()> task) override;
  Result<std::unique_ptr<Updater>> updater_build() override;
  void exit(int code) override;
  std::optional<std::filesystem::path> home_folder() override;
  std::optional<std::filesystem::path> env_lookup_raw(std::string_view name) override;
  std::vector<std::filesystem::path> webview_data_folders() override;
  Status create_folders(const std::filesystem::path& path) override;
  Status delete_folder_tree(const std::filesystem::path& path) override;
  Status post_to_event_loop(std::function<void()> task) override;
  void app_restart() override;
};

}  // namespace knb::testing
