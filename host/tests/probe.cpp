// Test build of the host: the real start-up and window with test settings compiled in, plus a probe that the
// display tests drive over standard input and output. Never shipped.
//   in:  {"id": n, "js": "<async function body>"} | {"id": n, "window": true} | {"id": n, "close": true}
//        | {"id": n, "show": true}   (shows the window even while WB_PROBE_HOLD_SHOW=1 keeps the page's requests back)
//   out: RESULT {"id": n, "ok": bool, "value"|"error": …}   and   EVENT {"type": …}
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config.hpp"
#include "startup.hpp"

namespace {

using nlohmann::json;
const auto started = std::chrono::steady_clock::now();
// With WB_PROBE_HOLD_SHOW=1 the page's own requests to show the window are held back, so that a test can show it
// as late as it wants.
bool hold_show = false;

long elapsed_ms() {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
}

void print(const char* kind, const json& value) {
  std::string line = std::string(kind) + " " + value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

json window_report(host::Shell& shell) {
  auto* window = static_cast<GtkWindow*>(shell.native_window());
  host::WindowPort& port = shell.window();
  auto state = port.state();
  auto inner = port.inner_size();
  auto outer = port.outer_position();
  auto monitor = port.current_monitor();
  json report = {{"mapped", static_cast<bool>(gtk_widget_get_mapped(GTK_WIDGET(window)))},
                 {"visible", state.visible},
                 {"width", inner.width},
                 {"height", inner.height},
                 {"x", outer.x},
                 {"y", outer.y},
                 {"resizable", state.resizable},
                 {"maximizable", state.maximizable},
                 {"maximized", state.maximized},
                 {"title", port.title()}};
  if (monitor)
    report["workArea"] = {{"x", monitor->work_position.x},
                          {"y", monitor->work_position.y},
                          {"width", monitor->work_size.width},
                          {"height", monitor->work_size.height}};
  return report;
}

gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto& shell = *static_cast<host::Shell*>(data);
  if (!(condition & G_IO_IN)) return FALSE;
  gchar* line = nullptr;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF) return FALSE;
  if (status != G_IO_STATUS_NORMAL || !line) return TRUE;
  json request = json::parse(line, nullptr, false);
  g_free(line);
  if (request.is_discarded() || !request.is_object()) return TRUE;
  json id = request.value("id", json(nullptr));
  if (request.contains("js")) {
    shell.evaluate(request["js"].get<std::string>(), [id](bool ok, std::string result) {
      if (!ok) return print("RESULT", {{"id", id}, {"ok", false}, {"error", result}});
      print("RESULT", {{"id", id}, {"ok", true}, {"value", json::parse(result, nullptr, false)}});
    });
  } else if (request.contains("window")) {
    print("RESULT", {{"id", id}, {"ok", true}, {"value", window_report(shell)}});
  } else if (request.contains("show")) {
    hold_show = false;
    shell.window().show();
    print("RESULT", {{"id", id}, {"ok", true}, {"value", nullptr}});
  } else if (request.contains("close")) {
    print("RESULT", {{"id", id}, {"ok", true}, {"value", nullptr}});
    g_application_quit(g_application_get_default());
  }
  return TRUE;
}

void attach(host::Shell& shell) {
  auto* window = static_cast<GtkWidget*>(shell.native_window());
  auto* view = static_cast<WebKitWebView*>(shell.native_view());
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     print("EVENT", {{"type", "shown"}, {"ms", elapsed_ms()}});
                     return FALSE;
                   }), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED)
                       print("EVENT", {{"type", "loaded"}, {"uri", webkit_web_view_get_uri(v) ?: ""}, {"ms", elapsed_ms()}});
                   }), nullptr);
  GIOChannel* channel = g_io_channel_unix_new(0);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, &shell);
  g_io_channel_unref(channel);
  print("EVENT", {{"type", "window"}, {"version", std::string(host::build_settings().version)}, {"pid", getpid()}});
}

}  // namespace

int main() {
  host::RunOptions options;
  const char* hold = std::getenv("WB_PROBE_HOLD_SHOW");
  hold_show = hold && std::string(hold) == "1";
  options.hooks.window_created = attach;
  options.hooks.hold_show = [] { return hold_show; };
  options.hooks.open_url = [](const std::string& url) {
    print("EVENT", {{"type", "opened"}, {"url", url}});
    return true;
  };
  return host::run(options);
}
