#include "platform/access_control.h"

#include <algorithm>
#include <cctype>

#include "config/access_tables.h"

namespace knb {
namespace {

// ---- Address patterns --------------------------------------------------------------------------

// Characters of the URL Pattern syntax ("*" aside, which is handled at the end of a component):
// a constructor string that uses them asks for matching this compiler does not do.
bool is_pattern_syntax(char c) {
  switch (c) {
    case '*': case '?': case ':': case '(': case ')': case '{': case '}': case '+': case '\\':
      return true;
    default:
      return false;
  }
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Literal text that the URL parser would leave as it is, so comparing it byte for byte with a
// parsed address is the same as comparing canonical forms.
bool is_plain_literal(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
      continue;
    }
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::string_view("-._~/!$&,;=@").find(c) == std::string_view::npos) return false;
  }
  return true;
}

Result<UrlPattern::Component> compile_component(std::string_view text, std::string_view name) {
  UrlPattern::Component out;
  if (!text.empty() && text.back() == '*') {
    out.open_ended = true;
    text.remove_suffix(1);
  }
  for (char c : text)
    if (is_pattern_syntax(c))
      return Error{"the " + std::string(name) + " pattern uses syntax that is not supported"};
  if (!is_plain_literal(text))
    return Error{"the " + std::string(name) + " pattern holds characters that are not plain URL text"};
  out.literal = std::string(text);
  return out;
}

// A search or hash that is absent or empty matches anything, like "*".
Result<UrlPattern::Component> compile_widened(std::optional<std::string_view> text, std::string_view name) {
  if (!text || text->empty()) return UrlPattern::Component{"", true};
  return compile_component(*text, name);
}

// "." and "..", also written with "%2e" for a dot, as the URL parser counts them.
bool is_dot_segment(std::string_view segment) {
  std::string plain;
  for (size_t i = 0; i < segment.size(); ++i) {
    if (segment.substr(i, 3) == "%2e" || segment.substr(i, 3) == "%2E") {
      plain += '.';
      i += 2;
    } else {
      plain += segment[i];
    }
  }
  return plain == "." || plain == "..";
}

Result<UrlPattern::Component> compile_pathname(std::string_view path) {
  if (path.empty() || path == "/") return UrlPattern::Component{"", true};
  // The URL parser removes dot segments, so a literal one would never match as written.
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (is_dot_segment(path.substr(start, end - start))) return Error{"the pathname pattern holds a dot segment"};
    start = end + 1;
  }
  return compile_component(path, "pathname");
}

bool is_scheme_text(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
  });
}

// Scheme and authority, canonicalised by the URL parser itself so that the host and port are
// compared in exactly the form that parsed page addresses have (lower case, IDNA, default port
// dropped).
Status compile_origin(std::string_view scheme, std::string_view authority, UrlPattern::Compiled& out) {
  if (!is_scheme_text(scheme)) return Error{"the protocol pattern is not a plain scheme"};
  if (authority.empty()) return Error{"the pattern names no host"};
  if (authority.find('@') != std::string_view::npos)
    return Error{"user names and passwords in patterns are not supported"};
  if (authority.front() == '[') return Error{"IPv6 hosts in patterns are not supported"};
  for (char c : authority) {
    if (is_pattern_syntax(c) && c != ':') return Error{"the host pattern uses syntax that is not supported"};
    // The URL parser strips or drops control characters and spaces, so a pattern holding them
    // would not mean what it says.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return Error{"the host pattern holds control characters"};
  }
  const size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return Error{"the port pattern is not a number"};
  }
  const auto parsed = url_parse(std::string(scheme) + "://" + std::string(authority) + "/");
  if (!parsed || !parsed->host || parsed->host->empty()) return Error{"the host pattern is not a valid host"};
  out.protocol = parsed->scheme;
  out.hostname = parsed->hostname();
  out.port = parsed->port_text();
  return {};
}

// ---- Label patterns ----------------------------------------------------------------------------

using Token = LabelPattern::Token;

Token make_token(Token::Kind kind) {
  Token token;
  token.kind = kind;
  return token;
}

