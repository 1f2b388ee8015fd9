// Plain request/response values passed between the transport and the application. Nothing here knows about
// sockets or Beast, so the router and every handler can be exercised directly in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wb::http {

struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
    using is_transparent = void;
};

using Headers = std::map<std::string, std::string, CaseInsensitiveLess>;

struct Request {
    std::string method;         // upper case, e.g. "GET"
    std::string target;         // as received: path plus optional query
    std::string path;           // target without the query, still percent-encoded
    std::string query;          // text after '?', without it
    Headers headers;
    std::string body;
    std::string remoteAddress;  // peer IP as text
    // When the transport read the request; a held request (below) keeps it across its runs, counted here.
    std::chrono::steady_clock::time_point arrivedAt{};
    unsigned heldRuns = 0;

    std::string header(std::string_view name) const;
};

// A long poll. Instead of answering, a handler may ask the transport to keep the connection open without a
// thread and run the same request again after `retryAfter`, or sooner once the function given to `arm` is
// called. The response carrying the hold is itself a complete answer: the transport sends it instead when it
// cannot hold the request any longer (shutting down).
struct Hold {
    std::chrono::milliseconds retryAfter{0};
    // Called by the transport with the function that ends the hold early; that function may be called from any
    // thread, any number of times, also after the hold ended. Returns the function that withdraws it.
    std::function<std::function<void()>(std::function<void()> wake)> arm;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Asks the transport to hold the answer back for this long (used to slow down repeated failed sign-ins
    // without blocking a worker thread).
    std::chrono::milliseconds delay{0};
    std::shared_ptr<Hold> hold;

    void setHeader(std::string name, std::string value);
    std::string header(std::string_view name) const;
};

// A request the service sends to another system (a trading platform), and what came back. status 0: no answer
// (unreachable, refused, timed out); error then says why, for logs.
struct OutboundRequest {
    std::string method = "GET";
    std::string url;  // http:// or https://
    Headers headers;
    std::string body;
    std::chrono::milliseconds timeout{5000};
};
struct OutboundResponse {
    int status = 0;
    Headers headers;
    std::string body;
    std::string error;
};
using Fetch = std::function<OutboundResponse(const OutboundRequest&)>;

// Splits a query string into decoded key/value pairs, keeping order and repeated keys.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);

// Percent-decodes text; '+' is kept as is unless plusAsSpace (query strings).
std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace = false);

}  // namespace wb::http
