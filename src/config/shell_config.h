// `ShellConfig`: the compiled-in configuration record. Most fields are read by the window shell
// only; the shell's own code reads the identifier, the deep-link schemes and the updater's key
// (through `app_config`).
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace knb {

struct SecuritySettings {
  // Applied by the window shell to the pages it serves from the embedded front-end files.
  std::string content_security_policy;
  // Capabilities by reference (identifier); their resolved grants live in `AccessControl`.
  std::vector<std::string> capabilities;
};

struct BuildSettings {
  std::string frontend_dist;  // relative to the configuration document; used by the build only
};

struct BundleSettings {
  std::vector<std::string> icons;  // relative to the configuration document; packaging only
};

struct ShellConfig {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  SecuritySettings security;
  // The configuration declares no window: the window shell makes none at start and `setup`
  // builds the main window itself. Kept as the documents' JSON since nothing reads its fields.
  std::vector<nlohmann::json> windows;
  BuildSettings build;
  BundleSettings bundle;
  // Plugin name to its settings, in name order: "deep-link" and "updater".
  std::map<std::string, nlohmann::json, std::less<>> plugins;
};

}  // namespace knb
