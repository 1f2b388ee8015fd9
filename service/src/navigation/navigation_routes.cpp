// Recent pages, their platform-wide limit, and saved account-list views. Every list belongs to the caller's
// login in the session's current workspace; nothing in a request names another owner.
#include "navigation/navigation_routes.h"

#include <soci/soci.h>

#include "app/services.h"
#include "navigation/account_views.h"
#include "navigation/navigation_store.h"
#include "navigation/recent_paths.h"
#include "storage/storage.h"

namespace wb::navigation {

Reply getRecentPages(RequestContext& ctx);
Reply recordRecentPage(RequestContext& ctx);
Reply getRecentSettings(RequestContext& ctx);
Reply saveRecentSettings(RequestContext& ctx);
Reply getAccountViews(RequestContext& ctx);
Reply replaceAccountViews(RequestContext& ctx);

}  // namespace wb::navigation

namespace wb {

void bindNavigationRoutes(Router& r) {
    using namespace navigation;
    r.get("/navigation/recent", {.access = Access::Workspace}, getRecentPages);
    r.post("/navigation/recent", {.access = Access::Workspace, .body = BodyKind::Json}, recordRecentPage);
    r.get("/saas/recent-navigation-settings", {.access = Access::Platform, .permission = "platform.settings.view"},
          getRecentSettings);
    r.put("/saas/recent-navigation-settings",
          {.access = Access::Platform, .permission = "platform.settings.manage", .body = BodyKind::Json},
          saveRecentSettings);
    r.get("/navigation/account-views", {.access = Access::Tenant, .permission = "account.view"}, getAccountViews);
    r.put("/navigation/account-views",
          {.access = Access::Tenant, .permission = "account.view", .body = BodyKind::Json}, replaceAccountViews);
}

}  // namespace wb

namespace wb::navigation {

namespace {

Owner ownerOf(const RequestContext& ctx) {
    const auto& who = ctx.who();
    return {who.loginId, who.tenantId};
}

nlohmann::json recentAnswer(const std::vector<std::string>& paths, int limit) {
    return {{"paths", paths}, {"limit", limit}};
}

std::string pathFrom(const nlohmann::json& body) {
    if (!body.is_object()) throw errors::validation("", "请求内容必须是 JSON 对象");
    auto it = body.find("path");
    if (it == body.end() || it->is_null()) throw errors::validation("path", "请提供页面路径");
    if (!it->is_string()) throw errors::validation("path", "页面路径必须是文本");
    auto path = it->get<std::string>();
    if (auto problem = pathProblem(path)) throw errors::validation("path", *problem);
    return path;
}

int limitFrom(const nlohmann::json& body) {
    if (!body.is_object()) throw errors::validation("", "请求内容必须是 JSON 对象");
    auto it = body.find("limit");
    if (it == body.end() || it->is_null()) throw errors::validation("limit", "请输入保留数量");
    if (!it->is_number_integer()) throw errors::validation("limit", "请输入整数");
    auto v = it->get<long long>();
    if (v < kMinRecentLimit) throw errors::validation("limit", "最少 1 条");
    if (v > kMaxRecentLimit) throw errors::validation("limit", "最多 50 条");
    return static_cast<int>(v);
}

}  // namespace

Reply getRecentPages(RequestContext& ctx) {
    auto owner = ownerOf(ctx);
    return ctx.services.storage.read([&](soci::session& sql) {
        int limit = recentLimit(sql);
        return recentAnswer(recentPaths(sql, owner, limit), limit);
    });
}

Reply recordRecentPage(RequestContext& ctx) {
    auto owner = ownerOf(ctx);
    auto path = pathFrom(ctx.body);
    return ctx.services.storage.write([&](soci::session& sql) {
        int limit = recentLimit(sql);
        return recentAnswer(recordVisit(sql, owner, path, limit), limit);
    });
}

Reply getRecentSettings(RequestContext& ctx) {
    int limit = ctx.services.storage.read([](soci::session& sql) { return recentLimit(sql); });
    return nlohmann::json{{"limit", limit}};
}

Reply saveRecentSettings(RequestContext& ctx) {
    int limit = limitFrom(ctx.body);
    ctx.services.storage.write([&](soci::session& sql) { saveRecentLimit(sql, limit); });
    return nlohmann::json{{"limit", limit}};
}

Reply getAccountViews(RequestContext& ctx) {
    auto owner = ownerOf(ctx);
    auto views = ctx.services.storage.read([&](soci::session& sql) { return accountViews(sql, owner); });
    return nlohmann::json{{"views", std::move(views)}};
}

Reply replaceAccountViews(RequestContext& ctx) {
    auto owner = ownerOf(ctx);
    auto views = normaliseAccountViews(ctx.body);
    ctx.services.storage.write([&](soci::session& sql) { saveAccountViews(sql, owner, views); });
    return nlohmann::json{{"views", std::move(views)}};
}

}  // namespace wb::navigation
