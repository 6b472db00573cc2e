/*
 * Reads an update manifest and checks a signature's trusted comment against it. read_manifest
 * parses the JSON without exceptions and keeps the version both as text and parsed. It then hands
 * the target platform's object to read_entry, which accepts only an https address without
 * credentials that ends in a plain file name, together with a base64 signature.
 * check_trusted_comment requires the comment's version and file fields to equal the entry's texts
 * exactly.
 */
#include "manifest.h"

#include <sodium.h>

#include <vector>

#include <nlohmann/json.hpp>

namespace knb::updater {
namespace {

using nlohmann::json;

// Installer names are plain: what a release tool writes, and nothing that needs decoding before
// it can be compared with the trusted comment.
bool is_plain_file_name(std::string_view name) {
  // An accepted name is 1 to 128 characters of ASCII letters, digits and . - _ +. The names "."
  // and ".." on their own are refused even though their characters pass.
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_' || c == '+';
    if (!ok) return false;
  }
  return true;
}

Result<std::string> text_member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return Error{std::string("the manifest has no text \"") + name + "\""};
  return it->get<std::string>();
}

Status optional_text(const json& object, const char* name) {
  auto it = object.find(name);
  if (it != object.end() && !it->is_string()) return Error{std::string("the manifest's \"") + name + "\" is not a text"};
  return Status::success();
}

Result<std::string> decode_signature(const std::string& base64) {
  // This leaves room for the decoded bytes plus slack: 88 base64 characters decode to 66 bytes,
  // and 69 are reserved. The string is cut to the real length afterwards.
  std::string out(base64.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, and the end check rejects text that stops decoding early, so
  // trailing characters are never silently dropped.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), base64.data(), base64.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != base64.data() + base64.size())
    return Error{"the manifest's signature is not base64"};
  out.resize(length);
  return out;
}

Result<ManifestEntry> read_entry(const json& platform, ManifestEntry entry) {
  if (!platform.is_object()) return Error{"the manifest's platform entry is not an object"};
  Result<std::string> url_text = text_member(platform, "url");
  if (!url_text) return url_text.error();
  std::optional<Url> url = url_parse(*url_text);
  if (!url || url->scheme != "https" || url->has_credentials())
    return Error{"the manifest's download address is not an https address"};
  // The file name is the last path segment. An address with no path gives an empty name, which the
  // next check refuses.
  entry.file_name = url->path.empty() ? std::string() : url->path.back();
  if (!is_plain_file_name(entry.file_name)) return Error{"the manifest's download address names no plain file"};
  entry.url = std::move(*url);
  Result<std::string> signature = text_member(platform, "signature");
  if (!signature) return signature.error();
  Result<std::string> decoded = decode_signature(*signature);
  if (!decoded) return decoded.error();
  entry.signature = std::move(*decoded);
  return entry;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  // Each separator starts a new part, so two separators in a row give an empty part between them,
  // and an empty text gives one empty part.
  for (;;) {
    size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

Result<ManifestEntry> read_manifest(std::string_view json_text, std::string_view target) {
  // A parse failure yields a discarded value, which is not an object and so is reported by the
  // next check.
  json document = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return Error{"the manifest is not a JSON object"};
  ManifestEntry entry;
  Result<std::string> version = text_member(document, "version");
  if (!version) return version.error();
  std::optional<SemVer> parsed = semver_parse(*version);
  if (!parsed) return Error{"the manifest's version is not a semantic version"};
  entry.version_text = std::move(*version);
  entry.version = std::move(*parsed);
  // These fields are not used here, but when present they must be text.
  for (const char* name : {"notes", "pub_date"})
    if (Status ok = optional_text(document, name); !ok) return ok.error();
  auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) return Error{"the manifest has no platforms"};
  auto platform = platforms->find(std::string(target));
  if (platform == platforms->end()) return Error{"the manifest has no entry for " + std::string(target)};
  return read_entry(*platform, std::move(entry));
}

Status check_trusted_comment(std::string_view comment, const ManifestEntry& entry) {
  std::optional<std::string_view> version, file;
  for (std::string_view field : split(comment, '\t')) {
    std::optional<std::string_view>* slot = nullptr;
    if (field.starts_with("version:")) slot = &version;
    if (field.starts_with("file:")) slot = &file;
    if (!slot) continue;
    // A second field of the same name could make two readers disagree about what was signed.
    if (*slot) return Error{"the trusted comment names a field twice"};
    *slot = field.substr(field.find(':') + 1);
  }
  // The comparison uses the manifest's version text, not the parsed version, so two spellings that
  // parse alike still count as different.
  if (!version || *version != entry.version_text)
    return Error{"the signed version is not the manifest's version " + entry.version_text};
  if (!file || *file != entry.file_name) return Error{"the signed file name is not " + entry.file_name};
  return Status::success();
}

}  // namespace knb::updater
