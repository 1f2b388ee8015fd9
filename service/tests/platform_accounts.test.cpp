// The platform's page of every tenant's game accounts and the reset of a test account: what the list shows and
// filters, who may read and reset, what a reset removes and what it keeps, and the platform's quick-search group.
// On both databases.
#include <gtest/gtest.h>

#include "inventory_support.h"
#include "workspace_table.h"

namespace wb::test::inventory {
namespace {

// The one image body behind every screenshot here. addShot sends it with a fixed mime type and
// byte size, so a different image means changing those values with it.
constexpr const char* kPng = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Ids and accounts that build() hands to the tests. The GameAccount members are the copies
// makeAccount returned, taken before build() changes rows by SQL, so the current status of selling
// or ofB has to be read from the database.
struct World {
    std::string game, otherGame, server;
    GameAccount selling, plain, ofB;
    std::string profileShot, gameShot;
};

// Writes as the administrator of the owning tenant; any tenant other than A is treated as B. The
// lambda captures shot by reference because its id is not set here and is read only after
// insertScreenshot has run.
std::string addShot(TestService& s, const std::string& tenant, const std::string& accountId, const std::string& purpose) {
    wb::inventory::Screenshot shot;
    shot.accountId = accountId;
    shot.purpose = purpose;
    shot.mimeType = "image/png";
    shot.byteSize = 70;
    asMember(s, tenant == s.tenantA ? "tenant_a_admin" : "tenant_b_admin", tenant,
             [&](Change& c) { wb::inventory::insertScreenshot(c, shot, kPng); });
    return shot.id;
}

// Tenant A: an account on sale with a problem, listed, in a recovery order, with two platform-profile
// screenshots and a game screenshot; a plain one of another game. Tenant B: one account.
World build(TestService& s) {
    World w;
    w.game = makeGame(s, "三角洲行动", {{"QQ", "QQ"}});
    w.otherGame = makeGame(s, "王者荣耀");
    w.server = makeServer(s, w.game, "一区");
    GameAccount a;
    a.gameId = w.game;
    a.accountType = "QQ";
    a.serverId = w.server;
    a.loginAccount = "delta_login_01";
    a.notes = "测试号";
    w.selling = makeAccount(s, "tenant_a_admin", s.tenantA, a, std::string("Game-pass-1"));
    // Set by SQL to reach a state that mixes what a reset must clear (both statuses, the reason,
    // the listing time and id, the recovery status) with what it must keep (game_attributes).
    s.exec("UPDATE game_accounts SET status = '出售中', account_status = '问题号', problem_reason = '密码不对', "
           "listed_at = 1700000000000, sale_listing_id = 'L1', recovery_status = '回收中', "
           "game_attributes = '{\"rank\":\"王者\"}' WHERE id = '" + w.selling.id + "'");
    w.profileShot = addShot(s, s.tenantA, w.selling.id, "platform_profile");
    addShot(s, s.tenantA, w.selling.id, "platform_profile");
    // The third screenshot has another purpose, so the list must count 2 profile screenshots and
    // the reset must remove 2, not 3.
    w.gameShot = addShot(s, s.tenantA, w.selling.id, "game");

    GameAccount p;
    p.gameId = w.otherGame;
    p.loginAccount = "honor_02";
    w.plain = makeAccount(s, "tenant_a_admin", s.tenantA, p);
    GameAccount b;
    // Same game and same login prefix as the account on sale, but in tenant B: a keyword such as
    // "delta_login" finds both, and only the tenant filter separates them.
    b.gameId = w.game;
    b.loginAccount = "delta_login_b";
    w.ofB = makeAccount(s, "tenant_b_admin", s.tenantB, b);
    s.exec("UPDATE game_accounts SET status = '已上架', listed_at = 1700000000000 WHERE id = '" + w.ofB.id + "'");
    return w;
}

// Returns a copy of the row, or a JSON null when the id is not listed. Callers check for that with
// is_object() or is_null().
json rowOf(const json& body, const std::string& id) {
    for (const auto& item : body["items"])
        if (item.value("id", "") == id) return item;
    return nullptr;
}

class PlatformAccounts : public ::testing::TestWithParam<Backend> {};

TEST_P(PlatformAccounts, ListsEveryTenantsAccountsWithTheirTraces) {
    WB_SERVICE_OR_SKIP(service, GetParam());
    auto& s = *service;
    // The cast comes first because build() writes accounts as the two tenants' administrators.
    s.seedCast();
    auto w = build(s);

    auto all = expectCall(s, get("/saas/platform-accounts", "platform_admin"), 200);
    // Two accounts of tenant A and one of tenant B.
    EXPECT_EQ(all.body["total"], 3);
    auto row = rowOf(all.body, w.selling.id);
    // Stops here when the row is missing; otherwise the get<std::string>() below would throw on a
    // null and hide the real cause.
    ASSERT_TRUE(row.is_object()) << all.response.body;
    EXPECT_EQ(row["tenantId"], s.tenantA);
    EXPECT_FALSE(row["tenantName"].get<std::string>().empty());
    EXPECT_EQ(row["number"], w.selling.number);
    EXPECT_EQ(row["gameName"], "三角洲行动");
    EXPECT_EQ(row["accountTypeName"], "QQ");
    EXPECT_EQ(row["serverName"], "一区");
    EXPECT_EQ(row["loginAccount"], "delta_login_01");
    EXPECT_EQ(row["status"], "出售中");
    EXPECT_EQ(row["accountStatus"], "问题号");
    EXPECT_EQ(row["profileScreenshotCount"], 2);
    // The account carries sale listing id L1, but build() creates no listing and no task, so all
    // three counts are 0.
    EXPECT_EQ(row["listingCount"], 0);
    EXPECT_EQ(row["taskCount"], 0);
    EXPECT_EQ(row["activeTaskCount"], 0);
    EXPECT_TRUE(row["updatedAt"].is_string());
    // An account without screenshots must carry a 0; a missing field would read as null and fail.
    EXPECT_EQ(rowOf(all.body, w.plain.id)["profileScreenshotCount"], 0);
    // This account was created with a password, so the check covers a row that has something to
    // leak.
    EXPECT_FALSE(row.contains("password"));
    // The filters' choices: every tenant and every game.
    std::set<std::string> tenants, games;
    for (const auto& t : all.body["tenants"]) tenants.insert(t["id"].get<std::string>());
    for (const auto& g : all.body["games"]) games.insert(g["name"].get<std::string>());
    // Tenants are only checked for containing these two, while the games must match exactly
    // because build() creates both of them.
    EXPECT_TRUE(tenants.count(s.tenantA) && tenants.count(s.tenantB));
    EXPECT_EQ(games, (std::set<std::string>{"三角洲行动", "王者荣耀"}));

    // ids is the complete expected result, so a row that should have been filtered out fails the
    // case as much as a missing one.
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> query;
        std::set<std::string> ids;
    };
    // Filters combine with AND: "delta" alone fits two accounts, with tenant A only one. The
    // keyword ignores case, as "DELTA_login" finds "delta_login_01" and "delta_login_b", and an
    // empty value counts as no filter.
    std::vector<Case> cases = {
        {"tenant", {{"tenantId", s.tenantB}}, {w.ofB.id}},
        {"game", {{"gameId", w.otherGame}}, {w.plain.id}},
        {"status", {{"status", "已上架"}}, {w.ofB.id}},
        {"keyword_number", {{"keyword", w.plain.number}}, {w.plain.id}},
        {"keyword_login_in_both_tenants", {{"keyword", "DELTA_login"}}, {w.selling.id, w.ofB.id}},
        {"keyword_and_tenant", {{"keyword", "delta"}, {"tenantId", s.tenantA}}, {w.selling.id}},
        {"empty_values_mean_none", {{"keyword", ""}, {"status", ""}}, {w.selling.id, w.plain.id, w.ofB.id}},
    };
    for (const auto& c : cases) {
        auto a = expectCall(s, get("/saas/platform-accounts" + queryString(c.query), "platform_admin"), 200);
        std::set<std::string> ids;
        for (const auto& item : a.body["items"]) ids.insert(item["id"].get<std::string>());
        EXPECT_EQ(ids, c.ids) << c.name;
        // The set would hide an account listed twice; the total beside it exposes a wrong count.
        EXPECT_EQ(a.body["total"], static_cast<int>(c.ids.size())) << c.name;
    }

