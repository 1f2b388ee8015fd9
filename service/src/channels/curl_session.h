// Reading a request a user copied from the browser's developer tools ("copy as cURL"), in either of the forms
// browsers offer: for a POSIX shell (quotes '…', "…", $'…', backslash line ends) or for the Windows command
// prompt (^-escapes, ^ line ends, "…" quoting). Only the request comes out: address, method, headers, the
// cookie and the body; nothing is run or fetched. A pure function of the bytes, whatever they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wb::channels {

struct CurlRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;  // as written, in order; Cookie headers included
    std::string cookie;  // every Cookie header and -b/--cookie value, joined with "; "
    std::string body;
};

struct CurlParse {
    std::optional<CurlRequest> request;
    std::string error;  // Chinese, for the user, when request is empty
};

// Limits that keep the work bounded for any input.
inline constexpr std::size_t kCurlMaxBytes = 65536;
inline constexpr std::size_t kCurlMaxHeaders = 200;

CurlParse parseCurl(std::string_view text);

// The value of the first header of that name (ASCII case ignored), if any.
std::optional<std::string> headerValue(const CurlRequest& request, std::string_view name);

}  // namespace wb::channels
