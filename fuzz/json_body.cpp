// A JSON request body as the service reads it, end to end through App::handle on a real SQLite database: the
// size limit, the media type, the nesting guard, nlohmann's parser and the typed reading of the route that
// receives it. The first byte picks the route (and with it the signed-in identity) and the Content-Type; the
// rest is the body. Every answer must be a success or a client error with the service's error body: a 500,
// a crash or a hang is a finding.
#include <string>

#include "check.h"
#include "service.h"

namespace {

struct Target {
    const char* method;
    const char* path;
    const char* as;
};

// Routes that take a JSON body. Further body routes join this table as they are added.
constexpr Target kTargets[] = {
    {"POST", "/auth/tenant", "platform_admin"},
    {"POST", "/navigation/recent", "tenant_a_admin"},
    {"PUT", "/navigation/account-views", "tenant_a_admin"},
    {"PUT", "/saas/recent-navigation-settings", "platform_admin"},
};
// The body as JSON, as a compact JWE (it then fails to decrypt: the fuzzer cannot make a valid token), as
// something else, or without a type.
constexpr const char* kTypes[] = {"application/json", "application/json; charset=utf-8", "APPLICATION/JSON ; x=1", "",
                                  "application/jose", "text/plain"};

bool hasChinese(const std::string& s) {
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xE4 && c <= 0xE9) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto& target = kTargets[data[0] % std::size(kTargets)];
    auto& s = fuzz::service();
    wb::test::Call call;
    call.method = target.method;
    call.path = target.path;
    call.as = target.as;
    call.rawBody = std::string(fuzz::text(data + 1, size - 1));
    call.contentType = kTypes[(data[0] / std::size(kTargets)) % std::size(kTypes)];
    auto answer = s.call(call);

    fuzz::expect(answer.status != 500, "no body makes the service fail");
    fuzz::expect(answer.status < 500, "only client errors");
    if (answer.status >= 400) {
        fuzz::expect(answer.body.is_object() && answer.body.contains("code") && answer.body.contains("requestId"),
                     "an error answer has code and requestId");
        fuzz::expect(hasChinese(answer.body.value("message", "")), "the error message is Chinese");
    }
    // Entering a tenant would move the platform identity out of the platform for the following inputs.
    if (target.path == std::string_view("/auth/tenant") && answer.status == 204) {
        wb::test::Call back{.method = "POST", .path = "/auth/tenant", .json = nlohmann::json{{"tenantId", ""}}, .as = "platform_admin"};
        fuzz::expect(s.call(back).status == 204, "the platform identity returns to the platform");
    }
    return 0;
}
