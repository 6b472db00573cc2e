// The update manifest that the updater fetches from its endpoint (format in the README):
//
//   { "version": "1.0.3", "notes": "...", "pub_date": "2026-12-01T09:00:00Z",
//     "platforms": { "linux-x86_64": { "url": "https://…/kelu-nimbo-1.0.3-linux-x86_64.run",
//                                      "signature": "<base64 of the .minisig file>" },
//                    "windows-x86_64": { … } } }
//
// The manifest is outside input: every field is checked here, before anything is compared or
// downloaded, and nothing in it is trusted until the signature of the file it names verifies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/semver.h"
#include "platform/result.h"
#include "url/url.h"

namespace knb::updater {

// The platform key of this build's installers.
inline constexpr std::string_view LINUX_TARGET = "linux-x86_64";

struct ManifestEntry {
  std::string version_text;  // as the manifest writes it
  SemVer version;
  Url url;                   // https only
  std::string file_name;     // the address's last path segment
  std::string signature;     // the .minisig file's text (decoded from base64)
};

// Reads the manifest and the entry for `target`. Errors say what is wrong; an entry is only
// returned whole. "notes" and "pub_date", when present, must be texts; they are not used.
Result<ManifestEntry> read_manifest(std::string_view json_text, std::string_view target);

// The trusted comment that a release's signature must carry: tab-separated "key:value" fields,
// among them exactly one "version:" naming the manifest's version and one "file:" naming the
// downloaded file. minisign's own fields ("timestamp:", "hashed") may stand beside them.
Status check_trusted_comment(std::string_view comment, const ManifestEntry& entry);

}  // namespace knb::updater
