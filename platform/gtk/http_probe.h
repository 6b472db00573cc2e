// The reachability probe's HTTP client: libcurl, a new easy handle for every call, so no
// connection, cookie, cache or TLS session is shared with an earlier probe or with the web view.
#pragma once

#include <string>

#include "platform/result.h"
#include "platform/window_shell.h"

namespace knb::gtk {

// One HEAD request with the request's time limits and redirect limit, through no proxy whatever
// the environment says, over https only. The status of any response, or the failure that left
// none. `ca_file`: the certificates to trust in place of the system's (test builds); empty: the
// system's.
Result<long> head_probe(const HeadProbeRequest& request, const std::string& ca_file = {});

}  // namespace knb::gtk
