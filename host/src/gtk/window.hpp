// The main window of the GTK backend: size, position and state as the bridge asks for them, with the window
// manager's delays (maps, maximize round trips, geometry hints) absorbed here.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "context.hpp"
#include "ports.hpp"
#include "shell.hpp"

namespace host::gtk {

// Combines what callers asked for with what the window manager last reported. Requests that arrive
// at a bad moment wait in the pending flags until a signal handler takes them up.
class Window final : public WindowPort {
 public:
  // Context and hooks are kept by reference and must outlive the window.
  Window(const Context& ctx, const ShellHooks& hooks) : ctx_(ctx), hooks_(hooks) {}
  ~Window() override;
  // The signal handlers hold this object's address, so it must not be copied.
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the hidden application window around the view (which it takes over).
  void create(GtkApplication* app, WebKitWebView* view);
  // Both pointers are lent, not handed over, and are null before create() and after GTK destroys
  // the window.
  GtkWindow* native() const { return window_; }
  WebKitWebView* view() const { return view_; }

  std::string title() const override;
  std::string theme() const override;
  Size inner_size() const override;
  Size outer_size() const override;
  Point inner_position() const override;
  Point outer_position() const override;
  double scale_factor() const override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> current_monitor() const override;
  std::optional<Monitor> primary_monitor() const override;
  Point cursor_position() const override;
  WindowState state() const override;

  void show() override;
  void center() override;
  void set_size(Size size) override;
  void set_min_size(std::optional<Size> size) override;
  void set_position(Point p) override;
  void set_resizable(bool resizable) override;
  void set_maximizable(bool maximizable) override;
  void maximize() override;
  void unmaximize() override;
  void toggle_maximize() override;
  void start_dragging() override;

  Point webview_position() const override;
  Size webview_size() const override;
  bool toggle_devtools() override;

 private:
  static Monitor describe(GdkMonitor* m);
  GdkMonitor* monitor_of_window() const;
  void set_icons();
  void connect_signals();
  void apply_hints();
  void apply_functions();
  void on_state(GdkEventWindowState* e);

  const Context& ctx_;
  const ShellHooks& hooks_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Taken from the latest window-state event; it lags behind the requests.
  GdkWindowState state_bits_ = static_cast<GdkWindowState>(0);
  // Meaningful only once has_press_ is true.
  GdkEventButton last_press_{};
  bool has_press_ = false;
  bool maximizable_ = false;
  bool resizable_ = false;
  bool inspector_open_ = false;
  // A size was asked for while maximized; on_state() applies it.
  bool pending_resize_ = false;
  // Centring is owed; center() clears it once it can place the window.
  bool pending_center_ = false;
  // True from unmaximize() until the state event that confirms it.
  bool unmaximizing_ = false;
  // The size last asked for, which can differ from the actual one.
  Size requested_;
  std::optional<Size> min_size_;
};

}  // namespace host::gtk
