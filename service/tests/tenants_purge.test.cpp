// Purging a tenant leaves no row of it in any table of the schema but the operation log. Tenant B is filled
// through every route-matrix fixture (so each resource added later puts its records in too), the cast's own
// records and a few requests of its members; then every cell of every table is searched for B's id, its
// logins, their names and its name. Tenant A's rows stay exactly as they were. On both databases.
#include "support/matrix_fixtures.h"
#include "tenants_roles_table.h"

namespace wb::test::access {
namespace {

class TenantPurge : public ::testing::TestWithParam<Backend> {};

// Rows of a table snapshot that mention none of the markers.
std::string without(const std::string& rows, const std::vector<std::string>& markers) {
    std::string out, line;
    std::istringstream in(rows);
    while (std::getline(in, line)) {
        bool mentions = false;
        for (auto& m : markers) mentions = mentions || line.find(m) != std::string::npos;
        if (!mentions) out += line + "\n";
    }
    return out;
}

TEST_P(TenantPurge, LeavesNoRowOfTheTenantAnywhereButTheOperationLog) {
    WB_SERVICE_OR_SKIP(service, GetParam());
    auto& s = *service;
    s.seedCast();
    const auto b = s.tenantB;

    for (const auto& fixture : matrixFixtures()) fixture.make(s, b);
    auto seller = workspace::addEmployee(s, b, "b_seller_zhou", "周销售", {"account.view"});
    workspace::addNotice(s, "tenant_b_admin", b, {.title = "乙公司日报"});
    workspace::setAgent(s, b, "乙公司登录机", 5);
    // Platform staff with a membership in B, and inside B right now.
    s.app().storage().write([&](soci::session& sql) {
        repo::upsertMembership(sql, Membership{workspace::loginId(s, "platform_staff"), b, true, {}});
    });
    s.signIn("staff_in_b", "platform_staff", b);
    s.signIn("seller", "b_seller_zhou");
    // Requests of B's members leave their traces: recent pages, saved views, an idempotency record, a failed
    // sign-in counted under the name.
    Call recent = call("POST", "/navigation/recent", "tenant_b_admin", json{{"path", "/accounts"}});
    recent.headers["Idempotency-Key"] = "purge-test-key-0001";
    expectCall(s, recent, 200);
    expectCall(s, call("POST", "/navigation/recent", "staff_in_b", json{{"path", "/accounts"}}), 200);
    expectCall(s, call("PUT", "/navigation/account-views", "seller", json{{"views", json::array()}}), 200);
    s.call(sealed("POST", "/auth/login", "", json{{"username", "b_seller_zhou"}, {"password", "wrong-password"}, {"client", "web"}}));
    // A line of the request log that names the login only (its workspace had ended when it was logged).
    s.exec("INSERT INTO request_log (id, method, path, status, duration_ms, login_id, tenant_id, ip, at) VALUES "
           "('purge-log-1', 'GET', '/api/v1/auth/workspaces', 200, 3, '" + seller + "', '', '127.0.0.1', 1)");

    std::vector<std::string> markers = {b, "乙公司", "tenant_b_admin", "b_seller_zhou", workspace::loginId(s, "tenant_b_admin"), seller};
    auto before = snapshotAll(s);
    for (const auto& table : s.tables()) {
        if (table == "operation_logs") continue;
        // Each table the seeding reached holds B's rows now, or the check below would prove nothing for it.
        if (table == "memberships" || table == "sessions" || table == "notices" || table == "agents" || table == "logins" ||
            table == "companies" || table == "tenant_roles" || table == "idempotency_records" || table == "rate_limits" ||
            table == "recent_navigation" || table == "account_views" || table == "request_log")
            EXPECT_NE(without(s.snapshot(table), markers), s.snapshot(table)) << table << " has no row of B to purge";
    }

    expectCall(s, sealed("POST", "/saas/tenants/" + b + "/delete", "platform_admin", json{{"confirmName", "乙公司"}, {"password", TestService::kPassword}}),
               204);
    expectCall(s, sealed("POST", "/saas/tenants/" + b + "/purge", "platform_admin", json{{"confirmName", "乙公司"}, {"password", TestService::kPassword}}),
               204);

    for (const auto& table : s.tables()) {
        if (table == "operation_logs") continue;
        auto rows = s.snapshot(table);
        EXPECT_EQ(without(rows, markers), rows) << table << " still holds rows of the purged tenant:\n" << rows;
    }
    // Everything else stays as it was (the purge's own bookkeeping aside).
    for (const auto& [table, rows] : before)
        if (table != "operation_logs" && table != "counters")
            EXPECT_EQ(without(s.snapshot(table), markers), without(rows, markers)) << table << " lost rows of others";
    EXPECT_EQ(s.call(get("/auth/me", "tenant_a_admin")).status, 200);
    EXPECT_EQ(s.call(get("/auth/me", "platform_staff")).status, 200);  // its own platform session survives
    // The platform keeps its record of what happened to B.
    EXPECT_EQ(s.count("operation_logs", "target_id = '" + b + "' AND summary = '彻底删除租户「乙公司（100002）」'"), 1);
    EXPECT_EQ(s.count("operation_logs", "target_id = '" + b + "' AND summary = '删除租户「乙公司」'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, TenantPurge, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::access
