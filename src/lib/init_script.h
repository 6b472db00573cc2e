// The main window's two document-start scripts: the page-side desktop interface in the page's own
// world (INIT_SCRIPT), and the application frame in the shell's world, each with the per-start
// values put in its placeholders.
#pragma once

#include <string>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

inline constexpr size_t DEVICE_NAME_MAX = 40;
// The portal knows this application as its Windows desktop app and files its devices and sign-ins
// under these values, so they stay the same on every build of the shell.
inline constexpr std::string_view OS_NAME = "windows";
inline constexpr std::string_view DEVICE_LABEL_PREFIX = "Windows";

// DEVICE_LABEL as a JSON string literal, from COMPUTERNAME, else HOSTNAME.
std::string device_label_json(App& app);
// SIGN_IN_SCOPES as a JSON array literal without spaces.
std::string sign_in_scopes_json();

struct InitScriptValues {
  std::string_view outer_script;   // BRIDGE_SCRIPT or SHELL_SCRIPT
  std::string_view appchrome;      // the frame
  std::string_view portal_host;
  std::string_view device_json;
  std::string_view scopes_json;
};
// The six placeholder replacements, in their fixed order.
std::string compose_init_script(const InitScriptValues& values);

struct MainWindowScripts {
  std::string page;   // INIT_SCRIPT: the desktop interface and the frame's page globals
  std::string shell;  // the frame with its private commands, in the shell's world
};
// Both as the main window uses them: the embedded scripts and this start's values.
MainWindowScripts build_init_scripts(App& app);

}  // namespace knb
