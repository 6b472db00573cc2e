// The application as the GTK + WebKitGTK window shell runs it: one GtkApplication on the main
// thread, its windows by label, the web context that every web view shares, the page-command relay
// and the services that `run` asked for. Implements the platform interface `knb::App`.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/context.h"
#include "g_handles.h"
#include "gtk_webview_window.h"
#include "loop_dispatcher.h"
#include "tray_icon.h"
#include "platform/app_builder.h"
#include "platform/window_shell.h"
#include "updater_service.h"
#include "window_state_tracker.h"

namespace knb::gtk {

class GtkApp final : public App {
 public:
  GtkApp(AppBuilder builder, std::unique_ptr<const ShellContext> context, std::vector<std::string> args);
  ~GtkApp() override;

  // Runs the GApplication on the calling (main) thread; gives the exit code.
  int run();

  // knb::App
  void log_line(std::string_view line) override;
  std::optional<std::string> env_lookup(std::string_view name) override;
  std::optional<std::filesystem::path> app_data_folder() override;
  std::vector<std::string> process_arguments() override;
  std::optional<std::string> read_text_file(const std::filesystem::path& path) override;
  bool file_exists(const std::filesystem::path& path) override;
  Result<bool> path_exists(const std::filesystem::path& path) override;
  Status write_text_file(const std::filesystem::path& path, std::string_view text) override;
  Status delete_file(const std::filesystem::path& path) override;
  void thread_start(std::function<void()> body) override;
  void thread_sleep(std::chrono::milliseconds duration) override;
  Status open_with_system(std::string_view url) override;
  Status notification_show(std::string_view title, std::string_view body) override;
  Status deep_link_register_schemes() override;
  void deep_link_take_arguments(const std::vector<std::string>& args) override;
  std::optional<std::filesystem::path> downloads_folder() override;
  Result<FileMove> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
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
  // After the loop has ended: whether the exit path was taken for a restart.
  bool restart_requested() const { return m_restart.load(); }

  // Backend internals, for the windows and services of this folder.
  LoopDispatcher& loop() { return m_loop; }
  const ShellContext& context() const { return *m_context; }
  const std::string& identifier() const { return m_context->config.identifier; }
  WebKitWebContext* web_context() const { return m_web_context.get(); }
  GtkApplication* application() const { return m_application.get(); }
  const PageCommandRelay& relay() const { return m_relay; }
  const std::map<std::string, SchemeResponder>& schemes() const { return m_builder.schemes(); }
  WindowStateTracker* window_state() { return m_window_state ? &*m_window_state : nullptr; }
  // A page command from a window's relay (loop thread): checked, then handed to the handler.
  void handle_page_message(const std::shared_ptr<GtkWebViewWindow>& window, JSCValue* message,
                           WebKitScriptMessageReply* reply);
  void window_destroyed(const std::string& label);
  // The live window that shows `web_view`, or null.
  std::shared_ptr<GtkWebViewWindow> window_of(WebKitWebView* web_view);
  // Delivers an application event to its listeners on the loop ("deep-link://new-url").
  void emit_app_event(const std::string& name, const std::string& payload);

 private:
  static void on_startup(GApplication* application, gpointer self);
  static int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer self);
  static gboolean on_quit_signal(gpointer self);
  void start_services();
  void run_setup();
  void on_second_start(GApplicationCommandLine* command_line);
  std::shared_ptr<GtkWebViewWindow> window_for(const WebViewHandle& handle);
  Status on_window(const WebViewHandle& handle, std::function<void(GtkWebViewWindow&)> operation);
  void shut_down();
  std::vector<std::string> deep_link_schemes() const;

  AppBuilder m_builder;
  std::unique_ptr<const ShellContext> m_context;
  std::vector<std::string> m_args;
  LoopDispatcher m_loop;
  GObjectRef<GtkApplication> m_application;
  GObjectRef<WebKitWebContext> m_web_context;
  PageCommandRelay m_relay;
  std::string m_invoke_key;
  std::optional<WindowStateTracker> m_window_state;
  const SingleInstancePlugin* m_single_instance = nullptr;
  bool m_setup_done = false;
  bool m_quitting = false;  // loop only
  std::once_flag m_notify_once;
  std::atomic<int> m_exit_code{0};
  std::atomic<bool> m_restart{false};
  std::unique_ptr<TrayIcon> m_tray;  // loop only
  // The token of the second start being handled, for presenting the window it brings forward.
  std::optional<std::string> m_activation_token;  // loop only

  std::mutex m_windows_mutex;  // find_webview_window is asked from any thread
  std::map<std::string, std::shared_ptr<GtkWebViewWindow>, std::less<>> m_windows;

  std::mutex m_updater_mutex;  // registered on the loop, built from by update tasks
  std::shared_ptr<const updater::UpdaterService> m_updater_service;
  std::mutex m_deep_link_mutex;
  std::optional<Url> m_current_deep_link;  // the deep-link service's last single link

  std::mutex m_events_mutex;
  std::map<std::string, std::vector<std::shared_ptr<std::function<void(std::string)>>>> m_event_handlers;
};

}  // namespace knb::gtk
