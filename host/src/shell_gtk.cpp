// GTK 3 + WebKitGTK 4.1 backend of the window shell: the window, the web view, the app:// scheme (assets and
// service forwarding), the injected page scripts, the bridge transport and downloads.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "policy.hpp"
#include "shell.hpp"

namespace host {

namespace page_scripts {
extern const std::string_view host_marker;
extern const std::string_view os_info;
extern const std::string_view drag_handles;
extern const std::string_view link_interception;
}  // namespace page_scripts

namespace compat {
// WebKitGTK 2.50 (GTK 3): accelerated compositing stays off, for two reasons.
// - A page laid out while its window was never mapped stayed blank when the window was shown a while later (seen
//   under Xvfb with Mesa's software GL). The client now shows the window itself soon after loading, but a slow
//   start still shows it late; host/tests/window.test.mjs holds the window back 2 s and checks it is drawn.
// - Where GL is Mesa's software renderer (no GPU, as on our machines), compositing every frame of the sign-in
//   page's entries costs far more than painting them: bench/idle-load measured the web process at 45.7 % of a core
//   with compositing against 5.9 % without, on the same page.
// Revisit when the machines have GPUs or the GL renderer can be told apart at start-up.
void configure_rendering(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// GTK 3 applies new geometry hints only in its next layout pass, while gtk_window_maximize() asks the window
// manager at once. The page sends a window mode's commands in one go, so "resizable, no maximum size" must reach
// the window manager before "maximize", or it keeps the old fixed size. Setting the hints on the GDK window as
// well sends them now; GTK sends the same ones again later.
void apply_geometry_now(GtkWindow* window, GdkGeometry* geometry, GdkWindowHints mask) {
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_set_geometry_hints(gw, geometry, mask);
}
}  // namespace compat

namespace {

constexpr gsize kMaxForwardBody = 64u * 1024 * 1024;

std::string replace_all(std::string text, std::string_view token, const std::string& value) {
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
  return text;
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

class GtkShell final : public Shell, public WindowPort, public SystemPort {
 public:
  GtkShell(GtkApplication* app, const Context& ctx, Bridge& bridge, ShellHooks hooks)
      : app_(app), ctx_(ctx), bridge_(bridge), hooks_(std::move(hooks)) {}

  ~GtkShell() override {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    if (ucm_) g_object_unref(ucm_);
    if (web_) g_object_unref(web_);
  }

  WindowPort& window() override { return *this; }
  SystemPort& system() override { return *this; }
  void set_link_interception(bool on) override { link_interception_ = on; }
  void set_service(HttpClient& service) override { service_ = &service; }
  bool restart_requested() const override { return restart_; }
  void* native_window() override { return window_; }
  void* native_view() override { return view_; }

  void open_main_window() override {
    create_web_context();
    create_content_manager();
    const WindowConfig& cfg = ctx_.window;

    window_ = GTK_WINDOW(gtk_application_window_new(app_));
    gtk_window_set_title(window_, std::string(ctx_.identity.product_name).c_str());
    gtk_window_set_default_size(window_, cfg.width, cfg.height);
    resizable_ = cfg.resizable;
    gtk_window_set_decorated(window_, cfg.decorations);
    gtk_window_set_focus_on_map(window_, cfg.focused);
    gtk_window_set_position(window_, cfg.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    maximizable_ = cfg.maximizable;
    requested_ = {cfg.width, cfg.height};
    set_icons();

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, ctx_.settings->developer_extras);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, ctx_.settings->developer_extras);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    compat::configure_rendering(settings);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_, "user-content-manager", ucm_,
                                         "settings", settings, nullptr));
    g_object_unref(settings);
    apply_hints();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));  // the window itself stays hidden until the page shows it

