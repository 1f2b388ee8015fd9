/*
 * Turns received bytes into requests in two phases. A parser first reads only the head under the
 * transport's limits, then the head is copied out so that dispatch can choose a tighter body
 * limit, and only after that is the body fed to the same parser. readRequests runs this sequence
 * over bytes held in memory until input runs out, a request is refused or one does not keep the
 * connection alive. The buffer outlives each parser, because bytes behind one request are the
 * start of the next.
 */
#include "net/request_reading.h"

#include <algorithm>

namespace wb::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;

namespace detail {

void limitParser(RequestParser& parser, const ServerOptions& options) {
    parser.header_limit(32 * 1024);
    // Set before the head is read, since Beast compares Content-Length with this limit as soon as
    // the head is complete. A longer declared body then fails in read_header with body_limit.
    parser.body_limit(options.bodyLimit);
}

http::Request toRequestHead(const BeastRequest& in, const std::string& remote) {
    http::Request r;
    r.method = std::string(in.method_string());
    r.target = std::string(in.target());
    auto q = r.target.find('?');
    // Without a '?', q is npos and substr takes the whole target. "/a?x=1" splits into "/a" and
    // "x=1".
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
    r.remoteAddress = remote;
    return r;
}

BodyPlan planBody(RequestParser& parser, const http::Request& head, const ServerOptions& options,
                  const DispatchHook& dispatch) {
    BodyPlan plan{dispatch ? dispatch(head) : Dispatch{0, options.bodyLimit, false}};
    auto limit = std::min(plan.dispatch.bodyLimit, options.bodyLimit);
    // A length equal to the limit still fits. A chunked body declares no length, so it passes here
    // and the limit set on the parser stops it while it arrives. When fits is false that limit is
    // not lowered, so the caller must refuse without reading the body.
    plan.fits = !(parser.content_length() && *parser.content_length() > limit);
    if (plan.fits) parser.body_limit(limit);
    return plan;
}

BodyFeed::Step BodyFeed::feed(beast::flat_buffer& buffer, beast::error_code& ec) {
    ec = {};
    const auto* data = static_cast<const char*>(buffer.data().data());
    // seen_ and allowed_ count from the front of the buffer. Only bytes past seen_ go to the
    // watch, so leftovers are not scanned twice, yet they count in allowed_ again: with 3 bytes
    // left over and 5 new ones of an unchunked body, allowed_ becomes 8.
    if (seen_ < buffer.size() && !watch_.refused()) {
        auto fresh = std::string_view(data + seen_, buffer.size() - seen_);
        allowed_ = seen_ + (parser_.chunked() ? watch_.scan(fresh) : fresh.size());
        seen_ = buffer.size();
    }
    while (allowed_ > 0) {
        // Beast 1.74 asserts that it is handed at least five bytes whenever it comes back to the last chunk, and
        // aborts the process in a build with assertions when the bytes come one by one. Fewer than five ("0" CRLF
        // CRLF) cannot end the message, so they wait for the next read.
        if (watch_.pastLastChunk() && allowed_ < 5) break;
        auto used = parser_.put(asio::buffer(data, allowed_), ec);
        // Consuming moves the front of the buffer, so the pointer and both counters must move by
        // the same amount.
        buffer.consume(used);
        data += used;
        seen_ -= used;
        allowed_ -= used;
        if (ec == bhttp::error::need_more) {
            ec = {};
            break;
        }
        if (ec) return Step::Failed;
        // Bytes behind the finished message stay in the buffer for the next head.
        if (parser_.is_done()) return Step::Done;
        if (used == 0) break;
    }
    // Tested after the loop, so the bytes ahead of the refused point are parsed first and a parser
    // error or a finished message there takes precedence.
    if (watch_.refused()) {
        ec = bhttp::error::bad_chunk_extension;
        return Step::Failed;
    }
    // A full buffer leaves no room to read, and the caller would otherwise loop on reads of zero
    // bytes.
    if (readSize(buffer) == 0) {
        ec = bhttp::error::buffer_overflow;
        return Step::Failed;
    }
    return Step::More;
}

}  // namespace detail

namespace {

// Bytes already received, handed out in pieces as a socket would: the synchronous reads run the same parse as
// async_read_header and async_read do over the socket.
struct MemoryStream {
    std::string_view data;
    // The most one read returns: 10 bytes with a chunk of 4 arrive as 4, 4 and 2, then eof. It
    // must be above zero, or reads would return nothing without an error.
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

// A close between requests is a normal end. A close inside a head arrives as partial_message,
// which is not matched here and so becomes a 400.
bool ended(const beast::error_code& ec) {
    return ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset;
}

}  // namespace

std::vector<ReadOutcome> readRequests(std::string_view bytes, std::size_t chunk, const ServerOptions& options,
                                      const std::function<Dispatch(const http::Request& head)>& dispatch) {
    std::vector<ReadOutcome> out;
    MemoryStream stream{bytes, std::max<std::size_t>(1, chunk)};
    beast::flat_buffer buffer(detail::kReadBufferLimit);
    // The same steps as the connection loop; every refusal ends the connection.
    for (;;) {
        detail::RequestParser parser;
        detail::limitParser(parser, options);
        beast::error_code ec;
        bhttp::read_header(stream, buffer, parser, ec);
        if (ended(ec)) break;
        if (ec) {
            out.push_back({ec == bhttp::error::body_limit ? 413 : 400, {}, false});
            break;
        }
        auto request = detail::toRequestHead(parser.get(), "");
        if (!detail::planBody(parser, request, options, dispatch).fits) {
            out.push_back({413, {}, false});
            break;
        }
        if (!parser.is_done()) {
            detail::BodyFeed body(parser);
            // Feeding comes before the first read, because the body may have arrived together with
            // the head.
            while (body.feed(buffer, ec) == detail::BodyFeed::Step::More) {
                auto n = stream.read_some(buffer.prepare(detail::BodyFeed::readSize(buffer)), ec);
                buffer.commit(n);
                if (ec == asio::error::eof) {
                    // Replaces eof with the parser's own verdict. If eof stayed in ec, the check
                    // below would take a truncated body for a normal end and report nothing.
                    body.ended(ec);
                    break;
                }
                if (ec) break;
            }
        }
        if (ec == bhttp::error::body_limit) {
            out.push_back({413, {}, false});
            break;
        }
        if (ec) {
            if (!ended(ec)) out.push_back({400, {}, false});
            break;
        }
        auto& message = parser.get();
        request.body = std::move(message.body());
        // Status 0 marks a complete request.
        out.push_back({0, std::move(request), message.keep_alive()});
        if (!out.back().keepAlive) break;
    }
    return out;
}

}  // namespace wb::net
