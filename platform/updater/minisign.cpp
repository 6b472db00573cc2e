#include "minisign.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace knb::updater {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
constexpr std::array<uint8_t, 2> ALG_PREHASHED = {'E', 'D'};
constexpr std::array<uint8_t, 2> ALG_LEGACY = {'E', 'd'};
// A signature file is a few hundred bytes; anything much larger is not one.
constexpr size_t MAX_SIGNATURE_TEXT = 4096;

// Standard base64 with padding, as minisign writes it; nothing else (no white space) is accepted.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view WS = " \t\r\n";
  size_t a = s.find_first_not_of(WS);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(WS) - a + 1);
}

// Splits into lines ended by "\n" or "\r\n"; a final line without an end is a line too.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<MinisignPublicKey> key_from_line(std::string_view line) {
  auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

}  // namespace

Result<MinisignPublicKey> parse_public_key(std::string_view text) {
  text = trim(text);
  if (auto key = key_from_line(text)) return *key;
  // The base64 of a public-key file: its key line is the one after the untrusted comment.
  auto file = base64_decode(text);
  if (file) {
    std::string_view content(reinterpret_cast<const char*>(file->data()), file->size());
    std::vector<std::string_view> lines = split_lines(content);
    if (lines.size() >= 2 && lines[0].starts_with(UNTRUSTED_PREFIX))
      if (auto key = key_from_line(trim(lines[1]))) return *key;
  }
  return Error{"the updater public key is not a minisign public key"};
}

Result<MinisignSignature> parse_signature(std::string_view text) {
  if (text.size() > MAX_SIGNATURE_TEXT) return Error{"the signature is too long"};
  std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() != 4) return Error{"the signature does not have four lines"};
  if (!lines[0].starts_with(UNTRUSTED_PREFIX)) return Error{"the signature has no untrusted comment"};
  auto sig = base64_decode(lines[1]);
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return Error{"the signature line is malformed"};
  if (!lines[2].starts_with(TRUSTED_PREFIX)) return Error{"the signature has no trusted comment"};
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return Error{"the global signature is malformed"};

  MinisignSignature out;
  std::copy_n(sig->begin(), 2, out.algorithm.begin());
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, crypto_sign_BYTES, out.signature.begin());
  out.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  std::copy_n(global->begin(), crypto_sign_BYTES, out.global_signature.begin());
  // The legacy form signs the file itself, so its check would need the whole file in memory; the
  // maker's tools sign prehashed, and nothing is gained by accepting a second form.
  if (out.algorithm == ALG_LEGACY) return Error{"legacy (not prehashed) signatures are not accepted"};
  if (out.algorithm != ALG_PREHASHED) return Error{"unknown signature algorithm"};
  return out;
}

FileHasher::FileHasher() {
  crypto_generichash_init(&m_state, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void FileHasher::update(std::string_view chunk) {
  crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
}

std::array<uint8_t, crypto_generichash_BYTES_MAX> FileHasher::finish() {
  std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&m_state, hash.data(), hash.size());
  return hash;
}

Status verify_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (signature.key_id != key.key_id) return Error{"the update is signed by another key"};
  // The global signature covers the file signature followed by the trusted comment.
  std::vector<uint8_t> message(signature.signature.begin(), signature.signature.end());
  message.insert(message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0)
    return Error{"the signature's trusted comment does not verify"};
  return Status::success();
}

Status verify_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                   const std::array<uint8_t, crypto_generichash_BYTES_MAX>& file_hash) {
  if (signature.key_id != key.key_id) return Error{"the update is signed by another key"};
  if (crypto_sign_verify_detached(signature.signature.data(), file_hash.data(), file_hash.size(),
                                  key.key.data()) != 0)
    return Error{"the update's signature does not verify"};
  return Status::success();
}

}  // namespace knb::updater
