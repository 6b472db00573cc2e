// The window shell's application builder: what `run` fills before the application is built.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "platform/window_shell.h"

namespace knb {

struct ShellContext;  // config/context.h

// Services (plugins) of the window shell, added in order by `run`.
struct SingleInstancePlugin {
  // Runs on the running instance's event loop with the second start's arguments (program path
  // first) and its working folder.
  std::function<void(App&, std::vector<std::string> args, std::string cwd)> on_second_instance;
};
enum WindowStateFlags : unsigned {
  kStateSize = 1u << 0,
  kStatePosition = 1u << 1,
  kStateMaximized = 1u << 2,
  kStateVisible = 1u << 3,
  kStateDecorations = 1u << 4,
  kStateFullscreen = 1u << 5,
  kStateAll = 0x3fu,
};
struct WindowStatePlugin {
  std::string file_name;
  unsigned flags = kStateAll;
};
struct DeepLinkPlugin {};
struct NotificationPlugin {};
struct OpenerPlugin {};
using Plugin =
    std::variant<SingleInstancePlugin, WindowStatePlugin, DeepLinkPlugin, NotificationPlugin, OpenerPlugin>;

// A page command that passed the access control. The payload is a JSON object, or raw bytes when
// the page sent bytes instead of a JSON value.
struct CommandPayload {
  nlohmann::json json = nlohmann::json::object();
  std::optional<std::string> raw_bytes;
};

// The reply to a page command: JSON (null or a string here), or an error that rejects the page's
// promise with the given text.
struct InvokeReply {
  nlohmann::json value;               // used when !error
  std::optional<std::string> error;   // rejection text
  static InvokeReply null() { return {nullptr, std::nullopt}; }
  static InvokeReply text(std::string s) { return {std::move(s), std::nullopt}; }
  static InvokeReply rejection(std::string why) { return {nullptr, std::move(why)}; }
};

struct Invocation {
  std::string command;
  CommandPayload payload;
  WebViewHandle caller;                           // the calling window's web view
  std::function<void(InvokeReply)> resolve;       // answer exactly once
  // The script world that sent it, as the window shell knows it; a backend that cannot tell leaves
  // the page's.
  ScriptWorld world = ScriptWorld::Page;
};
// Returns false, without answering, for a command it does not know; the window shell then
// answers with its own command-not-found error.
using InvokeHandler = std::function<bool(App&, Invocation&)>;

// A request for the shell's own scheme and its one-shot responder.
struct SchemeRequest {
  std::string uri;
  std::string method;
};
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};
using SchemeResponder =
    std::function<void(App&, const SchemeRequest&, std::function<void(SchemeResponse)> respond)>;

using SetupHook = std::function<Status(App&)>;

class AppBuilder {
 public:
  // Built in place: moving a whole variant of std::function members trips GCC 12's
  // maybe-uninitialized analysis at -O2.
  template <class P>
  AppBuilder& add_plugin(P plugin) {
    m_plugins.emplace_back(std::in_place_type<P>, std::move(plugin));
    return *this;
  }
  AppBuilder& set_invoke_handler(InvokeHandler handler) { m_invoke = std::move(handler); return *this; }
  AppBuilder& register_async_uri_scheme(std::string scheme, SchemeResponder responder) {
    m_schemes.emplace(std::move(scheme), std::move(responder));
    return *this;
  }
  AppBuilder& set_setup_hook(SetupHook hook) { m_setup = std::move(hook); return *this; }

  const std::vector<Plugin>& plugins() const { return m_plugins; }
  const InvokeHandler& invoke_handler() const { return m_invoke; }
  const std::map<std::string, SchemeResponder>& schemes() const { return m_schemes; }
  const SetupHook& setup_hook() const { return m_setup; }

 private:
  std::vector<Plugin> m_plugins;
  InvokeHandler m_invoke;
  std::map<std::string, SchemeResponder> m_schemes;
  SetupHook m_setup;
};

inline AppBuilder app_builder_new() { return AppBuilder{}; }

// Provided by the backend that the program is linked with (platform/gtk, or the test fake).
Result<std::unique_ptr<App>> build_app(AppBuilder builder, std::unique_ptr<const ShellContext> context);
// Runs the event loop on the calling (main) thread; ends the process when the loop ends.
[[noreturn]] void run_app(std::unique_ptr<App> app);

}  // namespace knb
