#include "updater/check_update.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

#include "notify/notifications.h"
#include "updater/update_notices.h"

namespace knb {
namespace {

constexpr std::string_view BUILD_FAILED_LINE = "[updater] dựng updater lỗi: ";
constexpr std::string_view CHECK_FAILED_LINE = "[updater] kiểm tra lỗi: ";
constexpr std::string_view INSTALL_FAILED_LINE = "[updater] cài đặt lỗi: ";
constexpr std::string_view REGISTER_FAILED_LINE = "[updater] không nạp được plugin: ";

void show(App& app, const UpdateNotice& notice) { show_notification(app, notice.title, notice.body); }

// Unicode White_Space, not only ASCII: a key pasted with a no-break space around it is still
// blank when nothing else is there. Malformed UTF-8 counts as content, so it is never "blank".
bool has_non_white_space(std::string_view text) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return true;
  }
  return false;
}

}  // namespace

bool is_updater_configured(App& app) {
  std::optional<nlohmann::json> settings = app.app_config("updater");
  if (!settings || !settings->is_object()) return false;
  auto key = settings->find("pubkey");
  if (key == settings->end() || !key->is_string()) return false;
  return has_non_white_space(key->get_ref<const std::string&>());
}

void check_update(App& app, CheckKind kind) {
  if (!is_updater_configured(app)) {
    if (kind == CheckKind::Manual) show(app, notice_updater_off());
    return;
  }
  // The App outlives every task, so the reference is the task's clone of the handle.
  app.spawn_task([&app, kind] { run_update(app, kind); });
}

void run_update(App& app, CheckKind kind) {
  Result<std::unique_ptr<Updater>> updater = app.updater_build();
  if (!updater) {
    app.log_line(std::string(BUILD_FAILED_LINE) + updater.error().message);
    return;
  }
  Result<std::optional<std::unique_ptr<Update>>> found = (*updater)->check();
  if (!found) {
    app.log_line(std::string(CHECK_FAILED_LINE) + found.error().message);
    if (kind == CheckKind::Manual) show(app, notice_check_failed());
    return;
  }
  if (!*found) {
    if (kind == CheckKind::Manual) show(app, notice_up_to_date());
    return;
  }
  Update& update = ***found;
  if (kind == CheckKind::Automatic) {
    // An automatic check only announces: installing ends the process, which only the user may ask for.
    show(app, notice_update_available(update.version()));
    return;
  }
  show(app, notice_installing(update.version()));
  // Returns only when the download, the verification or the installer's start failed.
  Error failed = update.install([](size_t, std::optional<uint64_t>) {}, [] {});
  app.log_line(std::string(INSTALL_FAILED_LINE) + failed.message);
  show(app, notice_install_failed());
}

void run_update_loop(App& app, std::chrono::seconds interval) {
  for (;;) {
    app.thread_sleep(interval);
    check_update(app, CheckKind::Automatic);
  }
}

void start_updater(App& app) {
  if (!is_updater_configured(app)) {
    app.log_line(UPDATER_OFF_LINE);
    return;
  }
  // A failed registration leaves later checks to `updater_build`, which then fails with a line
  // of its own: no check reaches a service that was never registered.
  if (Status registered = app.add_plugin_at_runtime(updater_plugin()); !registered) {
    app.log_line(std::string(REGISTER_FAILED_LINE) + registered.error().message);
    return;
  }
  check_update(app, CheckKind::Automatic);
  app.thread_start([&app] { run_update_loop(app); });
}

}  // namespace knb
