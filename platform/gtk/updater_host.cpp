// The GTK window shell's side of the updater: the compiled-in settings, one updater service
// registered while the application runs, and a thread for each update task.
#include <glib.h>

#include <cstdlib>

#include "config/context.h"
#include "gtk_app.h"

namespace knb::gtk {
namespace {

// Installers are downloaded under the user's cache folder, not /tmp, which is often mounted so
// that nothing in it can be executed.
std::filesystem::path download_root(const std::string& identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / (identifier + "-updates");
}

std::string test_trust_file() {
#ifdef KNB_TEST_TLS
  // Test builds only: the end-to-end tests serve the portal host with their own certificate.
  if (const char* file = std::getenv("KNB_TEST_CERT")) return file;
#endif
  return {};
}

}  // namespace

std::optional<nlohmann::json> GtkApp::app_config(std::string_view plugin_name) {
  return knb::app_config(*m_context, plugin_name);
}

Status GtkApp::add_plugin_at_runtime(UpdaterPlugin) {
  std::optional<nlohmann::json> settings = app_config("updater");
  if (!settings) return Error{"the configuration has no updater settings"};
  updater::ServiceOptions options;
  options.download_root = download_root(identifier());
  options.ca_file = test_trust_file();
  // The window state is saved as at any other end; the loop may be busy, so the wait is bounded.
  options.before_exit = [this] {
    m_loop.call_and_wait<bool>([this] {
      shut_down();
      return true;
    });
  };
  Result<std::shared_ptr<const updater::UpdaterService>> service =
      updater::UpdaterService::make(*settings, std::move(options));
  if (!service) return service.error();
  std::lock_guard lock(m_updater_mutex);
  m_updater_service = std::move(*service);
  return Status::success();
}

Result<std::unique_ptr<Updater>> GtkApp::updater_build() {
  std::shared_ptr<const updater::UpdaterService> service;
  {
    std::lock_guard lock(m_updater_mutex);
    service = m_updater_service;
  }
  if (!service) return Error{"the updater service is not registered"};
  return service->build(m_context->package.version);
}

void GtkApp::spawn_task(std::function<void()> task) {
  // The async runtime is a thread per task: tasks are rare (a check at start, one every six hours,
  // one per request), and one task's download must not hold up another's check.
  thread_start(std::move(task));
}

}  // namespace knb::gtk
