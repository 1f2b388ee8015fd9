// A change to roles, scopes, memberships or tenants reaches every affected signed-in session on its very next
// request, although identities are cached: the cache here keeps them for an hour, so only the access version
// can explain a fresh answer. On both databases.
#include <sstream>

#include "app/admin_command.h"
#include "tenants_roles_table.h"

namespace wb::test::access {
namespace {

using workspace::addEmployee;

class RoleSessions : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AppConfig config = TestService::quietConfig();
        config.identityCacheTtl = std::chrono::hours(1);
        s = serviceOrSkip(GetParam(), config);
        if (!s) GTEST_SKIP() << skipReason();
        s->seedCast();
        addEmployee(*s, s->tenantA, "hr_wang", "王人事", {"departments.view"});
        s->signIn("hr_wang", "hr_wang");
        s->signIn("staff_in_a", "platform_staff", s->tenantA);
        // Every identity is computed and cached before the changes.
        for (auto who : {"tenant_a_admin", "tenant_a_clerk", "staff_in_a", "hr_wang", "platform_staff"}) me(*s, who);
        expectCall(*s, get("/role-permissions", "hr_wang"), 200);
    }
    void putScope(json keys) {
        expectCall(*s, call("PUT", "/saas/tenants/" + s->tenantA + "/permissions", "platform_admin", json{{"permissions", keys}}), 200);
    }
    std::unique_ptr<TestService> s;
};

TEST_P(RoleSessions, ScopeNarrowedAndWidenedActsOnTheNextRequest) {
    putScope({"account.view"});
    // Every login of the tenant, its own and platform staff inside it alike.
    EXPECT_EQ(held(*s, "tenant_a_clerk"), (std::set<std::string>{"account.view", "attributes.view", "game-servers.view", "games.view"}));
    EXPECT_EQ(held(*s, "staff_in_a"), held(*s, "tenant_a_clerk"));
    EXPECT_EQ(held(*s, "tenant_a_admin"), (std::set<std::string>{"account.view", "attributes.view", "game-servers.view", "games.view",
                                                                 "roles.manage", "users.manage"}));
    EXPECT_EQ(me(*s, "tenant_a_admin")["tenantPermissions"], json({"account.view"}));
    EXPECT_EQ(s->call(get("/role-permissions", "hr_wang")).status, 403);  // route checks use the new scope too
    // The roles themselves are untouched, so widening the scope gives their keys back.
    EXPECT_EQ(storedKeys(*s, s->tenantA, "clerk"), json({"account.create", "account.view", "platform.tenants.view"}));
    putScope({"account.view", "account.create", "departments.view"});
    EXPECT_TRUE(held(*s, "tenant_a_clerk").count("account.create"));
    EXPECT_TRUE(held(*s, "staff_in_a").count("account.create"));
    EXPECT_EQ(s->call(get("/role-permissions", "hr_wang")).status, 200);
}

TEST_P(RoleSessions, RoleMembershipAndTenantChangesActOnTheNextRequest) {
    expectCall(*s, call("PATCH", "/role-permissions/roles/clerk", "tenant_a_admin", json{{"enabled", false}}), 200);
    EXPECT_TRUE(held(*s, "tenant_a_clerk").empty());
    expectCall(*s, call("PATCH", "/role-permissions/roles/clerk", "tenant_a_admin", json{{"enabled", true}}), 200);
    expectCall(*s, call("PUT", "/role-permissions", "tenant_a_admin", json{{"policies", {{"clerk", {"account.view", "account.export"}}}}}),
               200);
    EXPECT_TRUE(held(*s, "tenant_a_clerk").count("account.export"));
    EXPECT_FALSE(held(*s, "tenant_a_clerk").count("account.create"));

    // What the staff page does when it gives a login another role.
    s->app().storage().write([&](soci::session& sql) {
        repo::upsertMembership(sql, Membership{workspace::loginId(*s, "tenant_a_clerk"), s->tenantA, false, {"nothing"}});
    });
    EXPECT_EQ(me(*s, "tenant_a_clerk")["roleNames"], json({"无权限"}));

    auto staffRole = s->scalar("SELECT id FROM platform_roles WHERE name = 'platform_staff-role'");
    expectCall(*s, call("PATCH", "/saas/platform-roles/" + staffRole, "platform_admin", json{{"permissions", {"platform.roles.view"}}}),
               200);
    EXPECT_EQ(held(*s, "platform_staff"), std::set<std::string>{"platform.roles.view"});

    expectCall(*s, sealed("PATCH", "/saas/tenants/" + s->tenantA, "platform_admin", json{{"name", "甲公司（新）"}}), 200);
    EXPECT_EQ(me(*s, "tenant_a_admin")["tenantName"], "甲公司（新）");
    expectCall(*s, sealed("PATCH", "/saas/tenants/" + s->tenantA, "platform_admin", json{{"enabled", false}}), 200);
    EXPECT_EQ(s->call(get("/auth/me", "tenant_a_admin")).body["code"], "WORKSPACE_ENDED");
}

// The operator's catalogue lock is an admin verb run beside the service: a super administrator whose identity is
// cached may no longer write the catalogue on the very next request, and unlocking gives the writes back.
TEST_P(RoleSessions, CatalogueLockActsOnTheNextRequest) {
    auto catalogVerb = [&](const std::string& state) {
        std::vector<std::string> args{"catalog", state, "--data", s->dataDir().string()};
        if (!s->databaseUrl().empty()) args.insert(args.end(), {"--database", s->databaseUrl()});
        std::ostringstream out, err;
        ASSERT_EQ(runAdminCommand(args, out, err), 0) << err.str();
    };
    auto newGame = [](const std::string& name) { return call("POST", "/games", "platform_admin", json{{"name", name}}); };
    auto game = expectCall(*s, newGame("原神"), 201).body["id"].get<std::string>();
    EXPECT_EQ(me(*s, "platform_admin")["catalogLocked"], false);

    catalogVerb("lock");
    auto refused = s->call(newGame("崩坏"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body.value("code", ""), "FORBIDDEN");
    EXPECT_EQ(s->call(call("PATCH", "/games/" + game, "platform_admin", json{{"name", "改名"}})).status, 403);
    EXPECT_EQ(s->count("games"), 1);
    EXPECT_EQ(me(*s, "platform_admin")["catalogLocked"], true);

    catalogVerb("unlock");
    expectCall(*s, newGame("崩坏"), 201);
    EXPECT_EQ(me(*s, "platform_admin")["catalogLocked"], false);
}

INSTANTIATE_TEST_SUITE_P(Backends, RoleSessions, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::access
