/*
 * Starts the desktop application and carries it through to exit or an in-place restart. run builds
 * the context on a separate thread, makes the bridge and shell from it and enters the GLib main
 * loop, whose activate signal calls on_activate. Both functions share the App struct on run's
 * stack: on_activate fills in the HTTP clients and the updater, or leaves an error text that run
 * turns into an abort once the loop has ended.
 */
#include "startup.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "updater.hpp"

namespace host {

namespace {

[[noreturn]] void abort_with(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

// Carries the inputs to the context thread and its outcome back. It lives on run's stack, which
// works because run joins the thread before going on; a null context afterwards means failure,
// with the reason in error.
struct ContextJob {
  const BuildSettings* settings;
  AssetSpan assets;
  std::string locale;
  std::unique_ptr<Context> context;
  std::string error;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = build_context(*job->settings, job->assets, job->locale);
  } catch (const std::exception& e) {
    // An exception leaving a thread function would terminate the process, so its text travels back
    // in the job instead.
    job->error = e.what();
  }
  return nullptr;
}

std::string framework_version() {
  return "GTK " + std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version()) + "." +
         std::to_string(gtk_get_micro_version()) + " / WebKitGTK " + std::to_string(webkit_get_major_version()) +
         "." + std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version());
}

struct App {
  Context* context;
  Bridge* bridge;
  Shell* shell;
  std::unique_ptr<HttpClient> service;
  std::unique_ptr<HttpClient> updates;
  std::unique_ptr<Updater> updater;
  std::string setup_error;
};

std::string data_folder(const Context& ctx, const char* base) {
  std::string dir = std::string(base) + "/" + std::string(ctx.identity.identifier);
  // Folders created here are open to the user alone (0700); folders that already exist keep their
  // mode.
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir;
}

void on_activate(GtkApplication*, gpointer data) {
  auto* app = static_cast<App*>(data);
  const Context& ctx = *app->context;
  try {
    // The set-up step: updater, process, opener — in this order.
    HttpClientOptions service_options;
    service_options.cookie_db = data_folder(ctx, g_get_user_data_dir()) + "/service-cookies.sqlite";
    service_options.user_agent = std::string(ctx.identity.product_name) + "/" + std::string(ctx.identity.version);
    app->service = make_soup_client(service_options);
    // The page asks the service for the identity as soon as its script runs; have the connection ready by then.
    app->service->warm_up(std::string(ctx.settings->service_url) + "/api/v1/auth/status");
    HttpClientOptions update_options;
    update_options.ca_file = std::string(ctx.settings->test_ca_file);
    update_options.user_agent = service_options.user_agent;
    app->updates = make_soup_client(update_options);
    // Updater keeps a reference to this client, so the client has to exist first and be destroyed
    // later.
    app->updater = std::make_unique<Updater>(ctx.updater, *app->updates);
    app->bridge->register_updater(*app->updater);
    app->bridge->register_process(app->shell->system());
    app->bridge->register_opener(app->shell->system());
    app->shell->set_link_interception(true);
    app->shell->set_service(*app->service);
    // Opened last, so the page finds its handlers, link interception and the service client
    // already in place.
    app->shell->open_main_window();
  } catch (const std::exception& e) {
    // GLib calls this handler from C code, so exceptions have to stop here. Quitting makes
    // g_application_run return, and run then reports the stored text.
    app->setup_error = e.what();
    g_application_quit(G_APPLICATION(g_application_get_default()));
  }
}

}  // namespace

int run(const RunOptions& options) {
  std::setlocale(LC_ALL, "");
  const BuildSettings& settings = options.settings ? *options.settings : build_settings();

  // 1. The application with default settings, and the OS facts (read while the context is built).
  GtkApplication* gtk_app = gtk_application_new(std::string(Identity{}.identifier).c_str(), G_APPLICATION_NON_UNIQUE);
  const char* const* languages = g_get_language_names();
  ContextJob job{&settings, options.assets(), languages && languages[0] ? languages[0] : "C", nullptr, {}};

  // 2. The context, on its own thread with an 8 MiB stack; the main thread waits for it.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  if (options.create_thread(&thread, &attr, build_context_thread, &job) != 0)
    abort_with("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "error: the generated application context failed during creation: %s\n", job.error.c_str());
    std::exit(101);
  }
  Context& ctx = *job.context;
  g_set_application_name(std::string(ctx.identity.product_name).c_str());
  g_set_prgname(std::string(ctx.identity.identifier).c_str());

  // 3. The built-in facilities and the set-up step.
  Bridge bridge(AppFacts{ctx.identity, framework_version(), "binary", ctx.os}, std::string(settings.dev_server));
  std::unique_ptr<Shell> shell = make_gtk_shell(gtk_app, ctx, bridge, options.hooks);
  bridge.register_builtins(shell->window(), shell->system());
  App app{&ctx, &bridge, shell.get(), nullptr, nullptr, nullptr, {}};
  g_signal_connect(gtk_app, "activate", G_CALLBACK(on_activate), &app);

  // 4–6. Set-up, the main window and the event loop; GtkApplication quits when its last window is gone.
  char* argv0[] = {const_cast<char*>("workbench"), nullptr};
  // The fixed one-element argv keeps the process's real arguments away from GApplication.
  int status = g_application_run(G_APPLICATION(gtk_app), 1, argv0);
  bool restart = shell->restart_requested();
  // Teardown goes from user to used: the updater refers to the updates client and so goes before
  // it. It has to happen ahead of a restart too, since execv runs no destructors.
  shell.reset();
  app.updater.reset();
  app.updates.reset();
  app.service.reset();
  g_object_unref(gtk_app);

  // Checked ahead of the status, because quitting from on_activate does not by itself give a
  // non-zero status.
  if (!app.setup_error.empty()) abort_with("error while running application: " + app.setup_error);
  if (status != 0) abort_with("error while running application: event loop ended with status " + std::to_string(status));
  if (restart) {
    // The executable may just have been replaced; start the file now at the installed path.
    const std::string& exe = ctx.updater.executable;
    char* args[] = {const_cast<char*>(exe.c_str()), nullptr};
    // execv returns only on failure; on success the process keeps its id and environment but runs
    // the new file.
    execv(exe.c_str(), args);
    abort_with("error while running application: restart failed");
  }
  return 0;
}

}  // namespace host
