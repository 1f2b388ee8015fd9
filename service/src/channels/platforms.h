// Trading platforms as records, and how the service talks to them. The service reaches a platform at its
// endpoint (set by the operator, `admin set-platform`); what it asks there today is whether a login session is
// still accepted and whose it is. The simulator serves the same interface for tests and demonstrations.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/http.h"

namespace soci {
class session;
}

namespace wb::channels {

struct CurlRequest;

struct Platform {
    std::string id;
    std::string code;
    std::string name;
    std::string iconUrl;
    std::string loginUrl;
    std::string webUrl;
    std::string endpoint;
    bool enabled = true;
    int sortOrder = 0;
};

std::vector<Platform> platforms(soci::session& sql);
std::optional<Platform> findPlatform(soci::session& sql, const std::string& code);
// Changes the addresses of a platform; empty optionals leave a value alone. False when no such platform.
bool setPlatformAddresses(soci::session& sql, const std::string& code, const std::optional<std::string>& endpoint,
                          const std::optional<std::string>& webUrl, std::int64_t now);
bool setPlatformEnabled(soci::session& sql, const std::string& code, bool enabled, std::int64_t now);

// A platform as tenants read it: {id, code, name, iconUrl, enabled, webUrl}.
nlohmann::json tenantView(const Platform& p);

// A store's login session on a platform: its cookie and the few headers that carry a login (authorization and
// the platform's own x-… tokens), kept sealed with the store.
struct PlatformSession {
    std::string cookie;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string url;     // where it was copied from, when imported
    std::string source;  // import | agent
};
nlohmann::json toJson(const PlatformSession& s);
std::optional<PlatformSession> sessionFromJson(const nlohmann::json& j);
// The login part of a pasted request; nothing without a cookie.
std::optional<PlatformSession> sessionFromCurl(const CurlRequest& request);

enum class Verdict {
    Valid,    // the platform accepts the session; externalUserId says whose it is
    Invalid,  // the platform refuses it
    Unknown,  // no answer that says either (unreachable, slow, not set up)
};
struct SessionCheck {
    Verdict verdict = Verdict::Unknown;
    std::string externalUserId;
    std::string message;  // Chinese, for the trail and the user
};

// Asks the platform whether it still accepts the session: GET {endpoint}/session with the session's headers.
// 200 with {"userId"} is valid, 401 or 403 invalid, anything else unknown.
class PlatformGateway {
public:
    explicit PlatformGateway(http::Fetch fetch) : fetch_(std::move(fetch)) {}
    SessionCheck checkSession(const Platform& platform, const PlatformSession& session) const;

private:
    http::Fetch fetch_;
};

}  // namespace wb::channels
