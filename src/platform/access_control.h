// The window shell's access control for page-to-native commands, independent of any backend: the
// address patterns and label patterns of a grant, and the check that runs before a command is
// dispatched. The backend calls `access_control` for every command a page sends and answers a
// refusal itself; the program's dispatcher never sees a refused command.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "url/url.h"

namespace knb {

// An address pattern of the URL Pattern Standard (https://urlpattern.spec.whatwg.org/), compiled
// from a constructor string. Only the forms that grants need are supported; anything else is a
// compile error rather than a pattern that silently matches something else. Supported: a scheme,
// a literal host with an optional port, and pathname, search and hash each either literal or a
// literal followed by one trailing "*". Compiled once; copies share the compiled form.
class UrlPattern {
 public:
  struct Component {
    std::string literal;         // the whole text, or the prefix before the wildcard
    bool open_ended = false;     // true: `literal` followed by anything
    bool matches(std::string_view text) const;
  };
  struct Compiled {
    std::string protocol;        // lower case, without ":"
    std::string hostname;        // canonical, as the URL parser writes it
    std::string port;            // empty: only the scheme's default port
    Component pathname;
    Component search;            // without "?"
    Component hash;              // without "#"
  };

  UrlPattern(std::string source, std::shared_ptr<const Compiled> compiled)
      : m_source(std::move(source)), m_compiled(std::move(compiled)) {}
  const std::string& source() const { return m_source; }
  const Compiled& compiled() const { return *m_compiled; }

 private:
  std::string m_source;
  std::shared_ptr<const Compiled> m_compiled;
};

// Reads the constructor string and widens it the way grants are read: a search or hash that is
// not given, or given empty, becomes "*", and a path that is empty or "/" becomes "*". A host
// without a port leaves the port empty, so only the scheme's default port matches.
Result<UrlPattern> url_pattern_compile(std::string_view constructor_string);
bool url_pattern_test(const Url& url, const UrlPattern& pattern);

// A glob over window and web-view labels: "*" any run of characters, "?" one character,
// "[abc]", "[a-z]" and "[!a-z]" one character of (or not of) a set. Every other character stands
// for itself, compared exactly (labels are case-sensitive).
class LabelPattern {
 public:
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Set } kind = Kind::Literal;
    std::string text;                          // Literal: the bytes
    std::vector<std::pair<char, char>> ranges; // Set: inclusive ASCII ranges
    bool negated = false;                      // Set: "[!...]"
  };
  LabelPattern(std::string source, std::vector<Token> tokens)
      : m_source(std::move(source)), m_tokens(std::move(tokens)) {}
  const std::string& source() const { return m_source; }
  const std::vector<Token>& tokens() const { return m_tokens; }

 private:
  std::string m_source;
  std::vector<Token> m_tokens;
};

Result<LabelPattern> label_pattern_compile(std::string_view glob);
bool label_pattern_match(std::string_view label, const LabelPattern& pattern);

// The pages that count as local: those of a scheme the application registered with the window
// shell (the shell's own pages under "knbshell"), and those under the window shell's own origin
// for the embedded front-end files. Every other page is remote.
struct LocalPages {
  std::vector<std::string> schemes;          // as registered, e.g. "knbshell"
  std::optional<std::string> assets_origin;  // serialised origin, e.g. "knbshell://localhost"
};

enum class PageClass { Local, Remote };
PageClass classify_page(const Url& page, const LocalPages& local);

struct AccessControl;  // config/access_tables.h
struct CommandGrant;

// The check before dispatch. Refused: an error whose text the window shell hands to the page as
// its own rejection. Allowed: the grants that matched (never empty), pointing into `acl`.
Result<std::vector<const CommandGrant*>> access_control(const AccessControl& acl, std::string_view command,
                                                        std::string_view window_label,
                                                        std::string_view webview_label, const Url& page,
                                                        const LocalPages& local);

}  // namespace knb
