#include "downloads.h"

#include <memory>
#include <optional>
#include <string>

#include "download_staging.h"
#include "file_move.h"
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
  std::filesystem::path staging_root;
  bool refused = false;
  bool reported = false;
  std::optional<std::filesystem::path> destination;  // as the hook set it, made absolute
  std::optional<StagingFolder> staging;  // where the web view writes; gone once the download ends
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

// Absolute, so a relative folder means the process's current folder at the time of the request.
std::filesystem::path absolute_path(const std::filesystem::path& path) {
  GCharOwner absolute(g_canonicalize_filename(path.c_str(), nullptr));
  return std::filesystem::path(absolute.str());
}

void tell_end(const std::shared_ptr<GtkWebViewWindow>& window, const Url& source, bool success,
              std::optional<std::filesystem::path> path, std::optional<std::filesystem::path> destination) {
  if (!window || !window->download_hook()) return;
  DownloadReport report;
  report.stage = DownloadStage::Finished;
  report.source = source;
  report.success = success;
  report.path = std::move(path);
  report.destination = std::move(destination);
  run_guarded("download hook", [&] { (void)window->download_hook()(report); });
}

void report_end(Followed* followed, bool success) {
  if (followed->refused || followed->reported) return;
  followed->reported = true;
  std::optional<std::filesystem::path> staged;
  if (success && followed->staging) staged = followed->staging->file();
  tell_end(followed->window.lock(), followed->source, success, std::move(staged), followed->destination);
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
  Result<StagingFolder> staging = StagingFolder::create(followed->staging_root);
  if (!staging) {
    write_log_line("window shell: cannot stage a download: " + staging.error().message);
    refuse(download, followed);
    tell_end(window, followed->source, false, std::nullopt, std::nullopt);
    return TRUE;
  }
  followed->destination = absolute_path(*report.path);
  followed->staging.emplace(std::move(*staging));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, followed->staging->file().c_str());
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { report_end(static_cast<Followed*>(data), false); }

// Always the last signal of a download, after `failed` too: the web view is done with its files.
void on_finished(WebKitDownload*, gpointer data) {
  auto* followed = static_cast<Followed*>(data);
  report_end(followed, true);
  followed->staging.reset();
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
  auto* followed = new Followed;
  followed->window = window;
  followed->source = std::move(*source);
  followed->staging_root = download_staging_root(*app);
  g_object_set_data_full(G_OBJECT(download), "knb-followed", followed,
                         [](gpointer p) { delete static_cast<Followed*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), followed);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), followed);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), followed);
}

// The XDG download folder as the user's desktop names it; none when it names none.
std::optional<std::filesystem::path> named_downloads_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (!folder || !*folder) return std::nullopt;
  return std::filesystem::path(folder);
}

}  // namespace

std::filesystem::path download_staging_root(const GtkApp& app) {
  return std::filesystem::path(g_get_user_cache_dir()) / (app.identifier() + "-downloads");
}

void watch_downloads(GtkApp& app, WebKitWebContext* context) {
  clear_staging_root(download_staging_root(app));
  // A run that ended while it copied a download into Downloads from another file system may have
  // left a hidden temporary there; no move of this run has started yet.
  if (std::optional<std::filesystem::path> folder = named_downloads_folder()) remove_hidden_copies(*folder);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace knb::gtk

namespace knb::gtk {

Result<FileMove> GtkApp::move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return gtk::move_file_no_replace(from, to);
}

std::optional<std::filesystem::path> GtkApp::downloads_folder() {
  std::optional<std::filesystem::path> folder = named_downloads_folder();
  // A named folder that was removed is made again, so the download lands where the notice says.
  if (folder) (void)g_mkdir_with_parents(folder->c_str(), 0700);
  return folder;
}

}  // namespace knb::gtk
