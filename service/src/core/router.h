// Routes of the API: method, path pattern, the rules a caller must meet, and the handler. Each resource file
// binds its routes in one function at its top; the pipeline enforces every rule before the handler runs, so a
// handler never checks who may call it.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace wb {

// Who may call a route.
enum class Access {
    Public,     // anyone; never answers 401
    Optional,   // anyone; the principal is loaded when a live session comes along
    Session,    // a signed-in login, even if its current workspace has ended
    Workspace,  // a signed-in login with a valid current workspace (platform or tenant)
    Platform,   // the current workspace is the platform
    Tenant,     // the current workspace is a tenant
};

// What body a route takes. Json routes also accept an encrypted body; Encrypted routes accept nothing else.
enum class BodyKind { None, Json, Encrypted };

// Where the handler runs. The network threads only read and write; handlers run on worker threads of their
// lane, so sign-in floods (Public) and long exports or imports (Slow) never hold up everyone else's requests.
enum class Lane { Interactive, Public, Slow };

// The keys a caller must hold: any one of them. Routes in a workspace must say which keys they need, or say
// deliberately that every signed-in member of the workspace may call them.
class Permission {
public:
    Permission() = default;
    Permission(const char* key) : keys_{key} {}  // NOLINT: `.permission = "account.view"` reads best
    static Permission anyOf(std::initializer_list<const char*> keys);
    static Permission everyone();    // every signed-in member of the route's workspace
    static Permission superAdmin();  // the platform's super administrator only

    bool declared() const { return everyone_ || superAdmin_ || !keys_.empty(); }
    bool isEveryone() const { return everyone_; }
    bool isSuperAdmin() const { return superAdmin_; }
    const std::vector<std::string>& keys() const { return keys_; }
    bool allows(const Principal& principal) const;

private:
    std::vector<std::string> keys_;
    bool everyone_ = false;
    bool superAdmin_ = false;
};

struct RouteRules {
    Access access = Access::Workspace;
    Permission permission;
    BodyKind body = BodyKind::None;
    // Still callable while the login must replace its initial credentials.
    bool allowedBeforeCredentialChange = false;
    // Largest body accepted; applied before the body is read.
    std::size_t bodyLimit = 256 * 1024;
    Lane lane = Lane::Interactive;
    // A rate-limit counter the caller's address is checked against before the body is opened (sign-in,
    // registration), so a blocked address costs no decryption and no replay record.
    std::string_view throttle;
};

using Handler = std::function<Reply(RequestContext&)>;

struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;  // "{name}" marks a parameter
    RouteRules rules;
    Handler handler;
};

struct RouteMatch {
    const Route* route = nullptr;
    std::map<std::string, std::string> params;
    std::vector<std::string> allowedMethods;  // filled when the path exists under other methods only
};

class Router {
public:
    // Checks every permission key a route names; a route naming a key nobody knows fails at start-up.
    using KeyCheck = std::function<bool(std::string_view key)>;
    explicit Router(KeyCheck knownKey = nullptr) : knownKey_(std::move(knownKey)) {}

    void add(std::string method, std::string pattern, RouteRules rules, Handler handler);
    void get(std::string pattern, RouteRules rules, Handler handler) { add("GET", std::move(pattern), std::move(rules), std::move(handler)); }
    void post(std::string pattern, RouteRules rules, Handler handler) { add("POST", std::move(pattern), std::move(rules), std::move(handler)); }
    void put(std::string pattern, RouteRules rules, Handler handler) { add("PUT", std::move(pattern), std::move(rules), std::move(handler)); }
    void patch(std::string pattern, RouteRules rules, Handler handler) { add("PATCH", std::move(pattern), std::move(rules), std::move(handler)); }
    void del(std::string pattern, RouteRules rules, Handler handler) { add("DELETE", std::move(pattern), std::move(rules), std::move(handler)); }

    // path is relative to the API base ("/auth/me"), still percent-encoded. HEAD matches GET routes.
    RouteMatch match(std::string_view method, std::string_view path) const;
    const std::vector<Route>& routes() const { return routes_; }

private:
    KeyCheck knownKey_;
    std::vector<Route> routes_;
};

}  // namespace wb
