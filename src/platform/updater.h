// The window shell's updater service as the shell sees it: a service registered while the
// application runs, updaters built from it, and the updates they find. How the manifest is read,
// how an update is verified and how its installer starts are the service's own matter; the shell
// relies only on the results below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace knb {

// The updater service with its defaults. It reads the configuration's updater settings (endpoint,
// public key, install mode) when it is registered with `App::add_plugin_at_runtime`.
struct UpdaterPlugin {};
inline UpdaterPlugin updater_plugin() { return {}; }

// An update that a check found. Owned by the task that checks; dropped when the task ends.
class Update {
 public:
  virtual ~Update() = default;
  // The offered version, as the service reports it.
  virtual const std::string& version() const = 0;

  // Downloads the update, verifies it against the configured public key, performs the window
  // shell's clean-up, starts the installer in passive mode and ends the process with exit code 0
  // as soon as the installer has started. Returns only on a failure, with nothing executed.
  using ChunkCallback = std::function<void(size_t chunk_length, std::optional<uint64_t> content_length)>;
  virtual Error install(ChunkCallback on_chunk, std::function<void()> on_download_finished) = 0;
};

// An updater made from the registered service's settings and the running version.
class Updater {
 public:
  virtual ~Updater() = default;
  // Fetches the manifest and compares: an error, no update (none), or an update.
  virtual Result<std::optional<std::unique_ptr<Update>>> check() = 0;
};

}  // namespace knb