    // Pages count from 1: of 3 accounts, page 1 takes two and page 2 the remaining one, while
    // total stays the count before paging.
    auto paged = expectCall(s, get("/saas/platform-accounts?page=2&pageSize=2", "platform_admin"), 200);
    EXPECT_EQ(paged.body["items"].size(), 1u);
    EXPECT_EQ(paged.body["total"], 3);

    // An unknown status is refused with the field's name, not answered with an empty list.
    auto bad = s.call(get("/saas/platform-accounts?status=售后中", "platform_admin"));
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body.value("field", ""), "status");
    EXPECT_EQ(bad.body.value("message", ""), "状态只能是待上架、已上架、出售中、已售出");

    // A voided account stays listed (its account status tells), a deleted one does not.
    s.exec("UPDATE game_accounts SET deleted_at = 1 WHERE id = '" + w.plain.id + "'");
    // Comes last because the cases above still expect the plain account.
    EXPECT_EQ(expectCall(s, get("/saas/platform-accounts", "platform_admin"), 200).body["total"], 2);
}

TEST_P(PlatformAccounts, ResetRemovesWhatPlatformWorkLeftAndKeepsTheAccount) {
    WB_SERVICE_OR_SKIP(service, GetParam());
    auto& s = *service;
    s.seedCast();
    auto w = build(s);
    // Read from the database, since w.selling predates the SQL in build().
    auto before = stored(s, s.tenantA, w.selling.id);
    // Building the world may log as well, so the test compares against this count and not against
    // an absolute number.
    auto logsBefore = s.count("operation_logs");

    auto path = "/saas/platform-accounts/" + s.tenantA + "/" + w.selling.id + "/actions/reset";
    auto a = expectCall(s, postJson(path, "platform_admin", {{"clearTasks", true}}), 200);
    // The whole body is compared, so an extra or renamed field fails too.
    EXPECT_EQ(a.body, (json{{"listings", 0}, {"screenshots", 2}, {"clearTasks", true}, {"tasks", 0}}));

    auto after = stored(s, s.tenantA, w.selling.id);
    EXPECT_EQ(after.status, "待上架");
    EXPECT_EQ(after.accountStatus, "正常");
    // COALESCE turns a NULL into a visible word. The cast is needed because PostgreSQL wants both
    // arguments of one type and listed_at holds a number.
    EXPECT_EQ(s.scalar("SELECT COALESCE(CAST(listed_at AS TEXT), 'null') FROM game_accounts WHERE id = '" + w.selling.id + "'"), "null");
    EXPECT_EQ(s.scalar("SELECT COALESCE(recovery_status, 'null') FROM game_accounts WHERE id = '" + w.selling.id + "'"), "null");
    // A lone separator means both columns are empty strings; a NULL in either would make the whole
    // concatenation NULL.
    EXPECT_EQ(s.scalar("SELECT sale_listing_id || '|' || problem_reason FROM game_accounts WHERE id = '" + w.selling.id + "'"), "|");
    // Kept: the record, its number, password, attributes, notes and the other screenshots.
    EXPECT_EQ(after.number, before.number);
    // The sealed value itself is compared, so sealing the same password anew would also count as a
    // change.
    EXPECT_EQ(after.passwordSealed, before.passwordSealed);
    EXPECT_EQ(after.loginAccount, before.loginAccount);
    EXPECT_EQ(after.notes, "测试号");
    EXPECT_EQ(s.scalar("SELECT game_attributes FROM game_accounts WHERE id = '" + w.selling.id + "'"), "{\"rank\":\"王者\"}");
    // Several columns change, but the version moves by a single step.
    EXPECT_EQ(after.version, before.version + 1);
    // No condition on deleted_at: the profile screenshots' rows must be gone, not merely marked
    // deleted.
    EXPECT_EQ(s.count("game_account_screenshots", "account_id = '" + w.selling.id + "' AND purpose = 'platform_profile'"), 0);
    EXPECT_EQ(s.count("game_account_screenshots", "id = '" + w.gameShot + "' AND deleted_at IS NULL"), 1);
    // The status changes are in the account's history, the reset in the operation log.
    EXPECT_EQ(s.count("game_account_changes", "account_id = '" + w.selling.id + "' AND reason = '平台复位'"), 2);
    // One of the two history rows counted above, checked by its old and new value.
    EXPECT_EQ(s.count("game_account_changes",
                      "account_id = '" + w.selling.id + "' AND field = 'status' AND before_value = '出售中' AND after_value = '待上架'"),
              1);
    EXPECT_EQ(s.count("operation_logs"), logsBefore + 1);
    // Other accounts are untouched.
    EXPECT_EQ(stored(s, s.tenantB, w.ofB.id).status, "已上架");
    // build() does not touch this account after creating it, so the returned version is still
    // current. It shares tenant A with the reset account, which shows the reset stays within one
    // account.
    EXPECT_EQ(stored(s, s.tenantA, w.plain.id).version, w.plain.version);

    // Again: nothing left to remove; without clearTasks the answer says so.
    auto again = expectCall(s, postJson(path, "platform_admin", {{"clearTasks", false}}), 200);
    EXPECT_EQ(again.body, (json{{"listings", 0}, {"screenshots", 0}, {"clearTasks", false}, {"tasks", 0}}));
}

