// libsoup 3 implementation of the host's HTTP client, asynchronous on the GTK main context.
#include <libsoup/soup.h>

#include <strings.h>

#include "http.hpp"

namespace host {

namespace {

// The callback runs once per value, so a repeated header such as Set-Cookie stays as separate
// entries.
Headers collect(SoupMessageHeaders* headers) {
  Headers out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<Headers*>(data)->emplace_back(name, value);
      },
      &out);
  return out;
}

// Lives on the heap from send until its completion callback. It keeps the message because status
// and headers are read from it after the body has arrived.
struct SendCall {
  SoupMessage* message;
  HttpClient::Done done;
};

// State of one streamed download, freed in finish. `input` stays null until a response arrives,
// and a status of 0 tells the receiver that none did.
struct StreamCall {
  SoupMessage* message;
  GInputStream* input = nullptr;
  HttpClient::Stream handlers;
  int status = 0;
};

// One libsoup session shared by all requests. Each request carries its own heap record through the
// callbacks, which take the session from their source argument and do not touch the client object.
class SoupClient final : public HttpClient {
 public:
  explicit SoupClient(const HttpClientOptions& options) {
    session_ = soup_session_new_with_options("timeout", options.timeout_seconds, "idle-timeout", 60, nullptr);
    if (!options.user_agent.empty()) soup_session_set_user_agent(session_, options.user_agent.c_str());
    // Without a path the session gets no cookie jar here. FALSE opens the database for writing, so
    // persistent cookies outlive the process.
    if (!options.cookie_db.empty()) {
      SoupCookieJar* jar = soup_cookie_jar_db_new(options.cookie_db.c_str(), FALSE);
      soup_cookie_jar_set_accept_policy(jar, SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
      soup_session_add_feature(session_, SOUP_SESSION_FEATURE(jar));
      g_object_unref(jar);
    }
    if (!options.ca_file.empty()) {
      GError* error = nullptr;
      GTlsDatabase* db = g_tls_file_database_new(options.ca_file.c_str(), &error);
      if (db) {
        soup_session_set_tls_database(session_, db);
        g_object_unref(db);
      } else {
        // A certificate file that cannot be loaded is only reported; the session carries on with
        // the default certificate database.
        g_printerr("无法读取测试证书：%s\n", error->message);
        g_error_free(error);
      }
    }
  }
  ~SoupClient() override { g_object_unref(session_); }

  void send(HttpRequest request, Done done) override {
    SoupMessage* message = soup_message_new(request.method.c_str(), request.url.c_str());
    // The URL could not be parsed. `done` runs before send returns here, unlike the other
    // outcomes, which arrive later from the main loop.
    if (!message) return done(std::nullopt, "地址无效");
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    std::string content_type;
    for (auto& [name, value] : request.headers) {
      // Held back because setting the request body below also sets this header. If the list names
      // it more than once, the last value counts.
      if (strcasecmp(name.c_str(), "Content-Type") == 0) content_type = value;
      else soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // A content type without a body still goes through here, with zero bytes, so that the header
    // is not lost.
    if (!request.body.empty() || !content_type.empty()) {
      GBytes* body = g_bytes_new(request.body.data(), request.body.size());
      soup_message_set_request_body_from_bytes(message, content_type.empty() ? nullptr : content_type.c_str(), body);
      g_bytes_unref(body);
    }
    auto* call = new SendCall{message, std::move(done)};
    soup_session_send_and_read_async(
        session_, message, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* call = static_cast<SendCall*>(data);
          GError* error = nullptr;
          GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
          // Null means that the exchange itself failed. An HTTP error such as 404 does have bytes
          // and is delivered as a normal response.
          if (!bytes) {
            std::string reason = error ? error->message : "无响应";
            if (error) g_error_free(error);
            call->done(std::nullopt, reason);
          } else {
            HttpResponse response;
            response.status = static_cast<int>(soup_message_get_status(call->message));
            const char* reason = soup_message_get_reason_phrase(call->message);
            response.reason = reason ? reason : "";
            response.headers = collect(soup_message_get_response_headers(call->message));
            gsize size = 0;
            const char* data_ptr = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            // g_bytes_get_data may return null for an empty body, and assign must not be given a
            // null pointer.
            response.body.assign(data_ptr ? data_ptr : "", size);
            g_bytes_unref(bytes);
            call->done(std::move(response), "");
          }
          g_object_unref(call->message);
          delete call;
        },
        call);
  }

  // Opens a connection ahead of time and leaves it idle in the session for a later request to
  // reuse. The HEAD message only names the destination and is not sent. Failures are ignored,
  // since a later request connects by itself.
  void warm_up(const std::string& url) override {
    SoupMessage* message = soup_message_new("HEAD", url.c_str());
    if (!message) return;
    soup_session_preconnect_async(
        session_, message, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          soup_session_preconnect_finish(SOUP_SESSION(source), result, nullptr);
        },
        nullptr);
    // The pending operation holds its own reference, and nothing is read from the message
    // afterwards, so no record is needed.
    g_object_unref(message);
  }

