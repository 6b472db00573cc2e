#include "gtk_webview_window.h"

#include <utility>

#include "gtk_app.h"
#include "pixbuf.h"

namespace knb::gtk {

namespace {

void add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  // Top frame only and at document start: frames of a page, whatever their origin, never get
  // these scripts, and the page's own scripts run after them.
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// A response that asks to be saved rather than shown ("Content-Disposition: attachment").
bool is_attachment(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (!headers) return false;
  char* disposition = nullptr;
  GHashTable* params = nullptr;
  if (!soup_message_headers_get_content_disposition(headers, &disposition, &params)) return false;
  bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  if (params) g_hash_table_destroy(params);
  return attachment;
}

// The address a hook may see: only what the shell's URL parser accepts.
std::optional<Url> parsed_uri(const char* uri) {
  if (!uri) return std::nullopt;
  return url_parse(uri);
}

}  // namespace

GtkWebViewWindow::GtkWebViewWindow(GtkApp& app, WebViewWindowBuilder builder)
    : m_app(app), m_label(builder.label), m_builder(std::move(builder)) {}

GtkWebViewWindow::~GtkWebViewWindow() {
  // The last handle may be dropped on a shell thread; GTK objects are released on the loop.
  if (m_app.loop().on_loop()) return;
  struct Owned {
    GObjectRef<GtkWindow> window;
    GObjectRef<WebKitWebView> web_view;
    GObjectRef<WebKitUserContentManager> content;
  };
  auto owned = std::make_shared<Owned>(Owned{std::move(m_window), std::move(m_web_view), std::move(m_content)});
  if (!m_app.loop().post([owned] {})) {
    // The loop has stopped: the process is ending and GTK may no longer be touched.
    owned->window.release();
    owned->web_view.release();
    owned->content.release();
  }
}

Result<std::shared_ptr<GtkWebViewWindow>> GtkWebViewWindow::build(GtkApp& app, WebViewWindowBuilder builder) {
  std::shared_ptr<GtkWebViewWindow> self(new GtkWebViewWindow(app, std::move(builder)));
  self->create_widgets();
  self->connect_signals();
  self->show_and_load();
  return self;
}

void GtkWebViewWindow::create_widgets() {
  const PageCommandRelay& relay = m_app.relay();
  m_content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The relay comes first in each world, so the internals object exists when the initialisation
  // scripts run. The shell's world is the relay's own, so the shell's script finds its half there.
  add_script(m_content.get(), relay.page_script, nullptr);
  add_script(m_content.get(), relay.world_script, relay.world_name.c_str());
  if (!relay.service_scripts.empty()) add_script(m_content.get(), relay.service_scripts, nullptr);
  if (!m_builder.init_script.empty()) add_script(m_content.get(), m_builder.init_script, nullptr);
  if (!m_builder.shell_script.empty())
    add_script(m_content.get(), m_builder.shell_script, relay.world_name.c_str());
  webkit_user_content_manager_register_script_message_handler_with_reply(
      m_content.get(), relay.handler_name.c_str(), relay.world_name.c_str());

  m_web_view = GObjectRef<WebKitWebView>::take_ref(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_app.web_context(), "user-content-manager",
                   m_content.get(), nullptr)));
  if (m_builder.user_agent)
    webkit_settings_set_user_agent(webkit_web_view_get_settings(m_web_view.get()), m_builder.user_agent->c_str());

  m_window = GObjectRef<GtkWindow>::take_ref(GTK_WINDOW(gtk_application_window_new(m_app.application())));
  gtk_window_set_title(m_window.get(), m_builder.title.c_str());
  if (m_builder.inner_size)
    gtk_window_set_default_size(m_window.get(), m_builder.inner_size->width, m_builder.inner_size->height);
  if (m_builder.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = m_builder.min_inner_size->width;
    hints.min_height = m_builder.min_inner_size->height;
    gtk_window_set_geometry_hints(m_window.get(), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (auto icon = pixbuf_from_rgba(m_app.context().default_window_icon)) gtk_window_set_icon(m_window.get(), icon.get());
  gtk_container_add(GTK_CONTAINER(m_window.get()), GTK_WIDGET(m_web_view.get()));
  if (auto* state = m_app.window_state()) {
    state->restore(m_label, m_window.get());
    state->track(m_label, m_window.get());
  }
}

void GtkWebViewWindow::connect_signals() {
  g_signal_connect(m_web_view.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(m_web_view.get(), "create", G_CALLBACK(on_create), this);
  g_signal_connect(m_web_view.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(m_web_view.get(), "load-failed", G_CALLBACK(on_load_failed), this);
  std::string signal = "script-message-with-reply-received::" + m_app.relay().handler_name;
  g_signal_connect(m_content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);
  g_signal_connect(m_window.get(), "destroy", G_CALLBACK(on_destroy), this);
  connect_window_events();
  connect_input_events();
}

void GtkWebViewWindow::show_and_load() {
  gtk_widget_show_all(GTK_WIDGET(m_window.get()));
  load_own(m_builder.url.href());
}

gboolean GtkWebViewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkWebViewWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      auto url = parsed_uri(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
      // An address our parser refuses is never loaded: the hook could not have judged it.
      bool allow = url && self->allow_navigation(*url, action);
      if (allow) webkit_policy_decision_use(decision);
      else webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // No web-view popups: a new-window request opens nothing; the hook acts on it instead.
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      webkit_policy_decision_ignore(decision);
      self->new_window_requested(action);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // What the web view cannot show becomes a download only for a window with a download hook;
      // the download itself is judged when it starts (downloads.cpp).
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)) ||
          is_attachment(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        if (self->m_builder.on_download) webkit_policy_decision_download(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

namespace {

constexpr std::chrono::seconds TOP_INTENT_LIFETIME{10};
constexpr size_t TOP_INTENT_MAX = 16;

// Schemes the web view loads itself, in the main frame or in a frame. Any other scheme (mailto:,
// tel:, an application's own) can only be handed to the system, which is the hook's decision; the
// shell's own scheme is loaded only where the shell itself sends a window.
bool web_view_loads_scheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" || scheme == "blob" ||
         scheme == "javascript" || scheme == "file";
}

std::string without_query(const Url& url) {
  Url bare = url;
  bare.query.reset();
  bare.fragment.reset();
  return bare.href();
}

}  // namespace

void GtkWebViewWindow::note_top_intent(NavigationIntent intent) {
  auto url = url_parse(intent.url);
  if (!url) return;
  if (m_top_intents.size() >= TOP_INTENT_MAX) m_top_intents.erase(m_top_intents.begin());
  m_top_intents.push_back({std::move(*url), intent.form, std::chrono::steady_clock::now()});
}

// WebKit asks for every frame's navigations and does not say which frame one is for. A navigation
// counts as the main frame's when the top document announced it (its own link or form), or when
// its scheme is one the web view does not load for pages, so only the system or the shell could
// serve it. Every other navigation is left to the frame that makes it: when
// it was the main frame's after all (a script's location change, a redirect), the page-load hook
// judges the page as soon as it starts to show, and the access control never grants a page that
// is not the portal.
bool GtkWebViewWindow::is_top_navigation(const Url& url) {
  if (!web_view_loads_scheme(url.scheme)) return true;
  auto now = std::chrono::steady_clock::now();
  std::erase_if(m_top_intents, [&](const TopIntent& i) { return now - i.at > TOP_INTENT_LIFETIME; });
  const std::string href = url.href();
  const std::string bare = without_query(url);
  for (auto it = m_top_intents.begin(); it != m_top_intents.end(); ++it) {
    bool same = it->form ? without_query(it->url) == bare : it->url.href() == href;
    if (same) {
      m_top_intents.erase(it);
      return true;
    }
  }
  return false;
}

bool GtkWebViewWindow::allow_navigation(const Url& url, WebKitNavigationAction* action) {
  if (take_own_load(url) || !m_builder.on_navigation) return true;
  if (m_builder.navigation_scope == NavigationScope::TopDocument && !is_top_navigation(url)) return true;
  // Taken only for what the hook is asked about: a frame's navigation left to land uses no press.
  const UserActivation activation = take_activation(action);
  bool allow = false;
  run_guarded("navigation hook", [&] { allow = m_builder.on_navigation(url, activation); });
  return allow;
}

GtkWidget* GtkWebViewWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // window.open() arrives here, not as a new-window decision; it opens nothing and gets null.
  static_cast<GtkWebViewWindow*>(data)->new_window_requested(action);
  return nullptr;
}

void GtkWebViewWindow::new_window_requested(WebKitNavigationAction* action) {
  if (!m_builder.on_new_window || !action) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  auto url = parsed_uri(request ? webkit_uri_request_get_uri(request) : nullptr);
  // The requested size, position and the requesting frame are not looked at.
  if (!url) return;
  const UserActivation activation = take_activation(action);
  run_guarded("new-window hook", [&] { m_builder.on_new_window(*url, activation); });
}

void GtkWebViewWindow::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebViewWindow*>(data);
  if (!self->m_builder.on_page_load) {
    self->recheck_committed_page(event);
    return;
  }
  PageLoadEvent kind;
  // "Started" is when the page's content begins to arrive (after redirects), which is when the
  // address shown is the page's own.
  if (event == WEBKIT_LOAD_COMMITTED) kind = PageLoadEvent::Started;
  else if (event == WEBKIT_LOAD_FINISHED) kind = PageLoadEvent::Finished;
  else return;
  auto url = parsed_uri(webkit_web_view_get_uri(web_view));
  if (!url) return;
  WebViewHandle handle = self->shared_from_this();
  run_guarded("page-load hook", [&] { self->m_builder.on_page_load(handle, *url, kind); });
}

// A window with a navigation filter and no page-load hook (a console window) has every
// navigation judged before it is sent. Should a page the filter refuses commit all the same, it is
// judged again here and discarded with its web process, as the main window leaves a foreign page:
// an ordinary load of an empty page could be cancelled by the page's window.stop() for as long as
// it runs. Posted, as the web process must not be ended inside WebKit's load signal.
void GtkWebViewWindow::recheck_committed_page(WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED || !m_builder.on_navigation) return;
  auto url = parsed_uri(webkit_web_view_get_uri(m_web_view.get()));
  bool allowed = false;
  // A page that has committed already is no request of the user's.
  if (url) run_guarded("navigation hook", [&] { allowed = m_builder.on_navigation(*url, UserActivation::Spent); });
  if (allowed) return;
  std::weak_ptr<GtkWebViewWindow> self = weak_from_this();
  m_app.loop().post([self] {
    if (auto window = self.lock()) window->leave_page("about:blank");
  });
}

gboolean GtkWebViewWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) {
  // The shell handles an unreachable portal itself (its offline page); WebKit's own error page
  // would load asynchronously and cancel the shell's next navigation.
  return TRUE;
}

gboolean GtkWebViewWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                             WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkWebViewWindow*>(data);
  self->m_app.handle_page_message(self->shared_from_this(), message, reply);
  return TRUE;
}

void GtkWebViewWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWebViewWindow*>(data);
  self->m_destroyed = true;
  g_signal_handlers_disconnect_by_data(self->m_web_view.get(), self);
  g_signal_handlers_disconnect_by_data(self->m_content.get(), self);
  g_signal_handlers_disconnect_by_data(self->m_window.get(), self);
  // The last reference to this window may go with its entry: nothing of it is used afterwards.
  std::string label = self->m_label;
  self->m_app.window_destroyed(label);
}

}  // namespace knb::gtk
