// Sign-in, identity and workspace calls under /auth.

#include "auth/auth_admin.h"
#include "auth/auth_feature.h"
#include "auth/identity.h"
#include "auth/identity_cache.h"
#include "auth/logins_repository.h"
#include "auth/rate_limiter.h"
#include "auth/registration.h"
#include "auth/search_groups.h"
#include "auth/sessions.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb::auth {

// Declared ahead so that the route table can stand first and name handlers defined further down.
Reply getAuthStatus(RequestContext& ctx);
Reply postLogin(RequestContext& ctx, const Needs& needs);
Reply getMe(RequestContext& ctx, const Needs& needs);
Reply getWorkspaces(RequestContext& ctx);
Reply postTenant(RequestContext& ctx);
Reply postLogout(RequestContext& ctx);
Reply postChangeInitialCredentials(RequestContext& ctx, const Needs& needs);

// Handlers that need only the request are registered directly; the others are wrapped in a lambda
// holding its own copy of the shared pointer.
void bindAuthRoutes(Router& r, const std::shared_ptr<const Needs>& n) {
    r.get("/auth/status", {.access = Access::Public}, getAuthStatus);
    r.post("/auth/login", {.access = Access::Public, .body = BodyKind::Encrypted, .lane = Lane::Public, .throttle = throttles::signIn},
           [n](RequestContext& ctx) { return postLogin(ctx, *n); });
    r.get("/auth/me", {.access = Access::Workspace, .permission = Permission::everyone(), .allowedBeforeCredentialChange = true},
          [n](RequestContext& ctx) { return getMe(ctx, *n); });
    r.get("/auth/workspaces", {.access = Access::Session, .allowedBeforeCredentialChange = true}, getWorkspaces);
    r.post("/auth/tenant", {.access = Access::Session, .body = BodyKind::Json}, postTenant);
    // Access is optional so that a browser whose session has already ended can still have its
    // cookie cleared.
    r.post("/auth/logout", {.access = Access::Optional}, postLogout);
    r.post("/auth/change-initial-credentials",
           {.access = Access::Session, .body = BodyKind::Encrypted, .allowedBeforeCredentialChange = true, .lane = Lane::Public},
           [n](RequestContext& ctx) { return postChangeInitialCredentials(ctx, *n); });
}

// The struct is copied into shared ownership, but its members are references: the hasher, session
// policy, limiter and cache themselves must outlive the router.
Feature feature(Needs needs) {
    // Every handler keeps the needs alive for as long as the router holds it.
    auto kept = std::make_shared<const Needs>(needs);
    return {.name = "auth",
            .routes = [kept](Router& r) {
                bindAuthRoutes(r, kept);
                bindRegistrationRoutes(r, kept);
            },
            .platformSearch = {tenantsGroup},
            .adminVerbs = adminVerbs()};
}

namespace {

// True only for the exact value "https"; a missing header counts as plain HTTP. Setting and
// clearing the session cookie both use this answer.
bool secureRequest(const RequestContext& ctx) { return ctx.request.header("X-Forwarded-Proto") == "https"; }

// One error for an unknown name and for a wrong password, so the reply does not tell which names
// exist.
ApiError invalidCredentials() { return ApiError(codes::invalidCredentials); }

}  // namespace

Reply getAuthStatus(RequestContext&) {
    return nlohmann::json{{"status", "ok"}, {"time", tools::isoTime(tools::nowMillis())}};
}