size_t code_point_length(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - at);
}

// Parses "[...]" starting at `at` (the "["); gives the index after "]".
Result<size_t> compile_set(std::string_view glob, size_t at, Token& token) {
  token.kind = Token::Kind::Set;
  size_t i = at + 1;
  if (i < glob.size() && glob[i] == '!') { token.negated = true; ++i; }
  const size_t first = i;
  for (; i < glob.size() && (glob[i] != ']' || i == first); ++i) {
    const char lo = glob[i];
    if (static_cast<unsigned char>(lo) >= 0x80) return Error{"character sets hold ASCII characters only"};
    if (i + 2 < glob.size() && glob[i + 1] == '-' && glob[i + 2] != ']') {
      const char hi = glob[i + 2];
      if (static_cast<unsigned char>(hi) >= 0x80 || hi < lo) return Error{"a character range is reversed or not ASCII"};
      token.ranges.emplace_back(lo, hi);
      i += 2;
    } else {
      token.ranges.emplace_back(lo, lo);
    }
  }
  if (i >= glob.size()) return Error{"a character set is not closed with \"]\""};
  return i + 1;
}

bool set_matches(const Token& token, std::string_view label, size_t at) {
  const auto c = static_cast<unsigned char>(label[at]);
  bool in = false;
  if (c < 0x80)
    for (const auto& [lo, hi] : token.ranges)
      in = in || (c >= static_cast<unsigned char>(lo) && c <= static_cast<unsigned char>(hi));
  return in != token.negated;
}

// Matches one token that is not "*" at `at`; gives the length it took, or none.
std::optional<size_t> match_token(const Token& token, std::string_view label, size_t at) {
  if (token.kind == Token::Kind::Literal) {
    if (label.substr(at, token.text.size()) != token.text) return std::nullopt;
    return token.text.size();
  }
  if (at >= label.size()) return std::nullopt;
  if (token.kind == Token::Kind::Set && !set_matches(token, label, at)) return std::nullopt;
  return code_point_length(label, at);
}

// ---- The check ---------------------------------------------------------------------------------

bool context_matches(const GrantContext& context, PageClass page_class, const Url& page) {
  if (context.page_class != page_class) return false;
  if (page_class == PageClass::Local) return true;
  return context.url && url_pattern_test(page, *context.url);
}

bool any_label_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const LabelPattern& p) { return label_pattern_match(label, p); });
}

const std::vector<CommandGrant>* grants_for(
    const std::map<std::string, std::vector<CommandGrant>, std::less<>>& table, std::string_view command) {
  auto it = table.find(command);
  return it == table.end() ? nullptr : &it->second;
}

Error refusal(std::string_view command) {
  return Error{"access refused: the command \"" + std::string(command) + "\" is not granted to this page"};
}

}  // namespace

bool UrlPattern::Component::matches(std::string_view text) const {
  if (!open_ended) return text == literal;
  return text.substr(0, literal.size()) == literal;
}

