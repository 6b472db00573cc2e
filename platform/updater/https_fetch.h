// One bounded HTTPS GET with libcurl: certificates checked, https only (redirects included), a
// limit on the time to connect, on the whole exchange, on a stalled transfer and on the size. The
// proxy is the system's (the usual proxy environment variables), as libcurl reads it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace knb::updater {

struct FetchLimits {
  uint64_t max_bytes = 0;
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds total_timeout{60};
  std::chrono::seconds stall_timeout{30};  // less than one byte a second for this long ends it
};

struct FetchRequest {
  std::string url;
  FetchLimits limits;
  std::string ca_file;  // empty: the system's trust store only
};

// Called for each received piece, with the announced length when the server gave one. Returning
// an error ends the transfer with that error.
using FetchSink = std::function<Status(std::string_view chunk, std::optional<uint64_t> content_length)>;

// Starts libcurl once per process. Every libcurl user of the window shell (this fetch, the
// reachability probe) calls it before its first handle, so there is one start whoever comes first.
void start_libcurl();

Status https_get(const FetchRequest& request, const FetchSink& sink);

// A whole body in memory, for small documents such as the manifest.
Result<std::string> https_get_text(const FetchRequest& request);

}  // namespace knb::updater
