/*
 * Reads the updater settings once, when `make` builds the service, and lets `build` hand out
 * updaters that share it. A check tries the manifest endpoints in order and lets `read_offer`
 * decide whether there is a verified update. An install streams the installer into a private file,
 * hashing each chunk as it is written. It checks that hash against the offer's signature, makes
 * the file executable, runs the shell's clean-up, starts the installer and ends the process.
 */
#include "updater_service.h"

#include <sodium.h>

#include "download_root.h"
#include "offer.h"
#include "private_file.h"

namespace knb::updater {
namespace {

using nlohmann::json;

// The checks run in a fixed order (object, endpoints, key, install mode), and the first one that
// fails gives the error.
Result<UpdaterSettings> read_settings(const json& settings) {
  if (!settings.is_object()) return Error{"the updater settings are not an object"};
  UpdaterSettings out;
  auto endpoints = settings.find("endpoints");
  if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty())
    return Error{"the updater settings name no endpoint"};
  for (const json& endpoint : *endpoints) {
    // An entry that is not a string gets the same error as an address that is not https, and the
    // stored form is the parsed `href()`.
    std::optional<Url> url = endpoint.is_string() ? url_parse(endpoint.get<std::string>()) : std::nullopt;
    if (!url || url->scheme != "https") return Error{"an updater endpoint is not an https address"};
    out.endpoints.push_back(url->href());
  }
  auto key = settings.find("pubkey");
  if (key == settings.end() || !key->is_string()) return Error{"the updater settings have no public key"};
  Result<MinisignPublicKey> parsed = parse_public_key(key->get<std::string>());
  // The key parser's own error is passed on unchanged, so a bad key reads "the updater public key
  // is not a minisign public key".
  if (!parsed) return parsed.error();
  out.public_key = *parsed;
  // A missing "windows" object or "installMode" string leaves the mode at "passive"; any other
  // mode string is refused.
  std::string mode = "passive";
  if (auto windows = settings.find("windows"); windows != settings.end() && windows->is_object())
    if (auto m = windows->find("installMode"); m != windows->end() && m->is_string()) mode = m->get<std::string>();
  if (mode != "passive") return Error{"install mode \"" + mode + "\" is not supported"};
  out.install_arguments = LINUX_PASSIVE_ARGUMENTS;
  return out;
}

class ServiceUpdate : public Update {
 public:
  ServiceUpdate(std::shared_ptr<const UpdaterService> service, Offer offer)
      : m_service(std::move(service)), m_offer(std::move(offer)) {}

  const std::string& version() const override { return m_offer.entry.version_text; }

  Error install(ChunkCallback on_chunk, std::function<void()> on_download_finished) override {
    const ServiceOptions& options = m_service->options();
    const ManifestEntry& entry = m_offer.entry;
    // The file and its folder go with `file` on every failure below.
    Result<PrivateFile> file = PrivateFile::create(options.download_root, entry.file_name);
    if (!file) return file.error();
    FileHasher hasher;
    FetchRequest request{entry.url.href(), options.installer_limits, options.ca_file};
    // Each chunk is counted, hashed and written in the same step, and the write's status is what
    // the callback returns.
    Status fetched = https_get(request, [&](std::string_view chunk, std::optional<uint64_t> length) {
      hasher.update(chunk);
      if (on_chunk) on_chunk(chunk.size(), length);
      return file->write(chunk);
    });
    if (!fetched) return fetched.error();
    if (on_download_finished) on_download_finished();
    // The hash is taken while the file is written, so the file is never read back to be checked.
    if (Status ok = verify_file(m_service->settings().public_key, m_offer.signature, hasher.finish()); !ok)
      return ok.error();
    if (Status ok = file->seal_executable(); !ok) return ok.error();

    // `before_exit` runs only after verifying and sealing succeed; if the start then fails, the
    // error comes back after the clean-up has already run.
    if (options.before_exit) options.before_exit();
    if (Status ok = file->start(m_service->settings().install_arguments); !ok) return ok.error();
    options.exit_process(0);
    std::_Exit(0);  // exit_process does not return outside tests
  }

 private:
  std::shared_ptr<const UpdaterService> m_service;
  Offer m_offer;
};

class ServiceUpdater : public Updater {
 public:
  ServiceUpdater(std::shared_ptr<const UpdaterService> service, SemVer running)
      : m_service(std::move(service)), m_running(std::move(running)) {}

  Result<std::optional<std::unique_ptr<Update>>> check() override {
    const ServiceOptions& options = m_service->options();
    // Leftovers from earlier downloads are removed before any endpoint is tried.
    remove_download_leftovers(options.download_root);
    Error last{"no endpoint"};
    // Endpoints are tried in order; the first that gives a manifest offering a verified update,
    // or none, decides.
    for (const std::string& endpoint : m_service->settings().endpoints) {
      Result<std::string> text = https_get_text({endpoint, options.manifest_limits, options.ca_file});
      if (!text) {
        last = text.error();
        continue;
      }
      Result<std::optional<Offer>> offer =
          read_offer(*text, options.target, m_service->settings().public_key, m_running);
      if (!offer) {
        last = offer.error();
        continue;
      }
      // A manifest that offers no newer version ends the check, and the endpoints after it are not
      // tried.
      if (!*offer) return std::optional<std::unique_ptr<Update>>{};
      return std::optional<std::unique_ptr<Update>>{std::make_unique<ServiceUpdate>(m_service, std::move(**offer))};
    }
    // Every endpoint failed, so the last one's error is returned; "no endpoint" remains only when
    // the list is empty.
    return last;
  }

 private:
  std::shared_ptr<const UpdaterService> m_service;
  SemVer m_running;
};

}  // namespace

Result<std::shared_ptr<const UpdaterService>> UpdaterService::make(const json& settings, ServiceOptions options) {
  // libsodium must start before any signature is verified; `sodium_init` returns a negative value
  // when it cannot.
  if (sodium_init() < 0) return Error{"the signature library cannot start"};
  Result<UpdaterSettings> read = read_settings(settings);
  if (!read) return read.error();
  if (options.download_root.empty()) return Error{"no folder for downloaded updates"};
  // The service must be owned by a `shared_ptr`, because `build` calls `shared_from_this`.
  return std::shared_ptr<const UpdaterService>(std::make_shared<UpdaterService>(std::move(*read), std::move(options)));
}

Result<std::unique_ptr<Updater>> UpdaterService::build(const SemVer& running_version) const {
  // Each updater holds a share of the service, so the service's settings and options outlive any
  // update it hands out.
  return std::unique_ptr<Updater>(std::make_unique<ServiceUpdater>(shared_from_this(), running_version));
}

}  // namespace knb::updater
