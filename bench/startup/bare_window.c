/* A bare WebKitGTK window: one GTK window of the main window's first-start size holding one web
 * view that loads the address it is given, and nothing else. Its web context stores data as the
 * application's does (a data manager with its own data and cache folders, cookies in SQLite), so
 * the two pay the same for storage. The start-up benchmark runs it beside
 * the application on the same fake-portal page, so that what the shell adds above the engine can be
 * told apart from what the engine costs.
 *
 * Usage: bare_window URL   (KNB_TEST_CERT: a PEM certificate to trust for localhost, as the
 * application's test builds do)
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void trust_test_certificate(WebKitWebContext *context) {
  const char *file = g_getenv("KNB_TEST_CERT");
  if (file == NULL || *file == '\0') return;
  GError *error = NULL;
  GTlsCertificate *certificate = g_tls_certificate_new_from_file(file, &error);
  if (certificate == NULL) {
    fprintf(stderr, "bare_window: cannot read %s: %s\n", file, error->message);
    g_error_free(error);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, "localhost");
  g_object_unref(certificate);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("finished %s\n", webkit_web_view_get_uri(view));
  fflush(stdout);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    fprintf(stderr, "usage: bare_window URL\n");
    return 2;
  }
  gchar *data = g_build_filename(g_get_user_data_dir(), "bare-window", NULL);
  gchar *cache = g_build_filename(g_get_user_cache_dir(), "bare-window", NULL);
  gchar *cookies = g_build_filename(data, "cookies.sqlite", NULL);
  WebKitWebsiteDataManager *manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  g_free(cookies);
  g_free(cache);
  g_free(data);
  trust_test_certificate(context);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare WebKitGTK");
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 840);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget *view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