Result<UrlPattern> url_pattern_compile(std::string_view constructor_string) {
  const size_t sep = constructor_string.find("://");
  if (sep == std::string_view::npos)
    return Error{"the pattern is not an absolute address (relative patterns need a base)"};
  const std::string_view scheme = constructor_string.substr(0, sep);
  std::string_view rest = constructor_string.substr(sep + 3);
  std::optional<std::string_view> search, hash;
  if (size_t h = rest.find('#'); h != std::string_view::npos) {
    hash = rest.substr(h + 1);
    rest = rest.substr(0, h);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    // After a wildcard, "?" is the optional modifier of the pattern syntax, not the search.
    if (q > 0 && rest[q - 1] == '*') return Error{"a \"?\" after a wildcard is not supported"};
    search = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

  auto compiled = std::make_shared<UrlPattern::Compiled>();
  if (Status s = compile_origin(scheme, authority, *compiled); !s) return s.error();
  auto pathname = compile_pathname(path);
  if (!pathname) return pathname.error();
  auto search_c = compile_widened(search, "search");
  if (!search_c) return search_c.error();
  auto hash_c = compile_widened(hash, "hash");
  if (!hash_c) return hash_c.error();
  compiled->pathname = *pathname;
  compiled->search = *search_c;
  compiled->hash = *hash_c;
  return UrlPattern(std::string(constructor_string), std::move(compiled));
}

bool url_pattern_test(const Url& url, const UrlPattern& pattern) {
  const UrlPattern::Compiled& p = pattern.compiled();
  // The pattern names no user or password, which the standard reads as "any"; the caller check
  // of the dispatcher looks at the address again when the command runs.
  return url.scheme == p.protocol && url.host && url.hostname() == p.hostname &&
         url.port_text() == p.port && p.pathname.matches(url.pathname()) &&
         p.search.matches(url.query.value_or("")) && p.hash.matches(url.fragment.value_or(""));
}

Result<LabelPattern> label_pattern_compile(std::string_view glob) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < glob.size();) {
    const char c = glob[i];
    if (c == '*') {
      if (tokens.empty() || tokens.back().kind != Token::Kind::AnyRun) tokens.push_back(make_token(Token::Kind::AnyRun));
      ++i;
    } else if (c == '?') {
      tokens.push_back(make_token(Token::Kind::AnyOne));
      ++i;
    } else if (c == '[') {
      Token set;
      auto next = compile_set(glob, i, set);
      if (!next) return next.error();
      tokens.push_back(std::move(set));
      i = *next;
    } else {
      if (tokens.empty() || tokens.back().kind != Token::Kind::Literal) tokens.push_back(make_token(Token::Kind::Literal));
      tokens.back().text += c;
      ++i;
    }
  }
  return LabelPattern(std::string(glob), std::move(tokens));
}

// Wildcard matching with backtracking to the last "*" only: each "*" can take over whatever an
// earlier one took, so going back further never finds a match the last one misses.
bool label_pattern_match(std::string_view label, const LabelPattern& pattern) {
  const auto& tokens = pattern.tokens();
  size_t t = 0, at = 0;
  std::optional<size_t> star_token, star_at;
  while (at < label.size() || t < tokens.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::Kind::AnyRun) {
      star_token = t++;
      star_at = at;
      continue;
    }
    if (t < tokens.size()) {
      if (auto taken = match_token(tokens[t], label, at)) {
        ++t;
        at += *taken;
        continue;
      }
    }
    if (!star_token || *star_at >= label.size()) return false;
    *star_at += code_point_length(label, *star_at);
    t = *star_token + 1;
    at = *star_at;
  }
  return true;
}

PageClass classify_page(const Url& page, const LocalPages& local) {
  if (std::find(local.schemes.begin(), local.schemes.end(), page.scheme) != local.schemes.end())
    return PageClass::Local;
  // Opaque origins all serialise as "null"; that text names no page and must not make one local.
  if (local.assets_origin && *local.assets_origin != "null" && page.origin() == *local.assets_origin)
    return PageClass::Local;
  return PageClass::Remote;
}

// Every command from every page is checked here, the application's own and the window shell's
// alike; this window shell offers no way to pass any command unchecked, whatever
// `own_table_present` says. It also has no internal command for fetching channel data, so no
// command passes without a grant.
Result<std::vector<const CommandGrant*>> access_control(const AccessControl& acl, std::string_view command,
                                                        std::string_view window_label,
                                                        std::string_view webview_label, const Url& page,
                                                        const LocalPages& local) {
  const PageClass page_class = classify_page(page, local);
  // A deny for this page wins over any allow, whatever the window.
  if (const auto* denied = grants_for(acl.denied, command))
    for (const CommandGrant& grant : *denied)
      if (context_matches(grant.context, page_class, page)) return refusal(command);

  std::vector<const CommandGrant*> matched;
  if (const auto* allowed = grants_for(acl.allowed, command))
    for (const CommandGrant& grant : *allowed)
      if (context_matches(grant.context, page_class, page) &&
          (any_label_matches(grant.webviews, webview_label) || any_label_matches(grant.windows, window_label)))
        matched.push_back(&grant);
  if (matched.empty()) return refusal(command);
  return matched;
}

}  // namespace knb
