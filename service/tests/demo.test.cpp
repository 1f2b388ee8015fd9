// The demo command on both databases, run as a newcomer would: twice on the same data, then the printed logins
// signed in through the real service and the demo tenant's inventory listed.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "demo/demo.h"
#include "demo/demo_catalogue.h"
#include "support/test_service.h"

namespace wb::test {
namespace {

using nlohmann::json;

struct Run {
    int status = 0;
    std::string out, err;
};

Run runDemo(TestService& s, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--data", s.dataDir().string()};
    if (!s.databaseUrl().empty()) args.insert(args.end(), {"--database", s.databaseUrl()});
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    Run r;
    r.status = demo::run(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string passwordOf(const std::string& out, const std::string& username) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("用户名：" + username + "  密码：(\\S+)"))) return {};
    return m[1];
}

// Signs in through the HTTP sign-in as the browser does; returns the status and keeps the cookie under `as`.
int signIn(TestService& s, const std::string& as, const std::string& username, const std::string& password) {
    Call c;
    c.method = "POST";
    c.path = "/auth/login";
    c.encrypted = json{{"username", username}, {"password", password}, {"client", "web"}};
    auto a = s.call(c);
    std::smatch m;
    auto cookie = a.header("Set-Cookie");
    if (std::regex_search(cookie, m, std::regex("wb_session=([A-Za-z0-9_-]+)"))) s.setCookie(as, m[1]);
    return a.status;
}

Answer get(TestService& s, const std::string& path, const std::string& as) {
    Call c;
    c.path = path;
    c.as = as;
    return s.call(c);
}

// Every record the demo makes, as text: equal before and after a second run means nothing was added or changed.
std::string demoRecords(TestService& s) {
    std::string all;
    for (const auto* table : {"tenants", "logins", "memberships", "tenant_roles", "departments", "employees", "dictionary_items",
                              "stores", "store_session_events", "agent_work", "games", "game_account_types", "game_servers", "attribute_groups",
                              "attribute_definitions", "attribute_options", "game_accounts", "game_account_tags",
                              "game_account_screenshots", "game_account_changes", "operation_logs"})
        all += std::string(table) + "\n" + s.snapshot(table);
    return all;
}

class Demo : public ::testing::TestWithParam<Backend> {};

TEST_P(Demo, RunTwiceMakesOneDemoWhoseLoginsSeeTheirInventory) {
    WB_SERVICE_OR_SKIP(s, GetParam());
    auto first = runDemo(*s);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::vector<std::string> usernames = {"demo_admin", "demo_buyer", "demo_seller"};
    std::map<std::string, std::string> passwords;
    for (const auto& u : usernames) {
        passwords[u] = passwordOf(first.out, u);
        EXPECT_GE(passwords[u].size(), 8u) << u << " in\n" << first.out;
    }
    EXPECT_NE(passwords["demo_admin"], passwords["demo_buyer"]);

    auto tenant = s->scalar("SELECT id FROM tenants WHERE name = '演示号商'");
    auto inTenant = "tenant_id = '" + tenant + "'";
    EXPECT_EQ(s->count("logins", inTenant), 3);
    EXPECT_EQ(s->count("departments", inTenant), 2);
    EXPECT_EQ(s->count("employees", inTenant), 2) << "both employees sit in a department";
    EXPECT_EQ(s->count("tenant_roles", inTenant), 2);
    EXPECT_EQ(s->count("stores", inTenant), 2);
    // The stores are opened as the stores page opens them: each with its trail entry, its operation-log entry
    // and a login waiting for the tenant's login machine.
    for (const auto* name : {"澄星游戏专营店", "澄星号铺"}) {
        auto id = s->scalar(std::string("SELECT id FROM stores WHERE store_name = '") + name + "'");
        EXPECT_EQ(s->count("store_session_events", "store_id = '" + id + "' AND event = '新建店铺'"), 1) << name;
        EXPECT_EQ(s->count("operation_logs", std::string("summary = '新建店铺「") + name + "」'"), 1) << name;
        EXPECT_EQ(s->count("agent_work", "kind = 'login-store' AND subject_id = '" + id + "'"), 1) << name;
    }
    EXPECT_EQ(s->count("dictionary_items", inTenant + " AND type = 'recovery_channel'"), 5);
    EXPECT_EQ(s->count("games"), 4);
    EXPECT_EQ(s->count("game_servers", "parent_id <> ''"), s->count("game_servers") - 8) << "eight regions, servers below";
    std::size_t attributes = 0;
    for (const auto& g : demo::demoGames()) attributes += g.attributes.size();
    EXPECT_EQ(s->count("attribute_definitions"), static_cast<long long>(attributes));
    for (const auto* control : {"select", "multi_select", "number", "switch", "text", "textarea"})
        EXPECT_GT(s->count("attribute_definitions", std::string("control_type = '") + control + "'"), 0) << control;

    EXPECT_EQ(s->count("game_accounts", inTenant), 300);
    for (const auto* status : {"待上架", "已上架", "出售中", "已售出", "售后中"})
        EXPECT_GT(s->count("game_accounts", inTenant + " AND status = '" + status + "'"), 0) << status;
    for (const auto* standing : {"问题号", "作废号"})
        EXPECT_GT(s->count("game_accounts", inTenant + " AND account_status = '" + standing + "'"), 0) << standing;
    EXPECT_EQ(s->count("game_accounts", inTenant + " AND product_title LIKE '精品账号%'"), 0)
        << "titles read like a dealer's";
    EXPECT_EQ(s->count("game_accounts", inTenant + " AND game_attributes LIKE '%说明%'"), 0) << "text attributes are real phrases";
    EXPECT_GT(s->count("game_account_screenshots", inTenant + " AND purpose = 'cover'"), 100);
    EXPECT_GT(s->count("game_account_changes", inTenant + " AND field = 'sellingPrice'"), 10) << "price cuts in the history";
    EXPECT_GT(s->count("game_account_tags", inTenant), 0);
    EXPECT_EQ(s->count("game_accounts", inTenant + " AND recovery_channel_id <> '' AND recovery_channel_id NOT IN "
                                                   "(SELECT id FROM dictionary_items WHERE " + inTenant + ")"), 0)
        << "accounts name the tenant's own dictionary items";

    // The second run finds everything in place: nothing new, nothing changed, no passwords shown.
    auto before = demoRecords(*s);
    auto second = runDemo(*s);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(demoRecords(*s), before);
    for (const auto& u : usernames) EXPECT_NE(second.out.find("用户名：" + u), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("密码："), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("--reset-passwords"), std::string::npos);

    // The printed logins work through the real sign-in; the administrator lists the whole stock, the employee
    // (account.view without costs) the same accounts.
    ASSERT_EQ(signIn(*s, "demo_admin", "demo_admin", passwords["demo_admin"]), 204);
    auto list = get(*s, "/game-accounts?statuses=all&pageSize=20", "demo_admin");
    ASSERT_EQ(list.status, 200) << list.response.body;
    EXPECT_EQ(list.body["total"], 300);
    ASSERT_EQ(list.body["items"].size(), 20u);
    EXPECT_NE(list.body["items"][0]["productTitle"].get<std::string>().find(' '), std::string::npos);
    auto detail = get(*s, "/game-accounts/" + list.body["items"][0]["id"].get<std::string>(), "demo_admin");
    EXPECT_EQ(detail.status, 200) << detail.response.body;
    // The stores page shows both stores not yet logged in, each with an identity its platform offers.
    auto stores = get(*s, "/channel-accounts", "demo_admin");
    ASSERT_EQ(stores.status, 200) << stores.response.body;
    std::map<std::string, std::string> identities;
    for (const auto& st : stores.body["items"]) {
        identities[st["channelName"].get<std::string>()] = st["accountType"];
        EXPECT_EQ(st["connectionStatus"], "unverified") << st.dump();
        EXPECT_EQ(st["enabled"], true) << st.dump();
    }
    EXPECT_EQ(identities, (std::map<std::string, std::string>{{"螃蟹", "merchant"}, {"盼之", "merchant"}}));
    ASSERT_EQ(signIn(*s, "demo_seller", "demo_seller", passwords["demo_seller"]), 204);
    EXPECT_EQ(get(*s, "/game-accounts?statuses=all&pageSize=1", "demo_seller").body["total"], 300);

    // New passwords on request: printed once more, the old ones stop working and the sessions end.
    auto reset = runDemo(*s, {"--reset-passwords"});
    ASSERT_EQ(reset.status, 0) << reset.err;
    auto renewed = passwordOf(reset.out, "demo_admin");
    ASSERT_FALSE(renewed.empty()) << reset.out;
    EXPECT_NE(renewed, passwords["demo_admin"]);
    EXPECT_EQ(get(*s, "/auth/me", "demo_admin").status, 401);
    EXPECT_EQ(signIn(*s, "old", "demo_admin", passwords["demo_admin"]), 401);
    EXPECT_EQ(signIn(*s, "demo_admin", "demo_admin", renewed), 204);
    EXPECT_EQ(s->count("game_accounts", inTenant), 300);
}

TEST_P(Demo, LeavesWhatTheOperatorChoseAndFillsInLater) {
    WB_SERVICE_OR_SKIP(s, GetParam());
    s->seedCast();
    // A first run without accounts while 盼之 takes no new stores: its store is left out, with the reason. The
    // operator then renames a demo game and switches 盼之 on. The next run leaves the game as the operator made
    // it, opens the missing store and makes the accounts, since the tenant still has none.
    s->exec("UPDATE platforms SET enabled = 0 WHERE code = 'panzhi'");
    auto empty = runDemo(*s, {"--accounts", "0"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_NE(empty.out.find("未建店铺「澄星号铺」：盼之已停用，不能新建店铺"), std::string::npos) << empty.out;
    auto tenant = s->scalar("SELECT id FROM tenants WHERE name = '演示号商'");
    EXPECT_EQ(s->count("stores", "tenant_id = '" + tenant + "'"), 1);
    EXPECT_EQ(s->count("game_accounts", "tenant_id = '" + tenant + "'"), 0);
    s->exec("UPDATE games SET name = '王者荣耀（运营改名）' WHERE code = 'wzry'");
    s->exec("UPDATE platforms SET enabled = 1 WHERE code = 'panzhi'");
    auto again = runDemo(*s, {"--accounts", "20", "--seed", "7"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.find("未建店铺"), std::string::npos) << again.out;
    EXPECT_EQ(s->count("stores", "tenant_id = '" + tenant + "' AND channel_code = 'panzhi'"), 1);
    EXPECT_EQ(s->scalar("SELECT name FROM games WHERE code = 'wzry'"), "王者荣耀（运营改名）");
    EXPECT_EQ(s->count("games"), 4);
    EXPECT_NE(again.out.find("游戏 0 个，账号 20 个"), std::string::npos) << again.out;
    EXPECT_EQ(s->count("game_accounts", "tenant_id = '" + tenant + "'"), 20);
    EXPECT_EQ(s->count("game_accounts", "tenant_id <> '" + tenant + "'"), 0) << "the cast's tenants get none";
}

TEST_P(Demo, ALoginNameOfAnotherTenantIsNotTakenOver) {
    WB_SERVICE_OR_SKIP(s, GetParam());
    s->seedCast();
    s->exec("UPDATE logins SET username = 'demo_buyer' WHERE username = 'tenant_a_clerk'");
    auto r = runDemo(*s);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("demo_buyer 已被其他账号使用"), std::string::npos) << r.err;
    EXPECT_EQ(s->scalar("SELECT tenant_id FROM logins WHERE username = 'demo_buyer'"), s->tenantA);
}

INSTANTIATE_TEST_SUITE_P(Backends, Demo, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

TEST(DemoCommand, RefusesOptionsItDoesNotKnow) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--accounts", "many"}, {"--accounts", "5001"}, {"--accounts"}, {"--seed", "-1"}, {"--size", "3"}, {"stray"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(demo::run(args, out, err), 2) << args[0];
        EXPECT_NE(err.str().find("用法：workbench-service demo"), std::string::npos) << args[0];
        EXPECT_TRUE(out.str().empty()) << args[0];
    }
}

}  // namespace
}  // namespace wb::test
