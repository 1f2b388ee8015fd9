// Store sync: the stores a sync can read (GET /account-sync/stores) and starting one (POST …/{id}/sync). A sync
// is work for the tenant's login machine, which reads the store's products on the platform where the store is
// logged in; while it is queued or running the store shows 排队 / 执行中.
#include <soci/soci.h>

#include "channels/channels_feature.h"
#include "core/change.h"
#include "core/router.h"
#include "storage/sql.h"

namespace wb::channels {

using json = nlohmann::json;

namespace {

// A sync nobody took within this long is given up; the user starts it again.
constexpr std::int64_t kSyncWaitMillis = 3'600'000;

std::string syncStatusOf(soci::session& sql, const std::string& tenantId, const std::string& storeId) {
    auto open = agents::openFor(sql, tenantId, kSyncInventory, storeId);
    if (open.empty()) return "";
    for (const auto& w : open)
        if (w.status == "leased") return "执行中";
    return "排队";
}

json syncStoreJson(const Store& s, const std::string& iconUrl, const std::string& syncStatus) {
    return {{"id", s.id},
            {"channelCode", s.channelCode},
            {"channelName", s.channelName},
            {"storeName", s.storeName},
            {"notes", s.notes},
            {"externalUserId", s.externalUserId},
            {"accountType", s.identity},
            {"iconUrl", iconUrl},
            {"enabled", s.enabled},
            {"channelEnabled", s.channelEnabled},
            {"connectionStatus", s.connectionStatus},
            {"syncStatus", syncStatus}};
}

Reply listSyncStores(RequestContext& ctx) {
    const auto& tenantId = ctx.who().tenantId;
    return ctx.storage.read([&](soci::session& sql) {
        std::map<std::string, std::string> icons;
        for (const auto& p : platforms(sql)) icons[p.code] = p.iconUrl;
        auto items = json::array();
        for (const auto& s : storesOf(sql, tenantId)) {
            if (!storePlatform(s.channelCode)) continue;
            items.push_back(syncStoreJson(s, icons[s.channelCode], syncStatusOf(sql, tenantId, s.id)));
        }
        return Reply(json{{"items", std::move(items)}});
    });
}

Reply startSync(RequestContext& ctx, const Context& x) {
    const auto& who = ctx.who();
    change(ctx, "同步店铺账号", [&](Change& c) {
        auto s = lockStore(c.sql, who.tenantId, ctx.param("id"));
        if (!s || !storePlatform(s->channelCode)) throw ApiError(codes::notFound, "店铺不存在或已被删除");
        if (!s->active()) throw ApiError(codes::conflict, "店铺已停用，不能同步");
        if (s->connectionStatus != status::verified) throw ApiError(codes::conflict, "店铺未登录，请先在登录机登录店铺");
        if (!agents::openFor(c.sql, who.tenantId, kSyncInventory, s->id).empty())
            throw ApiError(codes::conflict, "该店铺正在同步，请等待完成");
        agents::enqueue(c.sql,
                        {.tenantId = who.tenantId,
                         .kind = kSyncInventory,
                         .subjectId = s->id,
                         .payload = {{"storeId", s->id}},
                         .expiresAt = c.now + kSyncWaitMillis,
                         .createdBy = who.loginId,
                         .single = true},
                        c.now);
        c.target(s->id, s->title());
    });
    x.hub->notify(who.tenantId);
    return Reply::noContent();
}

}  // namespace

void bindStoreSyncRoutes(Router& r, const std::shared_ptr<const Context>& x) {
    r.get("/account-sync/stores", {.access = Access::Tenant, .permission = "platforms.sync"}, listSyncStores);
    r.post("/account-sync/stores/{id}/sync", {.access = Access::Tenant, .permission = "platforms.sync"},
           [x](RequestContext& ctx) { return startSync(ctx, *x); });
}

agents::WorkKind syncWork() {
    agents::WorkKind k;
    k.name = kSyncInventory;
    k.label = "同步店铺账号";
    // Reading a store's products takes a while; progress reports extend it.
    k.lease = std::chrono::minutes(10);
    k.announced = true;
    // The machine gets what names the store on the platform; a store stopped or logged out meanwhile is skipped.
    k.onClaim = [](Change& c, const agents::WorkItem& item, const agents::Agent&, json& payload) {
        auto s = findStore(c.sql, item.tenantId, item.subjectId);
        if (!s || !s->active() || s->connectionStatus != status::verified) return agents::ClaimDecision{.deliver = false};
        payload = {{"storeId", s->id},
                   {"channelCode", s->channelCode},
                   {"channelName", s->channelName},
                   {"accountType", s->identity},
                   {"externalUserId", s->externalUserId},
                   {"title", s->title()}};
        return agents::ClaimDecision{};
    };
    return k;
}

StoreUsage syncRecords() {
    return {"同步记录", [](soci::session& sql, const std::string& tenantId, const std::string& storeId) {
                return storage::exists(sql, storage::Sql("SELECT 1 FROM agent_work WHERE tenant_id = ")
                                                .bind(tenantId)
                                                .text(" AND kind = ")
                                                .bind(kSyncInventory)
                                                .text(" AND subject_id = ")
                                                .bind(storeId));
            }};
}

}  // namespace wb::channels