// Takes one snapshot of four tables before the cases and compares after each, so a refused call
// that writes anything, even a log line, is reported under its name.
TEST_P(PlatformAccounts, RefusalsChangeNothing) {
    WB_SERVICE_OR_SKIP(service, GetParam());
    auto& s = *service;
    s.seedCast();
    auto w = build(s);
    // Holds the key to view but not to reset, which separates the two rights.
    workspace::addPlatformUser(s, "ops_viewer", {"platform.accounts.view"});
    s.signIn("ops_viewer", "ops_viewer");

    struct Case {
        std::string name;
        std::string as;
        std::string method;
        std::string path;
        int status;
        std::string code;
    };
    auto reset = [](const std::string& tenant, const std::string& id) {
        return "/saas/platform-accounts/" + tenant + "/" + id + "/actions/reset";
    };
    // The account of tenant A addressed under tenant B gets the same 404 as an id that does not
    // exist, so the tenant in the path has to match.
    std::vector<Case> cases = {
        {"viewer_may_not_reset", "ops_viewer", "POST", reset(s.tenantA, w.selling.id), 403, "FORBIDDEN"},
        {"account_of_another_tenant", "platform_admin", "POST", reset(s.tenantB, w.selling.id), 404, "NOT_FOUND"},
        {"unknown_account", "platform_admin", "POST", reset(s.tenantA, "nope"), 404, "NOT_FOUND"},
        {"deleted_account", "platform_admin", "POST", reset(s.tenantA, w.plain.id), 404, "NOT_FOUND"},
        {"tenant_workspace", "tenant_a_admin", "POST", reset(s.tenantA, w.selling.id), 403, "FORBIDDEN"},
        {"staff_without_the_key_may_not_list", "platform_staff", "GET", "/saas/platform-accounts", 403, "FORBIDDEN"},
        {"tenant_may_not_list", "tenant_a_admin", "GET", "/saas/platform-accounts", 403, "FORBIDDEN"},
    };
    // Must run before the snapshots, as it changes game_accounts itself.
    s.exec("UPDATE game_accounts SET deleted_at = 1 WHERE id = '" + w.plain.id + "'");
    std::map<std::string, std::string> before;
    for (const auto* t : {"game_accounts", "game_account_screenshots", "game_account_changes", "operation_logs"})
        before[t] = s.snapshot(t);
    for (const auto& c : cases) {
        // Every POST carries a valid body, so the refusal can only come from the caller or the
        // account.
        auto call = c.method == "GET" ? get(c.path, c.as) : postJson(c.path, c.as, {{"clearTasks", true}});
        auto a = s.call(call);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.response.body;
        EXPECT_EQ(a.body.value("code", ""), c.code) << c.name;
        for (const auto& [table, rows] : before) EXPECT_EQ(s.snapshot(table), rows) << c.name << " changed " << table;
    }
    // The viewer reads the list.
    EXPECT_EQ(expectCall(s, get("/saas/platform-accounts", "ops_viewer"), 200).body["total"], 2);
    // Caller and account are fine here; only the text in place of a boolean is wrong.
    auto bad = s.call(postJson(reset(s.tenantA, w.selling.id), "platform_admin", {{"clearTasks", "yes"}}));
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body.value("field", ""), "clearTasks");
}

