// The deep-link service's rule for a second start, shared by every window shell: which argument
// list carries a link it emits as an application event, and the event's payload.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "url/url.h"

namespace knb {

// The link of a second start: the program path followed by exactly one argument that parses as an
// address whose scheme is one of `schemes`. A list with more or fewer arguments carries none.
std::optional<Url> deep_link_single_link(const std::vector<std::string>& args, std::span<const std::string> schemes);

// The payload of "deep-link://new-url": a JSON array of the addresses' texts.
std::string deep_link_event_payload(std::span<const Url> links);

}  // namespace knb
