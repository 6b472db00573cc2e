// The URL serializer and the accessors of the URL API (WHATWG URL Standard, "URL serializing" and
// "API"), plus the origin.
#include "url/url.h"

namespace knb {
namespace {

void append_path(std::string& out, const Url& url) {
  if (url.opaque_path) {
    if (!url.path.empty()) out += url.path[0];
    return;
  }
  for (const auto& segment : url.path) {
    out.push_back('/');
    out += segment;
  }
}

}  // namespace

bool Url::is_special() const {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::string Url::href(bool exclude_fragment) const {
  std::string out;
  out.reserve(scheme.size() + (host ? host->size() : 0) + 32);
  out += scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += *host;
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Without "/." the path "//x" would read back as the host "x".
    out += "/.";
  }
  append_path(out, *this);
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (!exclude_fragment && fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_port() const {
  if (!host) return {};
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const { return host.value_or(std::string()); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::pathname() const {
  std::string out;
  append_path(out, *this);
  return out;
}

std::string Url::search() const {
  if (!query || query->empty()) return {};
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return "#" + *fragment;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // A blob: address has the origin of the address inside it, when that is an http(s) one.
    const auto inner = url_parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or(std::string());
    if (port) out += ":" + std::to_string(*port);
    return out;
  }
  return "null";
}

}  // namespace knb
