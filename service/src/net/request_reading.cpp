#include "net/request_reading.h"

#include <algorithm>

namespace wb::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;

namespace detail {

void limitParser(RequestParser& parser, const ServerOptions& options) {
    parser.body_limit(options.bodyLimit);
    parser.header_limit(32 * 1024);
}

bool connectionEnded(const beast::error_code& ec) {
    return ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor;
}

int refusalStatus(const beast::error_code& ec) { return ec == bhttp::error::body_limit ? 413 : 400; }

http::Request toRequest(const BeastRequest& in, const std::string& remote) {
    http::Request r;
    r.method = std::string(in.method_string());
    r.target = std::string(in.target());
    auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    for (const auto& field : in) {
        std::string name(field.name_string());
        auto it = r.headers.find(name);
        if (it == r.headers.end())
            r.headers.emplace(std::move(name), std::string(field.value()));
        else
            it->second += ", " + std::string(field.value());  // repeated headers fold into one list
    }
    r.body = in.body();
    r.remoteAddress = remote;
    return r;
}

}  // namespace detail

namespace {

// Bytes already received, handed out in pieces as a socket would: the synchronous read runs the same parse as
// async_read does over the socket.
struct MemoryStream {
    std::string_view data;
    std::size_t chunk;

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, beast::error_code& ec) {
        ec = {};
        if (data.empty()) {
            ec = asio::error::eof;
            return 0;
        }
        auto n = asio::buffer_copy(buffers, asio::buffer(data.data(), std::min(chunk, data.size())));
        data.remove_prefix(n);
        return n;
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        beast::error_code ec;
        auto n = read_some(buffers, ec);
        if (ec) throw beast::system_error(ec);
        return n;
    }
};

}  // namespace

std::vector<ReadOutcome> readRequests(std::string_view bytes, std::size_t chunk, const ServerOptions& options) {
    std::vector<ReadOutcome> out;
    MemoryStream stream{bytes, std::max<std::size_t>(1, chunk)};
    beast::flat_buffer buffer;
    for (;;) {
        detail::RequestParser parser;
        detail::limitParser(parser, options);
        beast::error_code ec;
        bhttp::read(stream, buffer, parser, ec);
        if (detail::connectionEnded(ec)) break;
        if (ec) {
            out.push_back({detail::refusalStatus(ec), {}, false});
            break;
        }
        auto& message = parser.get();
        out.push_back({0, detail::toRequest(message, ""), message.keep_alive()});
        if (!out.back().keepAlive) break;
    }
    return out;
}

}  // namespace wb::net
