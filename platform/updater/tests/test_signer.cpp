/*
 * Makes minisign-format keys and signatures with libsodium, so tests can sign what they serve. A
 * key is an Ed25519 pair plus an 8-byte id. public_key_file encodes "Ed", the id and the public
 * key. sign produces the prehashed form. It signs the 64-byte generic hash of the data, writes the
 * line as "ED" plus id plus that signature, and adds a global signature over the signature bytes
 * followed by the trusted comment. base64 uses the original alphabet with padding.
 */
#include "test_signer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace knb::updater::testing {
namespace {

std::string bytes_of(const unsigned char* data, size_t n) { return std::string(reinterpret_cast<const char*>(data), n); }

std::string key_id_hex(const std::array<unsigned char, 8>& id) {
  // minisign prints the id as a little-endian 64-bit number in upper-case hex.
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (int i = 7; i >= 0; --i) {
    out += HEX[id[i] >> 4];
    out += HEX[id[i] & 15];
  }
  return out;
}

}  // namespace

TestKey::TestKey() {
  // sodium_init returns 1 when already initialised, so only a negative value is a failure. Each
  // constructor calls it before any other libsodium call.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  crypto_sign_keypair(m_public.data(), m_secret.data());
  randombytes_buf(m_id.data(), m_id.size());
}

TestKey::TestKey(const std::array<unsigned char, crypto_sign_SEEDBYTES>& seed) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  crypto_sign_seed_keypair(m_public.data(), m_secret.data(), seed.data());
  // The id is the seed's first 8 bytes, so equal seeds give equal ids as well as equal keys.
  std::copy_n(seed.begin(), m_id.size(), m_id.begin());
}

std::string TestKey::base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL, which the resize below removes.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string TestKey::public_key_file() const {
  std::string key = "Ed" + bytes_of(m_id.data(), m_id.size()) + bytes_of(m_public.data(), m_public.size());
  return "untrusted comment: minisign public key " + key_id_hex(m_id) + "\n" + base64(key) + "\n";
}

std::string TestKey::public_key_setting() const { return base64(public_key_file()); }

std::string TestKey::sign(std::string_view data, std::string_view trusted_comment) const {
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  // Unkeyed hash of crypto_generichash_BYTES_MAX (64) bytes. This is the value hash_of in the
  // tests must reproduce by streaming.
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                     nullptr, 0);
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), m_secret.data());
  // The global signature covers the 64 signature bytes followed by the comment. Changing either
  // one breaks it.
  std::string global_message = bytes_of(signature.data(), signature.size()) + std::string(trusted_comment);
  std::array<unsigned char, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), m_secret.data());
  // "ED" marks the prehashed form. The id lets a verifier tell the signing key apart before
  // checking the signature.
  std::string line = "ED" + bytes_of(m_id.data(), m_id.size()) + bytes_of(signature.data(), signature.size());
  return "untrusted comment: signature from a test key\n" + base64(line) + "\ntrusted comment: " +
         std::string(trusted_comment) + "\n" + base64(bytes_of(global.data(), global.size())) + "\n";
}

}  // namespace knb::updater::testing