// Signs in through separate storage steps: charge the attempt, read the login, verify the
// password, then either settle the failure or, in one write, settle the success and swap the
// session. The token goes out only in the cookie; the reply has no body.
Reply postLogin(RequestContext& ctx, const Needs& needs) {
    auto in = input::body(ctx);
    auto username = in.text("username", {.label = "登录账号", .maxChars = 64, .missing = "请输入登录账号", .tooLong = "账号或密码错误"});
    // Not trimmed, because spaces belong to the password. The upper bound keeps huge input away
    // from the hasher, and its message reads like a failed sign-in.
    auto password = in.text("password", {.label = "密码", .trim = false, .maxChars = 1024, .maxBytes = 1024,
                                         .missing = "请输入密码", .tooLong = "账号或密码错误"});
    bool remember = in.boolean("rememberAccount", false);
    std::string client = in.has("client") ? in.choice("client", {.label = "客户端类型", .allowed = {"desktop", "web"}}) : "web";

    auto& storage = ctx.storage;
    const auto& limiter = needs.rateLimiter;
    const std::string& address = ctx.request.remoteAddress;

    // Charged before the hash is checked, so parallel guesses at one name never get more checks than allowed.
    auto admission = storage.write([&](soci::session& sql) { return limiter.admitSignIn(sql, username, address); });
    if (!admission.allowed) {
        ctx.responseHeaders.emplace_back("Retry-After", std::to_string(admission.retryAfterSeconds));
        throw RateLimiter::refusal(throttles::signIn, admission.retryAfterSeconds);
    }

    auto login = storage.read([&](soci::session& sql) { return repo::findLoginByUsername(sql, username); });
    // Verify outside any transaction: hashing is slow and must not hold the database's write lock.
    bool ok = false;
    // An unknown name still goes through the hasher, so that it does not stand out by being
    // answered at once.
    if (login)
        ok = needs.passwords.verify(login->passwordHash, password);
    else
        needs.passwords.verifyNothing(password);
    // Reached for unknown names and wrong passwords alike. The admission is handed back so that
    // the limiter can settle the same attempt it charged above.
    if (!ok) {
        storage.write([&](soci::session& sql) { limiter.settleFailure(sql, username, address, admission); });
        ctx.answerDelay = admission.delay;
        throw invalidCredentials();
    }
    // Tested only after the password has matched, so a stranger cannot learn that an account is
    // disabled. The login is certainly present here, since ok can become true only when one was
    // found.
    if (!login->enabled) throw ApiError(codes::accountDisabled);

    std::string previousToken = sessions::tokenFromCookieHeader(ctx.request.header("Cookie"));
    // The tenant check comes first: if it throws, neither the limiter's success nor a new session
    // has been recorded. Platform logins skip it because they do not belong to one tenant.
    auto created = storage.write([&](soci::session& sql) {
        if (!isPlatformKind(login->kind)) {
            auto tenant = repo::findTenant(sql, login->tenantId);
            if (!tenant || !tenant->enabled) throw ApiError(codes::tenantDisabled);
        }
        limiter.settleSuccess(sql, username, address);
        // The new cookie replaces the browser's old one, so the session behind that is revoked
        // rather than left open with no one using it. This holds even if it belonged to another
        // login; a token that finds no session is ignored.
        if (!previousToken.empty())
            if (auto previous = sessions::find(sql, needs.sessionPolicy, previousToken))
                sessions::revoke(sql, previous->session.id, "replaced");
        return sessions::create(sql, needs.sessionPolicy, login->id, identity::defaultWorkspace(*login), client,
                                remember, ctx.request.header("User-Agent"), address);
    });
    // Cookie ages are in seconds, so a policy count of 43,200,000 milliseconds becomes 43,200. The
    // remember choice goes to sessions::create and does not alter this age.
    auto maxAge = needs.sessionPolicy.absolute.count() / 1000;
    ctx.responseHeaders.emplace_back("Set-Cookie", sessions::cookieValue(created.token, maxAge, secureRequest(ctx)));
    return Reply::noContent();
}

Reply getMe(RequestContext& ctx, const Needs& needs) {
    const auto& who = ctx.who();
    auto& cache = needs.identityCache;
    // An entry can exist without an identity record, so an empty one counts as a miss. A hit
    // returns the stored JSON text with no database read and no serialising.
    if (auto cached = cache.find(who.cacheKey); cached && !cached->identityRecord.empty())
        return Reply::json(cached->identityRecord);
    // With the replace handler, a stored string that is not valid UTF-8 gets substitute
    // characters; the library's default would throw and fail the whole call.
    auto body = ctx.storage.read([&](soci::session& sql) { return identity::identityRecord(sql, who).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); });
    // Must come before the reply is built, which moves the text out of body.
    cache.setIdentityRecord(who.cacheKey, body);
    return Reply::json(std::move(body));
}

