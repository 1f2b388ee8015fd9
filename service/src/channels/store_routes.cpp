// The trading platforms tenants read and their stores: list, create, edit (with enabling and stopping), delete and
// the import of a login session copied from the browser.
#include <soci/soci.h>

#include "channels/channels_feature.h"
#include "channels/curl_session.h"
#include "channels/store_input.h"
#include "channels/store_sessions.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "tools/crypto.h"

namespace wb::channels {

using json = nlohmann::json;

Reply listPlatforms(RequestContext& ctx);
Reply listStores(RequestContext& ctx);
Reply createStore(RequestContext& ctx, const Context& x);
Reply importSession(RequestContext& ctx, const Context& x);
Reply updateStore(RequestContext& ctx, const Context& x);
Reply deleteStore(RequestContext& ctx, const Context& x);

// The handlers that need the context capture the shared_ptr by value, so the routes keep it alive;
// a captured reference could dangle after this function returns.
void bindStoreRoutes(Router& r, const std::shared_ptr<const Context>& x) {
    // Names, icons and switches only: every page that shows a platform reads it.
    r.get("/platforms", {.access = Access::Workspace, .permission = Permission::everyone()}, listPlatforms);
    r.get("/channel-accounts", {.access = Access::Tenant, .permission = "platforms.view"}, listStores);
    r.post("/channel-accounts", {.access = Access::Tenant, .permission = "platforms.manage", .body = BodyKind::Json},
           [x](RequestContext& ctx) { return createStore(ctx, *x); });
    // The pasted request may be 64 K characters, and the platform is asked before anything is saved.
    r.post("/channel-accounts/session-import",
           {.access = Access::Tenant, .permission = "platforms.manage", .body = BodyKind::Json, .bodyLimit = 512 * 1024,
            .lane = Lane::Slow},
           [x](RequestContext& ctx) { return importSession(ctx, *x); });
    r.patch("/channel-accounts/{id}", {.access = Access::Tenant, .permission = "platforms.manage", .body = BodyKind::Json},
            [x](RequestContext& ctx) { return updateStore(ctx, *x); });
    r.del("/channel-accounts/{id}", {.access = Access::Tenant, .permission = "platforms.manage"},
          [x](RequestContext& ctx) { return deleteStore(ctx, *x); });
}

namespace {

// Stores only on the platforms that take them, and only while the platform is switched on.
Platform storePlatformOrRefuse(soci::session& sql, const std::string& code, const char* doing) {
    auto platform = findPlatform(sql, code);
    // An unknown code and a platform that takes no stores get the same answer, tied to the
    // channelCode field. A platform that is merely switched off gets its own code, and `doing`
    // completes that message with what was attempted.
    if (!platform || !storePlatform(code)) throw ApiError(codes::invalid, "该平台不能接入店铺", "channelCode");
    if (!platform->enabled) throw ApiError(codes::channelDisabled, platform->name + "已停用，不能" + doing);
    return *platform;
}

// Compared with >= before an insert: with 999 stores one more goes in, with 1000 it is refused.
// Deleting a store makes room again.
constexpr std::int64_t kStoresPerTenant = 1000;
// A login queued for a new store waits this long for a login machine; after that the user starts it there.
constexpr std::int64_t kLoginWaitMillis = 2 * 3'600'000;

// Works on the session of the change, so the login is queued together with the store it is for.
// The payload holds the id alone, no credentials. `now` must be in milliseconds, as the wait added
// to it is 7,200,000.
void queueLogin(soci::session& sql, const Store& store, const std::string& by, std::int64_t now) {
    agents::enqueue(sql,
                    {.tenantId = store.tenantId,
                     .kind = kLoginStore,
                     .subjectId = store.id,
                     .payload = {{"storeId", store.id}},
                     .expiresAt = now + kLoginWaitMillis,
                     .createdBy = by,
                     .single = true},
                    now);
}

// Serves two callers: updateStore wants the columns to write, addStore wants the sealed values in
// its record. A field absent from the input adds nothing, so an edit without a password keeps the
// stored one. The account and its mask are set together, or the mask shown would belong to another
// account.
void sealCredentials(const StoreSecrets& secrets, const StoreInput& in, const std::string& storeId, storage::Columns& set,
                     Store* record = nullptr) {
    if (in.loginAccount) {
        auto sealed = secrets.seal(storeId, field::loginAccount, *in.loginAccount);
        auto masked = maskAccount(*in.loginAccount);
        set.emplace_back("login_account_enc", sealed);
        set.emplace_back("login_account_masked", masked);
        // The comma keeps both assignments under the one if.
        if (record) record->loginAccountSealed = sealed, record->loginAccountMasked = masked;
    }
    if (in.password) {
        auto sealed = secrets.seal(storeId, field::password, *in.password);
        set.emplace_back("password_enc", sealed);
        if (record) record->passwordSealed = sealed;
    }
}

// For entries caused by a user's request: the result is success and no agent is named. Callers
// write them after the step they describe, in the same transaction.
SessionEvent trail(const char* event, std::string message = {}) { return {event, "success", std::move(message), ""}; }

}  // namespace

Reply listPlatforms(RequestContext& ctx) {
    return ctx.storage.read([&](soci::session& sql) {
        auto items = json::array();
        for (const auto& p : platforms(sql)) items.push_back(tenantView(p));
        return Reply(json{{"items", std::move(items)}});
    });
}

// Reading and running must use the same declaration, since the request is interpreted by it. The
// tenant id supplies the value for its one scope column, s.tenant_id.
Reply listStores(RequestContext& ctx) {
    auto request = list::read(input::query(ctx), storeList(), ctx.storage.dialect());
    const auto& tenantId = ctx.who().tenantId;
    return ctx.storage.read([&](soci::session& sql) {
        return Reply(list::answer(list::run(sql, storeList(), request, {tenantId}, storeFromRow),
                                  [](const Store& s) { return toJson(s); }));
    });
}

// Runs inside the caller's change, with both refusals before the first write. The connection
// status is left at its default, unverified, as nobody has logged in yet.
Store addStore(Change& c, const StoreSecrets& secrets, const StoreInput& in) {
    auto platform = storePlatformOrRefuse(c.sql, in.channelCode.value_or(""), "新建店铺");
    if (countStores(c.sql, c.tenantId()) >= kStoresPerTenant)
        throw ApiError(codes::conflict, "店铺数量已达上限（" + std::to_string(kStoresPerTenant) + " 个）");
    Store s;
    s.id = tools::newId();
    s.tenantId = c.tenantId();
    s.channelCode = platform.code;
    s.channelName = platform.name;
    s.channelEnabled = platform.enabled;
    s.identity = effectiveIdentity(platform.code, in.accountType.value_or("merchant"));
    s.storeName = in.storeName.value_or("");
    s.notes = in.notes.value_or("");
    s.enabled = in.enabled.value_or(true);
    s.sellerPhone = in.sellerPhone.value_or("");
    s.contactQq = in.contactQq.value_or("");
    s.contactWechat = in.contactWechat.value_or("");
    // Uses the identity settled above, not the one asked for, so it must come after it.
    s.subAccountId = effectiveSubAccount(s.identity, in.subAccountId.value_or(""));
    s.distribution = in.distribution;
    // Required by sealCredentials but not used: insertStore takes the sealed values from the
    // record.
    storage::Columns ignored;
    sealCredentials(secrets, in, s.id, ignored, &s);
    insertStore(c.sql, s, c.loginId(), c.now);
    recordEvent(c.sql, s, trail("新建店铺"), c.now);
    // A store created stopped gets no login queued, and updateStore does not queue one when it is
    // enabled later.
    if (s.enabled) queueLogin(c.sql, s, c.loginId(), c.now);
    return s;
}

Reply createStore(RequestContext& ctx, const Context& x) {
    auto in = readStoreInput(input::body(ctx), true);
    const auto& who = ctx.who();
    auto reply = change(ctx, "新建店铺", [&](Change& c) {
        auto s = addStore(c, x.secrets, in);
        c.target(s.id, s.title());
        // Read back instead of answering with s, whose updatedAt is still 0; the row has the real
        // time and the platform's joined fields.
        return Reply(toJson(*findStore(c.sql, who.tenantId, s.id)), 201);
    });
    // Comes after change() has returned, so whoever is notified can find the store and its queued
    // login. If the change throws, nobody is notified.
    x.hub->notify(who.tenantId);
    return reply;
}

// Works in three stages: a short read for the platform, then parsing and the request to the
// platform, then the change that saves. The slow request sits between the two database steps so
// that no transaction stays open while it waits.
Reply importSession(RequestContext& ctx, const Context& x) {
    auto in = readSessionImport(input::body(ctx));
    const auto& who = ctx.who();
    auto platform = ctx.storage.read([&](soci::session& sql) { return storePlatformOrRefuse(sql, in.channelCode, "新建店铺"); });
    auto parsed = parseCurl(in.curl);
    if (!parsed.request) throw ApiError(codes::invalid, parsed.error, "curl");
    auto session = sessionFromCurl(*parsed.request);
    if (!session) throw ApiError(codes::invalid, "cURL 里没有 Cookie，请复制已登录页面的请求", "curl");
    // The session is used as it is: checking it is one request with it, never a new login.
    auto check = x.gateway.checkSession(platform, *session);
    // Unknown says nothing about the session, so it is reported as an unreachable platform and the
    // user can retry with the same text. Invalid is blamed on the pasted request.
    if (check.verdict == Verdict::Unknown) throw ApiError(codes::platformUnavailable, "暂时无法连接" + platform.name + "，请稍后重试");
    if (check.verdict == Verdict::Invalid)
        throw ApiError(codes::invalid, "登录态无效或已过期，请在浏览器重新登录后再复制 cURL", "curl");
    // A dry run stops after the check: nothing is saved, and the answer is the identity a real
    // import would store.
    if (in.dryRun) return json{{"externalUserId", check.externalUserId}};

    return change(ctx, "导入店铺登录态", [&](Change& c) {
        // Checked again because the platform may have been switched off while the request was
        // under way. The tenant limit is first checked here, next to the insert it guards.
        storePlatformOrRefuse(c.sql, platform.code, "新建店铺");
        if (countStores(c.sql, who.tenantId) >= kStoresPerTenant)
            throw ApiError(codes::conflict, "店铺数量已达上限（" + std::to_string(kStoresPerTenant) + " 个）");
        Store s;
        s.id = tools::newId();
        s.tenantId = who.tenantId;
        s.channelCode = platform.code;
        s.channelName = platform.name;
        s.channelEnabled = platform.enabled;
        s.identity = effectiveIdentity(platform.code, in.accountType);
        s.storeName = in.storeName;
        s.externalUserId = check.externalUserId;
        s.connectionStatus = status::verified;
        // The account is optional and no password is imported, so credentialBound stays false for
        // such a store.
        if (!in.loginAccount.empty()) {
            s.loginAccountSealed = x.secrets.seal(s.id, field::loginAccount, in.loginAccount);
            s.loginAccountMasked = maskAccount(in.loginAccount);
        }
        s.sessionSealed = x.secrets.sealSession(s.id, *session);
        // The check has just succeeded, so both times are now. That also keeps storesToInspect
        // from picking the store until its cutoff passes this moment.
        s.sessionSavedAt = c.now;
        s.sessionCheckedAt = c.now;
        insertStore(c.sql, s, who.loginId, c.now);
        recordEvent(c.sql, s, trail("新建店铺"), c.now);
        // A second entry for the login itself. Unlike addStore, nothing is queued, since the store
        // arrives already logged in.
        recordEvent(c.sql, s, trail("登录保存", "导入浏览器登录态"), c.now);
        c.target(s.id, s.title());
        return Reply(json{{"id", s.id}, {"storeName", s.storeName}, {"channelName", s.channelName},
                          {"externalUserId", s.externalUserId}},
                     201);
    });
}

// A partial edit: fields absent from the body keep their values. The row is locked before
// comparing, so the differences and the login transition are worked out on values no other edit
// can change meanwhile. Credentials and distribution are written whenever they are sent, the other
// fields only when they differ.
Reply updateStore(RequestContext& ctx, const Context& x) {
    auto in = readStoreInput(input::body(ctx), false);
    const auto& who = ctx.who();
    return change(ctx, "修改店铺", [&](Change& c) {
        auto found = lockStore(c.sql, who.tenantId, ctx.param("id"));
        if (!found) throw ApiError(codes::notFound, "店铺不存在或已被删除");
        auto s = *found;
        // Sending the current code is accepted, so a form can post the whole store back.
        if (in.channelCode && *in.channelCode != s.channelCode)
            throw ApiError(codes::invalid, "创建后不可更换平台", "channelCode");

        storage::Columns set;
        auto identity = effectiveIdentity(s.channelCode, in.accountType.value_or(s.identity));
        bool identityChanged = identity != s.identity;
        if (identityChanged) set.emplace_back("seller_identity", identity);
        // Depends on the new identity, so a change of account type alone may also change the
        // sub-account, even if the request does not mention it.
        auto subAccount = effectiveSubAccount(identity, in.subAccountId.value_or(s.subAccountId));
        if (subAccount != s.subAccountId) set.emplace_back("sub_account_id", subAccount);
        // Absent and empty differ: an empty string clears the column, an absent one leaves it
        // alone.
        auto text = [&](const std::optional<std::string>& v, const char* column, const std::string& current) {
            if (v && *v != current) set.emplace_back(column, *v);
        };
        text(in.storeName, "store_name", s.storeName);
        text(in.notes, "notes", s.notes);
        text(in.sellerPhone, "seller_phone", s.sellerPhone);
        text(in.contactQq, "contact_qq", s.contactQq);
        text(in.contactWechat, "contact_wechat", s.contactWechat);
        if (in.distribution) {
            // Merged by top-level key: stored {a:1, b:2} with {b:3} sent becomes {a:1, b:3}. A
            // nested value is replaced whole, and keys that were not sent remain.
            auto stored = s.distribution.value_or(json::object());
            for (auto it = in.distribution->begin(); it != in.distribution->end(); ++it) stored[it.key()] = it.value();
            set.emplace_back("distribution", stored.dump());
        }
        sealCredentials(x.secrets, in, s.id, set);

        // Both compare with the locked row, so repeating the current state is neither: it writes
        // no event and ends no login.
        bool enabling = in.enabled && *in.enabled && !s.enabled;
        bool stopping = in.enabled && !*in.enabled && s.enabled;
        // The platform is asked only when enabling; a store on a switched-off platform can still
        // be edited or stopped.
        if (enabling) {
            auto platform = findPlatform(c.sql, s.channelCode);
            if (!platform || !storePlatform(s.channelCode) || !platform->enabled)
                throw ApiError(codes::channelDisabled, s.channelName + "已停用，不能启用店铺");
            set.emplace_back("enabled", 1);
        }
        if (stopping) set.emplace_back("enabled", 0);
        if (stopping || identityChanged) {
            // Both end the login: stopping clears it, another identity needs a login of its own.
            auto next = nextLoginState(s.login(), stopping ? LoginEvent::Disabled : LoginEvent::IdentityChanged);
            set.emplace_back("connection_status", next.status);
            set.emplace_back("session_enc", storage::Null{});
            set.emplace_back("session_saved_at", storage::Null{});
        }
        if (!set.empty()) c.updateRecord("stores", s.id, set);

        if (enabling) recordEvent(c.sql, s, trail("启用"), c.now);
        if (stopping) recordEvent(c.sql, s, trail("停用"), c.now);
        // s still holds the state from before the update, which is the one needed here. Connecting
        // counts although no session is stored yet; a store that had no login gets no entry about
        // clearing one.
        bool hadLogin = s.sessionSealed || s.connectionStatus == status::verified || s.connectionStatus == status::connecting;
        if ((stopping || identityChanged) && hadLogin)
            recordEvent(c.sql, s, trail("清除登录", stopping ? "店铺停用" : "账号身份已修改"), c.now);
        // A login still waiting could otherwise bring a session back to a store that has just lost
        // it.
        if (stopping || identityChanged) agents::cancelFor(c.sql, *x.hub, who.tenantId, kLoginStore, s.id, c.now);

        if (enabling) c.summarise("启用店铺");
        if (stopping) c.summarise("停用店铺");
        c.target(s.id, s.title());
        // s is the old state, so the answer comes from the updated row.
        return Reply(toJson(*findStore(c.sql, who.tenantId, s.id)));
    });
}

// Keeps the row and marks it with deleted_at, after which lockStore no longer returns it: a second
// delete answers not found.
Reply deleteStore(RequestContext& ctx, const Context& x) {
    const auto& who = ctx.who();
    change(ctx, "删除店铺", [&](Change& c) {
        auto s = lockStore(c.sql, who.tenantId, ctx.param("id"));
        if (!s) throw ApiError(codes::notFound, "店铺不存在或已被删除");
        // The store must be stopped first, and that step in updateStore has already ended its
        // login and recorded it.
        if (s->enabled) throw ApiError(codes::storeEnabled);
        // Any entry of x.usage can veto the deletion. They are asked under the row lock and before
        // the first write.
        for (const auto& usage : x.usage)
            if (usage.inUse(c.sql, who.tenantId, s->id)) throw ApiError(codes::storeInUse);
        // What stays of a deleted store is what its history needs: no credentials, no session.
        c.updateRecord("stores", s->id,
                       {{"deleted_at", c.now},
                        {"login_account_enc", storage::Null{}},
                        {"password_enc", storage::Null{}},
                        {"session_enc", storage::Null{}},
                        {"connection_status", std::string(status::unverified)}});
        agents::cancelFor(c.sql, *x.hub, who.tenantId, "", s->id, c.now);
        recordEvent(c.sql, *s, trail("删除店铺"), c.now);
        c.target(s->id, s->title());
    });
    return Reply::noContent();
}

}  // namespace wb::channels
