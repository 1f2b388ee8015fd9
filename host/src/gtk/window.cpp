/*
 * Drives the GTK main window and keeps its size, centring and buttons in step with a window
 * manager that answers late. Requests are stored first; what cannot be done yet is marked pending
 * and finished by the signal handlers that create() connects. create() must therefore run before
 * the sizing and state methods, which use the window pointer unchecked. Maximized, minimized and
 * fullscreen are known only from the latest state event, not from what was asked for.
 */
#include "gtk/window.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <string>

namespace host::gtk {

namespace compat {
// GTK 3 applies new geometry hints only in its next layout pass, while gtk_window_maximize() asks the window
// manager at once. The page sends a window mode's commands in one go, so "resizable, no maximum size" must reach
// the window manager before "maximize", or it keeps the old fixed size. Setting the hints on the GDK window as
// well sends them now; GTK sends the same ones again later.
void apply_geometry_now(GtkWindow* window, GdkGeometry* geometry, GdkWindowHints mask) {
  // Before the window is realized there is no GDK window and nothing is sent; the hints GTK has
  // stored apply later.
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_set_geometry_hints(gw, geometry, mask);
}
}  // namespace compat

Window::~Window() {
  // The pointer is already null if GTK destroyed the window earlier, because the "destroy" handler
  // clears it.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void Window::create(GtkApplication* app, WebKitWebView* view) {
  const WindowConfig& cfg = ctx_.window;
  view_ = view;
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window_, std::string(ctx_.identity.product_name).c_str());
  gtk_window_set_default_size(window_, cfg.width, cfg.height);
  resizable_ = cfg.resizable;
  gtk_window_set_decorated(window_, cfg.decorations);
  gtk_window_set_focus_on_map(window_, cfg.focused);
  gtk_window_set_position(window_, cfg.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  maximizable_ = cfg.maximizable;
  // Must be set before apply_hints(), which uses it as both limits when the window is not
  // resizable.
  requested_ = {cfg.width, cfg.height};
  set_icons();
  apply_hints();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));  // the window itself stays hidden until the page shows it
  // Connected while the window is still hidden, so that the realize and map handlers catch its
  // first showing.
  connect_signals();
}

// The handlers hold a bare pointer to this object. The event handlers return FALSE so that GTK's
// own handling still runs after them.
void Window::connect_signals() {
  g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) {
                     static_cast<Window*>(self)->on_state(e);
                     return FALSE;
                   }), this);
  // GTK can destroy the window before this object goes; clearing both pointers keeps the
  // destructor from destroying it again and lets emit_to_page() see that the view is gone.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* s = static_cast<Window*>(self);
                     s->window_ = nullptr;
                     s->view_ = nullptr;
                   }), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer self) {
                     auto* s = static_cast<Window*>(self);
                     // GTK updates its idea of the size after this handler; look once the event is through.
                     if (s->pending_center_) g_idle_add(+[](gpointer self) {
                       auto* s = static_cast<Window*>(self);
                       // Several configure events can queue several callbacks. The first one that
                       // centres clears the flag, and the rest then do nothing.
                       if (s->pending_center_ && s->window_) s->center();
                       return G_SOURCE_REMOVE;
                     }, s);
                     return FALSE;
                   }), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                     auto* s = static_cast<Window*>(self);
                     // A window that maps maximized keeps its request pending until on_state()
                     // sees it unmaximized.
                     if (s->pending_center_ && !(s->state_bits_ & GDK_WINDOW_STATE_MAXIMIZED)) s->center();
                     return FALSE;
                   }), this);
  // The allowed functions are set on the GDK window, which exists only from here on; earlier calls
  // to apply_functions() had no effect.
  g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<Window*>(self)->apply_functions();
                   }), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                     auto* s = static_cast<Window*>(self);
                     // GTK reports a double click as a further event of another type; only plain
                     // presses are kept for start_dragging().
                     if (e->type == GDK_BUTTON_PRESS) {
                       s->last_press_ = *e;
                       s->has_press_ = true;
                     }
                     return FALSE;
                   }), this);
}

std::string Window::title() const { return gtk_window_get_title(window_) ?: ""; }

std::string Window::theme() const {
  gboolean dark = FALSE;
  gchar* name = nullptr;
  // g_object_get hands out a copy of the theme name, which is freed below. Either the preference
  // or the name is enough: "Adwaita-dark" counts as dark even when the preference is off.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
  bool is_dark = dark || (name && g_str_has_suffix(name, "-dark")) || (name && g_str_has_suffix(name, ":dark"));
  g_free(name);
  return is_dark ? "dark" : "light";
}

Size Window::inner_size() const {
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  return {w, h};
}

Size Window::outer_size() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  // The frame is unknown until the window is realized, so the size without decorations stands in
  // for it.
  if (!gw) return inner_size();
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  return {r.width, r.height};
}

