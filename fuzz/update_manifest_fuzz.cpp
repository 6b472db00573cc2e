// The update manifest and the signature it carries come over the network, before anything is
// verified. Two ways in. The raw input goes to the readers: they must never crash, and what they
// accept must hold what they promise. Then a release is built from fields the input chooses and
// signed with a real key pair, so every input also reaches what runs after a verified signature:
// an offer is made only for a newer version whose trusted comment names that version and file
// exactly once, never under another key, and a genuinely signed release is never refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "manifest.h"
#include "minisign.h"
#include "offer.h"
#include "test_signer.h"

namespace {

using namespace knb::updater;
using knb::updater::testing::TestKey;

const TestKey& release_key() {
  static const TestKey key(std::array<unsigned char, crypto_sign_SEEDBYTES>{1, 2, 3, 4, 5, 6, 7, 8});
  return key;
}
const TestKey& other_key() {
  static const TestKey key(std::array<unsigned char, crypto_sign_SEEDBYTES>{8, 7, 6, 5, 4, 3, 2, 1});
  return key;
}
MinisignPublicKey public_key(const TestKey& key) {
  knb::Result<MinisignPublicKey> parsed = parse_public_key(key.public_key_setting());
  if (!parsed) std::abort();
  return *parsed;
}

std::array<uint8_t, crypto_generichash_BYTES_MAX> hash_of(std::string_view data) {
  FileHasher hasher;
  hasher.update(data);
  return hasher.finish();
}

// How often `key:` opens a tab-separated field of the comment, and whether each such field is
// exactly `key:value`.
bool named_once(std::string_view comment, std::string_view key, std::string_view value) {
  int count = 0;
  bool exact = true;
  for (size_t start = 0;;) {
    size_t end = comment.find('\t', start);
    std::string_view field = comment.substr(start, end == std::string_view::npos ? end : end - start);
    if (field.starts_with(key)) {
      ++count;
      exact = exact && field.substr(key.size()) == value;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return count == 1 && exact;
}

void read_raw(std::string_view text) {
  const MinisignPublicKey key = public_key(release_key());
  if (auto signature = parse_signature(text)) {
    if (signature->algorithm[0] != 'E' || signature->algorithm[1] != 'D') std::abort();
    (void)verify_trusted_comment(key, *signature);
    (void)verify_file(key, *signature, FileHasher().finish());
  }
  (void)parse_public_key(text);
  auto entry = read_manifest(text, LINUX_TARGET);
  if (!entry) return;
  if (entry->url.scheme != "https" || entry->file_name.empty() || entry->file_name.find('/') != std::string::npos)
    std::abort();
}

// Mostly the shape a release has, so that most inputs get past the readers; sometimes anything.
std::string release_version(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(24);
  std::string version = std::to_string(in.ConsumeIntegralInRange(1, 3)) + "." +
                        std::to_string(in.ConsumeIntegralInRange(0, 3)) + "." +
                        std::to_string(in.ConsumeIntegral<uint8_t>());
  if (in.ConsumeBool()) version += "-" + in.ConsumeRandomLengthString(8);
  return version;
}

std::string release_file(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(48);
  std::string name = "kelu-nimbo-";
  constexpr std::string_view PLAIN = "abcdefghijklmnopqrstuvwxyz0123456789.-_+";
  for (char c : in.ConsumeRandomLengthString(12)) name += PLAIN[static_cast<uint8_t>(c) % PLAIN.size()];
  return name + ".run";
}

void check_signed_release(FuzzedDataProvider& in) {
  const std::string version = release_version(in);
  const std::string file = release_file(in);
  const std::string running_text = in.PickValueInArray({"0.0.1", "1.0.2", "1.0.3", "2.0.0-rc.1"});
  // The release tool's comment, or one the input writes.
  const bool tool_comment = !in.ConsumeBool();
  const std::string comment = tool_comment ? "timestamp:1765600000\tfile:" + file + "\tversion:" + version
                                           : in.ConsumeRandomLengthString(160);
  const std::string content = in.ConsumeRemainingBytesAsString();

  const std::string minisig = release_key().sign(content, comment);
  nlohmann::json platform = {{"url", "https://my.kelu.net/d/" + file}, {"signature", TestKey::base64(minisig)}};
  nlohmann::json manifest = {{"version", version}, {"platforms", {{"linux-x86_64", platform}}}};
  const std::string text = manifest.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const knb::SemVer running = *knb::semver_parse(running_text);

  auto offer = read_offer(text, LINUX_TARGET, public_key(release_key()), running);
  auto entry = read_manifest(text, LINUX_TARGET);
  if (offer && *offer) {
    const Offer& o = **offer;
    if (!entry || !(o.entry.version > running)) std::abort();
    if (!named_once(o.signature.trusted_comment, "version:", o.entry.version_text) ||
        !named_once(o.signature.trusted_comment, "file:", o.entry.file_name))
      std::abort();
    if (!verify_file(public_key(release_key()), o.signature, hash_of(content)).ok()) std::abort();
    if (verify_file(public_key(release_key()), o.signature, hash_of(content + "!")).ok()) std::abort();
    // The same manifest is never an offer under another key.
    auto foreign = read_offer(text, LINUX_TARGET, public_key(other_key()), running);
    if (foreign && *foreign) std::abort();
  }
  // A readable manifest offering a newer version, signed with the tool's comment, is offered.
  if (tool_comment && entry && entry->version > running && entry->version_text == version &&
      entry->file_name == file && (!offer || !*offer))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_raw(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider in(data, size);
  check_signed_release(in);
  return 0;
}
