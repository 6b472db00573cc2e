// `ShellContext`: everything compiled in that the window shell needs to build the application.
// Made once per process by `build_context`, then owned by the window shell and read only.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/access_tables.h"
#include "config/embedded_assets.h"
#include "config/package_identity.h"
#include "config/shell_config.h"
#include "config/window_icon.h"

namespace knb {

struct ShellContext {
  ShellConfig config;
  PackageIdentity package;
  std::optional<RgbaImage> default_window_icon;  // none: windows and tray get no image
  EmbeddedAssets assets;
  AccessControl acl;
};

// Builds the whole context from the compiled-in documents. A pattern of the access-control
// tables that does not compile is a broken build: the process ends with a line on standard error.
std::unique_ptr<ShellContext> build_context();

// A plugin's settings by plugin name ("deep-link", "updater"); none for any other name.
std::optional<nlohmann::json> app_config(const ShellContext& context, std::string_view plugin_name);

}  // namespace knb
