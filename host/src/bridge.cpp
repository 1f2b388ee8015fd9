/*
 * Runs the commands a page sends to its host as JSON messages and answers through a reply
 * callback. The register functions fill a table from command name to function; handle() checks
 * page, size, shape and name before it calls one. Bad input is signalled by throwing, which
 * handle() turns into a failure reply. Listeners, images and resource ids live in the Bridge. The
 * registered functions refer to it and to the ports, so these must stay in place while commands
 * can run. emit() needs the port that register_builtins() sets.
 */
#include "bridge.hpp"

#include <filesystem>
#include <stdexcept>

#include "policy.hpp"

namespace host {

using nlohmann::json;

namespace {

// Marks errors whose text goes to the page unchanged; handle() catches it ahead of the
// std::exception branch, which would put a prefix in front.
struct BadArguments : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Returns a reference into args, valid only as long as they are. A key present with null passes
// here and fails the caller's type check.
const json& field(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name)) throw BadArguments(std::string("缺少参数 ") + name);
  return args.at(name);
}

// The limit counts UTF-8 bytes, not characters: "中" takes three, so a limit of 256 admits 85 of
// them.
std::string string_arg(const json& args, const char* name, std::size_t max = 64 * 1024) {
  const json& v = field(args, name);
  if (!v.is_string()) throw BadArguments(std::string("参数 ") + name + " 应为文本");
  auto s = v.get<std::string>();
  if (s.size() > max) throw BadArguments(std::string("参数 ") + name + " 过长");
  return s;
}

bool bool_arg(const json& args, const char* name) {
  const json& v = field(args, name);
  if (!v.is_boolean()) throw BadArguments(std::string("参数 ") + name + " 应为布尔值");
  return v.get<bool>();
}

// Takes fractional JSON numbers too: the range is checked on the double and the cast then drops
// the fraction, so 1.9 becomes 1, while 0.5 with a minimum of 1 is refused.
std::int64_t int_arg(const json& args, const char* name, std::int64_t min, std::int64_t max) {
  const json& v = field(args, name);
  if (!v.is_number()) throw BadArguments(std::string("参数 ") + name + " 应为数字");
  double d = v.get<double>();
  // Negated so that NaN, for which both comparisons are false, is refused as well. The check has
  // to precede the cast, because converting a double outside the target type's range is undefined
  // behaviour.
  if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)))
    throw BadArguments(std::string("参数 ") + name + " 超出范围");
  return static_cast<std::int64_t>(d);
}

Size size_arg(const json& args) {
  return {static_cast<int>(int_arg(args, "width", 1, 100000)), static_cast<int>(int_arg(args, "height", 1, 100000))};
}

json to_json(Size s) { return {{"width", s.width}, {"height", s.height}}; }
json to_json(Point p) { return {{"x", p.x}, {"y", p.y}}; }
json to_json(const Monitor& m) {
  return {{"name", m.name},
          {"position", to_json(m.position)},
          {"size", to_json(m.size)},
          {"workArea", {{"position", to_json(m.work_position)}, {"size", to_json(m.work_size)}}},
          {"scaleFactor", m.scale_factor}};
}
json to_json(const std::optional<Monitor>& m) { return m ? to_json(*m) : json(nullptr); }

using Sync = std::function<json(const json&)>;
// Adapts a function that returns its result to the callback form of Command. The body runs first,
// so when it throws, no reply has been sent yet and handle() can send the failure.
Bridge::Command sync(Sync body) {
  return [body = std::move(body)](const json& args, Reply reply) { reply(Result::success(body(args))); };
}

}  // namespace

