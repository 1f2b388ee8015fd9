/*
 * Sends one HTTP or HTTPS request and blocks until the answer, an error or the deadline. The URL
 * is split first, then a private io_context on the calling thread runs a single coroutine that
 * resolves, connects, does the TLS handshake if needed, writes and reads. A timer on the same
 * context races that coroutine and ends it by closing its sockets. Errors inside the coroutine
 * travel as exceptions to its completion handler, which keeps the text for the returned error
 * field.
 */
#include "net/beast_pch.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <memory>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace wb::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kBodyLimit = 1024 * 1024;

struct Url {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target;
};

std::optional<Url> parseUrl(const std::string& text) {
    Url u;
    std::string rest;
    if (text.rfind("http://", 0) == 0) {
        rest = text.substr(7);
    } else if (text.rfind("https://", 0) == 0) {
        u.tls = true;
        rest = text.substr(8);
    } else {
        return std::nullopt;
    }
    auto slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    u.target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (auto hash = u.target.find('#'); hash != std::string::npos) u.target.resize(hash);
    if (u.target.empty() || u.target[0] != '/') u.target = "/" + u.target;
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
    // An IPv6 literal has colons of its own, so the port is looked for only after the bracket:
    // "[::1]:8080" gives "::1" and "8080".
    if (authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        u.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            u.port = authority.substr(close + 2);
        }
    } else {
        auto colon = authority.rfind(':');
        u.host = authority.substr(0, colon);
        if (colon != std::string::npos) u.port = authority.substr(colon + 1);
    }
    if (u.host.empty()) return std::nullopt;
    if (u.port.empty()) u.port = u.tls ? "443" : "80";
    for (char c : u.port)
        if (c < '0' || c > '9') return std::nullopt;
    return u;
}

bhttp::request<bhttp::string_body> toBeast(const http::OutboundRequest& in, const Url& url) {
    bhttp::request<bhttp::string_body> out;
    out.method_string(in.method);
    out.target(url.target);
    out.version(11);
    bool defaultPort = url.port == (url.tls ? "443" : "80");
    out.set(bhttp::field::host, defaultPort ? url.host : url.host + ":" + url.port);
    out.set(bhttp::field::connection, "close");
    // Set after host and connection, so a caller's header of the same name replaces the default.
    for (const auto& [k, v] : in.headers) out.set(k, v);
    // The method test lets a POST with an empty body still announce a Content-Length of 0.
    if (!in.body.empty() || in.method == "POST" || in.method == "PUT" || in.method == "PATCH") {
        out.body() = in.body;
        out.prepare_payload();
    }
    return out;
}

http::OutboundResponse fromBeast(bhttp::response<bhttp::string_body>&& in) {
    http::OutboundResponse out;
    out.status = static_cast<int>(in.result_int());
    for (const auto& field : in) out.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    out.body = std::move(in.body());
    return out;
}

template <class Stream>
asio::awaitable<void> exchange(Stream& stream, bhttp::request<bhttp::string_body>& request, http::OutboundResponse& out) {
    co_await bhttp::async_write(stream, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    // A longer body makes the read below throw, so no truncated body is returned.
    parser.body_limit(kBodyLimit);
    co_await bhttp::async_read(stream, buffer, parser, asio::use_awaitable);
    out = fromBeast(parser.release());
}

}  // namespace

http::OutboundResponse fetch(const http::OutboundRequest& request) {
    http::OutboundResponse out;
    auto url = parseUrl(request.url);
    if (!url) {
        out.error = "地址无效：" + request.url;
        return out;
    }
    asio::io_context ioc(1);
    tcp::resolver resolver(ioc);
    beast::tcp_stream plain(ioc);
    std::optional<ssl::context> tlsContext;
    std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> secure;
    auto beastRequest = toBeast(request, *url);

    // One deadline for resolving, connecting, writing and reading.
    asio::steady_timer deadline(ioc, request.timeout);
    bool timedOut = false;
    deadline.async_wait([&](const beast::error_code& ec) {
        // Cancelled because the exchange finished first.
        if (ec) return;
        // Closing the sockets makes the pending operation fail with its own error; this flag lets
        // the timeout message win over that text.
        timedOut = true;
        resolver.cancel();
        beast::error_code ignored;
        if (secure) beast::get_lowest_layer(*secure).socket().close(ignored);
        plain.socket().close(ignored);
    });

    // The coroutine reaches its captures through this lambda object, so it must stay a named local
    // that outlives ioc.run().
    auto run = [&]() -> asio::awaitable<void> {
        auto endpoints = co_await resolver.async_resolve(url->host, url->port, asio::use_awaitable);
        if (!url->tls) {
            co_await plain.async_connect(endpoints, asio::use_awaitable);
            co_await exchange(plain, beastRequest, out);
            co_return;
        }
        tlsContext.emplace(ssl::context::tls_client);
        tlsContext->set_default_verify_paths();
        tlsContext->set_verify_mode(ssl::verify_peer);
        secure = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(ioc, *tlsContext);
        // Names the host in the handshake so a server with several certificates can pick the right
        // one; it has to be set before the handshake starts.
        if (!SSL_set_tlsext_host_name(secure->native_handle(), url->host.c_str()))
            throw std::runtime_error("TLS 主机名设置失败");
        // verify_peer alone checks the certificate chain; this also requires the certificate to
        // match the host.
        secure->set_verify_callback(ssl::host_name_verification(url->host));
        co_await beast::get_lowest_layer(*secure).async_connect(endpoints, asio::use_awaitable);
        co_await secure->async_handshake(ssl::stream_base::client, asio::use_awaitable);
        co_await exchange(*secure, beastRequest, out);
    };

    std::string failure;
    asio::co_spawn(ioc, run(), [&](std::exception_ptr e) {
        // Without this the pending timer would keep ioc.run() going until the deadline even after
        // a quick answer.
        deadline.cancel();
        if (!e) return;
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            failure = x.what();
        }
    });
    ioc.run();
    if (!failure.empty() || timedOut) {
        // A fresh response, so nothing already stored in out is returned with an error.
        http::OutboundResponse failed;
        failed.error = timedOut ? "请求超时" : failure;
        return failed;
    }
    return out;
}

}  // namespace wb::net
