// GTK 3 + WebKitGTK 4.1 backend of the window shell. This file puts the parts together — the web context with the
// app:// scheme (gtk/scheme.cpp) and downloads (gtk/navigation.cpp), the injected page scripts and the bridge
// transport (here), the window (gtk/window.cpp) and the system side (gtk/system.cpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "gtk/navigation.hpp"
#include "gtk/scheme.hpp"
#include "gtk/system.hpp"
#include "gtk/window.hpp"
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
}  // namespace compat

namespace {

std::string replace_all(std::string text, std::string_view token, const std::string& value) {
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
  return text;
}

class GtkShell final : public Shell {
 public:
  GtkShell(GtkApplication* app, const Context& ctx, Bridge& bridge, ShellHooks hooks)
      : app_(app), ctx_(ctx), bridge_(bridge), hooks_(std::move(hooks)), window_(ctx_, hooks_),
        system_(ctx_, hooks_, app_, window_), scheme_(ctx_) {}

  ~GtkShell() override {
    if (ucm_) g_object_unref(ucm_);
    if (web_) g_object_unref(web_);
  }

  WindowPort& window() override { return window_; }
  SystemPort& system() override { return system_; }
  void set_link_interception(bool on) override { link_interception_ = on; }
  void set_service(HttpClient& service) override { scheme_.set_service(service); }
  bool restart_requested() const override { return system_.restart_requested(); }
  void* native_window() override { return window_.native(); }
  void* native_view() override { return window_.view(); }

  void open_main_window() override {
    create_web_context();
    create_content_manager();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, ctx_.settings->developer_extras);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, ctx_.settings->developer_extras);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    compat::configure_rendering(settings);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_, "user-content-manager", ucm_,
                                              "settings", settings, nullptr));
    g_object_unref(settings);
    window_.create(app_, view);
    gtk::keep_navigation_on_origin(view, ctx_);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
                       std::fprintf(stderr, "页面进程意外退出，正在重新加载\n");
                       webkit_web_view_reload(v);
                     }), nullptr);

    if (hooks_.window_created) hooks_.window_created(*this);
    std::string start = ctx_.settings->dev_server.empty()
                            ? std::string(kAppOrigin) + "/" + std::string(ctx_.window.initial_page)
                            : std::string(ctx_.settings->dev_server) + "/";
    webkit_web_view_load_uri(view, start.c_str());
  }

  void evaluate(const std::string& script, std::function<void(bool, std::string)> done) override {
    WebKitWebView* view = window_.view();
    if (!view) return done(false, "窗口已关闭");
    auto* cb = new std::function<void(bool, std::string)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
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

 private:
  void create_web_context() {
    std::string id(ctx_.identity.identifier);
    std::string data = std::string(g_get_user_data_dir()) + "/" + id;
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + id;
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    web_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_sandbox_enabled(web_, ctx_.settings->web_sandbox);
    scheme_.register_on(web_);
    gtk::save_downloads(web_);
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

  // The bridge transport ---------------------------------------------------------------------------------------
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    char* json = jsc_value_to_json(value, 0);
    std::string message = json ? json : "";
    g_free(json);
    WebKitWebView* view = self->window_.view();
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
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

  GtkApplication* app_;
  const Context& ctx_;
  Bridge& bridge_;
  ShellHooks hooks_;
  gtk::Window window_;
  gtk::System system_;
  gtk::AppScheme scheme_;
  WebKitWebContext* web_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  bool link_interception_ = false;
};

}  // namespace

std::unique_ptr<Shell> make_gtk_shell(void* gtk_application, const Context& context, Bridge& bridge, ShellHooks hooks) {
  return std::make_unique<GtkShell>(static_cast<GtkApplication*>(gtk_application), context, bridge, std::move(hooks));
}

}  // namespace host
