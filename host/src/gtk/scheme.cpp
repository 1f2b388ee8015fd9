#include "gtk/scheme.hpp"

#include <libsoup/soup.h>

#include <cstdio>
#include <string>

#include "policy.hpp"

namespace host::gtk {

namespace {
// Equals 67,108,864 bytes. The finished body copy is compared with it, and a body of exactly this
// size still passes.
constexpr gsize kMaxForwardBody = 64u * 1024 * 1024;
}  // namespace

void AppScheme::register_on(WebKitWebContext* web) {
  // The object itself is the callback data and no destroy function is given, so it must stay alive
  // as long as the context can deliver requests.
  webkit_web_context_register_uri_scheme(web, "app", &AppScheme::on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<AppScheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string request_path = path ? path : "/";
  if (is_service_path(request_path)) return self->forward(request);
  // An exception must not unwind into WebKit's C code, so a failure to serve an asset becomes a
  // load error on the request.
  try {
    ServedAsset asset = self->ctx_.assets.serve(request_path);
    if (asset.fallback) std::fprintf(stderr, "未找到资源 %s，返回 index.html\n", request_path.c_str());
    gsize size = asset.bytes.size();
    // g_bytes_new copies the data, so the response does not depend on the local asset. The stream
    // and the response take their own references, and the unrefs below release only the ones held
    // here.
    GBytes* bytes = g_bytes_new(asset.bytes.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  } catch (const std::exception& e) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

namespace {

// Finishes the request with an error but leaves its reference count alone; callers that hold their
// own reference release it afterwards.
void fail_request(WebKitURISchemeRequest* request, const std::string& reason) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, reason.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

// State of one relayed request, passed as a raw pointer between the asynchronous steps. It holds a
// reference on the request, and the sink is set only while the body is being read. Either the
// failed body read or the send callback deletes it.
struct AppScheme::Forward {
  AppScheme* self;
  WebKitURISchemeRequest* request;
  HttpRequest http;
  GOutputStream* sink = nullptr;
};

void AppScheme::forward(WebKitURISchemeRequest* request) {
  if (!service_) return fail_request(request, "服务尚未就绪");
  // The extra reference keeps the request alive after this function returns, since the answer
  // comes later.
  auto* job = new Forward{this, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), {}, nullptr};
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  job->http.method = method ? method : "GET";
  job->http.url = service_target(ctx_.settings->service_url, webkit_uri_scheme_request_get_uri(request));
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          if (forward_request_header(name)) static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &job->http.headers);
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // Without a body there is nothing to wait for, so the job goes straight to sending.
  if (!body) return send_forward(job);
  job->sink = g_memory_output_stream_new_resizable();
  // Reads the body asynchronously so that the main loop is not blocked; both streams are closed
  // when the copy ends.
  g_output_stream_splice_async(
      job->sink, body, static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* job = static_cast<Forward*>(data);
        gssize n = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr);
        auto* memory = G_MEMORY_OUTPUT_STREAM(job->sink);
        gsize size = g_memory_output_stream_get_data_size(memory);
        if (n < 0 || size > kMaxForwardBody) {
          fail_request(job->request, n < 0 ? "无法读取请求内容" : "请求内容过大");
          g_object_unref(job->request);
          g_object_unref(job->sink);
          delete job;
          return;
        }
        // The bytes are copied into the request before the sink that owns them is released.
        job->http.body.assign(static_cast<const char*>(g_memory_output_stream_get_data(memory)), size);
        g_object_unref(job->sink);
        job->sink = nullptr;
        send_forward(job);
      },
      job);
  // The running splice keeps its own reference on the body stream, so this one can be dropped at
  // once.
  g_object_unref(body);
}

void AppScheme::send_forward(Forward* job) {
  // This callback owns the job and must run exactly once. It saves the request pointer before
  // deleting the job, and each path then releases the reference taken in forward.
  job->self->service_->send(std::move(job->http), [job](std::optional<HttpResponse> response, std::string error) {
    WebKitURISchemeRequest* request = job->request;
    delete job;
    if (!response) {
      std::fprintf(stderr, "服务无响应：%s\n", error.c_str());
      fail_request(request, error);
      g_object_unref(request);
      return;
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Used when the service names no content type.
    std::string content_type = "application/octet-stream";
    for (auto& [name, value] : response->headers) {
      // The content type is picked out separately from the header filter because WebKit takes it
      // through its own setter.
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) content_type = value;
      if (forward_response_header(name)) soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    gsize size = response->body.size();
    GBytes* bytes = g_bytes_new(response->body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    // The service's status is passed on unchanged, and an empty reason phrase is handed over as
    // null.
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response->status),
                                          response->reason.empty() ? nullptr : response->reason.c_str());
    webkit_uri_scheme_response_set_content_type(reply, content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    g_object_unref(request);
  });
}

}  // namespace host::gtk
