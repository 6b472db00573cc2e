#include "lib/init_script.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "config/constants.h"
#include "embedded/APPCHROME.h"
#include "embedded/BRIDGE_SCRIPT.h"
#include "embedded/SHELL_SCRIPT.h"
#include "nav/addresses.h"

namespace knb {
namespace {

constexpr std::array<std::string_view, 11> SIGN_IN_SCOPES = {
    "nimbo:read",   "nimbo:write",  "nimbo:chat",   "vm:read",      "vm:write",     "vm:console",
    "vm:destroy",   "account:read", "billing:read", "sshkey:read",  "catalog:read",
};

// The portal shows this label in its list of signed-in devices, so it keeps only characters that
// read the same everywhere; a letter with a diacritic is dropped, not folded to its base letter.
bool is_device_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string kept_device_name(std::string_view raw) {
  std::string kept;
  for (char c : raw) {
    if (kept.size() == DEVICE_NAME_MAX) break;
    if (is_device_name_char(c)) kept.push_back(c);
  }
  return kept;
}

// An empty COMPUTERNAME is still a value: HOSTNAME is only asked when the first is not usable.
std::string device_name_source(App& app) {
  if (std::optional<std::string> name = app.env_lookup("COMPUTERNAME")) return *name;
  if (std::optional<std::string> name = app.env_lookup("HOSTNAME")) return *name;
  return {};
}

// Every occurrence, left to right, without overlap; the inserted text is not scanned again.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(value);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

// The device label and the scope list go in last, in that order. The device name may itself hold
// "__SCOPES__" (letters and underscores pass its filter); replacing the scopes inside the inserted
// label would break the string literal and with it the whole script, so the scope list is put only
// into the text around the inserted labels.
std::string insert_device_then_scopes(std::string_view text, std::string_view device_json,
                                      std::string_view scopes_json) {
  constexpr std::string_view DEVICE = "__DEVICE__";
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(DEVICE); at != std::string_view::npos; at = text.find(DEVICE, from)) {
    out.append(replace_all(text.substr(from, at - from), "__SCOPES__", scopes_json));
    out.append(device_json);
    from = at + DEVICE.size();
  }
  out.append(replace_all(text.substr(from), "__SCOPES__", scopes_json));
  return out;
}

}  // namespace

std::string device_label_json(App& app) {
  std::string kept = kept_device_name(device_name_source(app));
  std::string label = kept.empty() ? std::string(DEVICE_LABEL_PREFIX)
                                   : std::string(DEVICE_LABEL_PREFIX) + " - " + kept;
  return nlohmann::json(label).dump();
}

std::string sign_in_scopes_json() {
  nlohmann::json scopes = nlohmann::json::array();
  for (std::string_view scope : SIGN_IN_SCOPES) scopes.push_back(scope);
  return scopes.dump();  // compact: no space, no line break
}

std::string compose_init_script(const InitScriptValues& values) {
  std::string script = replace_all(values.outer_script, "__APPCHROME__", values.appchrome);
  script = replace_all(script, "__HOST__", values.portal_host);
  script = replace_all(script, "__VER__", APP_VERSION);
  script = replace_all(script, "__OS__", OS_NAME);
  return insert_device_then_scopes(script, values.device_json, values.scopes_json);
}

MainWindowScripts build_init_scripts(App& app) {
  std::string device = device_label_json(app);
  std::string scopes = sign_in_scopes_json();
  InitScriptValues values{
      .outer_script = embedded::BRIDGE_SCRIPT,
      .appchrome = embedded::APPCHROME,
      .portal_host = PORTAL_HOST,
      .device_json = device,
      .scopes_json = scopes,
  };
  MainWindowScripts scripts;
  scripts.page = compose_init_script(values);
  values.outer_script = embedded::SHELL_SCRIPT;
  scripts.shell = compose_init_script(values);
  return scripts;
}

}  // namespace knb
