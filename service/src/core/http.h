// Plain request/response values passed between the transport and the application. Nothing here knows about
// sockets or Beast, so the router and every handler can be exercised directly in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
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

    std::string header(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Asks the transport to hold the answer back for this long (used to slow down repeated failed sign-ins
    // without blocking a worker thread).
    std::chrono::milliseconds delay{0};

    void setHeader(std::string name, std::string value);
    std::string header(std::string_view name) const;
};

// Splits a query string into decoded key/value pairs, keeping order and repeated keys.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);

// Percent-decodes text; '+' is kept as is unless plusAsSpace (query strings).
std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace = false);

}  // namespace wb::http
