// Sign-in, identity and workspace calls under /auth.

#include "app/identity_cache.h"
#include "app/services.h"
#include "auth/identity.h"
#include "auth/logins_repository.h"
#include "auth/registration.h"
#include "auth/sessions.h"
#include "core/json_input.h"
#include "core/router.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb {

Reply getAuthStatus(RequestContext& ctx);
Reply postLogin(RequestContext& ctx);
Reply getMe(RequestContext& ctx);
Reply getWorkspaces(RequestContext& ctx);
Reply postTenant(RequestContext& ctx);
Reply postLogout(RequestContext& ctx);
Reply postChangeInitialCredentials(RequestContext& ctx);

void bindAuthRoutes(Router& r) {
    r.get("/auth/status", {.access = Access::Public}, getAuthStatus);
    r.post("/auth/login", {.access = Access::Public, .body = BodyKind::Encrypted}, postLogin);
    r.get("/auth/me", {.access = Access::Workspace, .allowedBeforeCredentialChange = true}, getMe);
    r.get("/auth/workspaces", {.access = Access::Session, .allowedBeforeCredentialChange = true}, getWorkspaces);
    r.post("/auth/tenant", {.access = Access::Session, .body = BodyKind::Json}, postTenant);
    r.post("/auth/logout", {.access = Access::Optional}, postLogout);
    r.post("/auth/change-initial-credentials",
           {.access = Access::Session, .body = BodyKind::Encrypted, .allowedBeforeCredentialChange = true},
           postChangeInitialCredentials);
}

namespace {

bool secureRequest(const RequestContext& ctx) { return ctx.request.header("X-Forwarded-Proto") == "https"; }

ApiError invalidCredentials() { return ApiError(401, "INVALID_CREDENTIALS", "账号或密码错误"); }

}  // namespace

Reply getAuthStatus(RequestContext&) {
    return nlohmann::json{{"status", "ok"}, {"time", tools::isoTime(tools::nowMillis())}};
}

Reply postLogin(RequestContext& ctx) {
    JsonInput in(ctx.body);
    auto username = in.text("username", {.maxChars = 64, .missing = "请输入登录账号", .tooLong = "账号或密码错误"});
    auto password = in.text("password", {.maxBytes = 1024, .missing = "请输入密码", .tooLong = "账号或密码错误"});
    bool remember = in.boolean("rememberAccount", false);
    std::string client = in.has("client") ? in.text("client", {}) : "web";
    if (client != "desktop" && client != "web") throw errors::validation("client", "client 只能是 desktop 或 web");

    auto& storage = ctx.services.storage;
    const auto& limiter = ctx.services.rateLimiter;
    const std::string& address = ctx.request.remoteAddress;

    auto blocked = storage.read([&](soci::session& sql) { return limiter.blockedFor(sql, username, address); });
    if (blocked > 0) {
        ctx.responseHeaders.emplace_back("Retry-After", std::to_string(blocked));
        auto minutes = (blocked + 59) / 60;
        throw ApiError(429, "RATE_LIMITED", "登录失败次数过多，请 " + std::to_string(minutes) + " 分钟后再试");
    }

    auto login = storage.read([&](soci::session& sql) { return repo::findLoginByUsername(sql, username); });
    // Verify outside any transaction: hashing is slow and must not hold the database's write lock.
    bool ok = false;
    if (login)
        ok = ctx.services.passwords.verify(login->passwordHash, password);
    else
        ctx.services.passwords.verifyNothing(password);
    if (!ok) {
        ctx.answerDelay = storage.write([&](soci::session& sql) { return limiter.recordFailure(sql, username, address); });
        throw invalidCredentials();
    }
    if (!login->enabled) throw ApiError(403, "ACCOUNT_DISABLED", "账号已停用，请联系所属租户或平台管理员");

    std::string previousToken = sessions::tokenFromCookieHeader(ctx.request.header("Cookie"));
    auto created = storage.write([&](soci::session& sql) {
        if (!isPlatformKind(login->kind)) {
            auto tenant = repo::findTenant(sql, login->tenantId);
            if (!tenant || !tenant->enabled) throw ApiError(403, "TENANT_DISABLED", "所属租户已停用，请联系平台管理员");
        }
        limiter.recordSuccess(sql, username);
        if (!previousToken.empty())
            if (auto previous = sessions::find(sql, ctx.services.sessionPolicy, previousToken))
                sessions::revoke(sql, previous->session.id, "replaced");
        return sessions::create(sql, ctx.services.sessionPolicy, login->id, identity::defaultWorkspace(*login), client,
                                remember, ctx.request.header("User-Agent"), address);
    });
    auto maxAge = ctx.services.sessionPolicy.absolute.count() / 1000;
    ctx.responseHeaders.emplace_back("Set-Cookie", sessions::cookieValue(created.token, maxAge, secureRequest(ctx)));
    return Reply::noContent();
}