TEST_P(PlatformAccounts, QuickSearchFindsAccountsForWhoMayOpenThePage) {
    WB_SERVICE_OR_SKIP(service, GetParam());
    auto& s = *service;
    s.seedCast();
    auto w = build(s);

    auto a = expectCall(s, get("/saas/search?q=delta_login", "platform_admin"), 200);
    EXPECT_EQ(a.body["accounts"]["total"], 2);
    std::set<std::string> paths;
    for (const auto& item : a.body["accounts"]["items"]) paths.insert(item["path"].get<std::string>());
    // The hit links to the accounts page filtered by number and tenant, which narrows it to this
    // account.
    EXPECT_TRUE(paths.count("/platform-accounts?keyword=" + w.selling.number + "&tenantId=" + s.tenantA)) << a.response.body;
    // Either account may come first: both belong to this game and both logins contain the search
    // text.
    auto first = a.body["accounts"]["items"][0];
    EXPECT_NE(first["description"].get<std::string>().find("三角洲行动"), std::string::npos);
    EXPECT_NE(first["match"].get<std::string>().find("delta_login"), std::string::npos);

    auto byNumber = expectCall(s, get("/saas/search?q=" + w.plain.number, "platform_admin"), 200);
    ASSERT_EQ(byNumber.body["accounts"]["total"], 1);
    EXPECT_EQ(byNumber.body["accounts"]["items"][0]["label"], w.plain.number);

    // platform_staff holds platform.tenants.view only: the group stays empty.
    auto staff = expectCall(s, get("/saas/search?q=delta_login", "platform_staff"), 200);
    // The search itself still answers 200; only this group is empty.
    EXPECT_EQ(staff.body["accounts"]["total"], 0);
}

