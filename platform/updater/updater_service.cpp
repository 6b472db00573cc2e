#include "updater_service.h"

#include <sodium.h>

#include "private_file.h"

namespace knb::updater {
namespace {

using nlohmann::json;

Result<UpdaterSettings> read_settings(const json& settings) {
  if (!settings.is_object()) return Error{"the updater settings are not an object"};
  UpdaterSettings out;
  auto endpoints = settings.find("endpoints");
  if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty())
    return Error{"the updater settings name no endpoint"};
  for (const json& endpoint : *endpoints) {
    std::optional<Url> url = endpoint.is_string() ? url_parse(endpoint.get<std::string>()) : std::nullopt;
    if (!url || url->scheme != "https") return Error{"an updater endpoint is not an https address"};
    out.endpoints.push_back(url->href());
  }
  auto key = settings.find("pubkey");
  if (key == settings.end() || !key->is_string()) return Error{"the updater settings have no public key"};
  Result<MinisignPublicKey> parsed = parse_public_key(key->get<std::string>());
  if (!parsed) return parsed.error();
  out.public_key = *parsed;
  std::string mode = "passive";
  if (auto windows = settings.find("windows"); windows != settings.end() && windows->is_object())
    if (auto m = windows->find("installMode"); m != windows->end() && m->is_string()) mode = m->get<std::string>();
  if (mode != "passive") return Error{"install mode \"" + mode + "\" is not supported"};
  out.install_arguments = LINUX_PASSIVE_ARGUMENTS;
  return out;
}

class ServiceUpdate : public Update {
 public:
  ServiceUpdate(std::shared_ptr<const UpdaterService> service, ManifestEntry entry)
      : m_service(std::move(service)), m_entry(std::move(entry)) {}

  const std::string& version() const override { return m_entry.version_text; }

  Error install(ChunkCallback on_chunk, std::function<void()> on_download_finished) override {
    const ServiceOptions& options = m_service->options();
    const MinisignPublicKey& key = m_service->settings().public_key;
    // What the signature vouches for is settled before a byte is downloaded: our key, and a
    // trusted comment naming this very version and file, so that an older signed build behind a
    // manifest that claims a newer version is refused.
    Result<MinisignSignature> signature = parse_signature(m_entry.signature);
    if (!signature) return signature.error();
    if (Status ok = verify_trusted_comment(key, *signature); !ok) return ok.error();
    if (Status ok = check_trusted_comment(signature->trusted_comment, m_entry); !ok) return ok.error();

    Result<PrivateFile> file = PrivateFile::create(options.download_root, m_entry.file_name);
    if (!file) return file.error();
    FileHasher hasher;
    FetchRequest request{m_entry.url.href(), options.installer_limits, options.ca_file};
    Status fetched = https_get(request, [&](std::string_view chunk, std::optional<uint64_t> length) {
      hasher.update(chunk);
      if (on_chunk) on_chunk(chunk.size(), length);
      return file->write(chunk);
    });
    if (!fetched) return discard(*file, fetched.error());
    if (on_download_finished) on_download_finished();
    if (Status ok = verify_file(key, *signature, hasher.finish()); !ok) return discard(*file, ok.error());
    if (Status ok = file->seal_executable(); !ok) return discard(*file, ok.error());

    if (options.before_exit) options.before_exit();
    // The installer runs from its file; the folder stays for it and it removes what it wants.
    if (Status ok = start_detached(file->path(), m_service->settings().install_arguments); !ok)
      return discard(*file, ok.error());
    options.exit_process(0);
    std::_Exit(0);  // exit_process does not return outside tests
  }

 private:
  static Error discard(PrivateFile& file, Error why) {
    file.discard();
    return why;
  }

  std::shared_ptr<const UpdaterService> m_service;
  ManifestEntry m_entry;
};

class ServiceUpdater : public Updater {
 public:
  ServiceUpdater(std::shared_ptr<const UpdaterService> service, SemVer running)
      : m_service(std::move(service)), m_running(std::move(running)) {}

  Result<std::optional<std::unique_ptr<Update>>> check() override {
    const ServiceOptions& options = m_service->options();
    Error last{"no endpoint"};
    // Endpoints are tried in order; the first that gives a readable manifest decides.
    for (const std::string& endpoint : m_service->settings().endpoints) {
      Result<std::string> text = https_get_text({endpoint, options.manifest_limits, options.ca_file});
      if (!text) {
        last = text.error();
        continue;
      }
      Result<ManifestEntry> entry = read_manifest(*text, options.target);
      if (!entry) {
        last = entry.error();
        continue;
      }
      if (entry->version <= m_running) return std::optional<std::unique_ptr<Update>>{};
      return std::optional<std::unique_ptr<Update>>{std::make_unique<ServiceUpdate>(m_service, std::move(*entry))};
    }
    return last;
  }

 private:
  std::shared_ptr<const UpdaterService> m_service;
  SemVer m_running;
};

}  // namespace

Result<std::shared_ptr<const UpdaterService>> UpdaterService::make(const json& settings, ServiceOptions options) {
  if (sodium_init() < 0) return Error{"the signature library cannot start"};
  Result<UpdaterSettings> read = read_settings(settings);
  if (!read) return read.error();
  if (options.download_root.empty()) return Error{"no folder for downloaded updates"};
  return std::shared_ptr<const UpdaterService>(std::make_shared<UpdaterService>(std::move(*read), std::move(options)));
}

Result<std::unique_ptr<Updater>> UpdaterService::build(const SemVer& running_version) const {
  return std::unique_ptr<Updater>(std::make_unique<ServiceUpdater>(shared_from_this(), running_version));
}

}  // namespace knb::updater
