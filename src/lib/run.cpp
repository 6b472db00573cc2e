/*
 * Runs the application in a fixed order. First the builder is assembled with its plugins, command
 * handler, shell-scheme responder and setup hook. Next the context is built on a thread with its
 * own stack, and that thread is joined. Both then go to build_app, and run_app takes over. The
 * thread returns its result through a ContextJob on the caller's stack, read only after the join.
 * Every failure along the way ends the process through fatal with a line naming the step.
 */
#include "lib/run.h"

#include <pthread.h>

#include <cstring>
#include <string>

#include "bridge/dispatch.h"
#include "build_settings.h"
#include "config/context.h"
#include "deeplink/deep_link.h"
#include "lib/setup.h"
#include "lib/shell_page.h"
#include "nav/addresses.h"
#include "platform/fatal.h"

namespace knb {
namespace {

// Written by context_thread and read only after pthread_join, which orders the thread's write
// before the caller's read.
struct ContextJob {
  std::unique_ptr<const ShellContext> context;
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->context = build_context();
  return nullptr;
}

// Takes the error number that a pthread call returns (these calls return it rather than setting
// errno) and turns it into text with strerror.
[[noreturn]] void context_thread_failed(std::string_view what, int error) {
  fatal("[app] không chạy được context_thread (" + std::string(what) + "): " + std::strerror(error));
}

}  // namespace

AppBuilder assemble_app_builder() {
  AppBuilder builder = app_builder_new();
  // A second start hands its arguments to this instance and exits before it shows anything.
  builder.add_plugin(SingleInstancePlugin{on_second_instance});
  builder.add_plugin(WindowStatePlugin{std::string(WINDOW_STATE_FILE), kStateAll});
  builder.add_plugin(DeepLinkPlugin{});
  builder.add_plugin(NotificationPlugin{});
  builder.add_plugin(OpenerPlugin{});
  builder.set_invoke_handler(dispatch_page_command);
  // Every request to the shell's scheme is answered by serve_shell_page, which responds once, at
  // once.
  builder.register_async_uri_scheme(std::string(SHELL_SCHEME), [](App& app, const SchemeRequest& request,
                                                                   std::function<void(SchemeResponse)> respond) {
    serve_shell_page(app, request, respond);
  });
  builder.set_setup_hook([](App& app) { return setup(app); });
  return builder;
}

std::unique_ptr<const ShellContext> build_context_on_thread() {
  pthread_attr_t attributes;
  if (int e = pthread_attr_init(&attributes)) context_thread_failed("pthread_attr_init", e);
  if (int e = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK))
    context_thread_failed("pthread_attr_setstacksize", e);
  ContextJob job;
  pthread_t thread;
  int started = pthread_create(&thread, &attributes, context_thread, &job);
  // The attributes are only needed by pthread_create, so they are released before its result is
  // checked, on failure as well.
  pthread_attr_destroy(&attributes);
  if (started != 0) context_thread_failed("pthread_create", started);
  if (int e = pthread_join(thread, nullptr)) context_thread_failed("pthread_join", e);
  // A thread that ran but left no context is fatal too.
  if (!job.context) fatal("[app] context_thread không dựng được ShellContext");
  return std::move(job.context);
}

void run() {
  AppBuilder builder = assemble_app_builder();
  std::unique_ptr<const ShellContext> context = build_context_on_thread();
  Result<std::unique_ptr<App>> app = build_app(std::move(builder), std::move(context));
  if (!app) {
    fatal("không dựng được app " + std::string(settings::WINDOW_SHELL_NAME) + ": " + app.error().message);
  }
  run_app(std::move(*app));
}

}  // namespace knb
