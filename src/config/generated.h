// What the build-time generator (tools/gen_context) writes out from the configuration document,
// the capability documents and the front-end folder. `build_context` assembles the context from
// these; nothing else should call them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_tables.h"
#include "config/embedded_assets.h"
#include "config/shell_config.h"

namespace knb::generated {

struct PackageTexts {
  std::string name;
  std::string version;  // a semantic version; the generator refuses a build where it does not parse
  std::string authors;
  std::string description;
  std::string package_name;
};

enum class GrantEffect { Allow, Deny };

// One resolved grant of a capability, before its patterns are compiled.
struct DeclaredGrant {
  std::string command;
  GrantEffect effect = GrantEffect::Allow;
  std::optional<std::string> remote_url;  // none: a grant for local pages
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

ShellConfig shell_config();
PackageTexts package_texts();
EmbeddedAssets embedded_assets();
std::map<std::string, PermissionTable, std::less<>> permission_tables();
std::vector<DeclaredGrant> grants();
// The application's 32 x 32 icon as PNG bytes.
std::string_view window_icon_png();

}  // namespace knb::generated
