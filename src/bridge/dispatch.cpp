#include "bridge/dispatch.h"

#include <algorithm>

#include "bridge/commands.h"
#include "bridge/device_link.h"
#include "nav/addresses.h"
#include "platform/invoke.h"

namespace knb {
namespace {

// Reads the arguments in their fixed order and stops at the first malformed one, which answers
// the call: later keys are not read and the body (with its caller check) does not run.
class ArgumentReader {
 public:
  explicit ArgumentReader(const Invocation& call) : m_call(call) {}

  std::optional<std::string> text(std::string_view key) { return read(command_argument_text(m_call, key)); }
  std::optional<int64_t> i64(std::string_view key) { return read(command_argument_i64(m_call, key)); }
  const std::optional<ArgumentError>& error() const { return m_error; }

 private:
  template <class T>
  std::optional<T> read(Argument<T> argument) {
    if (m_error) return std::nullopt;
    if (auto* error = std::get_if<ArgumentError>(&argument)) {
      m_error = *error;
      return std::nullopt;
    }
    return std::get<0>(std::move(argument));
  }

  const Invocation& m_call;
  std::optional<ArgumentError> m_error;
};

// Runs one command's body; gives the reply, or the argument error.
InvokeReply run_command(App& app, const Invocation& call) {
  const std::string& name = call.command;
  const WebViewHandle& caller = call.caller;
  ArgumentReader args(call);
  auto rejected = [&] { return InvokeReply::rejection(args.error()->message); };

  if (name == "nmb_qr" || name == "nmb_open_link") {
    std::optional<std::string> code = args.text("code");
    if (args.error()) return rejected();
    if (name == "nmb_qr") return InvokeReply::text(nmb_qr(app, caller, std::move(code)));
    nmb_open_link(app, caller, std::move(code));
  } else if (name == "ruvo_notify") {
    std::optional<std::string> title = args.text("title");
    std::optional<std::string> body = args.text("body");
    std::optional<std::string> path = args.text("path");
    if (args.error()) return rejected();
    ruvo_notify(app, caller, std::move(title), std::move(body), std::move(path));
  } else if (name == "nmb_action") {
    std::optional<std::string> action = args.text("action");
    if (args.error()) return rejected();
    nmb_action(app, caller, std::move(action));
  } else if (name == "ruvo_badge") {
    std::optional<int64_t> count = args.i64("count");
    if (args.error()) return rejected();
    ruvo_badge(app, caller, count);
  } else if (name == "ruvo_open_pay") {
    std::optional<std::string> url = args.text("url");
    if (args.error()) return rejected();
    ruvo_open_pay(app, caller, std::move(url));
  } else {  // ruvo_print: no arguments, so even a raw-bytes payload is fine
    ruvo_print(app, caller);
  }
  return InvokeReply::null();
}

}  // namespace

bool dispatch_page_command(App& app, Invocation& call) {
  // Byte for byte: "Ruvo_print" is not a command, and the window shell answers it as unknown.
  if (std::find(PAGE_COMMANDS.begin(), PAGE_COMMANDS.end(), call.command) == PAGE_COMMANDS.end()) {
    return false;
  }
  // A script of the page (the portal's own or a third party's it loads) may use the desktop
  // interface and nothing more: sign-out, the update check, the support mail and the device link
  // act only for the frame, whose world no page script can enter.
  bool page_world_command = std::find(PAGE_WORLD_COMMANDS.begin(), PAGE_WORLD_COMMANDS.end(), call.command) !=
                            PAGE_WORLD_COMMANDS.end();
  InvokeReply reply = call.world == ScriptWorld::Shell || page_world_command
                          ? run_command(app, call)
                          : InvokeReply::rejection("command " + call.command + " is not the page's");
  if (call.resolve) call.resolve(std::move(reply));
  return true;
}

bool is_trusted_caller(App& app, const WebViewHandle& webview) {
  Result<Url> url = app.get_webview_url(webview);
  if (!url) {
    app.log_line("[bridge] không đọc được url webview: " + url.error().message);
    return false;
  }
  return is_portal_url(*url);
}

}  // namespace knb
