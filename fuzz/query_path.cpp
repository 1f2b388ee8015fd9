// Query strings and request paths: percent-decoding (with and without '+' as space), the query splitter and the
// API router's matching of percent-encoded path parameters against every route the service binds (the router
// of a real App).
#include <string>

#include "check.h"
#include "core/http.h"
#include "core/router.h"
#include "service.h"

namespace {

const wb::Router& router() { return fuzz::service().app().router(); }

std::string encodeEvery(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    router();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    for (bool plus : {false, true}) {
        auto decoded = wb::http::percentDecode(input, plus);
        if (!decoded) continue;
        fuzz::expect(decoded->size() <= input.size(), "decoding never grows the text");
        auto again = wb::http::percentDecode(encodeEvery(*decoded), plus);
        fuzz::expect(again && *again == *decoded, "every byte survives encoding and decoding");
        if (input.find('%') == std::string_view::npos && !plus)
            fuzz::expect(*decoded == input, "text without escapes stays as it is");
    }

    std::size_t parts = 1;
    for (char c : input) parts += c == '&';
    auto pairs = wb::http::parseQuery(input);
    fuzz::expect(pairs.size() <= parts, "at most one pair per '&'-separated part");
    for (const auto& [k, v] : pairs) fuzz::expect(k.size() + v.size() <= input.size(), "pairs come from the text");

    // The API path as the app hands it to the router: method before the first space, path after it.
    auto space = input.find(' ');
    auto method = space == std::string_view::npos ? std::string_view("GET") : input.substr(0, space);
    auto path = space == std::string_view::npos ? input : input.substr(space + 1);
    path = path.substr(0, path.find('?'));
    auto match = router().match(method, path);
    if (match.route) {
        fuzz::expect(match.route->method == method || (method == "HEAD" && match.route->method == "GET"),
                     "a match has the asked method (HEAD answers through GET)");
        for (const auto& [name, value] : match.params) fuzz::expect(!value.empty(), "parameters are never empty");
    }
    return 0;
}
