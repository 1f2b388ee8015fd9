// Routes of the API: method, path pattern, who may call it, what body it takes, and the handler.
// Each resource file binds its routes in one function at its top (see auth/auth_routes.cpp).
#pragma once

#include <functional>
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

struct RouteSpec {
    Access access = Access::Workspace;
    std::string permission;  // required key in the current workspace; empty = none
    BodyKind body = BodyKind::None;
    // Still callable while the login must replace its initial credentials.
    bool allowedBeforeCredentialChange = false;
};

using Handler = std::function<Reply(RequestContext&)>;

struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;  // "{name}" marks a parameter
    RouteSpec spec;
    Handler handler;
};

struct RouteMatch {
    const Route* route = nullptr;
    std::map<std::string, std::string> params;
    std::vector<std::string> allowedMethods;  // filled when the path exists under other methods only
};

class Router {
public:
    void add(std::string method, std::string pattern, RouteSpec spec, Handler handler);
    void get(std::string pattern, RouteSpec spec, Handler handler) { add("GET", std::move(pattern), std::move(spec), std::move(handler)); }
    void post(std::string pattern, RouteSpec spec, Handler handler) { add("POST", std::move(pattern), std::move(spec), std::move(handler)); }
    void put(std::string pattern, RouteSpec spec, Handler handler) { add("PUT", std::move(pattern), std::move(spec), std::move(handler)); }
    void patch(std::string pattern, RouteSpec spec, Handler handler) { add("PATCH", std::move(pattern), std::move(spec), std::move(handler)); }
    void del(std::string pattern, RouteSpec spec, Handler handler) { add("DELETE", std::move(pattern), std::move(spec), std::move(handler)); }

    // path is relative to the API base ("/auth/me"), still percent-encoded.
    RouteMatch match(std::string_view method, std::string_view path) const;
    const std::vector<Route>& routes() const { return routes_; }

private:
    std::vector<Route> routes_;
};

}  // namespace wb
