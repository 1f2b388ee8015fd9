// What login machines do for stores: the store page of the machine, logins (handed out by the service or started
// on the machine) and reports about a store's session.
#include <soci/soci.h>

#include "agents/agent_routes.h"
#include "channels/channels_feature.h"
#include "channels/store_sessions.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "tools/crypto.h"

namespace wb::channels {

using json = nlohmann::json;

Reply listMachineStores(RequestContext& ctx);
Reply startLogin(RequestContext& ctx, const Context& x);
Reply reportSession(RequestContext& ctx, const Context& x);

void bindMachineStoreRoutes(Router& r, const std::shared_ptr<const Context>& x) {
    const RouteRules rules{.access = Access::Tenant, .permission = "platforms.manage", .body = BodyKind::Json};
    r.get("/agent/stores", {.access = Access::Tenant, .permission = "platforms.manage"}, listMachineStores);
    // Each POST handler holds the shared pointer, so the context lives at least as long as the
    // routes do.
    r.post("/agent/stores/{id}/login", rules, [x](RequestContext& ctx) { return startLogin(ctx, *x); });
    r.post("/agent/stores/{id}/session", rules, [x](RequestContext& ctx) { return reportSession(ctx, *x); });
}

namespace {

// The session a machine reports: {cookie, headers?: {name: value}}.
PlatformSession readSession(const input::Object& in, const char* name) {
    // Values out of bounds are refused here, where sessionFromCurl leaves them out and goes on.
    // Header names keep the machine's spelling instead of being folded.
    auto s = in.object(name, "登录态");
    PlatformSession out;
    out.source = "agent";
    out.cookie = s.text("cookie", {.label = "Cookie", .trim = false, .minChars = 1, .maxChars = 16384});
    if (s.has("headers")) {
        auto headers = s.object("headers", "请求头");
        auto keys = headers.keys();
        if (keys.size() > 20) headers["headers"].fail("请求头最多 20 个");
        for (const auto& k : keys) {
            if (k.empty() || k.size() > 64) headers[k].fail("请求头名称无效");
            out.headers.emplace_back(k, headers.text(k, {.label = k, .maxChars = 4096, .allowEmpty = true}));
        }
    }
    return out;
}

// The limit of 64 matches the one checkSession puts on ids from the platform.
std::string externalId(const input::Object& in) {
    return in.text("externalUserId", {.label = "平台用户 ID", .minChars = 1, .maxChars = 64});
}

}  // namespace

// Describes login work as three callbacks: onClaim starts the login and fills the payload,
// onResult records how it ended, and onDrop handles work that is dropped. Each looks the store up
// afresh by tenant and subject id, since it may have changed or gone in between.
agents::WorkKind loginWork(const std::shared_ptr<const Context>& x) {
    // The hub keeps this kind and the context keeps the hub: the handlers hold a copy of the store secrets, not
    // the context, or neither would ever be freed.
    const StoreSecrets secrets = x->secrets;
    agents::WorkKind k;
    k.name = kLoginStore;
    k.label = "店铺登录";
    // The user completes the platform's login by hand (codes, scans); progress reports extend it.
    k.lease = std::chrono::minutes(10);
    k.announced = true;
    k.onClaim = [secrets](Change& c, const agents::WorkItem& item, const agents::Agent&, json& payload) {
        auto s = lockStore(c.sql, item.tenantId, item.subjectId);
        // The store may have been deleted or disabled while the item waited, so the claim is
        // refused here even though startLogin makes the same test.
        if (!s || !s->active()) return agents::ClaimDecision{false, {}};
        applyLogin(c.sql, secrets, *s, {LoginEvent::MachineStarted}, c.now, c.loginId());
        payload = {{"storeId", s->id},
                   {"channelCode", s->channelCode},
                   {"channelName", s->channelName},
                   {"accountType", s->identity},
                   {"title", s->title()},
                   {"externalUserId", s->externalUserId}};
        // The machine logs in with the saved credentials; handing them out is what the log must show.
        auto account = secrets.open(s->id, field::loginAccount, s->loginAccountSealed);
        auto password = secrets.open(s->id, field::password, s->passwordSealed);
        // Either credential may be missing; its key is then left out of the payload rather than
        // sent empty.
        if (account) payload["loginAccount"] = *account;
        if (password) payload["password"] = *password;
        std::string note;
        // The note is filled only when at least one credential is handed out.
        if (account || password) note = "店铺「" + s->title() + "」的登录凭据";
        return agents::ClaimDecision{true, note};
    };
    k.onResult = [secrets](Change& c, const agents::WorkItem& item, const agents::Agent& agent, const agents::Outcome& outcome) {
        auto s = lockStore(c.sql, item.tenantId, item.subjectId);
        // A store deleted during the login leaves nothing to update, so the result is dropped
        // without an error.
        if (!s) return;
        c.target(s->id, s->title());
        if (!outcome.ok) {
            applyLogin(c.sql, secrets, *s, {LoginEvent::MachineFailed}, c.now, c.loginId());
            return;
        }
        input::Object result(outcome.result, "result");
        // Both reads come before applyLogin, so a malformed result fails before the store's login
        // is touched.
        auto session = readSession(result, "session");
        auto userId = externalId(result);
        // Taken from the store before applyLogin: it is a first login only if neither a user id
        // nor a sealed session was there. A store with an id but no session counts as updated, and
        // if its id goes from "100" to "200" the event names both.
        bool first = s->externalUserId.empty() && !s->sessionSealed;
        applyLogin(c.sql, secrets, *s,
                   {LoginEvent::MachineSucceeded, session, userId,
                    SessionEvent{first ? "登录保存" : "登录更新", "success",
                                 !s->externalUserId.empty() && s->externalUserId != userId
                                     ? "平台用户 ID 由 " + s->externalUserId + " 变为 " + userId
                                     : "",
                                 agent.deviceName}},
                   c.now, c.loginId());
    };
    k.onDrop = [secrets](soci::session& sql, const agents::WorkItem& item, agents::DropReason, std::int64_t now) {
        auto s = findStore(sql, item.tenantId, item.subjectId);
        // Only a store still in connecting is marked failed; one that has moved on, say to
        // verified, keeps its state.
        if (s && s->connectionStatus == status::connecting)
            applyLogin(sql, secrets, *s, {LoginEvent::MachineFailed}, now, "");
    };
    return k;
}

Reply listMachineStores(RequestContext& ctx) {
    const auto& tenantId = ctx.who().tenantId;
    return ctx.storage.read([&](soci::session& sql) {
        // The machine check comes first, so the list is built only for a caller that passes it.
        agents::requireMachine(ctx, sql);
        auto items = json::array();
        for (const auto& s : storesOf(sql, tenantId)) items.push_back(toMachineJson(s));
        return Reply(json{{"items", std::move(items)}});
    });
}

Reply startLogin(RequestContext& ctx, const Context& x) {
    const auto& who = ctx.who();
    auto reply = change(ctx, "登录机开始店铺登录", [&](Change& c) {
        // The store is locked before openFor, so the look for open work and the enqueue are done
        // under one lock and two machines starting together don't queue the login twice.
        auto s = lockStore(c.sql, who.tenantId, ctx.param("id"));
        if (!s) throw ApiError(codes::notFound, "店铺不存在或已被删除");
        auto machine = agents::requireMachine(ctx, c.sql);
        // onClaim would refuse an inactive store too, but a refused claim surfaces as storeBusy;
        // this test gives the real reason.
        if (!s->active()) throw ApiError(codes::channelDisabled, "店铺已停用或平台已停用，不能登录");
        agents::WorkItem item;
        auto open = agents::openFor(c.sql, who.tenantId, kLoginStore, s->id);
        if (open.empty()) {
            item.id = agents::enqueue(c.sql,
                                      {.tenantId = who.tenantId, .kind = kLoginStore, .subjectId = s->id,
                                       .payload = {{"storeId", s->id}}, .createdBy = who.loginId},
                                      c.now);
        } else {
            // Open work is taken up instead of queued again, so a login already waiting for this
            // store and one started on the machine share one item.
            item = open.front();
        }
        if (!agents::claimItem(c, *x.hub, machine, item)) throw ApiError(codes::storeBusy);
        c.target(s->id, s->title());
        return Reply(agents::toJson(item));
    });
    return reply;
}

Reply reportSession(RequestContext& ctx, const Context& x) {
    auto in = input::body(ctx);
    // Read before change is called, because it picks the title passed there.
    auto state = in.choice("state", {.label = "登录态", .allowed = {"refreshed", "lost"}});
    const auto& who = ctx.who();
    change(ctx, state == "refreshed" ? "登录机刷新店铺登录态" : "登录机报告店铺登录失效", [&](Change& c) {
        auto s = lockStore(c.sql, who.tenantId, ctx.param("id"));
        if (!s) throw ApiError(codes::notFound, "店铺不存在或已被删除");
        auto machine = agents::requireMachine(ctx, c.sql);
        c.target(s->id, s->title());
        if (state == "refreshed") {
            auto session = readSession(in, "session");
            std::optional<std::string> userId;
            if (in.has("externalUserId")) userId = externalId(in);
            // A refresh can't revive a lost login: an expired store has to log in again through
            // startLogin. The connecting state is accepted besides verified, so a refresh may
            // arrive while a login is under way.
            if (s->connectionStatus != status::verified && s->connectionStatus != status::connecting)
                throw ApiError(codes::conflict, "店铺当前未登录，请先在登录机登录");
            applyLogin(c.sql, x.secrets, *s, {LoginEvent::Refreshed, session, userId,
                                              SessionEvent{"Cookie 刷新", "success", "", machine.deviceName}},
                       c.now, who.loginId);
            return;
        }
        auto message = in.optionalText("message", {.label = "说明", .maxChars = 200}).value_or("");
        // Worked out before applyLogin, from the status the store had when the report came.
        // nextLoginState tells where SessionLost would lead: if a verified store goes to expired,
        // losing is true; if it is already expired, losing is false, so a repeated report is still
        // applied but sends no second notice.
        bool losing = s->connectionStatus != status::expired &&
                      nextLoginState(s->login(), LoginEvent::SessionLost).status == status::expired;
        applyLogin(c.sql, x.secrets, *s, {LoginEvent::SessionLost, std::nullopt, std::nullopt,
                                          SessionEvent{"登录失效", "failure", message, machine.deviceName}},
                   c.now, who.loginId);
        if (losing) noticeLoginLost(c.sql, *s, message, c.now);
    });
    return Reply::noContent();
}

}  // namespace wb::channels
