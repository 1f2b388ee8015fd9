// HTTP for the simulator, both ways: a client connection that stays open between requests (a login machine's
// line to the service), and a small server (the simulated platforms and the control interface).
#pragma once

#include "asio_pch.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace sim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

struct Answer {
    int status = 0;
    std::string body;
    std::string setCookie;  // the first Set-Cookie value, if any
    json data() const { return json::parse(body, nullptr, false); }
};

// One keep-alive connection to host:port; reconnects when the server closed it.
class Client {
public:
    Client(asio::any_io_executor executor, std::string host, std::string port)
        : executor_(std::move(executor)), host_(std::move(host)), port_(std::move(port)) {}

    // Throws on a transport failure (refused, reset, timed out); any HTTP status is an answer.
    asio::awaitable<Answer> send(std::string method, std::string target, std::map<std::string, std::string> headers,
                                 std::string body, std::chrono::milliseconds timeout);
    void close();
    // Closes on purpose: a request in flight fails and is not tried again (a machine going offline).
    void abandon() {
        ++abandoned_;
        close();
    }

private:
    asio::awaitable<void> connect(std::chrono::milliseconds timeout);

    asio::any_io_executor executor_;
    std::string host_, port_;
    std::unique_ptr<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
    std::uint64_t abandoned_ = 0;
};

struct Request {
    std::string method;
    std::string path;   // without the query
    std::map<std::string, std::string> query;  // decoded
    std::map<std::string, std::string, std::less<>> headers;  // lower-case names
    std::string body;
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::map<std::string, std::string> headers;
    static Reply json(const sim::json& body, int status = 200) {
        Reply r;
        r.status = status;
        r.body = body.dump();
        return r;
    }
    static Reply text(std::string body, std::string type = "text/plain; charset=utf-8", int status = 200) {
        Reply r;
        r.status = status;
        r.contentType = std::move(type);
        r.body = std::move(body);
        return r;
    }
};

using Handler = std::function<asio::awaitable<Reply>(Request)>;

// Serves until the io_context stops; returns the port it listens on.
unsigned short serve(asio::io_context& io, const std::string& host, unsigned short port, Handler handler);

std::string percentDecode(std::string_view text);
// application/x-www-form-urlencoded or a query string.
std::map<std::string, std::string> parseForm(std::string_view text);
std::string htmlEscape(std::string_view text);

}  // namespace sim
