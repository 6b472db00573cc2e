// What a fetched manifest offers this build. The global signature over the trusted comment is in
// the manifest, so whether the key vouches for this version and file is settled here, before any
// notice or download: an update that could never verify is never announced.
#pragma once

#include <optional>
#include <string_view>

#include "config/semver.h"
#include "manifest.h"
#include "minisign.h"
#include "platform/result.h"

namespace knb::updater {

struct Offer {
  ManifestEntry entry;
  MinisignSignature signature;  // its trusted comment verified and naming the entry's version and file
};

// None when the manifest's version is not greater than `running`; an error when the manifest
// cannot be read or its signature does not vouch for its version and file under `key`.
Result<std::optional<Offer>> read_offer(std::string_view manifest_text, std::string_view target,
                                        const MinisignPublicKey& key, const SemVer& running);

}  // namespace knb::updater
