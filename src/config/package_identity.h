// `PackageIdentity`: the program's name and version as the window shell and its updater see them.
#pragma once

#include <string>

#include "config/semver.h"

namespace knb {

struct PackageIdentity {
  std::string name;
  SemVer version;  // the updater compares a manifest's version with it
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace knb
