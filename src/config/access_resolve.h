// Compiling the access-control tables: each resolved grant gets its own compiled address pattern
// and label patterns, once, while the context is built.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/access_tables.h"
#include "config/generated.h"
#include "platform/result.h"

namespace knb {

// Fails with a text naming the pattern when an address or label pattern does not compile.
Result<AccessControl> resolve_access_control(std::map<std::string, PermissionTable, std::less<>> tables,
                                             const std::vector<generated::DeclaredGrant>& grants);

}  // namespace knb
