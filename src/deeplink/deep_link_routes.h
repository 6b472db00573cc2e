// The mapping of a "kelu" link to a page on the portal: a short route named by the link's host, or
// an explicit return path in its query. Pure: it reads the parsed link and nothing else, so every
// refusal is decided here and tested as a table.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "url/url.h"

namespace knb {

enum class RouteTarget {
  Machine,      // "/nimbo/" + a
  Chat,         // "/nimbo/" + a + "?tab=chat"
  ChatSession,  // "/nimbo/" + a + "?tab=chat&sid=" + b
  Nimbo,        // "/nimbo"
  Plugin,       // "/nimbo/" + a + "?tab=apps"; the other segments are checked, not used
  Billing,      // "/billing"
  ReturnPath,   // the return path of the query; the link's path is not looked at
};

// A route applies to a link whose host is `host` (byte for byte, as the parser gives it) and
// whose segment count lies in [min_segments, max_segments].
struct DeepLinkRoute {
  std::string_view host;
  size_t min_segments;
  size_t max_segments;
  RouteTarget target;
};

inline constexpr size_t ANY_SEGMENTS = std::numeric_limits<size_t>::max();

inline constexpr std::array<DeepLinkRoute, 9> DEEP_LINK_ROUTES = {{
    {"vm", 1, 1, RouteTarget::Machine},
    {"chat", 1, 1, RouteTarget::Chat},
    {"chat", 2, 2, RouteTarget::ChatSession},
    {"home", 0, 0, RouteTarget::Nimbo},
    {"inbox", 0, 0, RouteTarget::Nimbo},
    {"plugin", 2, 3, RouteTarget::Plugin},
    {"billing", 0, 0, RouteTarget::Billing},
    {"open", 0, ANY_SEGMENTS, RouteTarget::ReturnPath},
    {"return", 0, ANY_SEGMENTS, RouteTarget::ReturnPath},
}};

struct DeepLinkMapping {
  enum class Kind {
    NotOurs,  // another scheme: ignored without a line
    Refused,  // a link of ours that names no acceptable page
    Target,   // `path` is the portal path to open
  };
  Kind kind;
  std::string path;
};

// Maps one parsed link. Every segment a route places into the path passes `is_safe_id` first, and
// a return path is decoded once and then passes `validate_return_path`.
DeepLinkMapping map_deep_link(const Url& link);

// The return path that a "to=" parameter of `query` names, decoded once and validated; empty when
// the query names none or it is refused. The value runs to the end of the query.
std::string deep_link_return_path(std::string_view query);

}  // namespace knb
