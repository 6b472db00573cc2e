/*
 * Picks out the one link a second start's argument list may carry, and writes a list of links as
 * the JSON array text of the deep-link event.
 */
#include "platform/deep_link_service.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace knb {

std::optional<Url> deep_link_single_link(const std::vector<std::string>& args, std::span<const std::string> schemes) {
  if (args.size() != 2) return std::nullopt;
  std::optional<Url> link = url_parse(args[1]);
  if (!link || std::find(schemes.begin(), schemes.end(), link->scheme) == schemes.end()) return std::nullopt;
  return link;
}

std::string deep_link_event_payload(std::span<const Url> links) {
  nlohmann::json array = nlohmann::json::array();
  for (const Url& link : links) array.push_back(link.href());
  // Compact output without escaping non-ASCII; invalid UTF-8 in an address is replaced with U+FFFD
  // rather than throwing.
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace knb