// Checked twice: by add() at registration and by handle() for the message's command. Being listed
// is not enough, as a name without a registered function is answered as not yet available.
const std::set<std::string, std::less<>>& allow_list() {
  static const std::set<std::string, std::less<>> names = {
      // Window: read-only queries.
      "window.title", "window.theme", "window.innerSize", "window.outerSize", "window.innerPosition",
      "window.outerPosition", "window.scaleFactor", "window.availableMonitors", "window.currentMonitor",
      "window.primaryMonitor", "window.cursorPosition", "window.isMaximized", "window.isMinimized",
      "window.isFullscreen", "window.isVisible", "window.isFocused", "window.isDecorated", "window.isResizable",
      "window.isMaximizable", "window.isMinimizable", "window.isClosable",
      // Window: actions.
      "window.show", "window.center", "window.setSize", "window.setMinSize", "window.setPosition",
      "window.setResizable", "window.setMaximizable", "window.maximize", "window.unmaximize",
      "window.toggleMaximize", "window.startDragging",
      // Web view.
      "webview.list", "webview.position", "webview.size", "webview.toggleDevtools",
      // Application.
      "app.version", "app.name", "app.identifier", "app.frameworkVersion", "app.bundleType",
      "app.registerListener", "app.removeListener", "app.supportsMultipleWindows",
      // Events.
      "event.listen", "event.unlisten", "event.emit", "event.emitTo",
      // Path.
      "path.resolveDirectory", "path.join", "path.normalize", "path.dirname", "path.basename", "path.extname",
      "path.isAbsolute", "path.sep", "path.delimiter",
      // Image and resources.
      "image.new", "image.fromBytes", "image.size", "image.rgba", "resources.close",
      // Menu and tray: accepted, nothing native on this platform.
      "menu.new", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.removeAt", "menu.items",
      "menu.get", "menu.popup", "menu.setAsAppMenu", "menu.setAsWindowMenu", "menu.setText", "menu.setEnabled",
      "menu.setAccelerator", "menu.setChecked", "menu.setIcon",
      "tray.new", "tray.setIcon", "tray.setMenu", "tray.setTooltip", "tray.setTitle", "tray.setVisible",
      "tray.setIconAsTemplate", "tray.setShowMenuOnLeftClick", "tray.remove",
      // Operating system.
      "os.arch", "os.exeExtension", "os.family", "os.locale", "os.type", "os.platform", "os.version",
      // Process: restart only.
      "process.restart",
      // Updater.
      "updater.check", "updater.download", "updater.install", "updater.downloadAndInstall",
      // Opener.
      "opener.openUrl", "opener.revealItemInDir",
  };
  return names;
}

Bridge::Bridge(AppFacts facts, std::string dev_server) : facts_(std::move(facts)), dev_server_(std::move(dev_server)) {}

// Both errors are mistakes in the registering code, not in page input, so they go to that caller.
// Calling the same register function twice ends here too.
void Bridge::add(std::string name, Command command) {
  if (!allow_list().count(name)) throw std::logic_error("命令不在允许列表中：" + name);
  if (!commands_.emplace(name, std::move(command)).second) throw std::logic_error("命令重复注册：" + name);
}

bool Bridge::has_listener(const std::string& event) const {
  for (auto& [_, name] : listeners_)
    if (name == event) return true;
  return false;
}

// Sends the event once, however many listeners share its name; without a listener, or before
// register_builtins() has set system_, it is dropped without an error.
void Bridge::emit(const std::string& event, const json& payload) {
  if (system_ && has_listener(event)) system_->emit_to_page(event, payload);
}

