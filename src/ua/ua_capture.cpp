#include "ua/ua_capture.h"

#include <nlohmann/json.hpp>

#include "config/constants.h"
#include "text/trim.h"
#include "ua/ua_file.h"

namespace knb {
namespace {

// The probe's value is a JSON string; anything else is read as text with its outer quotes gone.
std::string read_probe_value(std::string_view json) {
  std::string_view trimmed = trim_white_space(json);
  nlohmann::json value = nlohmann::json::parse(trimmed, nullptr, /*allow_exceptions=*/false);
  if (value.is_string()) return value.get<std::string>();
  size_t first = trimmed.find_first_not_of('"');
  if (first == std::string_view::npos) return {};
  size_t last = trimmed.find_last_not_of('"');
  return std::string(trimmed.substr(first, last - first + 1));
}

}  // namespace

void capture_user_agent(App& app, const std::filesystem::path& path, std::string_view json) {
  std::string text = read_probe_value(json);
  // From the second start on the web view already carries our token: store what comes before it.
  if (size_t token = text.find(USER_AGENT_TOKEN); token != std::string::npos) text.resize(token);
  std::string_view agent = trim_white_space(text);
  if (agent.size() < UA_MIN_LENGTH || !agent.starts_with("Mozilla")) return;
  (void)app.create_folders(path.parent_path());
  if (Status written = app.write_text_file(path, agent); !written)
    app.log_line("[app] không ghi được ua.txt: " + written.error().message);
}

std::function<void(std::string)> capture_user_agent_closure(App& app, std::filesystem::path path) {
  return [&app, path = std::move(path)](std::string json) { capture_user_agent(app, path, json); };
}

void request_user_agent_capture(App& app, const WebViewHandle& webview) {
  std::optional<std::filesystem::path> path = ua_file_path(app);
  if (!path || app.file_exists(*path)) return;
  // Asked in the shell's world: a script of the page may redefine what navigator.userAgent says
  // there, and that text would be sent as this device's agent from the next start on.
  (void)app.run_page_script_with_result(webview, std::string(UA_PROBE_SCRIPT), ScriptWorld::Shell,
                                        capture_user_agent_closure(app, *path));
}

}  // namespace knb
