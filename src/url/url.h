// The shell's URL parser: the basic URL parser and serializer of the WHATWG URL Standard
// (https://url.spec.whatwg.org/). Every gate of the shell reads addresses through it, so it must
// read them exactly as the web engine does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace knb {

struct Url {
  std::string scheme;                // lower case, without ":"
  std::string username;              // percent-encoded as serialised
  std::string password;              // percent-encoded as serialised
  std::optional<std::string> host;   // serialised host (domain, [IPv6], IPv4, opaque); absent: no host
  std::optional<uint16_t> port;      // absent when none was given or it was the scheme's default
  bool opaque_path = false;          // true: `path` holds exactly one element, the opaque path
  std::vector<std::string> path;     // path segments (percent-encoded), or the one opaque path
  std::optional<std::string> query;  // without the leading "?"
  std::optional<std::string> fragment;  // without the leading "#"

  // The URL serializer.
  std::string href(bool exclude_fragment = false) const;

  // The accessors of the URL API, as the standard names them (protocol ends in ":", search and
  // hash are empty or start with "?"/"#", port is the empty text when absent).
  std::string protocol() const;
  std::string host_port() const;   // `host` getter: hostname plus ":" port when there is a port
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;
  std::string origin() const;      // serialised origin; "null" for opaque origins

  bool is_special() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }
};

// Parses `input` against an optional base. A failure of the standard's parser gives nullopt.
std::optional<Url> url_parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> url_parse(std::string_view input, std::string_view base);

// The byte decoding of application/x-www-form-urlencoded names and values: each "+" becomes a
// space, then each "%" followed by two hex digits becomes that byte (other "%" stay); the bytes are
// then read as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string form_urlencoded_decode(std::string_view bytes);

// The standard's percent-decode of a byte sequence: each "%" followed by two hex digits becomes
// that byte; every other byte, a lone "%" included, is kept. No UTF-8 decoding.
std::string percent_decode_bytes(std::string_view bytes);

// UTF-8 decoding with U+FFFD for each maximal invalid subpart (the Encoding Standard's decoder).
std::string utf8_decode_lossy(std::string_view bytes);

}  // namespace knb
