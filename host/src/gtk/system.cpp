/*
 * Carries out system requests through GLib, GTK, D-Bus and WebKit. Opening an address goes to a
 * hook first and then to GTK; revealing an item asks the file manager over D-Bus and falls back to
 * opening the parent folder the same way. Both call their Reply exactly once, before the method
 * returns. Restarting only sets a flag and ends the application, so the owner has to read
 * restart_requested() afterwards.
 */
#include "gtk/system.hpp"

#include <webkit2/webkit2.h>

namespace host::gtk {

std::string downloads_folder() {
  const char* p = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib may answer null here; with the home folder /home/u the result is then /home/u/Downloads.
  std::string dir = p ? p : std::string(g_get_home_dir()) + "/Downloads";
  // Without a configured downloads folder GLib answers the home folder; keep exports out of its top level.
  if (dir == g_get_home_dir()) dir += "/Downloads";
  return dir;
}

void System::open_url(const std::string& url, Reply reply) {
  // A hook that returns true has dealt with the address, so GTK is not asked and the caller is
  // told it succeeded.
  if (hooks_.open_url && hooks_.open_url(url)) return reply(Result::success());
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(window_.native(), url.c_str(), GDK_CURRENT_TIME, &error)) {
    // The text is copied before the GError that owns it is freed.
    std::string message = error ? error->message : "无法打开";
    if (error) g_error_free(error);
    return reply(Result::failure("无法打开地址：" + message));
  }
  reply(Result::success());
}

void System::reveal_item(const std::string& path, Reply reply) {
  // GLib makes file URIs from absolute paths only, so a relative path ends here with a failure.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return reply(Result::failure("路径无效"));
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    const gchar* uris[] = {uri, nullptr};
    // This blocks the calling thread for up to 3000 ms. Any failure, a time-out included, comes
    // back as null and leads to the folder fallback below. The call consumes the floating argument
    // variant, so only the answer has to be released.
    GVariant* ok = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems",
                                               g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                               3000, nullptr, nullptr);
    g_object_unref(bus);
    if (ok) {
      g_variant_unref(ok);
      g_free(uri);
      return reply(Result::success());
    }
  }
  g_free(uri);
  // No file manager on the bus: open the folder that holds the item.
  gchar* parent = g_path_get_dirname(path.c_str());
  gchar* parent_uri = g_filename_to_uri(parent, nullptr, nullptr);
  g_free(parent);
  std::string target = parent_uri ? parent_uri : "";
  g_free(parent_uri);
  open_url(target, std::move(reply));
}

void System::restart() {
  // Set before quitting, so the flag already holds when the main loop ends.
  restart_ = true;
  g_application_quit(G_APPLICATION(app_));
}

void System::emit_to_page(const std::string& event, const nlohmann::json& payload) {
  WebKitWebView* view = window_.view();
  // The view is null before create() and after the window is destroyed; events sent then are
  // dropped.
  if (!view) return;
  // Bytes that are not valid UTF-8 become the replacement character; the default handler would
  // throw instead.
  auto dump = [](const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  // Event name and payload are both written as JSON, so quotes and line breaks in them stay inside
  // the literals. The leading test makes the script do nothing on a page that has not defined the
  // object.
  std::string js = "window.__CX_HOST__&&window.__CX_HOST__._emit(" + dump(event) + "," + dump(payload) + ");";
  webkit_web_view_evaluate_javascript(view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// An unknown kind gives "", and so does a special folder the user has not configured; callers must
// be ready for an empty path. Only "download" has a fallback of its own.
std::string System::folder(const std::string& kind) const {
  std::string id(ctx_.identity.identifier);
  auto special = [](GUserDirectory d) {
    const char* p = g_get_user_special_dir(d);
    return std::string(p ? p : "");
  };
  if (kind == "appData" || kind == "appLocalData") return std::string(g_get_user_data_dir()) + "/" + id;
  if (kind == "appCache") return std::string(g_get_user_cache_dir()) + "/" + id;
  if (kind == "appConfig") return std::string(g_get_user_config_dir()) + "/" + id;
  if (kind == "appLog") return std::string(g_get_user_data_dir()) + "/" + id + "/logs";
  if (kind == "data" || kind == "localData") return g_get_user_data_dir();
  if (kind == "cache") return g_get_user_cache_dir();
  if (kind == "config") return g_get_user_config_dir();
  if (kind == "home") return g_get_home_dir();
  if (kind == "temp") return g_get_tmp_dir();
  if (kind == "download") return downloads_folder();
  if (kind == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (kind == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (kind == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (kind == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (kind == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (kind == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (kind == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (kind == "executable") return std::string(g_get_home_dir()) + "/.local/bin";
  return "";
}

bool System::decode_image(const std::string& bytes, Size& size, std::string& rgba) const {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // The image counts as decoded only if the close succeeds too, since closing is what reveals
  // truncated data.
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr);
  // The loader owns this pixbuf, so the loader is released only after the pixels have been copied.
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    size = {gdk_pixbuf_get_width(with_alpha), gdk_pixbuf_get_height(with_alpha)};
    int stride = gdk_pixbuf_get_rowstride(with_alpha);
    const guchar* pixels = gdk_pixbuf_get_pixels(with_alpha);
    rgba.clear();
    // Rows may be padded, so each is copied by itself: an image 3 pixels wide gives 12 bytes a row
    // whatever the stride. The output is therefore width * height * 4 bytes without gaps.
    for (int y = 0; y < size.height; ++y) rgba.append(reinterpret_cast<const char*>(pixels + y * stride), size.width * 4);
    g_object_unref(with_alpha);
  } else if (!ok) {
    // A failed write skips the close in the condition above, and GdkPixbuf wants a loader closed
    // before its last reference goes.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf != nullptr;
}

}  // namespace host::gtk
