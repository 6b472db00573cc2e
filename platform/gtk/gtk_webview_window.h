// One top-level GTK window holding one WebKit web view, as the shell knows it by its label. Built
// and used on the event loop only; the shell's handles may outlive it (threads keep clones), so
// every operation first checks that the window still exists.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "g_handles.h"
#include "platform/window_shell.h"
#include "relay_message.h"

namespace knb::gtk {

class GtkApp;

// What the web view of a window injects and where its page commands go; composed once per process.
struct PageCommandRelay {
  std::string page_script;   // page world: defines the internals object
  std::string world_script;  // isolated world: posts to the handler with the invocation key
  std::string service_scripts;  // page world, after the relay: the services' page scripts
  std::string world_name;
  std::string handler_name;
};

// The relay scripts with this process's invocation key filled in.
PageCommandRelay compose_page_command_relay(const std::string& key);

class GtkWebViewWindow final : public WebViewWindow, public std::enable_shared_from_this<GtkWebViewWindow> {
 public:
  // Builds, restores and shows the window and starts loading its first address.
  static Result<std::shared_ptr<GtkWebViewWindow>> build(GtkApp& app, WebViewWindowBuilder builder);
  ~GtkWebViewWindow() override;

  const std::string& label() const override { return m_label; }

  // Loop thread only. Null once the window has been destroyed.
  GtkWindow* window() const { return m_window.get(); }
  WebKitWebView* web_view() const { return m_web_view.get(); }
  bool destroyed() const { return m_destroyed.load(); }  // any thread
  const std::function<bool(DownloadReport&)>& download_hook() const { return m_builder.on_download; }
  // The top document announced a navigation of its own (loop thread).
  void note_top_intent(NavigationIntent intent);
  // Loads `href` as the shell's own navigation, which the navigation hook is not asked about.
  void load_own(const std::string& href);
  // Discards the current page and loads `href` (loop thread, outside WebKit's signals).
  void leave_page(const std::string& href);
  // Window events (close requests, size, position, focus) go to these handlers (loop thread).
  void listen_events(std::function<void(WindowEvent&)> handler);

 private:
  GtkWebViewWindow(GtkApp& app, WebViewWindowBuilder builder);
  void create_widgets();
  void connect_signals();
  void show_and_load();
  bool is_top_navigation(const Url& url);
  bool allow_navigation(const Url& url, WebKitNavigationAction* action);
  bool take_own_load(const Url& url);  // own_loads.cpp
  void new_window_requested(WebKitNavigationAction* action);
  // user_activation.cpp
  void connect_input_events();
  UserActivation take_activation(WebKitNavigationAction* action);
  static gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer);
  void recheck_committed_page(WebKitLoadEvent event);

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
  static void on_destroy(GtkWidget*, gpointer);
  // window_events.cpp
  void connect_window_events();
  bool deliver_window_event(WindowEventKind kind);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer);

  GtkApp& m_app;
  std::string m_label;
  WebViewWindowBuilder m_builder;
  GObjectRef<GtkWindow> m_window;
  GObjectRef<WebKitWebView> m_web_view;
  GObjectRef<WebKitUserContentManager> m_content;
  std::atomic<bool> m_destroyed{false};
  struct TopIntent {
    Url url;
    bool form;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<TopIntent> m_top_intents;
  struct OwnLoad {
    std::string href;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<OwnLoad> m_own_loads;
  // A click or key press reached the web view and no new-window request or hooked navigation has
  // used it yet.
  bool m_input_unspent = false;
  std::vector<std::function<void(WindowEvent&)>> m_event_handlers;
  GdkRectangle m_last_geometry{};
};

}  // namespace knb::gtk
