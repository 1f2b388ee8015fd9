// Reading requests off a connection, shared by the connection loop (http_server.cpp) and readRequests
// (request_reading.cpp). The coroutine code stays in its own translation unit.
#pragma once

#include "net/beast_pch.h"
#include "net/http_server.h"

namespace wb::net::detail {

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// A fresh parser per request, with the limits of every connection.
void limitParser(RequestParser& parser, const ServerOptions& options);

// The peer went away or the connection was closed under the read: nothing to answer.
bool connectionEnded(const boost::beast::error_code& ec);

// The status a refused read is answered with: 413 past the body limit, 400 for everything else.
int refusalStatus(const boost::beast::error_code& ec);

http::Request toRequest(const BeastRequest& in, const std::string& remote);

}  // namespace wb::net::detail
