// Store sync: the stores a sync offers with their sync state, starting a sync as work for the tenant's login
// machine, and what it refuses with nothing written. On both databases.
#include "channels_support.h"

namespace wb::test::stores {
namespace {

class StoreSync : public ::testing::TestWithParam<Backend> {};

json syncStore(TestService& s, const std::string& id, const std::string& as = "tenant_a_admin") {
    auto a = expectStatus(s, request("GET", "/account-sync/stores", as), 200);
    for (const auto& item : a.body["items"])
        if (item.value("id", "") == id) return item;
    return nullptr;
}

void logIn(TestService& s, const std::string& id, const std::string& user) {
    s.exec("UPDATE stores SET connection_status = 'verified', external_user_id = '" + user + "' WHERE id = '" + id + "'");
}

TEST_P(StoreSync, ASyncIsQueuedForTheMachineAndShowsItsState) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto id = createStore(s);
    logIn(s, id, "PX1");
    s.exec("DELETE FROM agent_work");  // the login queued for the new store

    auto listed = syncStore(s, id);
    ASSERT_TRUE(listed.is_object());
    EXPECT_EQ(listed["channelName"], "螃蟹");
    EXPECT_EQ(listed["connectionStatus"], "verified");
    EXPECT_EQ(listed["externalUserId"], "PX1");
    EXPECT_EQ(listed["syncStatus"], "");
    EXPECT_EQ(listed["channelEnabled"], true);

    expectStatus(s, request("POST", "/account-sync/stores/" + id + "/sync", "tenant_a_admin"), 204);
    EXPECT_EQ(syncStore(s, id)["syncStatus"], "排队");
    EXPECT_EQ(s.count("operation_logs", "summary LIKE '同步店铺账号%'"), 1);
    auto again = expectStatus(s, request("POST", "/account-sync/stores/" + id + "/sync", "tenant_a_admin"), 409);
    EXPECT_EQ(again.body["message"], "该店铺正在同步，请等待完成");
    EXPECT_EQ(s.count("agent_work", "kind = 'sync-inventory'"), 1);

    // The machine takes it with what names the store on the platform, and finishes it.
    auto machine = registerMachine(s, "tenant_a_admin", "前台电脑");
    auto items = machine.poll();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["kind"], "sync-inventory");
    EXPECT_EQ(items[0]["payload"]["externalUserId"], "PX1");
    EXPECT_EQ(items[0]["payload"]["channelCode"], "pangxie");
    EXPECT_FALSE(items[0]["payload"].contains("password"));
    EXPECT_EQ(syncStore(s, id)["syncStatus"], "执行中");
    EXPECT_EQ(machine.finish(items[0]["id"], json{{"ok", true}, {"result", {{"products", json::array()}}}}).status, 204);
    EXPECT_EQ(syncStore(s, id)["syncStatus"], "");
    // That the sync record then keeps the stopped store from being deleted is a row of the store refusals
    // (channels_api.test.cpp), where nothing written is checked too.
}

TEST_P(StoreSync, RefusalsWriteNothing) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto unverified = createStore(s);
    auto stopped = createStore(s, "tenant_a_admin", {{"storeName", "停用店"}});
    logIn(s, stopped, "PX2");
    s.exec("UPDATE stores SET enabled = 0 WHERE id = '" + stopped + "'");
    auto offPlatform = createStore(s, "tenant_a_admin", {{"channelCode", "panzhi"}});
    logIn(s, offPlatform, "PZ3");
    s.exec("UPDATE platforms SET enabled = 0 WHERE code = 'panzhi'");
    auto ofB = createStore(s, "tenant_b_admin");
    logIn(s, ofB, "PX4");

    struct Case {
        std::string name, as, store;
        int status;
        std::string message;
    };
    std::vector<Case> cases = {
        {"not_logged_in", "tenant_a_admin", unverified, 409, "店铺未登录，请先在登录机登录店铺"},
        {"stopped", "tenant_a_admin", stopped, 409, "店铺已停用，不能同步"},
        {"platform_switched_off", "tenant_a_admin", offPlatform, 409, "店铺已停用，不能同步"},
        {"another_tenants_store", "tenant_a_admin", ofB, 404, "店铺不存在或已被删除"},
        {"without_platforms_sync", "tenant_a_nobody", unverified, 403, ""},
    };
    auto work = s.snapshot("agent_work");
    auto logs = s.snapshot("operation_logs");
    for (const auto& c : cases) {
        auto a = s.call(request("POST", "/account-sync/stores/" + c.store + "/sync", c.as));
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.response.body;
        if (!c.message.empty()) EXPECT_EQ(a.body.value("message", ""), c.message) << c.name;
        EXPECT_EQ(s.snapshot("agent_work"), work) << c.name;
        EXPECT_EQ(s.snapshot("operation_logs"), logs) << c.name;
    }
    // The list shows the tenant's own stores only, stopped ones included (the dialog marks them).
    auto a = expectStatus(s, request("GET", "/account-sync/stores", "tenant_a_admin"), 200);
    EXPECT_EQ(a.body["items"].size(), 3u);
    EXPECT_TRUE(syncStore(s, ofB).is_null());
    EXPECT_EQ(syncStore(s, offPlatform)["channelEnabled"], false);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreSync, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::stores