void Bridge::register_builtins(WindowPort& w, SystemPort& system) {
  system_ = &system;
  add("window.title", sync([&w](const json&) { return json(w.title()); }));
  add("window.theme", sync([&w](const json&) { return json(w.theme()); }));
  add("window.innerSize", sync([&w](const json&) { return to_json(w.inner_size()); }));
  add("window.outerSize", sync([&w](const json&) { return to_json(w.outer_size()); }));
  add("window.innerPosition", sync([&w](const json&) { return to_json(w.inner_position()); }));
  add("window.outerPosition", sync([&w](const json&) { return to_json(w.outer_position()); }));
  add("window.scaleFactor", sync([&w](const json&) { return json(w.scale_factor()); }));
  add("window.availableMonitors", sync([&w](const json&) {
        json list = json::array();
        for (auto& m : w.monitors()) list.push_back(to_json(m));
        return list;
      }));
  add("window.currentMonitor", sync([&w](const json&) { return to_json(w.current_monitor()); }));
  add("window.primaryMonitor", sync([&w](const json&) { return to_json(w.primary_monitor()); }));
  add("window.cursorPosition", sync([&w](const json&) { return to_json(w.cursor_position()); }));
  auto state = [&w](bool WindowState::*member) {
    return sync([&w, member](const json&) { return json(w.state().*member); });
  };
  add("window.isMaximized", state(&WindowState::maximized));
  add("window.isMinimized", state(&WindowState::minimized));
  add("window.isFullscreen", state(&WindowState::fullscreen));
  add("window.isVisible", state(&WindowState::visible));
  add("window.isFocused", state(&WindowState::focused));
  add("window.isDecorated", state(&WindowState::decorated));
  add("window.isResizable", state(&WindowState::resizable));
  add("window.isMaximizable", state(&WindowState::maximizable));
  add("window.isMinimizable", state(&WindowState::minimizable));
  add("window.isClosable", state(&WindowState::closable));

  auto action = [](std::function<void(const json&)> body) {
    return sync([body = std::move(body)](const json& args) {
      body(args);
      return json(nullptr);
    });
  };
  add("window.show", action([&w](const json&) { w.show(); }));
  add("window.center", action([&w](const json&) { w.center(); }));
  add("window.setSize", action([&w](const json& a) { w.set_size(size_arg(a)); }));
  // A width of null removes the minimum size, whatever the height is; otherwise both sides must be
  // numbers from 1 to 100000, and a missing width is an error rather than a reset.
  add("window.setMinSize", action([&w](const json& a) {
        if (a.is_object() && a.contains("width") && a["width"].is_null()) return w.set_min_size(std::nullopt);
        w.set_min_size(size_arg(a));
      }));
  add("window.setPosition", action([&w](const json& a) {
        w.set_position({static_cast<int>(int_arg(a, "x", -100000, 100000)),
                        static_cast<int>(int_arg(a, "y", -100000, 100000))});
      }));
  add("window.setResizable", action([&w](const json& a) { w.set_resizable(bool_arg(a, "value")); }));
  add("window.setMaximizable", action([&w](const json& a) { w.set_maximizable(bool_arg(a, "value")); }));
  add("window.maximize", action([&w](const json&) { w.maximize(); }));
  add("window.unmaximize", action([&w](const json&) { w.unmaximize(); }));
  add("window.toggleMaximize", action([&w](const json&) { w.toggle_maximize(); }));
  add("window.startDragging", action([&w](const json&) { w.start_dragging(); }));

  const std::string label(WindowConfig{}.label);
  add("webview.list", sync([label](const json&) { return json::array({label}); }));
  add("webview.position", sync([&w](const json&) { return to_json(w.webview_position()); }));
  add("webview.size", sync([&w](const json&) { return to_json(w.webview_size()); }));
  add("webview.toggleDevtools", [&w](const json&, Reply reply) {
    reply(w.toggle_devtools() ? Result::success() : Result::failure("此版本未包含开发者工具"));
  });

  add("app.version", sync([this](const json&) { return json(std::string(facts_.identity.version)); }));
  add("app.name", sync([this](const json&) { return json(std::string(facts_.identity.product_name)); }));
  add("app.identifier", sync([this](const json&) { return json(std::string(facts_.identity.identifier)); }));
  add("app.frameworkVersion", sync([this](const json&) { return json(facts_.framework_version); }));
  add("app.bundleType", sync([this](const json&) { return json(facts_.bundle_type); }));
  add("app.supportsMultipleWindows", sync([](const json&) { return json(false); }));

  // Shared by event.listen and app.registerListener, so either removal command accepts ids from
  // both. Each call gets an id of its own, even for a name already listened to, and the event
  // keeps reaching the page until the last such id is removed.
  auto listen = [this](const json& a) {
    std::string event = string_arg(a, "event", 256);
    if (event.empty()) throw BadArguments("事件名不能为空");
    std::int64_t id = next_listener_++;
    listeners_[id] = event;
    return json(id);
  };
  // Removing an unknown id does nothing and still succeeds. The bound INT64_MAX / 2 becomes 2^62
  // as a double and fits the cast back; INT64_MAX would round up to 2^63, which std::int64_t
  // cannot hold.
  auto unlisten = [this](const json& a) {
    listeners_.erase(int_arg(a, "id", 0, INT64_MAX / 2));
    return json(nullptr);
  };
  add("event.listen", sync(listen));
  add("event.unlisten", sync(unlisten));
  add("app.registerListener", sync(listen));
  add("app.removeListener", sync(unlisten));
  add("event.emit", sync([this](const json& a) {
        emit(string_arg(a, "event", 256), a.value("payload", json(nullptr)));
        return json(nullptr);
      }));
  add("event.emitTo", sync([this, label](const json& a) {
        if (string_arg(a, "target", 256) != label) throw BadArguments("没有这个窗口");
        emit(string_arg(a, "event", 256), a.value("payload", json(nullptr)));
        return json(nullptr);
      }));

  namespace fs = std::filesystem;
  add("path.resolveDirectory", sync([&system](const json& a) {
        std::string dir = system.folder(string_arg(a, "directory", 64));
        if (dir.empty()) throw BadArguments("未知的目录");
        return json(dir);
      }));
  add("path.join", sync([](const json& a) {
        const json& parts = field(a, "paths");
        if (!parts.is_array() || parts.size() > 256) throw BadArguments("参数 paths 应为文本列表");
        fs::path out;
        for (auto& p : parts) {
          if (!p.is_string()) throw BadArguments("参数 paths 应为文本列表");
          // An absolute part replaces what came before it: "/a", "/b" gives "/b". The later
          // normalising works on the text alone, without following symbolic links, so "/a", "..",
          // "b" becomes "/b".
          out /= p.get<std::string>();
        }
        return json(out.lexically_normal().string());
      }));
  add("path.normalize", sync([](const json& a) { return json(fs::path(string_arg(a, "path")).lexically_normal().string()); }));
  add("path.dirname", sync([](const json& a) { return json(fs::path(string_arg(a, "path")).parent_path().string()); }));
  add("path.basename", sync([](const json& a) { return json(fs::path(string_arg(a, "path")).filename().string()); }));
  // extension() starts at the last dot and includes it, so "a.tar.gz" gives "gz"; a name such as
  // ".profile" has no extension and gives an empty string.
  add("path.extname", sync([](const json& a) {
        auto ext = fs::path(string_arg(a, "path")).extension().string();
        return json(ext.empty() ? ext : ext.substr(1));
      }));
  add("path.isAbsolute", sync([](const json& a) { return json(fs::path(string_arg(a, "path")).is_absolute()); }));
  add("path.sep", sync([](const json&) { return json("/"); }));
  add("path.delimiter", sync([](const json&) { return json(":"); }));

  add("image.new", sync([this](const json& a) {
        Size size = size_arg(a);
        const json& rgba = field(a, "rgba");
        // Four values per pixel: 2 by 3 needs 24. At the largest size the product is
        // 40,000,000,000, beyond a 32-bit int, hence the cast on the first factor, which carries
        // the whole multiplication into size_t.
        if (!rgba.is_array() || rgba.size() != static_cast<std::size_t>(size.width) * size.height * 4)
          throw BadArguments("像素数据与尺寸不符");
        std::string bytes;
        bytes.reserve(rgba.size());
        for (auto& v : rgba) {
          if (!v.is_number_unsigned() || v.get<unsigned>() > 255) throw BadArguments("像素数据无效");
          bytes += static_cast<char>(v.get<unsigned>());
        }
        // Images, menus and trays draw ids from this one counter, so an id names one resource of
        // whatever kind; images_ holds the pixels, resources_ just the kind. It is taken after the
        // checks, so refused data uses up no id.
        std::int64_t id = next_resource_++;
        images_[id] = {size, std::move(bytes)};
        resources_[id] = "image";
        return json(id);
      }));
  add("image.fromBytes", sync([this, &system](const json& a) {
        const json& data = field(a, "bytes");
        if (!data.is_array()) throw BadArguments("参数 bytes 应为字节列表");
        std::string bytes;
        for (auto& v : data) {
          if (!v.is_number_unsigned() || v.get<unsigned>() > 255) throw BadArguments("参数 bytes 应为字节列表");
          bytes += static_cast<char>(v.get<unsigned>());
        }
        Image image;
        if (!system.decode_image(bytes, image.size, image.rgba)) throw BadArguments("无法识别的图片");
        std::int64_t id = next_resource_++;
        images_[id] = std::move(image);
        resources_[id] = "image";
        return json(id);
      }));
  // The reference points into images_ and ends with resources.close; both callers use it at once
  // and keep none. Without the explicit return type the lambda would return a copy of the whole
  // image.
  auto image_of = [this](const json& a) -> Image& {
    auto it = images_.find(int_arg(a, "rid", 0, INT64_MAX / 2));
    if (it == images_.end()) throw BadArguments("没有这个图片");
    return it->second;
  };
  add("image.size", sync([image_of](const json& a) { return to_json(image_of(a).size); }));
  add("image.rgba", sync([image_of](const json& a) {
        json out = json::array();
        for (unsigned char c : image_of(a).rgba) out.push_back(c);
        return out;
      }));
  // Erasing from both maps covers images as well as menus and trays, which have no entry in
  // images_; an id that is unknown or already closed is no error.
  add("resources.close", sync([this](const json& a) {
        auto id = int_arg(a, "rid", 0, INT64_MAX / 2);
        resources_.erase(id);
        images_.erase(id);
        return json(nullptr);
      }));

  // Menus and trays have no native counterpart here; the client builds its native menu only on macOS.
  for (const auto& name : allow_list()) {
    // These two answer with an id the page can later close; the kind is the text before the dot,
    // "menu" for "menu.new". The loop claims the whole menu. and tray. groups, so registering one
    // of them separately would make add() throw.
    if (name == "menu.new" || name == "tray.new") {
      add(name, sync([this, kind = name.substr(0, name.find('.'))](const json&) {
            std::int64_t id = next_resource_++;
            resources_[id] = kind;
            return json(id);
          }));
    } else if (name.starts_with("menu.") || name.starts_with("tray.")) {
      add(name, sync([](const json&) { return json(nullptr); }));
    }
  }

  // Refers to the member, not to a copy: the lambdas below read facts_ through it and so need the
  // Bridge to stay at its address.
  const OsInfo& os = facts_.os;
  add("os.arch", sync([&os](const json&) { return json(os.arch); }));
  add("os.exeExtension", sync([&os](const json&) { return json(os.exe_extension); }));
  add("os.family", sync([&os](const json&) { return json(os.family); }));
  add("os.locale", sync([&os](const json&) { return json(os.locale); }));
  add("os.type", sync([&os](const json&) { return json(os.os_type); }));
  add("os.platform", sync([&os](const json&) { return json(os.platform); }));
  add("os.version", sync([&os](const json&) { return json(os.version); }));
}

