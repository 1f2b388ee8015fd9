// The window shell: one window with a web view on the host's own origin. The rules live in the bridge and the
// policy functions; the platform backend (shell_gtk.cpp) only maps them onto GTK and WebKit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge.hpp"
#include "context.hpp"
#include "http.hpp"
#include "ports.hpp"

namespace host {

class Shell;

// Seams for test executables; the shipped host leaves them empty.
struct ShellHooks {
  std::function<void(Shell&)> window_created;
  std::function<bool(const std::string& url)> open_url;  // true when the hook handled the URL
  std::function<bool()> hold_show;  // true keeps the window hidden when the page asks to show it (tests)
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual WindowPort& window() = 0;
  virtual SystemPort& system() = 0;

  // Step 5 of the start-up: the hidden main window, its web view and the initial page.
  virtual void open_main_window() = 0;
  virtual void set_link_interception(bool on) = 0;
  virtual void set_service(HttpClient& service) = 0;
  virtual bool restart_requested() const = 0;

  // For test probes: run an async function body in the page; `done` gets the JSON result or an error text.
  virtual void evaluate(const std::string& script, std::function<void(bool ok, std::string result)> done) = 0;
  // Native objects for probes (GtkWindow*, WebKitWebView*).
  virtual void* native_window() = 0;
  virtual void* native_view() = 0;
};

std::unique_ptr<Shell> make_gtk_shell(void* gtk_application, const Context& context, Bridge& bridge, ShellHooks hooks);

}  // namespace host
