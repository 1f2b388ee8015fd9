/*
 * Holds the route table and answers which route serves a request and whether a principal may call
 * it. Routes are checked as they are added, so a missing permission, an unknown key or a duplicate
 * throws a logic_error then, not on a request. Patterns and request paths go through the same
 * splitPath and are compared segment by segment.
 */
#include "core/router.h"

#include <stdexcept>

namespace wb {

namespace {
// Empty segments are dropped, so "/tenants/42" and "/tenants/42/" both give tenants and 42, and
// "/" gives none.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        auto j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        out.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return out;
}

// A parameter needs a name: "{}" is too short and counts as a literal.
bool isParam(const std::string& s) { return s.size() > 2 && s.front() == '{' && s.back() == '}'; }
}  // namespace

Permission Permission::anyOf(std::initializer_list<const char*> keys) {
    Permission p;
    for (const char* k : keys) p.keys_.emplace_back(k);
    return p;
}

Permission Permission::everyone() {
    Permission p;
    p.everyone_ = true;
    return p;
}

Permission Permission::superAdmin() {
    Permission p;
    p.superAdmin_ = true;
    return p;
}

bool Permission::allows(const Principal& principal) const {
    if (everyone_) return true;
    // Returns without looking at keys. The flag alone is not enough: the current workspace must
    // also be valid and be the platform.
    if (superAdmin_) return principal.workspaceValid && principal.workspace == "platform" && principal.isSuperAdmin;
    for (const auto& k : keys_)
        if (principal.holds(k)) return true;
    return false;
}

void Router::add(std::string method, std::string pattern, RouteRules rules, Handler handler) {
    bool member = rules.access == Access::Workspace || rules.access == Access::Platform || rules.access == Access::Tenant;
    if (member && !rules.permission.declared())
        throw std::logic_error("route " + method + " " + pattern +
                               " declares no permission: name its key, or Permission::everyone() when every member may call it");
    if (!member && rules.permission.declared() && !rules.permission.isEveryone())
        throw std::logic_error("route " + method + " " + pattern + " names a permission but is open to callers outside a workspace");
    for (const auto& k : rules.permission.keys())
        if (knownKey_ && !knownKey_(k))
            throw std::logic_error("route " + method + " " + pattern + " names the unknown permission key " + k);
    Route route{std::move(method), pattern, splitPath(pattern), std::move(rules), std::move(handler)};
    auto shape = [](const std::vector<std::string>& segments) {
        std::vector<std::string> out;
        for (auto& s : segments) out.push_back(isParam(s) ? "{}" : s);
        return out;
    };
    // Parameter names do not tell routes apart: "/tenants/{id}" and "/tenants/{code}" have the
    // same shape, and match could never choose the second.
    for (const auto& r : routes_)
        if (r.method == route.method && shape(r.segments) == shape(route.segments))
            throw std::logic_error("duplicate route " + route.method + " " + pattern);
    routes_.push_back(std::move(route));
}

RouteMatch Router::match(std::string_view method, std::string_view path) const {
    RouteMatch result;
    // A trailing slash or an empty segment is not a different resource; "//" never matches a parameter.
    if (path.find("//") != std::string_view::npos) return result;
    auto segments = splitPath(path);
    // Starts below 0 so that a route made of parameters alone, which scores 0, can still win; on
    // equal scores the route added first stays.
    int bestScore = -1;
    for (const auto& route : routes_) {
        if (route.segments.size() != segments.size()) continue;
        int score = 0;
        std::map<std::string, std::string> params;
        bool ok = true;
        for (std::size_t i = 0; i < segments.size() && ok; ++i) {
            const auto& want = route.segments[i];
            if (isParam(want)) {
                // Decoding comes after splitting, so %2F in a value becomes a slash inside the
                // parameter, not another segment. Literals are compared still encoded.
                auto decoded = http::percentDecode(segments[i]);
                if (!decoded || decoded->empty()) ok = false;
                else params[want.substr(1, want.size() - 2)] = std::move(*decoded);
            } else if (want == segments[i]) {
                score += 1;  // literal segments beat parameters: "/tenants/actions" over "/tenants/{id}"
            } else {
                ok = false;
            }
        }
        if (!ok) continue;
        if (route.method != method && !(method == "HEAD" && route.method == "GET")) {
            result.allowedMethods.push_back(route.method);
            continue;
        }
        if (score > bestScore) {
            bestScore = score;
            // Points into routes_, so a later add may reallocate the vector and leave it dangling;
            // routes are to be added before matching starts.
            result.route = &route;
            result.params = std::move(params);
        }
    }
    return result;
}

}  // namespace wb