  // Handlers run in a fixed order: `started` once, `chunk` for each piece, `finished` once at the
  // end. A failed request or a status other than 200 goes straight to `finished`.
  void stream(std::string url, Stream handlers) override {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    if (!message) return handlers.finished(0, "地址无效");
    auto* call = new StreamCall{message, nullptr, std::move(handlers)};
    soup_session_send_async(session_, message, G_PRIORITY_DEFAULT, nullptr, &SoupClient::on_sent, call);
  }

 private:
  // Frees the record, so callers must return right after it. The handler runs first, while the
  // record is still whole.
  static void finish(StreamCall* call, std::string error) {
    call->handlers.finished(call->status, std::move(error));
    if (call->input) g_object_unref(call->input);
    g_object_unref(call->message);
    delete call;
  }

  static void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<StreamCall*>(data);
    GError* error = nullptr;
    call->input = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!call->input) {
      std::string reason = error ? error->message : "无响应";
      if (error) g_error_free(error);
      return finish(call, reason);
    }
    call->status = static_cast<int>(soup_message_get_status(call->message));
    // The error is left empty here, so the receiver has to look at the status as well: only 200
    // with an empty error is a complete download.
    if (call->status != 200) return finish(call, "");
    SoupMessageHeaders* headers = soup_message_get_response_headers(call->message);
    std::optional<std::uint64_t> length;
    // Only a Content-Length response states its size. For others, such as chunked ones, the
    // optional stays empty, which keeps "unknown" apart from 0.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    call->handlers.started(length);
    read_more(call);
  }

  // Asks for at most 64 KiB. One read is pending at a time, and the next starts only after the
  // chunk handler has returned, so pieces arrive in order.
  static void read_more(StreamCall* call) {
    g_input_stream_read_bytes_async(call->input, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, &SoupClient::on_read, call);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<StreamCall*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    // The connection broke midway: `finished` then gets status 200 together with a non-empty
    // error.
    if (!bytes) {
      std::string reason = error ? error->message : "读取失败";
      if (error) g_error_free(error);
      return finish(call, reason);
    }
    gsize size = 0;
    const char* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // A read of zero bytes is how the stream signals its end.
    if (size == 0) {
      g_bytes_unref(bytes);
      return finish(call, "");
    }
    // The view points into `bytes`, released on the next line, so a handler must copy what it
    // wants to keep.
    call->handlers.chunk(std::string_view(chunk, size));
    g_bytes_unref(bytes);
    read_more(call);
  }

  SoupSession* session_;
};

}  // namespace

std::unique_ptr<HttpClient> make_soup_client(const HttpClientOptions& options) {
  return std::make_unique<SoupClient>(options);
}

}  // namespace host
