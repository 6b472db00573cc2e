// The native end of the page-command relay: every message from a window's isolated relay script
// is checked (invocation key, calling window, the page's current address, access control) before
// the application's invoke handler sees it, and every call is answered exactly once.
#include <atomic>
#include <memory>

#include "embedded/IPC_RELAY_PAGE.h"
#include "embedded/IPC_RELAY_WORLD.h"
#include "gtk_app.h"
#include "platform/access_control.h"
#include "relay_message.h"

namespace knb::gtk {

namespace {

// The shell's script world: the relay's native half and the shell's own page scripts (the frame,
// the sign-out script and the probes) run there.
constexpr const char* RELAY_WORLD = "knb-shell";
constexpr const char* RELAY_HANDLER = "knbInvoke";

void replace_all(std::string& text, std::string_view token, std::string_view value) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

// One page call's answer. The handler may answer from any thread and may drop its responder
// without answering; the page's promise is then rejected rather than left pending forever.
class ReplyState {
 public:
  ReplyState(LoopDispatcher& loop, WebKitScriptMessageReply* reply, JSCContext* context)
      : m_loop(loop), m_reply(webkit_script_message_reply_ref(reply)),
        m_context(GObjectRef<JSCContext>::take_ref(context)) {}
  ReplyState(const ReplyState&) = delete;
  ReplyState& operator=(const ReplyState&) = delete;
  ~ReplyState() {
    answer(InvokeReply::rejection("the command was not answered"));
    WebKitScriptMessageReply* reply = m_reply;
    auto context = std::make_shared<GObjectRef<JSCContext>>(std::move(m_context));
    if (!m_loop.run_or_post([reply, context] { webkit_script_message_reply_unref(reply); })) context->release();
  }

  void answer(InvokeReply value) {
    if (m_answered.exchange(true)) return;  // at most once, whichever thread comes first
    WebKitScriptMessageReply* reply = webkit_script_message_reply_ref(m_reply);
    GObjectRef<JSCContext> context = m_context;
    auto task = [reply, context, value = std::move(value)] {
      if (value.error) {
        webkit_script_message_reply_return_error_message(reply, value.error->c_str());
      } else {
        std::string json = value.value.dump();
        auto result = GObjectRef<JSCValue>::adopt(jsc_value_new_from_json(context.get(), json.c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
      }
      webkit_script_message_reply_unref(reply);
    };
    if (!m_loop.run_or_post(std::move(task))) {
      // The loop is gone with the page: nobody is waiting any more.
    }
  }

 private:
  LoopDispatcher& m_loop;
  WebKitScriptMessageReply* m_reply;
  GObjectRef<JSCContext> m_context;
  std::atomic<bool> m_answered{false};
};

std::string message_text(JSCValue* message) {
  if (!message || !jsc_value_is_string(message)) return {};
  GCharOwner text(jsc_value_to_string(message));
  return text.str();
}

}  // namespace

PageCommandRelay compose_page_command_relay(const std::string& key) {
  PageCommandRelay relay;
  relay.page_script = std::string(embedded::IPC_RELAY_PAGE);
  relay.world_script = std::string(embedded::IPC_RELAY_WORLD);
  replace_all(relay.world_script, "__KNB_INVOKE_KEY__", key);
  replace_all(relay.world_script, "__KNB_HANDLER_NAME__", RELAY_HANDLER);
  relay.world_name = RELAY_WORLD;
  relay.handler_name = RELAY_HANDLER;
  return relay;
}

void GtkApp::handle_page_message(const std::shared_ptr<GtkWebViewWindow>& window, JSCValue* message,
                                 WebKitScriptMessageReply* reply) {
  auto state = std::make_shared<ReplyState>(m_loop, reply, jsc_value_get_context(message));
  auto read = read_relay_message(message_text(message), m_invoke_key);
  if (!read) return state->answer(InvokeReply::rejection(read.error().message));
  if (auto* intent = std::get_if<NavigationIntent>(&*read)) {
    window->note_top_intent(std::move(*intent));
    return state->answer(InvokeReply::null());
  }
  auto* request = &std::get<RelayRequest>(*read);

  // The page judged is the document that sent the message, as the relay's isolated world read
  // its address. The web view's own address is not enough: a foreign page that a script's
  // location change brought in can still send while the page-load check is already taking the
  // window back to the portal, and by then the web view shows the portal's address again. The
  // dispatcher then checks the web view's address at the time the command acts.
  auto page = url_parse(request->page);
  if (!page) return state->answer(InvokeReply::rejection("command refused: the page has no valid address"));

  LocalPages local;
  for (const auto& [scheme, responder] : m_builder.schemes()) local.schemes.push_back(scheme);
  auto granted = access_control(m_context->acl, request->command, window->label(), window->label(), *page, local);
  if (!granted) return state->answer(InvokeReply::rejection(granted.error().message));

  Invocation call{request->command, std::move(request->payload), window,
                  [state](InvokeReply value) { state->answer(std::move(value)); }, request->world};
  bool handled = false;
  if (const InvokeHandler& handler = m_builder.invoke_handler())
    run_guarded("page command", [&] { handled = handler(*this, call); });
  if (!handled) state->answer(InvokeReply::rejection("command " + call.command + " not found"));
}

}  // namespace knb::gtk
