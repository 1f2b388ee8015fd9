// The transport's request reading: Beast's parser with the limits of every connection and the body limit the
// service's dispatch gives each request from its head, fed the bytes a peer sends. The first byte picks how the
// bytes arrive (one piece, or pieces of 1 to 255 bytes): the outcome must not depend on it, since TCP may cut a
// stream anywhere.
#include <string>

#include "check.h"
#include "net/http_server.h"
#include "service.h"

namespace {

// The limit the service runs with (main.cpp); requests are refused past it before their body is read.
constexpr std::size_t kServiceBodyLimit = 32 * 1024 * 1024;

// Each request as read, or the status it was refused with.
std::string describe(const std::vector<wb::net::ReadOutcome>& outcomes) {
    std::string s;
    for (const auto& o : outcomes) {
        s += std::to_string(o.refused) + "|" + o.request.method + "|" + o.request.target + "|" + o.request.body + "|" +
             (o.keepAlive ? "k" : "c");
        for (const auto& [k, v] : o.request.headers) s += "|" + k + "=" + v;
        s += "\n";
    }
    return s;
}

wb::net::Dispatch dispatch(const wb::http::Request& head) {
    auto d = fuzz::service().app().dispatch(head);
    return {static_cast<std::size_t>(d.lane), d.bodyLimit, d.inlineOnNetworkThread};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t piece = data[0];
    auto bytes = fuzz::text(data + 1, size - 1);
    wb::net::ServerOptions options;
    options.bodyLimit = kServiceBodyLimit;

    auto whole = wb::net::readRequests(bytes, bytes.size() + 1, options, dispatch);
    for (const auto& o : whole) {
        fuzz::expect(o.refused == 0 || o.refused == 400 || o.refused == 413, "refusal is 400 or 413");
        if (o.refused) continue;
        fuzz::expect(o.request.body.size() <= options.bodyLimit, "body within the transport's limit");
        fuzz::expect(o.request.body.size() <= dispatch(o.request).bodyLimit,
                     "body within the limit of its route");
        fuzz::expect(o.request.path.size() + o.request.query.size() <= o.request.target.size(), "path and query from the target");
        fuzz::expect(o.request.target.find('?') == std::string::npos ||
                         o.request.path.size() + 1 + o.request.query.size() == o.request.target.size(),
                     "target splits into path ? query");
    }
    // Boost.Beast 1.74 lets a head a little over the 32 KiB limit through when it arrives at once and refuses it
    // when it comes in pieces (seen with a 32,836-byte head). Inputs that could hold such a head are left out of
    // the comparison; the memory bound holds either way.
    if (piece > 0 && bytes.size() < 31 * 1024) {
        auto pieces = wb::net::readRequests(bytes, piece, options, dispatch);
        if (describe(whole) != describe(pieces)) {
            std::fprintf(stderr, "at once:\n%s\nin pieces of %zu bytes:\n%s\n", describe(whole).c_str(), piece,
                         describe(pieces).c_str());
            fuzz::fail("same requests whatever the pieces");
        }
    }
    return 0;
}