Point Window::inner_position() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  int x = 0, y = 0;
  // An unrealized window reports (0, 0).
  if (gw) gdk_window_get_origin(gw, &x, &y);
  return {x, y};
}

Point Window::outer_position() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gw) return {};
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  return {r.x, r.y};
}

double Window::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

Monitor Window::describe(GdkMonitor* m) {
  GdkRectangle g, w;
  gdk_monitor_get_geometry(m, &g);
  // The work area leaves out space reserved for panels; center() places the window within the same
  // rectangle.
  gdk_monitor_get_workarea(m, &w);
  const char* model = gdk_monitor_get_model(m);
  return {model ? model : "", {g.x, g.y}, {g.width, g.height}, {w.x, w.y}, {w.width, w.height},
          static_cast<double>(gdk_monitor_get_scale_factor(m))};
}

std::vector<Monitor> Window::monitors() const {
  std::vector<Monitor> out;
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) out.push_back(describe(gdk_display_get_monitor(d, i)));
  return out;
}

// Tries the window's own monitor, then the primary one, then the first. Null is left only when the
// display has no monitor to give.
GdkMonitor* Window::monitor_of_window() const {
  GdkDisplay* d = gdk_display_get_default();
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(d, gw) : nullptr;
  if (!m) m = gdk_display_get_primary_monitor(d);
  if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  return m;
}

std::optional<Monitor> Window::current_monitor() const {
  GdkMonitor* m = monitor_of_window();
  return m ? std::optional(describe(m)) : std::nullopt;
}

// Has no fallback, unlike current_monitor(): a display without a primary monitor gives nullopt.
std::optional<Monitor> Window::primary_monitor() const {
  GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
  return m ? std::optional(describe(m)) : std::nullopt;
}

Point Window::cursor_position() const {
  GdkDisplay* d = gdk_display_get_default();
  int x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(d)), nullptr, &x, &y);
  return {x, y};
}

WindowState Window::state() const {
  WindowState s;
  // These three flags change when the window manager reports back, so a maximize() just sent does
  // not show here yet.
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

void Window::show() {
  // A hook that returns true keeps the window hidden, and this call then has no other effect.
  if (hooks_.hold_show && hooks_.hold_show()) return;
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void Window::center() {
  // Before the window is on screen, or while the window manager still has it maximized, its frame is not
  // known yet; centre once it is.
  Size now = inner_size();
  // A fixed-size window that has not reached its requested size is still being resized, for
  // example 1200x800 on its way to 400x300; centring now would use the wrong size. A resizable
  // window may differ from the request for good, so it is not waited for.
  bool settling = !resizable_ && (now.width != requested_.width || now.height != requested_.height);
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_)) || (state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) || unmaximizing_ ||
      settling) {
    pending_center_ = true;
    // Lets GTK centre the window as it first appears; the pending flag makes the map handler do it
    // again with the real frame.
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    return;
  }
  pending_center_ = false;
  GdkMonitor* m = monitor_of_window();
  if (!m) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(m, &area);
  Size outer = outer_size();
  // An 800x600 frame in a 1920x1040 work area at (0, 40) goes to x = 560 and y = 40 + 220 = 260. A
  // frame larger than the area is held at its top left corner instead of starting outside it.
  gtk_window_move(window_, area.x + std::max(0, (area.width - outer.width) / 2),
                  area.y + std::max(0, (area.height - outer.height) / 2));
}

void Window::set_size(Size size) {
  // Stored first, because apply_hints(), center() and on_state() all read the size from here.
  requested_ = size;
  if ((state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) || unmaximizing_) {
    // A maximized window keeps the screen's size; the window manager restores its own idea of the size
    // when it unmaximizes, so the requested size is applied after that.
    pending_resize_ = true;
    apply_hints();
    return;
  }
  // The hints go before the resize: a fixed-size window still has its old size as maximum, which
  // would hold back a larger one.
  apply_hints();
  gtk_window_resize(window_, size.width, size.height);
}

// No value lowers the minimum to 1x1. While the window is not resizable the requested size
// overrides the minimum, but it stays stored and applies again once resizing is allowed.
void Window::set_min_size(std::optional<Size> size) {
  min_size_ = size;
  apply_hints();
}