// Only the tenant is marked deleted, its account row is not, so each place has to look at the
// tenant as well.
TEST_P(PlatformAccounts, ADeletedTenantsAccountsLeaveThePageTheSearchAndTheReset) {
    WB_SERVICE_OR_SKIP(service, GetParam());
    auto& s = *service;
    s.seedCast();
    auto w = build(s);
    s.exec("UPDATE tenants SET deleted_at = 1 WHERE id = '" + s.tenantB + "'");

    auto all = expectCall(s, get("/saas/platform-accounts", "platform_admin"), 200);
    EXPECT_EQ(all.body["total"], 2);
    EXPECT_TRUE(rowOf(all.body, w.ofB.id).is_null());
    for (const auto& t : all.body["tenants"]) EXPECT_NE(t["id"], s.tenantB);
    // Asking for the deleted tenant by id gives an empty list, not an error.
    EXPECT_EQ(expectCall(s, get("/saas/platform-accounts?tenantId=" + s.tenantB, "platform_admin"), 200).body["total"], 0);
    EXPECT_EQ(expectCall(s, get("/saas/search?q=delta_login", "platform_admin"), 200).body["accounts"]["total"], 1);

    // Taken after the tenant was deleted, so a difference could only come from the reset.
    auto accounts = s.snapshot("game_accounts");
    auto reset = s.call(postJson("/saas/platform-accounts/" + s.tenantB + "/" + w.ofB.id + "/actions/reset", "platform_admin",
                                 {{"clearTasks", true}}));
    EXPECT_EQ(reset.status, 404);
    EXPECT_EQ(s.snapshot("game_accounts"), accounts);
}

// The suffixes are spelled out because they become part of the test names.
INSTANTIATE_TEST_SUITE_P(Backends, PlatformAccounts, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::inventory
