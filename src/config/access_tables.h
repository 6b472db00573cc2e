// `AccessControl`: the permission tables and the resolved grants of the application's capability,
// compiled in and handed to the window shell, which checks every page command against them
// (platform/access_control.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/access_control.h"

namespace knb {

// The key under which the application's own permission table is filed.
inline constexpr std::string_view APP_ACL_KEY = "__app-acl__";

struct PermissionRule {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::string>> platforms;  // none: every platform
  std::optional<uint32_t> version;
  std::optional<std::string> description;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // identifiers of rules and groups
};

struct PermissionTable {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionRule> rules;
  std::map<std::string, PermissionGroup> groups;
  std::optional<nlohmann::json> scope_schema;
};

// Where a grant applies: to local pages, or to remote pages whose address matches the pattern.
struct GrantContext {
  PageClass page_class = PageClass::Remote;
  std::optional<UrlPattern> url;  // set exactly for remote grants
};

struct CommandGrant {
  GrantContext context;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<uint64_t> scope_ref;
};

struct AccessControl {
  std::map<std::string, PermissionTable, std::less<>> tables;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<uint64_t, nlohmann::json> grant_scopes;
  std::map<std::string, nlohmann::json, std::less<>> table_scopes;
  // Set when the application's own table is present: then every command from every page is
  // checked. Without it, the application's own commands from local pages would pass unchecked.
  bool own_table_present = true;
};

}  // namespace knb
