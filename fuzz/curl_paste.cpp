// The pasted-cURL reader of store session imports (channels/curl_session.h): any bytes give either a request or a
// Chinese refusal, never both; the request's parts stay within the input and its limits.
#include <string>

#include "channels/curl_session.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    auto parsed = wb::channels::parseCurl(input);
    fuzz::expect(parsed.request.has_value() != !parsed.error.empty(), "a request or a refusal, exactly one");
    if (!parsed.request) return 0;
    const auto& r = *parsed.request;
    fuzz::expect(input.size() <= wb::channels::kCurlMaxBytes, "inputs over the limit are refused");
    fuzz::expect(r.headers.size() <= wb::channels::kCurlMaxHeaders, "at most the header limit");
    // Quoting only ever removes bytes, so nothing read can be longer than what was pasted.
    fuzz::expect(r.url.size() <= input.size() && r.body.size() <= input.size(), "parts no longer than the input");
    for (const auto& [name, value] : r.headers) fuzz::expect(name.size() + value.size() <= input.size(), "headers from the input");
    // A header that names a value finds it again.
    if (!r.headers.empty()) fuzz::expect(wb::channels::headerValue(r, r.headers.front().first).has_value(), "a read header is found");
    return 0;
}
