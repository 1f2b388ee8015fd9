// The system side of the GTK backend: the opener, revealing files, restarting, events into the page, the
// user's folders and picture decoding.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "context.hpp"
#include "gtk/window.hpp"
#include "ports.hpp"
#include "shell.hpp"

namespace host::gtk {

// The folder downloads and exports are saved in.
std::string downloads_folder();

class System final : public SystemPort {
 public:
  System(const Context& ctx, const ShellHooks& hooks, GtkApplication* app, Window& window)
      : ctx_(ctx), hooks_(hooks), app_(app), window_(window) {}

  void open_url(const std::string& url, Reply reply) override;
  void reveal_item(const std::string& path, Reply reply) override;
  void restart() override;
  void emit_to_page(const std::string& event, const nlohmann::json& payload) override;
  std::string folder(const std::string& kind) const override;
  bool decode_image(const std::string& bytes, Size& size, std::string& rgba) const override;

  bool restart_requested() const { return restart_; }

 private:
  const Context& ctx_;
  const ShellHooks& hooks_;
  GtkApplication* app_;
  Window& window_;
  bool restart_ = false;
};

}  // namespace host::gtk
