// The host's HTTP client: forwarding /api/v1 to the service and the updater's transfers. Implemented with
// libsoup on the GTK main context (soup_http.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
};

struct HttpResponse {
  int status = 0;
  std::string reason;
  Headers headers;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // `error` is set when no answer arrived (refused, DNS, TLS, time-out).
  using Done = std::function<void(std::optional<HttpResponse> response, std::string error)>;
  virtual void send(HttpRequest request, Done done) = 0;

  struct Stream {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::string_view chunk)> chunk;
    std::function<void(int status, std::string error)> finished;  // error "" on success
  };
  virtual void stream(std::string url, Stream handlers) = 0;

  // Opens a connection to the origin of `url` ahead of the first request, so that the page's first call does not
  // also pay for the client's set-up and the connect. Nothing is sent; a failure is of no consequence.
  virtual void warm_up(const std::string& url) { (void)url; }
};

struct HttpClientOptions {
  std::string cookie_db;  // SQLite cookie jar kept across restarts; "" for none
  unsigned timeout_seconds = 130;
  std::string ca_file;  // trust only this CA (test builds); "" = system store
  std::string user_agent;
};

std::unique_ptr<HttpClient> make_soup_client(const HttpClientOptions& options);

}  // namespace host
