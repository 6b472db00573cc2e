/*
 * Builds an `AccessControl` from the generated grant declarations. Each grant's optional remote
 * address pattern and its window and webview label globs are compiled once, and the grant is filed
 * under its command in the allowed or denied map by its effect. The first pattern that fails to
 * compile ends the whole resolve with its error, so no partly built context comes back. The tables
 * are moved in as they are; only whether the application's own table is among them is recorded.
 */
#include "config/access_resolve.h"

namespace knb {
namespace {

// Compiles in order and stops at the first bad glob; the error quotes that glob before the
// compiler's message.
Result<std::vector<LabelPattern>> compile_labels(const std::vector<std::string>& globs) {
  std::vector<LabelPattern> out;
  for (const std::string& glob : globs) {
    auto pattern = label_pattern_compile(glob);
    if (!pattern) return Error{"label pattern \"" + glob + "\": " + pattern.error().message};
    out.push_back(std::move(*pattern));
  }
  return out;
}

Result<CommandGrant> compile_grant(const generated::DeclaredGrant& declared) {
  CommandGrant grant;
  // A remote address makes a Remote grant with its compiled pattern; no address makes a Local
  // grant with no pattern.
  if (declared.remote_url) {
    auto url = url_pattern_compile(*declared.remote_url);
    if (!url) return Error{"address pattern \"" + *declared.remote_url + "\": " + url.error().message};
    grant.context = GrantContext{PageClass::Remote, std::move(*url)};
  } else {
    grant.context = GrantContext{PageClass::Local, std::nullopt};
  }
  auto windows = compile_labels(declared.windows);
  if (!windows) return windows.error();
  auto webviews = compile_labels(declared.webviews);
  if (!webviews) return webviews.error();
  grant.windows = std::move(*windows);
  grant.webviews = std::move(*webviews);
  return grant;
}

}  // namespace

Result<AccessControl> resolve_access_control(std::map<std::string, PermissionTable, std::less<>> tables,
                                             const std::vector<generated::DeclaredGrant>& grants) {
  AccessControl acl;
  acl.tables = std::move(tables);
  acl.own_table_present = acl.tables.count(APP_ACL_KEY) > 0;
  for (const auto& declared : grants) {
    auto grant = compile_grant(declared);
    if (!grant) return grant.error();
    // Several grants for one command accumulate in declaration order.
    auto& list = declared.effect == generated::GrantEffect::Deny ? acl.denied : acl.allowed;
    list[declared.command].push_back(std::move(*grant));
  }
  return acl;
}

}  // namespace knb
