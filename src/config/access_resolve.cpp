#include "config/access_resolve.h"

namespace knb {
namespace {

Result<std::vector<LabelPattern>> compile_labels(const std::vector<std::string>& globs) {
  std::vector<LabelPattern> out;
  for (const std::string& glob : globs) {
    auto pattern = label_pattern_compile(glob);
    if (!pattern) return Error{"label pattern \"" + glob + "\": " + pattern.error().message};
    out.push_back(std::move(*pattern));
  }
  return out;
}

Result<CommandGrant> compile_grant(const generated::GrantSpec& spec) {
  CommandGrant grant;
  if (spec.remote_url) {
    auto url = url_pattern_compile(*spec.remote_url);
    if (!url) return Error{"address pattern \"" + *spec.remote_url + "\": " + url.error().message};
    grant.context = GrantContext{PageClass::Remote, std::move(*url)};
  } else {
    grant.context = GrantContext{PageClass::Local, std::nullopt};
  }
  auto windows = compile_labels(spec.windows);
  if (!windows) return windows.error();
  auto webviews = compile_labels(spec.webviews);
  if (!webviews) return webviews.error();
  grant.windows = std::move(*windows);
  grant.webviews = std::move(*webviews);
  return grant;
}

}  // namespace

Result<AccessControl> resolve_access_control(std::map<std::string, PermissionTable, std::less<>> tables,
                                             const std::vector<generated::GrantSpec>& grants) {
  AccessControl acl;
  acl.tables = std::move(tables);
  acl.own_table_present = acl.tables.count(APP_ACL_KEY) > 0;
  for (const auto& spec : grants) {
    auto grant = compile_grant(spec);
    if (!grant) return grant.error();
    auto& list = spec.effect == generated::GrantEffect::Deny ? acl.denied : acl.allowed;
    list[spec.command].push_back(std::move(*grant));
  }
  return acl;
}

}  // namespace knb
