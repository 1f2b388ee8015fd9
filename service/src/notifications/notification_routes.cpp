// The notice inbox. The tenant and the platform paths share their handlers: the inbox is always the one of
// the caller's login in the session's current workspace.
#include "notifications/notification_routes.h"

#include <soci/soci.h>

#include "app/services.h"
#include "notifications/notices.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::notices {

Reply listNotices(RequestContext& ctx);
Reply readNotice(RequestContext& ctx);
Reply readAllNotices(RequestContext& ctx);

}  // namespace wb::notices

namespace wb {

void bindNotificationRoutes(Router& r) {
    r.get("/notifications", {.access = Access::Tenant}, notices::listNotices);
    r.post("/notifications/{id}/actions/read", {.access = Access::Tenant}, notices::readNotice);
    r.post("/notifications/actions/read-all", {.access = Access::Tenant}, notices::readAllNotices);
    r.get("/saas/notifications", {.access = Access::Platform}, notices::listNotices);
    r.post("/saas/notifications/{id}/actions/read", {.access = Access::Platform}, notices::readNotice);
    r.post("/saas/notifications/actions/read-all", {.access = Access::Platform}, notices::readAllNotices);
}

}  // namespace wb

namespace wb::notices {

namespace {

constexpr int kDefaultPageSize = 20;
constexpr int kMaxPageSize = 100;

Inbox inboxOf(const RequestContext& ctx) {
    const auto& who = ctx.who();
    return {who.loginId, who.tenantId};
}

// A whole-number query value within [min, max]; absent or empty gives fallback.
int integerQuery(const RequestContext& ctx, const char* name, int min, int max, int fallback) {
    auto text = ctx.queryValue(name).value_or("");
    if (text.empty()) return fallback;
    long long value = 0;
    bool digits = text.size() <= 9;
    for (char c : text) {
        if (c < '0' || c > '9') digits = false;
        else value = value * 10 + (c - '0');
    }
    if (!digits || value < min || value > max)
        throw errors::validation(name, std::string(name) + " 应为 " + std::to_string(min) + " 到 " +
                                           std::to_string(max) + " 之间的整数");
    return static_cast<int>(value);
}

StatusFilter statusFrom(const RequestContext& ctx) {
    auto status = ctx.queryValue("status").value_or("");
    if (status.empty()) return StatusFilter::All;
    if (status == "unread") return StatusFilter::Unread;
    if (status == "read") return StatusFilter::Read;
    throw errors::validation("status", "通知状态只能是 unread 或 read");
}

}  // namespace

Reply listNotices(RequestContext& ctx) {
    auto status = statusFrom(ctx);
    int page = integerQuery(ctx, "page", 1, 1000000, 1);
    int pageSize = integerQuery(ctx, "pageSize", 1, kMaxPageSize, kDefaultPageSize);
    auto inbox = inboxOf(ctx);
    auto result = ctx.services.storage.read([&](soci::session& sql) { return list(sql, inbox, status, page, pageSize); });
    nlohmann::json items = nlohmann::json::array();
    for (const auto& n : result.items) items.push_back(toJson(n));
    return nlohmann::json{{"items", std::move(items)}, {"total", result.total}, {"unread", result.unread}};
}

Reply readNotice(RequestContext& ctx) {
    auto inbox = inboxOf(ctx);
    const auto& id = ctx.param("id");
    bool found = ctx.services.storage.write(
        [&](soci::session& sql) { return markRead(sql, inbox, id, tools::nowMillis()); });
    if (!found) throw errors::notFound("通知不存在或已被删除");
    return Reply::noContent();
}

Reply readAllNotices(RequestContext& ctx) {
    auto inbox = inboxOf(ctx);
    ctx.services.storage.write([&](soci::session& sql) { markAllRead(sql, inbox, tools::nowMillis()); });
    return Reply::noContent();
}

}  // namespace wb::notices
