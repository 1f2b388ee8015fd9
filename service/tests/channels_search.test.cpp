// The stores group of the tenant's quick search: what it finds, how a result reads and where it leads, and
// that it stays within the caller's tenant and right. On both databases.
#include "channels_support.h"

namespace wb::test::stores {
namespace {

class StoreSearch : public ::testing::TestWithParam<Backend> {};

json storesGroupOf(TestService& s, const std::string& q, const std::string& as = "tenant_a_admin") {
    auto a = expectStatus(s, request("GET", "/search?q=" + q, as), 200);
    for (const auto& g : a.body["groups"])
        if (g.value("id", "") == "stores") return g;
    return nullptr;
}

TEST_P(StoreSearch, FindsStoresByNameRemarkOrIdentity) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto first = createStore(s, "tenant_a_admin", {{"storeName", "螃蟹一店"}, {"notes", "主力 shop"}});
    auto second = createStore(s, "tenant_a_admin", {{"storeName", ""}, {"notes", "备用号"}, {"channelCode", "panzhi"}});
    s.exec("UPDATE stores SET external_user_id = 'PX77001', connection_status = 'verified' WHERE id = '" + first + "'");
    s.exec("UPDATE stores SET enabled = 0 WHERE id = '" + second + "'");
    createStore(s, "tenant_b_admin", {{"storeName", "螃蟹乙店"}});

    auto byName = storesGroupOf(s, "%E8%9E%83%E8%9F%B9");  // 螃蟹
    ASSERT_TRUE(byName.is_object());
    EXPECT_EQ(byName["label"], "店铺");
    EXPECT_EQ(byName["total"], 1) << "tenant B's store stays out";
    auto item = byName["items"][0];
    EXPECT_EQ(item["label"], "螃蟹一店");
    EXPECT_EQ(item["description"], "螃蟹 · 已登录");
    EXPECT_EQ(item["path"], "/stores?keyword=%E8%9E%83%E8%9F%B9%E4%B8%80%E5%BA%97");

    auto byIdentity = storesGroupOf(s, "px77");
    ASSERT_TRUE(byIdentity.is_object());
    EXPECT_EQ(byIdentity["items"][0]["match"], "PX77001");

    // Without a name the remark names the store; a stopped store says so.
    auto byRemark = storesGroupOf(s, "%E5%A4%87%E7%94%A8");  // 备用
    ASSERT_TRUE(byRemark.is_object());
    EXPECT_EQ(byRemark["items"][0]["label"], "备用号");
    EXPECT_EQ(byRemark["items"][0]["description"], "盼之 · 已停用");

    EXPECT_TRUE(storesGroupOf(s, "px77", "tenant_a_nobody").is_null()) << "needs platforms.view";
    s.exec("UPDATE stores SET deleted_at = 1 WHERE id = '" + first + "'");
    EXPECT_TRUE(storesGroupOf(s, "px77").is_null()) << "a deleted store is not found";
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreSearch, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::stores
