#include "config/context.h"

#include <cstdlib>
#include <string>

#include "config/access_resolve.h"
#include "config/generated.h"
#include "platform/log.h"

namespace knb {
namespace {

// The context's values are fixed when the program is built; one that does not hold is a broken
// build, which ends the process before any window exists.
[[noreturn]] void broken_build(const std::string& what) {
  write_log_line("[app] cấu hình biên dịch sẵn hỏng: " + what);
  std::_Exit(1);
}

PackageIdentity make_package_identity() {
  generated::PackageTexts texts = generated::package_texts();
  auto version = semver_parse(texts.version);
  if (!version) broken_build("phiên bản \"" + texts.version + "\"");
  return PackageIdentity{std::move(texts.name), std::move(*version), std::move(texts.authors),
                         std::move(texts.description), std::move(texts.package_name)};
}

}  // namespace

std::unique_ptr<ShellContext> build_context() {
  auto context = std::make_unique<ShellContext>();
  context->config = generated::shell_config();
  context->assets = generated::embedded_assets();
  // This platform has no icon resource in the executable: the same icon comes embedded as PNG.
  // An icon that cannot be made is not an error; windows and the tray then go without one.
  context->default_window_icon = decode_png_rgba(generated::window_icon_png());
  context->package = make_package_identity();
  auto acl = resolve_access_control(generated::permission_tables(), generated::grants());
  if (!acl) broken_build(acl.error().message);
  context->acl = std::move(*acl);
  return context;
}

std::optional<nlohmann::json> app_config(const ShellContext& context, std::string_view plugin_name) {
  auto it = context.config.plugins.find(plugin_name);
  if (it == context.config.plugins.end()) return std::nullopt;
  return it->second;
}

}  // namespace knb
