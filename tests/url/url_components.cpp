// url-components: reads JSON lines {"input": ..., "base": ...} (base optional) on standard input
// and prints, per line, the URL API's components of the parsed address as one JSON object, or
// {"failure":true}. JSON keeps tabs, newlines and NULs of the inputs intact across the pipe.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace {

nlohmann::json components(const knb::Url& url) {
  return {
      {"href", url.href()},         {"protocol", url.protocol()}, {"username", url.username},
      {"password", url.password},   {"host", url.host_port()},    {"hostname", url.hostname()},
      {"port", url.port_text()},    {"pathname", url.pathname()}, {"search", url.search()},
      {"hash", url.hash()},
  };
}

nlohmann::json parse_line(const std::string& line) {
  const auto request = nlohmann::json::parse(line);
  const std::string input = request.at("input").get<std::string>();
  std::optional<knb::Url> url;
  if (request.contains("base") && !request.at("base").is_null()) {
    url = knb::url_parse(input, std::string_view(request.at("base").get<std::string>()));
  } else {
    url = knb::url_parse(input, nullptr);
  }
  if (!url) return {{"failure", true}};
  return components(*url);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    nlohmann::json out;
    try {
      out = parse_line(line);
    } catch (const nlohmann::json::exception& e) {
      // A malformed request line is the caller's fault; say so on stderr and stop, so the test
      // that feeds us fails instead of silently comparing fewer lines.
      std::cerr << "url-components: bad request line: " << e.what() << "\n";
      return 2;
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  std::cout.flush();
  return 0;
}
