// What the bridge needs from the platform: the window, the system (opener, restart, page events, folders) and
// the updater. The GTK/WebKit backend implements them; unit tests use recording fakes.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Result {
  bool ok = true;
  nlohmann::json value;  // the reply for a success
  std::string error;     // the reason for a failure

  static Result success(nlohmann::json value = nullptr) { return {true, std::move(value), {}}; }
  static Result failure(std::string error) { return {false, nullptr, std::move(error)}; }
};
using Reply = std::function<void(Result)>;

struct Size {
  int width = 0, height = 0;
};
struct Point {
  int x = 0, y = 0;
};
struct Monitor {
  std::string name;
  Point position;
  Size size;
  Point work_position;
  Size work_size;
  double scale_factor = 1;
};
struct WindowState {
  bool maximized = false, minimized = false, fullscreen = false, visible = false, focused = false,
       decorated = true, resizable = false, maximizable = false, minimizable = true, closable = true;
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual std::string title() const = 0;
  virtual std::string theme() const = 0;  // "light" or "dark"
  virtual Size inner_size() const = 0;
  virtual Size outer_size() const = 0;
  virtual Point inner_position() const = 0;
  virtual Point outer_position() const = 0;
  virtual double scale_factor() const = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual Point cursor_position() const = 0;
  virtual WindowState state() const = 0;

  virtual void show() = 0;
  virtual void center() = 0;
  virtual void set_size(Size size) = 0;
  virtual void set_min_size(std::optional<Size> size) = 0;
  virtual void set_position(Point position) = 0;
  virtual void set_resizable(bool resizable) = 0;
  virtual void set_maximizable(bool maximizable) = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void start_dragging() = 0;

  virtual Point webview_position() const = 0;
  virtual Size webview_size() const = 0;
  virtual bool toggle_devtools() = 0;  // false when developer tools are not built in
};

class SystemPort {
 public:
  virtual ~SystemPort() = default;
  // The URL has passed the opener's scheme check already.
  virtual void open_url(const std::string& url, Reply reply) = 0;
  virtual void reveal_item(const std::string& path, Reply reply) = 0;
  virtual void restart() = 0;
  virtual void emit_to_page(const std::string& event, const nlohmann::json& payload) = 0;
  // "data", "cache", "config", "home", "temp", "download", "document", "desktop", "picture", …; "" when unknown.
  virtual std::string folder(const std::string& kind) const = 0;
  // Decodes PNG/JPEG/… bytes into RGBA pixels; false when they are not a picture.
  virtual bool decode_image(const std::string& bytes, Size& size, std::string& rgba) const = 0;
};

class UpdaterPort {
 public:
  virtual ~UpdaterPort() = default;
  // Replies null or {rid, version, date, body, currentVersion}.
  virtual void check(Reply reply) = 0;
  // Progress goes to `emit(event)` as {event: "Started"|"Progress"|"Finished", data}.
  using Emit = std::function<void(const nlohmann::json&)>;
  virtual void download(std::int64_t rid, Emit emit, Reply reply) = 0;
  virtual void install(std::int64_t rid, Reply reply) = 0;
  virtual void download_and_install(std::int64_t rid, Emit emit, Reply reply) = 0;
};

}  // namespace host
