// The notice inbox. The tenant and the platform paths share their handlers: the inbox is always the one of
// the caller's login in the session's current workspace.
#include "notifications/notification_routes.h"

#include "core/change.h"
#include "core/router.h"
#include "notifications/notice_admin.h"
#include "notifications/notices.h"

namespace wb::notices {

Reply listNotices(RequestContext& ctx);
Reply readNotice(RequestContext& ctx);
Reply readAllNotices(RequestContext& ctx);

// Both path families bind the same three handlers and differ only in the access they ask for, so a
// change to a handler shows in both workspaces.
void bindRoutes(Router& r) {
    const auto everyone = Permission::everyone();
    r.get("/notifications", {.access = Access::Tenant, .permission = everyone}, listNotices);
    r.post("/notifications/{id}/actions/read", {.access = Access::Tenant, .permission = everyone}, readNotice);
    r.post("/notifications/actions/read-all", {.access = Access::Tenant, .permission = everyone}, readAllNotices);
    r.get("/saas/notifications", {.access = Access::Platform, .permission = everyone}, listNotices);
    r.post("/saas/notifications/{id}/actions/read", {.access = Access::Platform, .permission = everyone}, readNotice);
    r.post("/saas/notifications/actions/read-all", {.access = Access::Platform, .permission = everyone}, readAllNotices);
}

Feature feature() {
    return {.name = "notifications", .routes = bindRoutes, .tenantSearch = {reportsGroup}, .adminVerbs = {notifyVerb()}};
}

namespace {
// Login and tenant both come from the session, never from the path or the query, so a request
// cannot name another inbox.
Inbox inboxOf(const RequestContext& ctx) {
    const auto& who = ctx.who();
    return {who.loginId, who.tenantId};
}
}  // namespace

Reply listNotices(RequestContext& ctx) {
    auto inbox = inboxOf(ctx);
    // The query is read before the storage read starts. The same inboxList() must serve here and
    // in list::run, since the request is read against that definition.
    auto request = list::read(input::query(ctx), inboxList(), ctx.storage.dialect());
    return ctx.storage.read([&](soci::session& sql) {
        auto page = list::run(sql, inboxList(), request, {inbox.loginId, inbox.tenantId}, fromRow);
        auto answer = list::answer(page, toJson);
        // Counted in the same read as the page. It gets only the inbox, not the request, so paging
        // or filtering the list does not change the number.
        answer["unread"] = unreadCount(sql, inbox);
        return Reply(std::move(answer));
    });
}

// Reading one's own notices is bookkeeping, not an operation anyone audits: no log entry.
Reply readNotice(RequestContext& ctx) {
    auto inbox = inboxOf(ctx);
    change(ctx, "标记通知已读", [&](Change& c) {
        c.skipLog();
        // The id comes from the path, so the inbox goes with it; a false result becomes a
        // not-found answer.
        if (!markRead(c.sql, inbox, ctx.param("id"), c.now)) throw ApiError(codes::notFound, "通知不存在或已被删除");
    });
    return Reply::noContent();
}

Reply readAllNotices(RequestContext& ctx) {
    auto inbox = inboxOf(ctx);
    change(ctx, "全部通知标为已读", [&](Change& c) {
        c.skipLog();
        // The outcome is not looked at, so an inbox with nothing unread gets the same empty
        // answer.
        markAllRead(c.sql, inbox, c.now);
    });
    return Reply::noContent();
}

}  // namespace wb::notices
