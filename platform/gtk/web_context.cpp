#include "web_context.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "build_settings.h"
#include "downloads.h"
#include "gtk_app.h"
#include "platform/log.h"

namespace knb::gtk {

namespace {

// A request of one of the application's schemes, answered at most once from any thread. A
// responder that drops it unanswered fails the request, so the web view never waits forever.
class SchemeReply {
 public:
  SchemeReply(LoopDispatcher& loop, WebKitURISchemeRequest* request)
      : m_loop(loop), m_request(GObjectRef<WebKitURISchemeRequest>::take_ref(request)) {}
  SchemeReply(const SchemeReply&) = delete;
  SchemeReply& operator=(const SchemeReply&) = delete;
  ~SchemeReply() {
    if (!m_answered.exchange(true)) {
      auto request = std::make_shared<GObjectRef<WebKitURISchemeRequest>>(std::move(m_request));
      if (!m_loop.run_or_post([request] {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no response");
            webkit_uri_scheme_request_finish_error(request->get(), error);
            g_error_free(error);
          }))
        request->release();
      return;
    }
    auto request = std::make_shared<GObjectRef<WebKitURISchemeRequest>>(std::move(m_request));
    if (!m_loop.run_or_post([request] {})) request->release();
  }

  void respond(SchemeResponse response) {
    if (m_answered.exchange(true)) return;
    GObjectRef<WebKitURISchemeRequest> request = m_request;
    m_loop.run_or_post([request, response = std::move(response)] { finish(request.get(), response); });
  }

 private:
  static void finish(WebKitURISchemeRequest* request, const SchemeResponse& response) {
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto reply = GObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
    if (!response.content_type.empty())
      webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
  }

  LoopDispatcher& m_loop;
  GObjectRef<WebKitURISchemeRequest> m_request;
  std::atomic<bool> m_answered{false};
};

struct SchemeRoute {
  GtkApp* app;
  const SchemeResponder* responder;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* route = static_cast<SchemeRoute*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SchemeRequest asked{webkit_uri_scheme_request_get_uri(request), method ? method : "GET"};
  auto reply = std::make_shared<SchemeReply>(route->app->loop(), request);
  run_guarded("scheme responder", [&] {
    (*route->responder)(*route->app, asked, [reply](SchemeResponse response) { reply->respond(std::move(response)); });
  });
}

void trust_test_certificate([[maybe_unused]] WebKitWebContext* context) {
#ifdef KNB_TEST_TLS
  // Test builds only: the end-to-end tests serve the portal host locally with their own
  // certificate, named by KNB_TEST_CERT. Release builds have no such path.
  const char* file = std::getenv("KNB_TEST_CERT");
  if (!file || !*file) return;
  GErrorOwner error;
  auto certificate = GObjectRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(file, error.out()));
  if (!certificate) {
    write_log_line("window shell: cannot read the test certificate " + std::string(file) + ": " + error.message());
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), std::string(settings::PORTAL_HOST).c_str());
  // The console windows' host is served by the same tests with the same certificate.
  webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), std::string(settings::CONSOLE_HOST).c_str());
#endif
}

}  // namespace

std::filesystem::path app_data_folder_of(const std::string& identifier) {
  // The counterpart of the roaming application-data folder: outside the web view's data and
  // cache folders, so a wipe of those leaves the shell's own state alone.
  const char* config = g_get_user_config_dir();
  if (!config || !*config) return {};
  return std::filesystem::path(config) / identifier;
}

WebDataFolders web_data_folders(const std::string& identifier) {
  return web_data_folders_apart_from(app_data_folder_of(identifier), g_get_user_data_dir(), g_get_user_cache_dir(),
                                     identifier);
}

GObjectRef<WebKitWebContext> make_web_context(GtkApp& app) {
  WebDataFolders folders = web_data_folders(app.identifier());
  auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.cache.c_str(), nullptr));
  auto context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // Without a persistent store WebKit keeps cookies in memory only, and the user would have to
  // sign in at every start. The store lives in the data folder, so a wipe removes it too.
  std::string cookies = (folders.data / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  for (const auto& [scheme, responder] : app.schemes()) {
    auto* route = new SchemeRoute{&app, &responder};
    webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), on_scheme_request, route,
                                           [](gpointer data) { delete static_cast<SchemeRoute*>(data); });
  }
  trust_test_certificate(context.get());
  watch_downloads(app, context.get());
  return context;
}

}  // namespace knb::gtk