    g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) {
                       static_cast<GtkShell*>(self)->on_state(e);
                       return FALSE;
                     }), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* s = static_cast<GtkShell*>(self);
                       s->window_ = nullptr;
                       s->view_ = nullptr;
                     }), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer self) {
                       auto* s = static_cast<GtkShell*>(self);
                       // GTK updates its idea of the size after this handler; look once the event is through.
                       if (s->pending_center_) g_idle_add(+[](gpointer self) {
                         auto* s = static_cast<GtkShell*>(self);
                         if (s->pending_center_ && s->window_) s->center();
                         return G_SOURCE_REMOVE;
                       }, s);
                       return FALSE;
                     }), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       auto* s = static_cast<GtkShell*>(self);
                       if (s->pending_center_ && !(s->state_bits_ & GDK_WINDOW_STATE_MAXIMIZED)) s->center();
                       return FALSE;
                     }), this);
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkShell*>(self)->apply_functions();
                     }), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       auto* s = static_cast<GtkShell*>(self);
                       if (e->type == GDK_BUTTON_PRESS) {
                         s->last_press_ = *e;
                         s->has_press_ = true;
                       }
                       return FALSE;
                     }), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) {
                       return static_cast<GtkWidget*>(nullptr);
                     }), nullptr);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
                       std::fprintf(stderr, "页面进程意外退出，正在重新加载\n");
                       webkit_web_view_reload(v);
                     }), nullptr);

    if (hooks_.window_created) hooks_.window_created(*this);
    std::string start = ctx_.settings->dev_server.empty()
                            ? std::string(kAppOrigin) + "/" + std::string(cfg.initial_page)
                            : std::string(ctx_.settings->dev_server) + "/";
    webkit_web_view_load_uri(view_, start.c_str());
  }

  void evaluate(const std::string& script, std::function<void(bool, std::string)> done) override {
    if (!view_) return done(false, "窗口已关闭");
    auto* cb = new std::function<void(bool, std::string)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(bool, std::string)>> cb(static_cast<std::function<void(bool, std::string)>*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            std::string message = error ? error->message : "执行失败";
            if (error) g_error_free(error);
            return (*cb)(false, message);
          }
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          (*cb)(true, json ? json : "null");
          g_free(json);
          g_object_unref(value);
        },
        cb);
  }

  // WindowPort ------------------------------------------------------------------------------------------------
  std::string title() const override { return gtk_window_get_title(window_) ?: ""; }

  std::string theme() const override {
    gboolean dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
    bool is_dark = dark || (name && g_str_has_suffix(name, "-dark")) || (name && g_str_has_suffix(name, ":dark"));
    g_free(name);
    return is_dark ? "dark" : "light";
  }

  Size inner_size() const override {
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return {w, h};
  }

  Size outer_size() const override {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gw) return inner_size();
    GdkRectangle r;
    gdk_window_get_frame_extents(gw, &r);
    return {r.width, r.height};
  }

  Point inner_position() const override {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    int x = 0, y = 0;
    if (gw) gdk_window_get_origin(gw, &x, &y);
    return {x, y};
  }

  Point outer_position() const override {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gw) return {};
    GdkRectangle r;
    gdk_window_get_frame_extents(gw, &r);
    return {r.x, r.y};
  }

  double scale_factor() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

  static Monitor describe(GdkMonitor* m) {
    GdkRectangle g, w;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &w);
    const char* model = gdk_monitor_get_model(m);
    return {model ? model : "", {g.x, g.y}, {g.width, g.height}, {w.x, w.y}, {w.width, w.height},
            static_cast<double>(gdk_monitor_get_scale_factor(m))};
  }

  std::vector<Monitor> monitors() const override {
    std::vector<Monitor> out;
    GdkDisplay* d = gdk_display_get_default();
    for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) out.push_back(describe(gdk_display_get_monitor(d, i)));
    return out;
  }

  GdkMonitor* monitor_of_window() const {
    GdkDisplay* d = gdk_display_get_default();
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(d, gw) : nullptr;
    if (!m) m = gdk_display_get_primary_monitor(d);
    if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    return m;
  }

  std::optional<Monitor> current_monitor() const override {
    GdkMonitor* m = monitor_of_window();
    return m ? std::optional(describe(m)) : std::nullopt;
  }

  std::optional<Monitor> primary_monitor() const override {
    GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
    return m ? std::optional(describe(m)) : std::nullopt;
  }

  Point cursor_position() const override {
    GdkDisplay* d = gdk_display_get_default();
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(d)), nullptr, &x, &y);
    return {x, y};
  }

  WindowState state() const override {
    WindowState s;
    s.maximized = state_bits_ & GDK_WINDOW_STATE_MAXIMIZED;
    s.minimized = state_bits_ & GDK_WINDOW_STATE_ICONIFIED;
    s.fullscreen = state_bits_ & GDK_WINDOW_STATE_FULLSCREEN;
    s.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
    s.focused = gtk_window_is_active(window_);
    s.decorated = gtk_window_get_decorated(window_);
    s.resizable = resizable_;
    s.maximizable = maximizable_;
    return s;
  }

  void show() override {
    if (hooks_.hold_show && hooks_.hold_show()) return;
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_present(window_);
  }

  void center() override {
    // Before the window is on screen, or while the window manager still has it maximized, its frame is not
    // known yet; centre once it is.
    Size now = inner_size();
    bool settling = !resizable_ && (now.width != requested_.width || now.height != requested_.height);
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_)) || (state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) || unmaximizing_ ||
        settling) {
      pending_center_ = true;
      if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
      return;
    }
    pending_center_ = false;
    GdkMonitor* m = monitor_of_window();
    if (!m) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(m, &area);
    Size outer = outer_size();
    gtk_window_move(window_, area.x + std::max(0, (area.width - outer.width) / 2),
                    area.y + std::max(0, (area.height - outer.height) / 2));
  }

  void set_size(Size size) override {
    requested_ = size;
    if ((state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) || unmaximizing_) {
      // A maximized window keeps the screen's size; the window manager restores its own idea of the size
      // when it unmaximizes, so the requested size is applied after that.
      pending_resize_ = true;
      apply_hints();
      return;
    }
    apply_hints();
    gtk_window_resize(window_, size.width, size.height);
  }

  void set_min_size(std::optional<Size> size) override {
    min_size_ = size;
    apply_hints();
  }

  // "Not resizable" is the requested size as both minimum and maximum size hint. GTK's own fixed-size mode
  // keeps the larger of its default and current size, which after unmaximizing is the old, larger size.
  void apply_hints() {
    GdkGeometry geometry{};
    int mask = GDK_HINT_MIN_SIZE;
    geometry.min_width = min_size_ ? min_size_->width : 1;
    geometry.min_height = min_size_ ? min_size_->height : 1;
    if (!resizable_) {
      mask |= GDK_HINT_MAX_SIZE;
      geometry.min_width = geometry.max_width = requested_.width;
      geometry.min_height = geometry.max_height = requested_.height;
    }
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
    compat::apply_geometry_now(window_, &geometry, static_cast<GdkWindowHints>(mask));
  }

  void set_position(Point p) override { gtk_window_move(window_, p.x, p.y); }

  void set_resizable(bool resizable) override {
    resizable_ = resizable;
    apply_hints();
    apply_functions();
    if (!resizable && !(state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) && !unmaximizing_)
      gtk_window_resize(window_, requested_.width, requested_.height);
  }

  void set_maximizable(bool maximizable) override {
    maximizable_ = maximizable;
    apply_functions();
  }

  void maximize() override {
    if (maximizable_) gtk_window_maximize(window_);
  }
  void unmaximize() override {
    if (state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) unmaximizing_ = true;
    gtk_window_unmaximize(window_);
  }
  void toggle_maximize() override {
    if (state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) unmaximize();
    else maximize();
  }

  void start_dragging() override {
    if (!has_press_) return;
    gtk_window_begin_move_drag(window_, static_cast<int>(last_press_.button), static_cast<int>(last_press_.x_root),
                               static_cast<int>(last_press_.y_root), last_press_.time);
  }

  Point webview_position() const override {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
    return {a.x, a.y};
  }
  Size webview_size() const override {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
    return {a.width, a.height};
  }

  bool toggle_devtools() override {
    if (!ctx_.settings->developer_extras) return false;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (inspector_open_) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
    inspector_open_ = !inspector_open_;
    return true;
  }

  // SystemPort ------------------------------------------------------------------------------------------------
  void open_url(const std::string& url, Reply reply) override {
    if (hooks_.open_url && hooks_.open_url(url)) return reply(Result::success());
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(window_, url.c_str(), GDK_CURRENT_TIME, &error)) {
      std::string message = error ? error->message : "无法打开";
      if (error) g_error_free(error);
      return reply(Result::failure("无法打开地址：" + message));
    }
    reply(Result::success());
  }

  void reveal_item(const std::string& path, Reply reply) override {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return reply(Result::failure("路径无效"));
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
      const gchar* uris[] = {uri, nullptr};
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

  void restart() override {
    restart_ = true;
    g_application_quit(G_APPLICATION(app_));
  }

  void emit_to_page(const std::string& event, const nlohmann::json& payload) override {
    if (!view_) return;
    auto dump = [](const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
    std::string js = "window.__CX_HOST__&&window.__CX_HOST__._emit(" + dump(event) + "," + dump(payload) + ");";
    webkit_web_view_evaluate_javascript(view_, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  std::string folder(const std::string& kind) const override {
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

  bool decode_image(const std::string& bytes, Size& size, std::string& rgba) const override {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) {
      GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
      size = {gdk_pixbuf_get_width(with_alpha), gdk_pixbuf_get_height(with_alpha)};
      int stride = gdk_pixbuf_get_rowstride(with_alpha);
      const guchar* pixels = gdk_pixbuf_get_pixels(with_alpha);
      rgba.clear();
      for (int y = 0; y < size.height; ++y) rgba.append(reinterpret_cast<const char*>(pixels + y * stride), size.width * 4);
      g_object_unref(with_alpha);
    } else if (!ok) {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf != nullptr;
  }

 private:
  static std::string downloads_folder() {
    const char* p = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string dir = p ? p : std::string(g_get_home_dir()) + "/Downloads";
    // Without a configured downloads folder GLib answers the home folder; keep exports out of its top level.
    if (dir == g_get_home_dir()) dir += "/Downloads";
    return dir;
  }

  void create_web_context() {
    std::string id(ctx_.identity.identifier);
    std::string data = std::string(g_get_user_data_dir()) + "/" + id;
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + id;
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    web_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_sandbox_enabled(web_, ctx_.settings->web_sandbox);
    webkit_web_context_register_uri_scheme(web_, "app", &GtkShell::on_app_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    g_signal_connect(web_, "download-started", G_CALLBACK(&GtkShell::on_download_started), this);
  }

  void create_content_manager() {
    ucm_ = webkit_user_content_manager_new();
    std::string os = nlohmann::json(os_record(ctx_.os)).dump();
    add_script(std::string(page_scripts::host_marker));
    add_script(replace_all(std::string(page_scripts::os_info), "__CX_OS_RECORD__", os));
    add_script(std::string(page_scripts::drag_handles));
    if (link_interception_) add_script(std::string(page_scripts::link_interception));
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm_, "host", nullptr);
    g_signal_connect(ucm_, "script-message-with-reply-received::host", G_CALLBACK(&GtkShell::on_message), this);
  }

  void add_script(const std::string& source) {
    std::string dev = ctx_.settings->dev_server.empty() ? "" : std::string(ctx_.settings->dev_server) + "/*";
    const gchar* allow[] = {"app://*/*", dev.empty() ? nullptr : dev.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm_, script);
    webkit_user_script_unref(script);
  }

  void set_icons() {
    GList* list = nullptr;
    for (const Icon& icon : ctx_.icons) {
      GInputStream* in = g_memory_input_stream_new_from_data(icon.png.data(), icon.png.size(), nullptr);
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(in, nullptr, nullptr);
      g_object_unref(in);
      if (pixbuf) list = g_list_append(list, pixbuf);
    }
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
  }

  void on_state(GdkEventWindowState* e) {
    state_bits_ = e->new_window_state;
    if (!(e->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) || (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)) return;
    unmaximizing_ = false;
    if (pending_resize_) {
      pending_resize_ = false;
      apply_hints();
      gtk_window_resize(window_, requested_.width, requested_.height);
    }
    if (pending_center_) {
      // Let the resize reach the window manager first.
      g_idle_add(+[](gpointer self) {
        static_cast<GtkShell*>(self)->center();
        return G_SOURCE_REMOVE;
      }, this);
    }
  }

  void apply_functions() {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gw && GDK_IS_X11_WINDOW(gw)) {
      // With GDK_FUNC_ALL set, the other bits name the functions to take away.
      int removed = (maximizable_ ? 0 : GDK_FUNC_MAXIMIZE) | (resizable_ ? 0 : GDK_FUNC_RESIZE);
      gdk_window_set_functions(gw, static_cast<GdkWMFunction>(removed ? (GDK_FUNC_ALL | removed) : GDK_FUNC_ALL));
    }
#endif
  }

  // The bridge transport ---------------------------------------------------------------------------------------
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    char* json = jsc_value_to_json(value, 0);
    std::string message = json ? json : "";
    g_free(json);
    const char* uri = webkit_web_view_get_uri(self->view_);
    webkit_script_message_reply_ref(reply);
    JSCContext* js = static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)));
    self->bridge_.handle(uri ? uri : "", message, [reply, js](Result result) {
      if (result.ok) {
        std::string text = result.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        JSCValue* v = jsc_value_new_from_json(js, text.c_str());
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(reply, result.error.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
    return TRUE;
  }

  // The app:// scheme --------------------------------------------------------------------------------------------
  static void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string request_path = path ? path : "/";
    if (is_service_path(request_path)) return self->forward(request);
    try {
      ServedAsset asset = self->ctx_.assets.serve(request_path);
      if (asset.fallback) std::fprintf(stderr, "未找到资源 %s，返回 index.html\n", request_path.c_str());
      gsize size = asset.bytes.size();
      GBytes* bytes = g_bytes_new(asset.bytes.data(), size);
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
      webkit_uri_scheme_response_set_status(response, 200, nullptr);
      webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
      webkit_uri_scheme_request_finish_with_response(request, response);
      g_object_unref(response);
      g_object_unref(stream);
      g_bytes_unref(bytes);
    } catch (const std::exception& e) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
    }
  }

  struct Forward {
    GtkShell* self;
    WebKitURISchemeRequest* request;
    HttpRequest http;
    GOutputStream* sink = nullptr;
  };

  static void fail_request(WebKitURISchemeRequest* request, const std::string& reason) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, reason.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }

  void forward(WebKitURISchemeRequest* request) {
    if (!service_) return fail_request(request, "服务尚未就绪");
    auto* job = new Forward{this, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), {}, nullptr};
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    job->http.method = method ? method : "GET";
    job->http.url = service_target(ctx_.settings->service_url, webkit_uri_scheme_request_get_uri(request));
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      soup_message_headers_foreach(
          headers,
          [](const char* name, const char* value, gpointer data) {
            if (forward_request_header(name)) static_cast<Headers*>(data)->emplace_back(name, value);
          },
          &job->http.headers);
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) return send_forward(job);
    job->sink = g_memory_output_stream_new_resizable();
    g_output_stream_splice_async(
        job->sink, body, static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* job = static_cast<Forward*>(data);
          gssize n = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr);
          auto* memory = G_MEMORY_OUTPUT_STREAM(job->sink);
          gsize size = g_memory_output_stream_get_data_size(memory);
          if (n < 0 || size > kMaxForwardBody) {
            fail_request(job->request, n < 0 ? "无法读取请求内容" : "请求内容过大");
            g_object_unref(job->request);
            g_object_unref(job->sink);
            delete job;
            return;
          }
          job->http.body.assign(static_cast<const char*>(g_memory_output_stream_get_data(memory)), size);
          g_object_unref(job->sink);
          job->sink = nullptr;
          send_forward(job);
        },
        job);
    g_object_unref(body);
  }

  static void send_forward(Forward* job) {
    job->self->service_->send(std::move(job->http), [job](std::optional<HttpResponse> response, std::string error) {
      WebKitURISchemeRequest* request = job->request;
      delete job;
      if (!response) {
        std::fprintf(stderr, "服务无响应：%s\n", error.c_str());
        fail_request(request, error);
        g_object_unref(request);
        return;
      }
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      std::string content_type = "application/octet-stream";
      for (auto& [name, value] : response->headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) content_type = value;
        if (forward_response_header(name)) soup_message_headers_append(headers, name.c_str(), value.c_str());
      }
      gsize size = response->body.size();
      GBytes* bytes = g_bytes_new(response->body.data(), size);
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
      webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response->status),
                                            response->reason.empty() ? nullptr : response->reason.c_str());
      webkit_uri_scheme_response_set_content_type(reply, content_type.c_str());
      webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
      webkit_uri_scheme_request_finish_with_response(request, reply);
      g_object_unref(reply);
      g_object_unref(stream);
      g_bytes_unref(bytes);
      g_object_unref(request);
    });
  }

  // Navigation and downloads -------------------------------------------------------------------------------------
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request) ?: "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_trusted_page(uri, self->ctx_.settings->dev_server) || uri.starts_with("blob:") ||
         uri.starts_with("data:") || uri == "about:blank" || uri == "about:srcdoc"))
      return FALSE;
    // There is only one window and it stays on the host's origin: other addresses and new windows are dropped.
    // Links meant for the system browser reach the opener through the page's link interception instead.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, const gchar* suggested, gpointer) {
                       std::string dir = downloads_folder();
                       g_mkdir_with_parents(dir.c_str(), 0755);
                       std::string path = unique_download_path(dir, suggested ? suggested : "", path_exists);
                       gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
                       webkit_download_set_destination(d, uri);
                       g_free(uri);
                       return TRUE;
                     }), data);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer) {
                       if (const char* dest = webkit_download_get_destination(d))
                         std::fprintf(stderr, "已保存下载：%s\n", dest);
                     }), data);
  }

  GtkApplication* app_;
  const Context& ctx_;
  Bridge& bridge_;
  ShellHooks hooks_;
  HttpClient* service_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  GdkWindowState state_bits_ = static_cast<GdkWindowState>(0);
  GdkEventButton last_press_{};
  bool has_press_ = false;
  bool maximizable_ = false;
  bool resizable_ = false;
  bool link_interception_ = false;
  bool restart_ = false;
  bool inspector_open_ = false;
  bool pending_resize_ = false;
  bool pending_center_ = false;
  bool unmaximizing_ = false;
  Size requested_;
  std::optional<Size> min_size_;
};

}  // namespace

std::unique_ptr<Shell> make_gtk_shell(void* gtk_application, const Context& context, Bridge& bridge, ShellHooks hooks) {
  return std::make_unique<GtkShell>(static_cast<GtkApplication*>(gtk_application), context, bridge, std::move(hooks));
}

}  // namespace host
