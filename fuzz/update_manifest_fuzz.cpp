// The update manifest and the signature it carries come over the network, before anything is
// verified. Reading them must never crash; what is accepted must hold what the reader promises
// (an https address naming a plain file, a four-line signature whose check runs safely), and the
// trusted-comment check must accept only a comment naming the entry's version and file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "manifest.h"
#include "minisign.h"

namespace {

const knb::updater::MinisignPublicKey& any_key() {
  static const knb::updater::MinisignPublicKey key = [] {
    if (sodium_init() < 0) std::abort();
    return knb::updater::MinisignPublicKey{};
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace knb::updater;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const MinisignPublicKey& key = any_key();

  // The signature reader on raw input, and the checks on whatever it accepts.
  if (auto signature = parse_signature(text)) {
    if (signature->algorithm[0] != 'E' || signature->algorithm[1] != 'D') std::abort();
    (void)verify_trusted_comment(key, *signature);
    (void)verify_file(key, *signature, FileHasher().finish());
  }
  (void)parse_public_key(text);

  auto entry = read_manifest(text, LINUX_TARGET);
  if (!entry) return 0;
  if (entry->url.scheme != "https" || entry->file_name.empty() || entry->file_name.find('/') != std::string::npos)
    std::abort();
  if (auto signature = parse_signature(entry->signature)) {
    if (check_trusted_comment(signature->trusted_comment, *entry).ok()) {
      const std::string& comment = signature->trusted_comment;
      if (comment.find("version:" + entry->version_text) == std::string::npos ||
          comment.find("file:" + entry->file_name) == std::string::npos)
        std::abort();
    }
  }
  return 0;
}
