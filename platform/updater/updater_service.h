// The window shell's updater service, free of any toolkit: it reads the configuration's updater
// settings once, when it is registered, and makes updaters that check the manifest, download an
// offered installer, verify it and start it. Backends hold one service and hand out its updaters
// through `App::updater_build`.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/semver.h"
#include "https_fetch.h"
#include "manifest.h"
#include "minisign.h"
#include "platform/updater.h"

namespace knb::updater {

// The installer's arguments for the passive mode on Linux: it shows its progress and asks nothing.
inline const std::vector<std::string> LINUX_PASSIVE_ARGUMENTS = {"--passive"};

inline constexpr FetchLimits MANIFEST_LIMITS{64 * 1024, std::chrono::seconds(15), std::chrono::seconds(30),
                                             std::chrono::seconds(15)};
inline constexpr FetchLimits INSTALLER_LIMITS{512ull * 1024 * 1024, std::chrono::seconds(15),
                                              std::chrono::seconds(30 * 60), std::chrono::seconds(30)};

// What the backend gives the service beyond the configuration.
struct ServiceOptions {
  std::string target{LINUX_TARGET};
  std::filesystem::path download_root;  // private folders for downloaded installers are made here
  std::string ca_file;                  // test builds only: the local test server's certificate
  FetchLimits manifest_limits = MANIFEST_LIMITS;
  FetchLimits installer_limits = INSTALLER_LIMITS;
  std::function<void()> before_exit;    // the window shell's clean-up, run before the installer starts
  // Ends the process once the installer has started. Tests replace it; nothing else should.
  std::function<void(int)> exit_process = [](int code) {
    std::fflush(nullptr);
    std::_Exit(code);
  };
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // https addresses of the manifest, tried in order
  MinisignPublicKey public_key;
  std::vector<std::string> install_arguments;
};

class UpdaterService : public std::enable_shared_from_this<UpdaterService> {
 public:
  // Reads the "updater" settings of the configuration. A key that is not a minisign public key,
  // an endpoint that is not https or an install mode other than "passive" is an error: the
  // service is then not registered.
  static Result<std::shared_ptr<const UpdaterService>> make(const nlohmann::json& settings, ServiceOptions options);

  Result<std::unique_ptr<Updater>> build(const SemVer& running_version) const;

  const UpdaterSettings& settings() const { return m_settings; }
  const ServiceOptions& options() const { return m_options; }

  UpdaterService(UpdaterSettings settings, ServiceOptions options)
      : m_settings(std::move(settings)), m_options(std::move(options)) {}

 private:
  UpdaterSettings m_settings;
  ServiceOptions m_options;
};

}  // namespace knb::updater
