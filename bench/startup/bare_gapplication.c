/* A bare GApplication: the start-up benchmark's reference for a second start. The first instance
 * stays up; a second one hands its command line to it over the session bus and exits, which is the
 * least any single-instance desktop application pays. It links only GIO and loads no toolkit.
 *
 * Usage: bare_gapplication APP_ID [ARGS...]   (the primary prints each forwarded command line:
 * its working folder, then its arguments, one per line, then an empty line)
 */
#include <gio/gio.h>
#include <stdio.h>

static int on_command_line(GApplication *application, GApplicationCommandLine *command_line, gpointer data) {
  (void)application;
  (void)data;
  if (!g_application_command_line_get_is_remote(command_line)) return 0;
  int argc = 0;
  gchar **argv = g_application_command_line_get_arguments(command_line, &argc);
  printf("%s\n", g_application_command_line_get_cwd(command_line));
  for (int i = 0; i < argc; i++) printf("%s\n", argv[i]);
  printf("\n");
  fflush(stdout);
  g_strfreev(argv);
  return 0;
}

static void on_startup(GApplication *application, gpointer data) {
  (void)data;
  g_application_hold(application);
}

int main(int argc, char **argv) {
  if (argc < 2 || !g_application_id_is_valid(argv[1])) {
    fprintf(stderr, "usage: bare_gapplication APP_ID [ARGS...]\n");
    return 2;
  }
  GApplication *application = g_application_new(argv[1], G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), NULL);
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), NULL);
  int status = g_application_run(application, argc - 1, argv + 1);
  g_object_unref(application);
  return status;
}