void Bridge::register_updater(UpdaterPort& updater) {
  // Turns the page's channel name into a callback that sends updater events through emit(). The
  // page must already be listening on that name, or the events are dropped. The name is captured
  // by value, so the callback does not depend on the request's args.
  auto channel_emit = [this](const json& a) {
    std::string channel = string_arg(a, "channel", 256);
    return [this, channel](const json& event) { emit(channel, event); };
  };
  auto rid = [](const json& a) { return int_arg(a, "rid", 0, INT64_MAX / 2); };
  add("updater.check", [&updater](const json&, Reply reply) { updater.check(std::move(reply)); });
  add("updater.download", [&updater, channel_emit, rid](const json& a, Reply reply) {
    updater.download(rid(a), channel_emit(a), std::move(reply));
  });
  add("updater.install", [&updater, rid](const json& a, Reply reply) { updater.install(rid(a), std::move(reply)); });
  add("updater.downloadAndInstall", [&updater, channel_emit, rid](const json& a, Reply reply) {
    updater.download_and_install(rid(a), channel_emit(a), std::move(reply));
  });
}

void Bridge::register_process(SystemPort& system) {
  add("process.restart", [&system](const json&, Reply reply) {
    // The reply goes first: once restart() has ended this process, nothing would be left to answer
    // the page.
    reply(Result::success());
    system.restart();
  });
}

