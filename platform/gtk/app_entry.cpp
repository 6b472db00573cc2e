// The application's life on GTK: building it from the builder and the compiled-in context,
// GApplication's single-instance handling, the setup hook on the loop's first event, SIGTERM and
// SIGINT, and the exit path that saves the window state.
#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "activation_token.h"
#include "embedded/OPENER_LINKS.h"
#include "gtk_app.h"
#include "platform/log.h"
#include "relay_message.h"
#include "restart.h"
#include "web_context.h"

namespace knb::gtk {

namespace {

// main() hands us no argv: the arguments are read back from the kernel, as given.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// The token the desktop gave the second start, as its launcher put it into the platform data.
std::optional<std::string> second_start_token(GApplicationCommandLine* command_line) {
  GVariant* data = g_application_command_line_get_platform_data(command_line);
  if (!data) return std::nullopt;
  auto lookup = [data](const char* key) -> std::optional<std::string_view> {
    const gchar* value = nullptr;
    if (!g_variant_lookup(data, key, "&s", &value)) return std::nullopt;
    return std::string_view(value);
  };
  std::optional<std::string> token = pick_activation_token(lookup(ACTIVATION_TOKEN_KEY), lookup(STARTUP_ID_KEY));
  g_variant_unref(data);
  return token;
}

// Another start became the running instance first (two first starts at once): this one hands its
// command line over as a second start does, through an application that can only ever launch and
// so knows none of GApplication's own options. A GtkApplication, so that the platform data carries
// what GTK adds for the desktop, as the remote application's own run did. Gives the running
// instance's answer.
int hand_over_command_line(const std::string& identifier, std::vector<std::string> args) {
  auto launcher = GObjectRef<GtkApplication>::adopt(gtk_application_new(
      identifier.c_str(), static_cast<GApplicationFlags>(G_APPLICATION_IS_LAUNCHER | G_APPLICATION_HANDLES_COMMAND_LINE)));
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return g_application_run(G_APPLICATION(launcher.get()), static_cast<int>(args.size()), argv.data());
}

template <class T>
const T* find_plugin(const AppBuilder& builder) {
  for (const auto& plugin : builder.plugins())
    if (auto* p = std::get_if<T>(&plugin)) return p;
  return nullptr;
}

}  // namespace

GtkApp::GtkApp(AppBuilder builder, std::unique_ptr<const ShellContext> context, std::vector<std::string> args)
    : m_builder(std::move(builder)), m_context(std::move(context)), m_args(std::move(args)) {
  m_invoke_key = new_invocation_key();
  m_relay = compose_page_command_relay(m_invoke_key);
  if (find_plugin<OpenerPlugin>(m_builder)) m_relay.service_scripts = std::string(embedded::OPENER_LINKS);
  m_single_instance = find_plugin<SingleInstancePlugin>(m_builder);
  if (const auto* state = find_plugin<WindowStatePlugin>(m_builder)) {
    if (auto folder = app_data_folder())
      m_window_state.emplace(*folder / state->file_name, state->flags, window_positions_of(gdk_display_get_default()));
  }
  // A second start finds the first through the session bus under the application's identifier.
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                              (m_single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
  m_application = GObjectRef<GtkApplication>::adopt(gtk_application_new(identifier().c_str(), flags));
  g_signal_connect(m_application.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(m_application.get(), "command-line", G_CALLBACK(on_command_line), this);
}

GtkApp::~GtkApp() = default;

int GtkApp::run() {
  m_loop.set_running(true);
  g_unix_signal_add(SIGTERM, on_quit_signal, this);
  g_unix_signal_add(SIGINT, on_quit_signal, this);
  GApplication* application = G_APPLICATION(m_application.get());
  // Registering before the run says which start this is without GApplication's option scan
  // looking at any argument: that scan takes "--gapplication-service" as its own, and then leaves
  // a first start running with no window and holding the application's name.
  GErrorOwner error;
  int status = EXIT_FAILURE;
  if (!g_application_register(application, nullptr, error.out())) {
    write_log_line("window shell: cannot register the application: " + error.message());
  } else if (g_application_get_is_remote(application)) {
    status = hand_over_command_line(identifier(), m_args);
  } else {
    // The shell reads this start's arguments itself (process_arguments); GApplication gets the
    // program's name alone.
    std::string program = m_args.empty() ? std::string("kelu-nimbo") : m_args.front();
    char* argv[] = {program.data(), nullptr};
    status = g_application_run(application, 1, argv);
  }
  m_loop.set_running(false);
  return m_quitting ? m_exit_code.load() : status;
}

void GtkApp::on_startup(GApplication* application, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  // The application lives on without windows (the main window may be hidden in the tray); it
  // ends only when asked to exit.
  g_application_hold(application);
  self->m_web_context = make_web_context(*self);
}

int GtkApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  if (g_application_command_line_get_is_remote(command_line)) {
    self->on_second_start(command_line);
  } else if (!self->m_setup_done) {
    self->run_setup();
  }
  return 0;
}

void GtkApp::run_setup() {
  m_setup_done = true;
  const SetupHook& hook = m_builder.setup_hook();
  if (!hook) return;
  Status status = Error{"the setup hook did not run"};
  run_guarded("setup hook", [&] { status = hook(*this); });
  if (!status) {
    write_log_line("Failed to setup app: " + status.error().message);
    std::_Exit(EXIT_FAILURE);
  }
}

void GtkApp::on_second_start(GApplicationCommandLine* command_line) {
  if (!m_single_instance || !m_single_instance->on_second_instance) return;
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  // The windows this start brings forward are presented with its token, and only while its
  // callback runs: a later, unrelated focus request must not spend it.
  m_activation_token = second_start_token(command_line);
  run_guarded("second-start callback",
              [&] { m_single_instance->on_second_instance(*this, std::move(args), cwd ? cwd : ""); });
  m_activation_token.reset();
}

gboolean GtkApp::on_quit_signal(gpointer data) {
  // A session ending the application (SIGTERM) or an interrupt takes the normal exit path.
  static_cast<GtkApp*>(data)->exit(0);
  return G_SOURCE_CONTINUE;
}

void GtkApp::shut_down() {
  if (m_window_state) {
    if (Status saved = m_window_state->save(); !saved)
      write_log_line("window shell: cannot save the window state: " + saved.error().message);
  }
}

}  // namespace knb::gtk

namespace knb {

Result<std::unique_ptr<App>> build_app(AppBuilder builder, std::unique_ptr<const ShellContext> context) {
  if (!context) return Error{"no application context"};
  if (!g_application_id_is_valid(context->config.identifier.c_str()))
    return Error{"invalid application identifier \"" + context->config.identifier + "\""};
  // The window's Wayland app_id and its X11 class are the program's name and class. Naming both
  // after the identifier, before GTK reads them, makes the window belong to the desktop entry of
  // that name, as the bus name and the launcher badge already do: its icon, its grouping with the
  // pinned launcher and the badge all follow.
  g_set_prgname(context->config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  gdk_set_program_class(context->config.identifier.c_str());
  return std::unique_ptr<App>(new gtk::GtkApp(std::move(builder), std::move(context), gtk::own_arguments()));
}

void run_app(std::unique_ptr<App> app) {
  auto* gtk_app = static_cast<gtk::GtkApp*>(app.get());
  int code = gtk_app->run();
  if (gtk_app->restart_requested()) gtk::restart_program(G_APPLICATION(gtk_app->application()));
  // Threads of the shell may still hold the application: it is never destroyed, and the
  // process ends here without running static destructors under their feet.
  (void)app.release();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace knb
