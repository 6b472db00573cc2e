#include "nav/addresses.h"

#include "platform/fatal.h"

namespace knb {

namespace {

constexpr std::string_view OFFLINE_PATH = "/offline.html";

// Hosts are compared byte for byte after parsing: the parser has already lower-cased the letters,
// decoded percent-escapes and converted international names, while a trailing dot, a sub-domain
// in front or user-info before the host leave a host that differs here.
bool host_is(const Url& url, std::string_view host) {
  return url.host.has_value() && *url.host == host;
}

}  // namespace

std::string portal_origin() { return "https://" + std::string(PORTAL_HOST); }

std::string start_url() { return portal_origin() + "/nimbo"; }

std::string login_url() { return portal_origin() + "/login"; }

std::string shell_host() { return std::string(SHELL_SCHEME) + ".localhost"; }

std::string offline_url_text() {
  return std::string(SHELL_SCHEME) + "://" + shell_host() + std::string(OFFLINE_PATH);
}

bool is_portal_url(const Url& url) {
  // No port at all: the parser drops a written-out 443, so any port left is another service.
  return url.scheme == "https" && host_is(url, PORTAL_HOST) && !url.port.has_value();
}

bool is_shell_url(const Url& url) {
  if (url.scheme == SHELL_SCHEME) return true;
  if (SHELL_PAGES_OVER_HTTP && (url.scheme == "https" || url.scheme == "http"))
    return host_is(url, shell_host());
  return false;
}

bool is_console_url(const Url& url) {
  return url.scheme == "https" && host_is(url, CONSOLE_HOST);
}

bool is_about_url(const Url& url) { return url.scheme == ABOUT_SCHEME; }

Url offline_url() {
  std::optional<Url> url = url_parse(offline_url_text());
  if (!url) fatal("offline url cố định phải hợp lệ");
  return std::move(*url);
}

}  // namespace knb