void Bridge::register_opener(SystemPort& system) {
  add("opener.openUrl", [&system](const json& a, Reply reply) {
    std::string url = string_arg(a, "url", 8192);
    if (!opener_allows(url)) return reply(Result::failure("不允许打开此地址"));
    system.open_url(url, std::move(reply));
  });
  add("opener.revealItemInDir", [&system](const json& a, Reply reply) {
    std::string path = string_arg(a, "path", 4096);
    // A relative path would depend on the host's working directory: "docs/a.txt" is refused,
    // "/docs/a.txt" goes on.
    if (!std::filesystem::path(path).is_absolute()) return reply(Result::failure("路径必须是绝对路径"));
    system.reveal_item(path, std::move(reply));
  });
}

void Bridge::handle(std::string_view page_uri, std::string_view message, Reply reply) {
  // The sending page is judged before the message is looked at, and the size before parsing, so a
  // refused message costs no JSON work.
  if (!is_trusted_page(page_uri, dev_server_)) return reply(Result::failure("此页面无权调用宿主命令"));
  if (message.size() > kMaxMessageBytes) return reply(Result::failure("命令参数过大"));
  // The false argument turns a syntax error into a discarded value instead of an exception, which
  // would escape here, outside the try block below.
  json request = json::parse(message, nullptr, false);
  if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string())
    return reply(Result::failure("命令格式无效"));
  std::string name = request["cmd"].get<std::string>();
  // Missing args and null both become an empty object, so commands without parameters can omit
  // them. Refusing lists and text next lets the commands call a.value(), which throws on anything
  // but an object.
  json args = request.value("args", json::object());
  if (args.is_null()) args = json::object();
  if (!args.is_object()) return reply(Result::failure("命令参数应为对象"));
  if (!allow_list().count(name)) return reply(Result::failure("命令不在允许列表中：" + name.substr(0, 128)));
  auto it = commands_.find(name);
  if (it == commands_.end()) return reply(Result::failure("命令尚不可用：" + name));
  // Everything a command throws stops here; nothing propagates into the GTK main loop.
  try {
    // The command gets a copy of reply, so the handlers below can still use this one after the
    // command has moved its own. A command should throw only before it replies, or the page would
    // be answered twice.
    it->second(args, reply);
  } catch (const BadArguments& e) {
    reply(Result::failure(e.what()));
  } catch (const json::exception& e) {
    reply(Result::failure("命令参数无效"));
  } catch (const std::exception& e) {
    reply(Result::failure(std::string("命令执行失败：") + e.what()));
  }
}

}  // namespace host
