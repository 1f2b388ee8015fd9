// Reading requests off a connection, shared by the connection loop (http_server.cpp) and readRequests
// (request_reading.cpp). The coroutine code stays in its own translation unit.
#pragma once

#include "net/beast_pch.h"
#include "net/chunk_watch.h"
#include "net/http_server.h"

namespace wb::net::detail {

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using DispatchHook = std::function<Dispatch(const http::Request& head)>;

// The most a connection holds of what it has received but not yet parsed: a head (at most 32 KiB) and one read.
// Without a bound, a chunk-size line that never ends would be kept whole (Beast sets no limit on it).
inline constexpr std::size_t kReadBufferLimit = 128 * 1024;

// A fresh parser per request, with the limits of every connection.
void limitParser(RequestParser& parser, const ServerOptions& options);

// The request's method, target and headers; the body is read later.
http::Request toRequestHead(const BeastRequest& in, const std::string& remote);

// Once the head is read: where the request goes and the body limit it gets (the dispatch's, never above the
// transport's), set on the parser. `fits` is false when the head already declares a longer body.
struct BodyPlan {
    Dispatch dispatch;
    bool fits = true;
};
BodyPlan planBody(RequestParser& parser, const http::Request& head, const ServerOptions& options,
                  const DispatchHook& dispatch);

// Feeds a request's body to its parser as Beast's own read would (eagerly, all that is buffered), with a chunked
// body's framing watched on the way (chunk_watch.h): bytes past the point where the watch refuses the request never
// reach the parser. The caller reads into the buffer while feed() answers More.
class BodyFeed {
public:
    enum class Step { Done, More, Failed };
    explicit BodyFeed(RequestParser& parser) : parser_(parser) { parser_.eager(true); }
    Step feed(boost::beast::flat_buffer& buffer, boost::beast::error_code& ec);
    // The peer closed its side: a body cut short is refused (the parser's partial_message).
    void ended(boost::beast::error_code& ec) { parser_.put_eof(ec); }
    // How much the next read asks for; feed() has made sure there is room.
    static std::size_t readSize(boost::beast::flat_buffer& buffer) { return boost::beast::read_size(buffer, 65536); }

private:
    RequestParser& parser_;
    ChunkWatch watch_;
    std::size_t seen_ = 0;     // bytes at the front of the buffer the watch has scanned
    std::size_t allowed_ = 0;  // of those, how many may go to the parser
};

}  // namespace wb::net::detail
