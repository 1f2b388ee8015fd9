// Reading requests off a connection, shared by the connection loop (http_server.cpp) and readRequests
// (request_reading.cpp). The coroutine code stays in its own translation unit.
#pragma once

#include "net/beast_pch.h"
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

}  // namespace wb::net::detail
