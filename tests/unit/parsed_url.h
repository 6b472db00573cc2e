// Fixture addresses for the unit tests: parsed, or a test failure naming the text.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "nav/addresses.h"
#include "url/url.h"

namespace knb::testing {

inline Url parsed(const std::string& text) {
  std::optional<Url> url = url_parse(text);
  if (!url) ADD_FAILURE() << "fixture address does not parse: " << text;
  return url.value_or(Url{});
}

inline const std::string PORTAL = "https://" + std::string(PORTAL_HOST);
inline const std::string CONSOLE = "https://" + std::string(CONSOLE_HOST);

}  // namespace knb::testing
