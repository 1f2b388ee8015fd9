// The page-to-host bridge: one dispatcher that checks the calling page, the message, the allow-list and the
// arguments, runs the command and turns its result (or any exception) into the reply.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "config.hpp"
#include "os_info.hpp"
#include "ports.hpp"

namespace host {

// Every command the page may call. Anything else is refused before any work is done.
const std::set<std::string, std::less<>>& allow_list();

inline constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;

struct AppFacts {
  Identity identity;
  std::string framework_version;  // e.g. "GTK 3.24.38 / WebKitGTK 2.50.6"
  std::string bundle_type = "binary";
  OsInfo os;
};

class Bridge {
 public:
  using Command = std::function<void(const nlohmann::json& args, Reply reply)>;

  Bridge(AppFacts facts, std::string dev_server);

  // The built-in facilities: window, web view, application, events, path, image, resources, menu, tray, OS.
  void register_builtins(WindowPort& window, SystemPort& system);
  // The plugins that the set-up step adds, in this order.
  void register_updater(UpdaterPort& updater);
  void register_process(SystemPort& system);
  void register_opener(SystemPort& system);

  // Throws std::logic_error for a command outside the allow-list or one registered twice.
  void add(std::string name, Command command);
  bool has(std::string_view name) const { return commands_.count(std::string(name)) != 0; }

  // `message` is the JSON the page posted: {"cmd": "...", "args": {...}}. `reply` is called exactly once,
  // possibly later (updater, opener).
  void handle(std::string_view page_uri, std::string_view message, Reply reply);

  // Host-side events to the page: only those the page listens to are delivered.
  void emit(const std::string& event, const nlohmann::json& payload);
  bool has_listener(const std::string& event) const;

 private:
  AppFacts facts_;
  std::string dev_server_;
  std::map<std::string, Command> commands_;
  std::map<std::int64_t, std::string> listeners_;  // id → event name
  std::int64_t next_listener_ = 1;
  std::map<std::int64_t, std::string> resources_;  // id → kind ("image", "menu", "tray", …)
  struct Image {
    Size size;
    std::string rgba;
  };
  std::map<std::int64_t, Image> images_;
  std::int64_t next_resource_ = 1;
  SystemPort* system_ = nullptr;
};

}  // namespace host
