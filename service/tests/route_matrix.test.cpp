// The route matrix: every route the router holds, walked from its own table, so a route is covered the day it is
// added. For each: no session → 401; the other workspace → 403; a member without the route's key → 403; another
// tenant's record → 404 with no row changed; a state-changing call from a foreign Origin → 403. On both databases.
#include <gtest/gtest.h>

#include <set>

#include "core/router.h"
#include "support/matrix_fixtures.h"
#include "support/test_service.h"

namespace wb::test {
namespace {

using json = nlohmann::json;

// The access levels that need a place in a workspace. A level outside these three is checked for
// the foreign origin and, unless it is open without a session, for the 401, but not for
// workspaces, keys or records.
bool isMember(Access a) { return a == Access::Workspace || a == Access::Platform || a == Access::Tenant; }
bool isUnsafe(const std::string& method) { return method != "GET" && method != "HEAD"; }

// Matches the pattern text exactly and returns the first hit, or null when there is none. The
// pointer leads into the fixture list, so that list must outlive this call.
const MatrixFixture* fixtureFor(const std::string& pattern) {
    for (const auto& f : matrixFixtures())
        for (const auto& p : f.patterns)
            if (p == pattern) return &f;
    return nullptr;
}

// The path with every {name} replaced by its value (or a placeholder id when the call never reaches a record).
std::string fill(const Route& route, const std::map<std::string, std::string>& values) {
    // With no values, segments "games" and "{id}" become "/games/0000placeholder". The braces are
    // cut off before the lookup, and a route without segments gives "/".
    std::string out;
    for (const auto& segment : route.segments) {
        out += "/";
        if (segment.size() > 2 && segment.front() == '{') {
            auto it = values.find(segment.substr(1, segment.size() - 2));
            out += it == values.end() ? "0000placeholder" : it->second;
        } else {
            out += segment;
        }
    }
    return out.empty() ? "/" : out;
}

Call callOf(TestService& s, const Route& route, const std::string& path, const std::string& as, json body = json::object()) {
    Call c;
    c.method = route.method;
    c.path = path;
    c.as = as;
    // The route's declared body kind picks the field. A route of neither kind is sent without a
    // body, even if the caller passed one.
    if (route.rules.body == BodyKind::Encrypted) c.encrypted = body;
    else if (route.rules.body == BodyKind::Json) c.json = body;
    (void)s;
    return c;
}

std::string name(const Route& r) { return r.method + " " + r.pattern; }

// Tables a refused request may still touch: its own bookkeeping, never business records.
bool bookkeeping(const std::string& table) {
    // A table not named here counts as business data, so one that is written on refused requests
    // too must be added or the tenant check below fails.
    static const std::set<std::string> tables = {"request_log", "sessions", "idempotency_records", "jwe_replays", "jwe_seen",
                                                 "rate_limits"};
    return tables.count(table) > 0;
}

class RouteMatrix : public ::testing::TestWithParam<Backend> {};

TEST_P(RouteMatrix, EveryRouteRefusesWhoMayNotCallIt) {
    WB_SERVICE_OR_SKIP(service, GetParam());
    auto& s = *service;
    s.seedCast();
    const auto& routes = s.app().router().routes();
    // An empty route table would let the loop pass without checking anything, so the test stops
    // here instead.
    ASSERT_GT(routes.size(), 10u);

    for (const auto& route : routes) {
        const auto& rules = route.rules;
        SCOPED_TRACE(name(route));
        // The placeholder names no real record. The 401 and 403 answers below must therefore be
        // given before any record is looked up, or a 404 would show instead.
        auto anyPath = fill(route, {});

        if (isUnsafe(route.method)) {
            // The caller belongs to the workspace the route serves, and the code is compared as
            // well as the status, so a 403 for some other reason does not pass. This runs before
            // the skip below and so covers public routes too.
            auto c = callOf(s, route, anyPath, rules.access == Access::Platform ? "platform_admin" : "tenant_a_admin");
            c.headers["Origin"] = "https://evil.example";
            auto a = s.call(c);
            EXPECT_EQ(a.status, 403) << name(route) << " from a foreign origin: " << a.response.body;
            EXPECT_EQ(a.body.value("code", ""), "ORIGIN_FORBIDDEN") << name(route);
        }
        // These routes can be called without a session, so the 401 check does not apply to them.
        if (rules.access == Access::Public || rules.access == Access::Optional) continue;

        auto anonymous = s.call(callOf(s, route, anyPath, "anonymous"));
        EXPECT_EQ(anonymous.status, 401) << name(route) << " without a session: " << anonymous.response.body;
        if (!isMember(rules.access)) continue;

        if (rules.access == Access::Tenant) {
            auto a = s.call(callOf(s, route, anyPath, "platform_admin"));
            EXPECT_EQ(a.status, 403) << name(route) << " from the platform workspace: " << a.response.body;
        }
        if (rules.access == Access::Platform) {
            auto a = s.call(callOf(s, route, anyPath, "tenant_a_admin"));
            EXPECT_EQ(a.status, 403) << name(route) << " from a tenant workspace: " << a.response.body;
        }

        if (!rules.permission.isEveryone()) {
            // Callers are picked so that the missing key is what refuses them: a Workspace route
            // with an ordinary key is tried from both sides, while a super administrator route is
            // tried by platform staff.
            std::vector<std::string> lacking;
            if (rules.permission.isSuperAdmin()) lacking = {"platform_staff"};
            else if (rules.access == Access::Tenant) lacking = {"tenant_a_nobody"};
            else if (rules.access == Access::Platform) lacking = {"platform_nobody"};
            else lacking = {"tenant_a_nobody", "platform_nobody"};
            for (const auto& who : lacking) {
                auto a = s.call(callOf(s, route, anyPath, who));
                EXPECT_EQ(a.status, 403) << name(route) << " as " << who << ", who holds none of its keys: " << a.response.body;
            }
        }

        // Another tenant's record is not found, and nothing changes.
        if (rules.access == Access::Tenant && anyPath != route.pattern && route.pattern.find('{') != std::string::npos) {
            const auto* fixture = fixtureFor(route.pattern);
            if (!fixture) {
                // Records a failure without ending the test, so the remaining routes are still
                // walked and every missing fixture shows up in one run.
                ADD_FAILURE() << name(route) << " has no route-matrix fixture: add one to service/tests/support/"
                                                "matrix_fixtures.cpp that makes a record of this resource in a tenant";
                continue;
            }
            // The record really exists, in tenant B. Its values fill the path that tenant A's
            // administrator then calls.
            auto values = fixture->make(s, s.tenantB);
            auto body = fixture->body ? fixture->body(route.method, route.pattern) : json::object();
            // Taken after the fixture has made its record; taken earlier, the fixture's own
            // inserts would look like changes made by the refused call.
            std::map<std::string, std::string> before;
            for (const auto& t : s.tables())
                if (!bookkeeping(t)) before[t] = s.snapshot(t);
            auto a = s.call(callOf(s, route, fill(route, values), "tenant_a_admin", body));
            EXPECT_EQ(a.status, 404) << name(route) << " with tenant B's record as tenant A: " << a.response.body;
            for (const auto& [table, rows] : before)
                EXPECT_EQ(s.snapshot(table), rows) << name(route) << " changed " << table << " although it was refused";
        }
    }
}

// GoogleTest allows only letters, digits and underscores in these name suffixes, so the backend is
// mapped to a plain word.
INSTANTIATE_TEST_SUITE_P(Backends, RouteMatrix, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test
