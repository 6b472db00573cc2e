/* kelu-nimbo, the executable: a launcher that links only GIO.
 *
 * A second start must cost what a plain GApplication costs. Linking WebKitGTK into the executable
 * made every start pay for relocating it (about 100 ms) before main ran, and made a second start
 * without a display fail in gtk_init. So the launcher first asks the session bus whether an
 * instance already holds the application's name; if one does, it hands this start's arguments and
 * working folder to it through GApplication's remote command line (the running instance's
 * `on_second_instance` receives them exactly as before) and exits with its answer. Otherwise it
 * loads the window shell, a module beside this executable, and runs it.
 *
 * The launcher never owns the name itself: the window shell's own GtkApplication registration
 * still decides who is first, so when two first starts race past the question, the loser's window
 * shell finds the winner and hands over as it always did. /proc/self/exe stays this launcher, so
 * the deep-link registration and a restart re-execute it.
 */
#include <dlfcn.h>
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

#if !defined(KNB_APP_IDENTIFIER) || !defined(KNB_SHELL_MODULE) || !defined(KNB_SHELL_MODULE_DIR) || \
    !defined(KNB_WINDOW_SHELL_NAME)
#error "the build defines KNB_APP_IDENTIFIER, KNB_SHELL_MODULE, KNB_SHELL_MODULE_DIR and KNB_WINDOW_SHELL_NAME"
#endif

/* The window shell's entry point: it hands control to the shell's `run` and never returns. */
typedef void (*ShellEntry)(void);
static const char SHELL_ENTRY[] = "knb_main";

/* Whether some process owns the application's name on the session bus. Without a bus, or when the
 * bus does not answer, there is nobody to hand over to: the window shell decides. */
static gboolean instance_running(GDBusConnection *bus) {
  if (bus == NULL) return FALSE;
  GVariant *reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", KNB_APP_IDENTIFIER), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, NULL, NULL);
  if (reply == NULL) return FALSE;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

/* The launcher's application: a GApplication that also hands over the token the desktop gave this
 * start to bring the application's window forward (XDG_ACTIVATION_TOKEN on Wayland,
 * DESKTOP_STARTUP_ID on X11). Only the started program has it, and a compositor raises the running
 * instance's window for that token alone, not for one the instance asks for itself. */
typedef struct {
  GApplication parent;
} KnbLauncher;
typedef struct {
  GApplicationClass parent_class;
} KnbLauncherClass;
G_DEFINE_TYPE(KnbLauncher, knb_launcher, G_TYPE_APPLICATION)

static void add_token(GVariantBuilder *builder, const char *key, const char *variable) {
  const char *token = g_getenv(variable);
  /* The running instance checks the token again; text that is not UTF-8 cannot even be sent. */
  if (token != NULL && *token != '\0' && g_utf8_validate(token, -1, NULL))
    g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(token));
}

static void knb_launcher_add_platform_data(GApplication *application, GVariantBuilder *builder) {
  G_APPLICATION_CLASS(knb_launcher_parent_class)->add_platform_data(application, builder);
  add_token(builder, "activation-token", "XDG_ACTIVATION_TOKEN");
  add_token(builder, "desktop-startup-id", "DESKTOP_STARTUP_ID");
}

static void knb_launcher_class_init(KnbLauncherClass *klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = knb_launcher_add_platform_data;
}

static void knb_launcher_init(KnbLauncher *launcher) { (void)launcher; }

/* Sends this start's command line (arguments and working folder) to the running instance and gives
 * its answer: 0 once the instance has taken it. A failure to deliver (the instance ended in the
 * meantime) gives a non-zero status. G_APPLICATION_IS_LAUNCHER: never become the primary here. */
static int hand_over(int argc, char **argv) {
  GApplication *application =
      g_object_new(knb_launcher_get_type(), "application-id", KNB_APP_IDENTIFIER, "flags",
                   G_APPLICATION_IS_LAUNCHER | G_APPLICATION_HANDLES_COMMAND_LINE, NULL);
  int status = g_application_run(application, argc, argv);
  g_object_unref(application);
  return status;
}

/* The module's path, relative to the executable as the kernel names it, never from the environment:
 * beside it in the build tree, in the module folder (KNB_SHELL_MODULE_DIR, relative to the program
 * folder) once installed. */
static gchar *shell_module_path(void) {
  gchar *exe = g_file_read_link("/proc/self/exe", NULL);
  if (exe == NULL) return NULL;
  gchar *folder = g_path_get_dirname(exe);
  gchar *path = g_build_filename(folder, KNB_SHELL_MODULE, NULL);
  if (!g_file_test(path, G_FILE_TEST_EXISTS)) {
    g_free(path);
    path = g_build_filename(folder, KNB_SHELL_MODULE_DIR, KNB_SHELL_MODULE, NULL);
  }
  g_free(folder);
  g_free(exe);
  return path;
}

/* Loads the window shell and runs it; returns only when it cannot be loaded. */
static void run_window_shell(void) {
  gchar *path = shell_module_path();
  void *module = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL;
  ShellEntry entry = module ? (ShellEntry)dlsym(module, SHELL_ENTRY) : NULL;
  if (entry == NULL) {
    /* The same line as any other failure to build the application. */
    const char *why = path == NULL ? "cannot read /proc/self/exe" : dlerror();
    fprintf(stderr, "không dựng được app %s: cannot load the window shell: %s\n", KNB_WINDOW_SHELL_NAME,
            why ? why : "no entry point knb_main");
    g_free(path);
    return;
  }
  g_free(path);
  entry();
}

int main(int argc, char **argv) {
  /* The connection stays open: the window shell's GApplication uses the same session bus. */
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (instance_running(bus)) {
    int status = hand_over(argc, argv);
    if (status == 0) return 0;
    /* Not delivered: the instance is gone. This start becomes the application. */
  }
  run_window_shell();
  return EXIT_FAILURE;
}
