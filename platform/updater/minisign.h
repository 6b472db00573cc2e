// minisign public keys and signatures (https://jedisct1.github.io/minisign/): Ed25519 over the
// BLAKE2b-512 hash of the file (the prehashed "ED" form), plus a global signature over the file
// signature and the trusted comment, so the comment cannot be changed without the key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

#include "platform/result.h"

namespace knb::updater {

using KeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct MinisignSignature {
  std::array<uint8_t, 2> algorithm{};  // "ED": prehashed; the legacy "Ed" is refused
  KeyId key_id{};
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;  // after "trusted comment: ", without the line end
  std::array<uint8_t, crypto_sign_BYTES> global_signature{};
};

// The key as the configuration holds it: the base64 of a whole minisign public-key file
// ("untrusted comment: ..." line and key line), or the key line alone. Surrounding white space is
// ignored.
Result<MinisignPublicKey> parse_public_key(std::string_view text);

// The text of a .minisig file: four lines (untrusted comment, signature, trusted comment, global
// signature), each ended by "\n" or "\r\n"; the last line end may be missing.
Result<MinisignSignature> parse_signature(std::string_view text);

// BLAKE2b-512 over a file given in pieces, as the prehashed form signs it.
class FileHasher {
 public:
  FileHasher();
  void update(std::string_view chunk);
  std::array<uint8_t, crypto_generichash_BYTES_MAX> finish();

 private:
  crypto_generichash_state m_state;
};

// The global signature: the key is ours and the trusted comment is what the key signed. Needs no
// file, so it runs before anything is downloaded.
Status verify_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature);

// The file's own signature over its hash.
Status verify_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                   const std::array<uint8_t, crypto_generichash_BYTES_MAX>& file_hash);

}  // namespace knb::updater
