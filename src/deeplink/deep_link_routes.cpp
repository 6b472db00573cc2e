#include "deeplink/deep_link_routes.h"

#include <optional>
#include <vector>

#include "config/constants.h"
#include "policy/return_path.h"
#include "policy/safe_id.h"

namespace knb {
namespace {

// The non-empty pieces of the path between "/": "//a1/" has the one segment "a1". The pieces stay
// percent-encoded as the parser wrote them, so an encoded slash, dot or space fails the identifier
// test instead of being read as what it encodes.
std::vector<std::string_view> path_segments(const std::string& pathname) {
  std::vector<std::string_view> segments;
  std::string_view rest = pathname;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) segments.push_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

const DeepLinkRoute* find_route(std::string_view host, size_t segment_count) {
  for (const DeepLinkRoute& route : DEEP_LINK_ROUTES)
    if (route.host == host && segment_count >= route.min_segments && segment_count <= route.max_segments)
      return &route;
  return nullptr;
}

std::string target_path(RouteTarget target, const std::vector<std::string_view>& segments) {
  const std::string nimbo = "/nimbo";
  switch (target) {
    case RouteTarget::Machine: return nimbo + "/" + std::string(segments[0]);
    case RouteTarget::Chat: return nimbo + "/" + std::string(segments[0]) + "?tab=chat";
    case RouteTarget::ChatSession:
      return nimbo + "/" + std::string(segments[0]) + "?tab=chat&sid=" + std::string(segments[1]);
    case RouteTarget::Nimbo: return nimbo;
    case RouteTarget::Plugin: return nimbo + "/" + std::string(segments[0]) + "?tab=apps";
    case RouteTarget::Billing: return "/billing";
    case RouteTarget::ReturnPath: break;
  }
  return {};
}

DeepLinkMapping refused() { return {DeepLinkMapping::Kind::Refused, {}}; }

}  // namespace

std::string deep_link_return_path(std::string_view query) {
  constexpr std::string_view FIRST = "to=", LATER = "&to=";
  std::string_view value;
  if (query.substr(0, FIRST.size()) == FIRST) {
    value = query.substr(FIRST.size());
  } else if (size_t at = query.find(LATER); at != std::string_view::npos) {
    value = query.substr(at + LATER.size());
  } else {
    return {};
  }
  // Decoded once before the checks, so a slash, backslash, NUL or dot encoded twice still shows as
  // an encoding and is refused.
  std::optional<std::string> path = validate_return_path(percent_decode(value));
  return path ? *path : std::string();
}

DeepLinkMapping map_deep_link(const Url& link) {
  if (link.scheme != DEEP_LINK_SCHEME) return {DeepLinkMapping::Kind::NotOurs, {}};
  // The host as the parser gives it: a non-special scheme keeps its letter case, so "VM" is not
  // "vm", and a host with anything but plain letters is percent-encoded and matches no route.
  std::string host = link.host.value_or("");
  const std::string pathname = link.pathname();  // the segments are views into it
  std::vector<std::string_view> segments = path_segments(pathname);
  const DeepLinkRoute* route = find_route(host, segments.size());
  if (!route) return refused();

  if (route->target == RouteTarget::ReturnPath) {
    if (!link.query) return refused();
    std::string path = deep_link_return_path(*link.query);
    if (path.empty()) return refused();
    return {DeepLinkMapping::Kind::Target, std::move(path)};
  }
  // Every segment a route allows is checked, also those the target does not use.
  if (!are_safe_ids(std::span<const std::string_view>(segments))) return refused();
  return {DeepLinkMapping::Kind::Target, target_path(route->target, segments)};
}

}  // namespace knb
