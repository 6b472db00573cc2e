#include "offer.h"

namespace knb::updater {

Result<std::optional<Offer>> read_offer(std::string_view manifest_text, std::string_view target,
                                        const MinisignPublicKey& key, const SemVer& running) {
  Result<ManifestEntry> entry = read_manifest(manifest_text, target);
  if (!entry) return entry.error();
  if (entry->version <= running) return std::optional<Offer>{};
  // Our key, and a trusted comment naming this very version and file, so that an older signed
  // build behind a manifest that claims a newer version is refused.
  Result<MinisignSignature> signature = parse_signature(entry->signature);
  if (!signature) return signature.error();
  if (Status ok = verify_trusted_comment(key, *signature); !ok) return ok.error();
  if (Status ok = check_trusted_comment(signature->trusted_comment, *entry); !ok) return ok.error();
  return std::optional<Offer>{Offer{std::move(*entry), std::move(*signature)}};
}

}  // namespace knb::updater
