// Recent pages, their platform-wide limit, and saved account-list views. Every list belongs to the caller's
// login in the session's current workspace; nothing in a request names another owner.
#include "navigation/navigation_routes.h"

#include "core/change.h"
#include "core/router.h"
#include "navigation/account_views.h"
#include "navigation/navigation_store.h"
#include "navigation/recent_paths.h"

namespace wb::navigation {

// Declared ahead because bindRoutes refers to the handlers before their definitions further down.
Reply getRecentPages(RequestContext& ctx);
Reply recordRecentPage(RequestContext& ctx);
Reply getRecentSettings(RequestContext& ctx);
Reply saveRecentSettings(RequestContext& ctx);
Reply getAccountViews(RequestContext& ctx);
Reply replaceAccountViews(RequestContext& ctx);

// The access level differs by group: recent pages work in any workspace, their limit belongs to
// the platform, and saved views need a tenant. Replacing the views asks for the same permission as
// reading them, since a caller changes nothing but their own list.
void bindRoutes(Router& r) {
    r.get("/navigation/recent", {.access = Access::Workspace, .permission = Permission::everyone()}, getRecentPages);
    r.post("/navigation/recent", {.access = Access::Workspace, .permission = Permission::everyone(), .body = BodyKind::Json},
           recordRecentPage);
    r.get("/saas/recent-navigation-settings", {.access = Access::Platform, .permission = "platform.settings.view"},
          getRecentSettings);
    r.put("/saas/recent-navigation-settings",
          {.access = Access::Platform, .permission = "platform.settings.manage", .body = BodyKind::Json},
          saveRecentSettings);
    r.get("/navigation/account-views", {.access = Access::Tenant, .permission = "account.view"}, getAccountViews);
    r.put("/navigation/account-views",
          {.access = Access::Tenant, .permission = "account.view", .body = BodyKind::Json}, replaceAccountViews);
}

Feature feature() { return {.name = "navigation", .routes = bindRoutes}; }

namespace {

// Both members are strings filled by position, so swapping them would still compile and would
// address the wrong rows.
Owner ownerOf(const RequestContext& ctx) {
    const auto& who = ctx.who();
    return {who.loginId, who.tenantId};
}

nlohmann::json recentAnswer(const std::vector<std::string>& paths, int limit) {
    return {{"paths", paths}, {"limit", limit}};
}

// The path is not trimmed: " /accounts" reaches pathProblem with its leading space and is refused
// instead of being quietly corrected.
std::string readPath(const input::Object& in) {
    auto v = in["path"];
    // The length rule is pathProblem's, in bytes.
    auto path = v.text({.label = "页面路径", .trim = false, .maxChars = 10 * kMaxPathBytes, .missing = "请提供页面路径"});
    if (auto problem = pathProblem(path)) v.fail(*problem);
    return path;
}

int readLimit(const input::Object& in) {
    auto v = in["limit"];
    if (!v.given()) v.fail("请输入保留数量");
    // Refuses 5.0 and "5" alike: the test looks at the JSON type, not at whether the value happens
    // to be whole.
    if (!v.json().is_number_integer()) v.fail("请输入整数");
    // JSON numbers above the signed 64-bit range are held as unsigned. Comparing them as such
    // gives 18446744073709551615 the same answer as 51, before integer() has to produce a signed
    // value.
    if (v.json().is_number_unsigned() && v.json().get<std::uint64_t>() > kMaxRecentLimit) v.fail("最多 50 条");
    auto limit = v.integer({.label = "保留数量"});
    if (limit < kMinRecentLimit) v.fail("最少 1 条");
    if (limit > kMaxRecentLimit) v.fail("最多 50 条");
    return static_cast<int>(limit);
}

}  // namespace

Reply getRecentPages(RequestContext& ctx) {
    auto owner = ownerOf(ctx);
    // The limit and the list are read in one callback on the same session, and the limit is
    // applied to the list as well as reported beside it.
    return ctx.storage.read([&](soci::session& sql) {
        int limit = recentLimit(sql);
        return Reply(recentAnswer(recentPaths(sql, owner, limit), limit));
    });
}

// A visited page is the caller's own history, not an operation: no log entry.
Reply recordRecentPage(RequestContext& ctx) {
    auto owner = ownerOf(ctx);
    // Checked before change() is entered, so a malformed path is refused without starting the
    // write.
    auto path = readPath(input::body(ctx));
    return change(ctx, "记录最近访问", [&](Change& c) {
        c.skipLog();
        int limit = recentLimit(c.sql);
        // recordVisit must run in a write transaction, which is why it is called inside change()
        // and on its session. The answer has the same shape as that of getRecentPages, so the
        // client needs no second request.
        return Reply(recentAnswer(recordVisit(c.sql, owner, path, limit), limit));
    });
}

Reply getRecentSettings(RequestContext& ctx) {
    int limit = ctx.storage.read([](soci::session& sql) { return recentLimit(sql); });
    return nlohmann::json{{"limit", limit}};
}

Reply saveRecentSettings(RequestContext& ctx) {
    int limit = readLimit(input::body(ctx));
    return change(ctx, "修改最近访问保留数量", [&](Change& c) {
        c.summarise("最近访问保留数量改为 " + std::to_string(limit) + " 条");
        // Also shortens the stored lists of all owners, so lowering the limit drops their older
        // entries for good; raising it again doesn't bring them back.
        saveRecentLimit(c.sql, limit);
        return Reply(nlohmann::json{{"limit", limit}});
    });
}

Reply getAccountViews(RequestContext& ctx) {
    auto owner = ownerOf(ctx);
    auto views = ctx.storage.read([&](soci::session& sql) { return accountViews(sql, owner); });
    return nlohmann::json{{"views", std::move(views)}};
}

Reply replaceAccountViews(RequestContext& ctx) {
    auto owner = ownerOf(ctx);
    auto views = readAccountViews(input::body(ctx));
    return change(ctx, "保存常用筛选", [&](Change& c) {
        c.skipLog();  // the caller's own saved views
        saveAccountViews(c.sql, owner, views);
        // Returns the list as it was reduced for storage, with names trimmed and repeated columns
        // gone, which may differ from what the client sent.
        return Reply(nlohmann::json{{"views", views}});
    });
}

}  // namespace wb::navigation