Reply getMe(RequestContext& ctx) {
    const auto& who = ctx.who();
    auto& cache = ctx.services.identityCache;
    if (auto cached = cache.find(who.cacheKey); cached && !cached->identityRecord.empty())
        return Reply::json(cached->identityRecord);
    auto body = ctx.services.storage.read([&](soci::session& sql) { return identity::identityRecord(sql, who).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); });
    cache.setIdentityRecord(who.cacheKey, body);
    return Reply::json(std::move(body));
}

Reply getWorkspaces(RequestContext& ctx) {
    auto items = ctx.services.storage.read([&](soci::session& sql) {
        auto list = nlohmann::json::array();
        for (auto& e : identity::workspacesOf(sql, identity::loginOf(ctx.who()))) list.push_back(identity::toJson(e));
        return list;
    });
    return nlohmann::json{{"items", items}};
}

Reply postTenant(RequestContext& ctx) {
    JsonInput in(ctx.body);
    auto tenantId = in.text("tenantId", {.minChars = 0, .maxChars = 64, .missing = "请选择要进入的工作空间"});
    const auto& who = ctx.who();
    ctx.services.storage.write([&](soci::session& sql) {
        auto login = identity::loginOf(who);
        if (tenantId.empty()) {
            if (!isPlatformKind(login.kind)) throw errors::forbidden("当前账号没有平台后台权限");
        } else {
            const identity::WorkspaceEntry* entry = nullptr;
            auto entries = identity::workspacesOf(sql, login);
            for (auto& e : entries)
                if (e.workspace == "tenant" && e.tenantId == tenantId) entry = &e;
            if (!entry) throw errors::forbidden("无权进入该租户工作台");
            if (entry->mode == "maintenance")
                throw errors::conflict("TENANT_MAINTENANCE", "该租户正在维护或已停用，暂时无法进入");
        }
        sessions::setWorkspace(sql, who.sessionId, tenantId);
    });
    return Reply::noContent();
}

Reply postLogout(RequestContext& ctx) {
    if (ctx.principal) {
        ctx.services.storage.write(
            [&](soci::session& sql) { sessions::revoke(sql, ctx.principal->sessionId, "logout"); });
    }
    ctx.responseHeaders.emplace_back("Set-Cookie", sessions::clearingCookie(secureRequest(ctx)));
    return Reply::noContent();
}

Reply postChangeInitialCredentials(RequestContext& ctx) {
    const auto& who = ctx.who();
    JsonInput in(ctx.body);
    auto username = in.text("username", {.missing = "请输入新登录账号"});
    if (!isValidUsername(username))
        throw errors::validation("username", "账号需为 4–32 位，字母开头，可含字母、数字和 . _ -，区分大小写");
    if (username == who.username) throw errors::validation("username", "请设置与初始账号不同的新账号");
    auto password = in.text("password", {.minChars = 1, .missing = "请输入新密码"});
    if (password.size() < 8 || password.size() > 72) throw errors::validation("password", "密码需为 8–72 字节");
    if (!who.mustChangeCredentials)
        throw errors::conflict("CREDENTIALS_ALREADY_CHANGED", "初始凭据已修改，无需再次设置");

    auto& storage = ctx.services.storage;
    auto current = storage.read([&](soci::session& sql) { return repo::findLoginById(sql, who.loginId); });
    if (!current) throw errors::unauthenticated();
    if (ctx.services.passwords.verify(current->passwordHash, password))
        throw errors::validation("password", "新账号和密码均需与初始凭据不同，保存后初始凭据立即失效");
    auto hash = ctx.services.passwords.hash(password);
    storage.write([&](soci::session& sql) {
        repo::updateCredentials(sql, who.loginId, username, hash, false);
        // The initial credentials stop working everywhere; this session carries on under the new ones.
        sessions::revokeAllOf(sql, who.loginId, who.sessionId, "credentials-changed");
    });
    return Reply::noContent();
}

}  // namespace wb
