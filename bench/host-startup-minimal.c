/* The yardsticks for bench/host-startup: the least a WebKitGTK program needs to show the same page, read from the
 * built client folder through a custom scheme.
 *   host-startup-minimal DIST             shows its window once the page has loaded (the page may still be empty)
 *   host-startup-minimal DIST --content   shows it once the page's root element (#app) has content, which is the
 *                                         earliest moment a window with something in it can appear */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *dist;
static gboolean wait_content;

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  gchar *file = g_build_filename(dist, path && path[1] ? path + 1 : "index.html", NULL);
  if (!g_file_test(file, G_FILE_TEST_IS_REGULAR)) {
    g_free(file);
    file = g_build_filename(dist, "index.html", NULL);
  }
  gchar *bytes = NULL;
  gsize size = 0;
  g_file_get_contents(file, &bytes, &size, NULL);
  const char *type = g_str_has_suffix(file, ".js") ? "text/javascript"
                     : g_str_has_suffix(file, ".css") ? "text/css"
                     : g_str_has_suffix(file, ".svg") ? "image/svg+xml"
                     : g_str_has_suffix(file, ".woff2") ? "font/woff2"
                     : "text/html";
  GInputStream *stream = g_memory_input_stream_new_from_data(bytes, (gssize)size, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)size, type);
  g_object_unref(stream);
  g_free(file);
}

static void loaded(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event == WEBKIT_LOAD_FINISHED && !wait_content) gtk_widget_show(GTK_WIDGET(window));
}

static void content(WebKitUserContentManager *manager, WebKitJavascriptResult *value, gpointer window) {
  (void)manager;
  (void)value;
  gtk_widget_show(GTK_WIDGET(window));
}

/* Tells the program as soon as #app has a child element. */
static const char *observer =
    "(() => {"
    "  const tell = () => window.webkit.messageHandlers.bench.postMessage('content');"
    "  const look = () => {"
    "    const root = document.getElementById('app');"
    "    if (!root) return false;"
    "    if (root.firstElementChild) { tell(); return true; }"
    "    new MutationObserver((_, o) => { if (root.firstElementChild) { o.disconnect(); tell(); } })"
    "      .observe(root, { childList: true });"
    "    return true;"
    "  };"
    "  if (!look()) document.addEventListener('DOMContentLoaded', look, { once: true });"
    "})()";

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  dist = argc > 1 ? argv[1] : "dist";
  wait_content = argc > 2 && strcmp(argv[2], "--content") == 0;
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), "app");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal-webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  if (wait_content) {
    WebKitUserScript *script = webkit_user_script_new(observer, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, NULL, NULL);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(manager, "bench");
    g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(content), window);
  }
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(loaded), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_main();
  return 0;
}
