// The HTTP transport. It parses requests, enforces size and time limits, and hands each request to one
// function; it knows nothing about the application behind that function.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/http.h"

namespace wb::net {

// Worker lanes: each runs handlers on threads of its own, so one kind of work cannot queue up in front of
// another. Index 0 is the lane of signed-in interactive work.
struct LaneOptions {
    unsigned threads = 2;
    std::size_t maxQueued = 1024;  // beyond this many waiting requests the lane answers 503 at once
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 8686;
    unsigned threads = 4;  // network threads: they only read and write
    std::vector<LaneOptions> lanes = {{4, 4096}, {2, 512}, {2, 64}};
    std::size_t bodyLimit = 1024 * 1024;  // the most any request may carry, whatever dispatch says
    std::chrono::seconds readTimeout{30};
    std::chrono::seconds handlerTimeout{600};  // how long a connection may wait for its handler
    // Open connections from one client address; further ones are closed as soon as they are accepted. 0: no cap.
    std::size_t connectionsPerAddress = 1000;
    // Open connections in all; 0: the open-file limit less a reserve (a tenth, at least 64) for database
    // connections, files and accepting. At the cap, the connections that have waited longest for a request are
    // closed to make room, so a flood of idle connections cannot lock out a new client or starve the ones being
    // served.
    std::size_t maxConnections = 0;
};

// Where and how a request whose head has been read is handled.
struct Dispatch {
    std::size_t lane = 0;
    std::size_t bodyLimit = 0;
    bool inlineOnNetworkThread = false;  // cheap answers that touch no database (static files)
};

struct ServerHooks {
    // Decides lane and body limit from the request's head (method, target, headers; body still unread). Without
    // it every request runs on lane 0 with options.bodyLimit.
    std::function<Dispatch(const http::Request& head)> dispatch;
    // Answers one request. Must not throw; the transport answers 500 if it does anyway.
    std::function<http::Response(http::Request&)> handle;
    // Builds the answer for a request the transport refused before it was complete (413 body too large,
    // 400 unparsable request, 500 handler failure, 503 lane full).
    std::function<http::Response(int status)> refuse;
    // Called once the listening socket is bound, with the actual port (useful with port 0).
    std::function<void(const std::string& host, unsigned short port)> ready;
};

// Runs until SIGINT or SIGTERM arrives (or stop() is called from another thread). Throws std::runtime_error when
// the address cannot be bound.
void runServer(const ServerOptions& options, const ServerHooks& hooks);

// Asks a running server to stop, as a signal would.
void stopServer();

}  // namespace wb::net