// "Not resizable" is the requested size as both minimum and maximum size hint. GTK's own fixed-size mode
// keeps the larger of its default and current size, which after unmaximizing is the old, larger size.
void Window::apply_hints() {
  GdkGeometry geometry{};
  int mask = GDK_HINT_MIN_SIZE;
  geometry.min_width = min_size_ ? min_size_->width : 1;
  geometry.min_height = min_size_ ? min_size_->height : 1;
  if (!resizable_) {
    // The maximum is sent only for a fixed size. Leaving the bit out for a resizable window lifts
    // the earlier limit, so that it can grow and be maximized.
    mask |= GDK_HINT_MAX_SIZE;
    geometry.min_width = geometry.max_width = requested_.width;
    geometry.min_height = geometry.max_height = requested_.height;
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
  compat::apply_geometry_now(window_, &geometry, static_cast<GdkWindowHints>(mask));
}

void Window::set_position(Point p) { gtk_window_move(window_, p.x, p.y); }

void Window::set_resizable(bool resizable) {
  resizable_ = resizable;
  apply_hints();
  apply_functions();
  // The user may have changed the size while that was allowed, so the window goes back to the
  // requested one. While it is maximized, or still leaving that state, only the hints change.
  if (!resizable && !(state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) && !unmaximizing_)
    gtk_window_resize(window_, requested_.width, requested_.height);
}

void Window::set_maximizable(bool maximizable) {
  maximizable_ = maximizable;
  apply_functions();
}

void Window::maximize() {
  // The hints and functions only advise the window manager, so the ban is also enforced here.
  if (maximizable_) gtk_window_maximize(window_);
}
void Window::unmaximize() {
  // Set only when there is a maximized state to leave, because on_state() clears it on that very
  // change. Set at any other time it would stay on and keep center() and set_size() waiting.
  if (state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) unmaximizing_ = true;
  gtk_window_unmaximize(window_);
}
void Window::toggle_maximize() {
  // Goes by the last reported state, so a second call before the window manager answers makes the
  // same choice as the first.
  if (state_bits_ & GDK_WINDOW_STATE_MAXIMIZED) unmaximize();
  else maximize();
}

void Window::start_dragging() {
  // The move needs the button, screen position and time of a real press; without one there is
  // nothing to start from.
  if (!has_press_) return;
  gtk_window_begin_move_drag(window_, static_cast<int>(last_press_.button), static_cast<int>(last_press_.x_root),
                             static_cast<int>(last_press_.y_root), last_press_.time);
}

Point Window::webview_position() const {
  // The position is within the window, not on the screen.
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  return {a.x, a.y};
}
Size Window::webview_size() const {
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  return {a.width, a.height};
}

bool Window::toggle_devtools() {
  // False tells the caller that developer tools are switched off and that nothing was done.
  if (!ctx_.settings->developer_extras) return false;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (inspector_open_) webkit_web_inspector_close(inspector);
  else webkit_web_inspector_show(inspector);
  inspector_open_ = !inspector_open_;
  return true;
}

void Window::set_icons() {
  GList* list = nullptr;
  for (const Icon& icon : ctx_.icons) {
    // The stream reads the icon bytes in place without owning them, so they must last until
    // decoding ends, which is before the stream is released.
    GInputStream* in = g_memory_input_stream_new_from_data(icon.png.data(), icon.png.size(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(in, nullptr, nullptr);
    g_object_unref(in);
    // An icon that cannot be decoded is left out and the others are still used.
    if (pixbuf) list = g_list_append(list, pixbuf);
  }
  gtk_window_set_default_icon_list(list);
  // GTK holds its own references to the icons, so the list and the references made here can go.
  g_list_free_full(list, g_object_unref);
}

void Window::on_state(GdkEventWindowState* e) {
  state_bits_ = e->new_window_state;
  // The rest is only for the moment the maximized state ends; other changes just update the stored
  // bits.
  if (!(e->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) || (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)) return;
  unmaximizing_ = false;
  if (pending_resize_) {
    pending_resize_ = false;
    // A size asked for while maximized is applied now, again with hints before resize. If the
    // window is maximized and set_size() asks for 400x300, that request waits in requested_ until
    // this event.
    apply_hints();
    gtk_window_resize(window_, requested_.width, requested_.height);
  }
  // If the new size has not arrived when the callback runs, center() marks itself pending again
  // and the configure handler takes over.
  if (pending_center_) {
    // Let the resize reach the window manager first.
    g_idle_add(+[](gpointer self) {
      static_cast<Window*>(self)->center();
      return G_SOURCE_REMOVE;
    }, this);
  }
}

// Matters on X11 only; under another display system, or before the window is realized, it does
// nothing.
void Window::apply_functions() {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gw && GDK_IS_X11_WINDOW(gw)) {
    // With GDK_FUNC_ALL set, the other bits name the functions to take away.
    int removed = (maximizable_ ? 0 : GDK_FUNC_MAXIMIZE) | (resizable_ ? 0 : GDK_FUNC_RESIZE);
    // A resizable window that may not be maximized gets GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE, which
    // means everything except maximize. With nothing to remove, GDK_FUNC_ALL alone allows the full
    // set.
    gdk_window_set_functions(gw, static_cast<GdkWMFunction>(removed ? (GDK_FUNC_ALL | removed) : GDK_FUNC_ALL));
  }
#endif
}

}  // namespace host::gtk