// Lists what workspacesOf gives for this login, the same source postTenant checks a choice
// against.
Reply getWorkspaces(RequestContext& ctx) {
    auto items = ctx.storage.read([&](soci::session& sql) {
        auto list = nlohmann::json::array();
        for (auto& e : identity::workspacesOf(sql, identity::loginOf(ctx.who()))) list.push_back(identity::toJson(e));
        return list;
    });
    return Reply(nlohmann::json{{"items", items}});
}

Reply postTenant(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto tenantId = in.text("tenantId", {.label = "工作空间", .maxChars = 64, .allowEmpty = true, .missing = "请选择要进入的工作空间"});
    const auto& who = ctx.who();
    change(ctx, "切换工作空间", [&](Change& c) {
        c.skipLog();  // a session's own choice; the session log keeps it
        auto& sql = c.sql;
        auto login = identity::loginOf(who);
        // An empty id is a real choice, the platform side, and is open only to platform logins.
        if (tenantId.empty()) {
            if (!isPlatformKind(login.kind)) throw ApiError(codes::forbidden, "当前账号没有平台后台权限");
        } else {
            // entry points into entries, so that list has to stay alive and unchanged until the
            // checks are done. A tenant that does not exist and one the login may not enter both
            // leave it null and get the same refusal.
            const identity::WorkspaceEntry* entry = nullptr;
            auto entries = identity::workspacesOf(sql, login);
            for (auto& e : entries)
                if (e.workspace == "tenant" && e.tenantId == tenantId) entry = &e;
            if (!entry) throw ApiError(codes::forbidden, "无权进入该租户工作台");
            if (entry->mode == "maintenance") throw ApiError(codes::tenantMaintenance);
        }
        // The choice is stored on this session alone: the cookie stays as it is, and other
        // sessions of the same login keep their workspace.
        sessions::setWorkspace(sql, who.sessionId, tenantId);
    });
    return Reply::noContent();
}

Reply postLogout(RequestContext& ctx) {
    // Without a principal there is no session to revoke, but the cookie is cleared below all the
    // same.
    if (ctx.principal) {
        change(ctx, "退出登录", [&](Change& c) {
            c.skipLog();
            sessions::revoke(c.sql, ctx.principal->sessionId, "logout");
        });
    }
    ctx.responseHeaders.emplace_back("Set-Cookie", sessions::clearingCookie(secureRequest(ctx)));
    return Reply::noContent();
}

// Replaces the credentials a login was first given. Input is checked first, then whether a change
// is still due, and the slow hashing is finished before the write starts.
Reply postChangeInitialCredentials(RequestContext& ctx, const Needs& needs) {
    const auto& who = ctx.who();
    auto in = input::body(ctx);
    auto usernameField = in["username"];
    auto username = usernameField.text({.label = "新登录账号", .maxChars = 64, .missing = "请输入新登录账号",
                                        .tooLong = "账号需为 4–32 位，字母开头，可含字母、数字和 . _ -，区分大小写"});
    if (!isValidUsername(username)) usernameField.fail("账号需为 4–32 位，字母开头，可含字母、数字和 . _ -，区分大小写");
    // An exact comparison, so a name differing only in letter case counts as new.
    if (username == who.username) usernameField.fail("请设置与初始账号不同的新账号");
    auto passwordField = in["password"];
    auto password = readNewPassword(passwordField, {.missing = "请输入新密码"});
    if (!who.mustChangeCredentials) throw ApiError(codes::credentialsAlreadyChanged);

    auto current = ctx.storage.read([&](soci::session& sql) { return repo::findLoginById(sql, who.loginId); });
    // The login may have been removed since the session was recognised; the caller is then treated
    // as not signed in.
    if (!current) throw ApiError(codes::unauthenticated);
    // The old password is known only as a hash, so reuse is found by verifying the new password
    // against it.
    if (needs.passwords.verify(current->passwordHash, password))
        passwordField.fail("新账号和密码均需与初始凭据不同，保存后初始凭据立即失效");
    auto hash = needs.passwords.hash(password);
    change(ctx, "修改初始账号和密码", [&](Change& c) {
        c.target(who.loginId, username);
        repo::updateCredentials(c.sql, who.loginId, username, hash, false);
        // The initial credentials stop working everywhere; this session carries on under the new ones.
        sessions::revokeAllOf(c.sql, who.loginId, who.sessionId, "credentials-changed");
    });
    return Reply::noContent();
}

}  // namespace wb::auth
