// The app:// scheme of the GTK backend: the embedded assets, and /api/v1/… forwarded to the service through the
// host's own HTTP client (which keeps the session cookie, since a custom-scheme answer cannot set cookies).
#pragma once

#include <webkit2/webkit2.h>

#include "context.hpp"
#include "http.hpp"

namespace host::gtk {

class AppScheme {
 public:
  explicit AppScheme(const Context& ctx) : ctx_(ctx) {}
  // Serves app:// on the context; secure and CORS-enabled, like an https origin.
  void register_on(WebKitWebContext* web);
  void set_service(HttpClient& service) { service_ = &service; }

 private:
  struct Forward;
  static void on_request(WebKitURISchemeRequest* request, gpointer data);
  void forward(WebKitURISchemeRequest* request);
  static void send_forward(Forward* job);

  const Context& ctx_;
  HttpClient* service_ = nullptr;
};

}  // namespace host::gtk
