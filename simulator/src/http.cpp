/*
 * Provides a coroutine HTTP client and a small HTTP server on Boost.Asio and Beast, with helpers
 * for form and HTML text. The client holds one connection, which send opens on demand, reuses and
 * drops on error; stream and read buffer belong to that connection, so one exchange must end
 * before the next begins. On the server side serve binds the port and starts the accept loop,
 * which starts a session per connection. A session turns each request into a Request, awaits the
 * handler and writes its Reply until either side ends the connection.
 */
#include "http.h"

#include <iostream>

namespace sim {

// Can be called without a connection. The buffer goes too, since leftover bytes would be read as
// the start of the next connection's answer.
void Client::close() {
    if (stream_) {
        beast::error_code ignored;
        stream_->socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_->socket().close(ignored);
    }
    stream_.reset();
    buffer_.clear();
}

asio::awaitable<void> Client::connect(std::chrono::milliseconds timeout) {
    tcp::resolver resolver(executor_);
    auto endpoints = co_await resolver.async_resolve(host_, port_, asio::use_awaitable);
    // Stored before it is connected; if connecting throws, send's catch closes and removes it.
    stream_ = std::make_unique<beast::tcp_stream>(executor_);
    stream_->expires_after(timeout);
    co_await stream_->async_connect(endpoints, asio::use_awaitable);
    stream_->socket().set_option(tcp::no_delay(true));
}

asio::awaitable<Answer> Client::send(std::string method, std::string target, std::map<std::string, std::string> headers,
                                     std::string body, std::chrono::milliseconds timeout) {
    bhttp::request<bhttp::string_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    request.set(bhttp::field::host, host_ + ":" + port_);
    request.keep_alive(true);
    // set replaces a field of the same name, so a caller's header wins over the defaults above.
    for (auto& [k, v] : headers) request.set(k, v);
    // A POST without a body still goes through prepare_payload, which announces a Content-Length
    // of 0; a plain GET gets no length.
    if (!body.empty() || method != "GET") {
        request.body() = body;
        request.prepare_payload();
    }
    // A kept connection the server closed meanwhile fails on first use: one more try on a fresh one, unless the
    // owner abandoned the connection.
    auto abandoned = abandoned_;
    for (int attempt = 0;; ++attempt) {
        // Decides the retry: a failure on a kept connection closes it and loops, and the second
        // pass then connects anew, so its failure is rethrown. There are at most two tries.
        bool fresh = !stream_;
        try {
            if (!stream_) co_await connect(timeout);
            // Restarts the clock after connecting; writing the request and reading the answer
            // share this one timeout.
            stream_->expires_after(timeout);
            co_await bhttp::async_write(*stream_, request, asio::use_awaitable);
            bhttp::response_parser<bhttp::string_body> parser;
            parser.body_limit(8 * 1024 * 1024);
            co_await bhttp::async_read(*stream_, buffer_, parser, asio::use_awaitable);
            auto response = parser.release();
            Answer a;
            a.status = static_cast<int>(response.result_int());
            a.body = std::move(response.body());
            auto cookie = response.find(bhttp::field::set_cookie);
            if (cookie != response.end()) a.setCookie = std::string(cookie->value());
            if (!response.keep_alive()) close();
            co_return a;
        } catch (const std::exception&) {
            close();
            if (fresh || attempt > 0 || abandoned != abandoned_) throw;
        }
    }
}

namespace {

// Socket and handler are taken by value because the coroutine runs detached and outlives the
// accept loop's locals.
asio::awaitable<void> session(tcp::socket socket, Handler handler) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    beast::error_code ec;
    for (;;) {
        // Covers the idle wait for a next request as well as reading it.
        stream.expires_after(std::chrono::minutes(2));
        bhttp::request<bhttp::string_body> in;
        co_await bhttp::async_read(stream, buffer, in, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        Request r;
        r.method = std::string(in.method_string());
        std::string target(in.target());
        auto q = target.find('?');
        // The target is split before decoding, so an encoded question mark stays in the path:
        // /a%3Fb?x=1 gives path /a?b and query x=1.
        r.path = percentDecode(target.substr(0, q));
        if (q != std::string::npos) r.query = parseForm(target.substr(q + 1));
        for (const auto& field : in) {
            std::string name(field.name_string());
            // Names are stored in lower case, so handlers look them up that way; when a field
            // repeats, the last value stays. The cast is needed because tolower is undefined for
            // negative values.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[name] = std::string(field.value());
        }
        r.body = std::move(in.body());
        Reply reply;
        try {
            reply = co_await handler(std::move(r));
        } catch (const std::exception& e) {
            // An exception from the handler costs this request a 500, not the connection.
            reply = Reply::json({{"message", std::string("模拟器内部错误：") + e.what()}}, 500);
        }
        bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(reply.status), in.version()};
        out.set(bhttp::field::content_type, reply.contentType);
        out.set(bhttp::field::cache_control, "no-store");
        for (auto& [k, v] : reply.headers) out.set(k, v);
        out.keep_alive(in.keep_alive());
        out.body() = std::move(reply.body);
        out.prepare_payload();
        // A fresh limit for the write; otherwise the time spent reading and in the handler would
        // count against it.
        stream.expires_after(std::chrono::seconds(30));
        co_await bhttp::async_write(stream, out, asio::redirect_error(asio::use_awaitable, ec));
        if (ec || !out.keep_alive()) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

asio::awaitable<void> acceptLoop(std::shared_ptr<tcp::acceptor> acceptor, Handler handler) {
    for (;;) {
        beast::error_code ec;
        auto socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            // A closed acceptor is what ends the loop; after other errors it goes on accepting.
            if (!acceptor->is_open()) co_return;
            continue;
        }
        asio::co_spawn(acceptor->get_executor(), session(std::move(socket), handler), asio::detached);
    }
}

}  // namespace

// Setup errors, such as a port in use or a host that is not a literal IP address, throw here
// before anything is spawned. With port 0 the system picks one, and the return value tells which.
// Connections are accepted only while io runs.
unsigned short serve(asio::io_context& io, const std::string& host, unsigned short port, Handler handler) {
    auto acceptor = std::make_shared<tcp::acceptor>(io);
    tcp::endpoint endpoint(asio::ip::make_address(host), port);
    acceptor->open(endpoint.protocol());
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen(asio::socket_base::max_listen_connections);
    auto bound = acceptor->local_endpoint().port();
    asio::co_spawn(io, acceptLoop(acceptor, std::move(handler)), asio::detached);
    return bound;
}

std::string percentDecode(std::string_view text) {
    auto hex = [](char h) {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Pairs are split before decoding, so an encoded & or = stays inside its value. Empty pairs are
// skipped, a missing = gives an empty value and a repeated name keeps the last: "a=1&&b&a=2"
// yields a=2 and an empty b.
std::map<std::string, std::string> parseForm(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('&', start);
        auto pair = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            out[percentDecode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// Works character by character in one pass, so the & of an entity it has just written is not
// escaped again. Both quote marks are covered, which suits attribute values in either style.
std::string htmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace sim
