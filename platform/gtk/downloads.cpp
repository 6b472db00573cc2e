#include "downloads.h"

#include <glib/gstdio.h>

#include <memory>
#include <optional>
#include <string>

#include "gtk_app.h"
#include "platform/log.h"

namespace knb::gtk {

namespace {

// One download followed from start to end. The hook hears of it at most twice: when it asks for
// a destination and, if it was let go on, once when it ends. WebKit reports a broken transfer as
// `failed` and then `finished`; the second report is dropped.
struct Followed {
  std::weak_ptr<GtkWebViewWindow> window;
  Url source;
  bool refused = false;
  bool reported = false;
};

std::optional<Url> source_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return std::nullopt;
  return url_parse(uri);
}

void refuse(WebKitDownload* download, Followed* followed) {
  followed->refused = true;
  webkit_download_cancel(download);
}

// Absolute, so the web view does not resolve a relative folder against anything but the
// process's current folder.
std::string absolute_path(const std::filesystem::path& path) {
  GCharOwner absolute(g_canonicalize_filename(path.c_str(), nullptr));
  return absolute.str();
}

// Whatever is there (a file, a folder, a link that points nowhere) is never replaced.
bool something_at(const std::string& path) {
  GStatBuf info;
  return g_lstat(path.c_str(), &info) == 0;
}

void tell_end(const std::shared_ptr<GtkWebViewWindow>& window, const Url& source, bool success,
              std::optional<std::filesystem::path> path) {
  if (!window || !window->download_hook()) return;
  DownloadReport report;
  report.stage = DownloadStage::Finished;
  report.source = source;
  report.success = success;
  report.path = std::move(path);
  run_guarded("download hook", [&] { (void)window->download_hook()(report); });
}

void report_end(Followed* followed, WebKitDownload* download, bool success) {
  if (followed->refused || followed->reported) return;
  followed->reported = true;
  std::optional<std::filesystem::path> path;
  if (const char* destination = webkit_download_get_destination(download); destination && *destination) {
    // WebKit may give a file: URI or a plain path, depending on its version.
    GCharOwner from_uri(g_str_has_prefix(destination, "file:") ? g_filename_from_uri(destination, nullptr, nullptr)
                                                               : nullptr);
    path = std::filesystem::path(from_uri ? from_uri.str() : std::string(destination));
  }
  tell_end(followed->window.lock(), followed->source, success, std::move(path));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* followed = static_cast<Followed*>(data);
  auto window = followed->window.lock();
  if (!window || !window->download_hook()) {
    refuse(download, followed);
    return TRUE;
  }
  DownloadReport report;
  report.stage = DownloadStage::Requested;
  report.source = followed->source;
  if (suggested) report.path = std::filesystem::path(suggested);
  bool allow = false;
  run_guarded("download hook", [&] { allow = window->download_hook()(report); });
  if (!allow || !report.path) {
    refuse(download, followed);
    return TRUE;
  }
  std::string destination = absolute_path(*report.path);
  if (something_at(destination)) {
    // Taken between the hook's look and now: a failure, never an overwrite.
    refuse(download, followed);
    tell_end(window, followed->source, false, std::nullopt);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, destination.c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer data) {
  report_end(static_cast<Followed*>(data), download, false);
}

void on_finished(WebKitDownload* download, gpointer data) {
  report_end(static_cast<Followed*>(data), download, true);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  std::optional<Url> source = source_of(download);
  std::shared_ptr<GtkWebViewWindow> window = app->window_of(webkit_download_get_web_view(download));
  if (!source || !window || !window->download_hook()) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    write_log_line(std::string("window shell: download refused, the window takes none: ") + (uri ? uri : ""));
    webkit_download_cancel(download);
    return;
  }
  auto* followed = new Followed{window, std::move(*source)};
  g_object_set_data_full(G_OBJECT(download), "knb-followed", followed,
                         [](gpointer p) { delete static_cast<Followed*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), followed);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), followed);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), followed);
}

}  // namespace

void watch_downloads(GtkApp& app, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace knb::gtk

namespace knb::gtk {

std::optional<std::filesystem::path> GtkApp::downloads_folder() {
  // The XDG download folder as the user's desktop names it; none when it names none.
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (!folder || !*folder) return std::nullopt;
  // A named folder that was removed is made again, so the download lands where the notice says.
  (void)g_mkdir_with_parents(folder, 0700);
  return std::filesystem::path(folder);
}

}  // namespace knb::gtk
