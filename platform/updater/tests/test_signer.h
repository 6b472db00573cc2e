// A minisign signer for tests: a fresh Ed25519 key and signatures in minisign's own file format
// (prehashed), so tests can sign what they serve and compare with the minisign tool.
#pragma once

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace knb::updater::testing {

class TestKey {
 public:
  TestKey();  // a fresh random key
  // The same key for the same seed, so that a fuzzer's findings replay.
  explicit TestKey(const std::array<unsigned char, crypto_sign_SEEDBYTES>& seed);
  // The public-key file as minisign writes it, and its base64 (the configuration's form).
  std::string public_key_file() const;
  std::string public_key_setting() const;
  // The .minisig file for `data` with `trusted_comment`, and its base64 (the manifest's form).
  std::string sign(std::string_view data, std::string_view trusted_comment) const;
  static std::string base64(std::string_view bytes);

 private:
  std::array<unsigned char, 8> m_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
};

}  // namespace knb::updater::testing
