/*
 * Decides what the web view may load and where downloads end up. The two public functions only
 * connect signal handlers: one set on the view judges navigations, responses and new windows, the
 * other on the web context handles downloads. They meet where a response of an unsupported type is
 * turned into a download, which then goes through the download handlers.
 */
#include "gtk/navigation.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "gtk/system.hpp"
#include "policy.hpp"

namespace host::gtk {

namespace {

// lstat does not follow links, so a dangling symbolic link also counts as a taken name.
bool path_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Returning TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit's
// default handling, which lets the load go on.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto* ctx = static_cast<const Context*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  // Only navigation and new-window decisions are left at this point, and both are navigation
  // policy decisions, so this cast is valid for either.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request) ?: "";
  // The type test comes first so that a new-window request is dropped even when its address is on
  // the host's own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_trusted_page(uri, ctx->settings->dev_server) || uri.starts_with("blob:") ||
       uri.starts_with("data:") || uri == "about:blank" || uri == "about:srcdoc"))
    return FALSE;
  // There is only one window and it stays on the host's origin: other addresses and new windows are dropped.
  // Links meant for the system browser reach the opener through the page's link interception instead.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // Backs up the unique name chosen below: if a file appears at that path in the meantime, WebKit
  // must not replace it.
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, const gchar* suggested, gpointer) {
                     std::string dir = downloads_folder();
                     g_mkdir_with_parents(dir.c_str(), 0755);
                     // The name suggested by WebKit may be null and is then passed as an empty
                     // string; path_exists lets the helper test candidates against the disk.
                     std::string path = unique_download_path(dir, suggested ? suggested : "", path_exists);
                     gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
                     webkit_download_set_destination(d, uri);
                     g_free(uri);
                     return TRUE;
                   }), data);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer) {
                     if (const char* dest = webkit_download_get_destination(d))
                       std::fprintf(stderr, "已保存下载：%s\n", dest);
                   }), data);
}

}  // namespace

void keep_navigation_on_origin(WebKitWebView* view, const Context& ctx) {
  // The const_cast is only there to fit the untyped data pointer, as the handler casts it back to
  // const. The context must outlive the view.
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), const_cast<Context*>(&ctx));
  // Returning null from "create" means no web view is made for a script that tries to open a
  // window.
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) {
                     return static_cast<GtkWidget*>(nullptr);
                   }), nullptr);
}

void save_downloads(WebKitWebContext* web) {
  g_signal_connect(web, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

}  // namespace host::gtk
