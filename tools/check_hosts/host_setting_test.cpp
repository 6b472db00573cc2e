// Host settings are accepted only when the URL parser writes them exactly as given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_setting.h"

namespace knb::tools {
namespace {

TEST(HostSetting, OnlyHostsTheParserWritesAsGivenAreAccepted) {
  struct Case {
    std::string host;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"my.kelu.net", true},
      {"console.kelu.net", true},
      {"localhost", true},
      {"127.0.0.1", true},
      {"xn--bcher-kva.example", true},  // the A-label of "bücher"
      {"a-b.c-d.example", true},
      // Rewritten by the parser.
      {"127.1", false},
      {"0x7f.1", false},
      {"2130706433", false},
      {"My.Kelu.NET", false},
      {"bücher.example", false},
      {"my%2ekelu.net", false},
      // Refused by the parser.
      {"my.kelu.123", false},
      {"xn--a.net", false},
      {"", false},
      {"a b.net", false},
      {"[::1", false},
      {"my.kelu.net.", false},  // the parser keeps it, but it names another host
      // More than a host.
      {"my.kelu.net:8443", false},
      {"my.kelu.net:443", false},
      {"evil.example@my.kelu.net", false},
      {"my.kelu.net/x", false},
      {"my.kelu.net?x", false},
      {"my.kelu.net#x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!host_setting_problem(c.host).has_value(), c.accepted) << "'" << c.host << "'";
  }
}

TEST(HostSetting, TheReasonNamesTheParsersForm) {
  EXPECT_EQ(host_setting_problem("127.1"),
            std::optional<std::string>("is written as \"127.0.0.1\" by the URL parser; write it that way"));
  EXPECT_EQ(host_setting_problem("xn--a.net"), std::optional<std::string>("is not a host the URL parser accepts"));
}

}  // namespace
}  // namespace knb::tools
