/*
 * Answers HTTP requests for the API and the static web files, and builds everything that needs at
 * start-up. App::Impl owns storage, keys, caches and router; its constructor migrates, seeds and
 * registers routes before background work starts. dispatch picks a lane and body limit from the
 * method, path and Cookie header alone, and handle runs the request itself. For an API path,
 * handleApi carries one RequestContext through matching, text and origin checks, sign-in,
 * throttling, body reading and idempotency to the handler, and turns whatever is thrown into a
 * JSON answer.
 */
#include "app/app.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ostream>
#include <system_error>

#include "app/features.h"
#include "app/request_log.h"
#include "auth/identity.h"
#include "auth/identity_cache.h"
#include "auth/logins_repository.h"
#include "core/context.h"
#include "core/input.h"
#include "core/router.h"
#include "platform/permissions.h"
#include "platform/settings_repository.h"
#include "scheduler/scheduler.h"
#include "storage/migrations.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/encoding.h"
#include "web/static_files.h"

namespace wb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kApiBase = "/api/v1";
constexpr int kMaxJsonDepth = 64;
// What an unknown path or a request that will only be refused may carry before it is turned away.
constexpr std::size_t kRefusedBodyLimit = 16 * 1024;

http::Response jsonResponse(int status, const nlohmann::json& body, const std::string& requestId) {
    http::Response r;
    r.status = status;
    // Bytes that are not UTF-8 are replaced instead of making dump throw. Error answers are built
    // inside handleApi's catch blocks, where a second exception would escape it.
    r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("X-Request-Id", requestId);
    return r;
}

http::Response errorResponse(const ApiError& e, const std::string& requestId) {
    nlohmann::json body = {{"code", e.code}, {"message", e.message}, {"requestId", requestId}};
    if (!e.field.empty()) body["field"] = e.field;
    return jsonResponse(e.status, body, requestId);
}

std::string mediaType(const std::string& contentType) {
    // Without a ';' find gives npos and the whole value is kept. "Application/JSON ;
    // charset=utf-8" becomes "application/json".
    auto t = contentType.substr(0, contentType.find(';'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

// Rejects pathological nesting before the parser sees it.
bool nestingWithin(const std::string& text, int limit) {
    // Counts opening brackets outside strings, so {"a":"[["} reaches depth 1 only. With a limit of
    // 64 the 65th open level fails. Whether brackets pair up is left to the parser.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') --depth;
    }
    return true;
}

std::string randomPassword() {
    // No look-alike characters, since the operator types it from a terminal.
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    auto bytes = tools::randomBytes(16);
    std::string out;
    // The subtraction leaves out the terminating NUL, giving 56 characters. A byte of 200 gives
    // index 200 % 56 = 32, the letter i.
    for (unsigned char b : bytes) out += alphabet[b % (sizeof alphabet - 1)];
    return out;
}

}  // namespace

// Creates the first super administrator when there is none, and returns true only if this call did
// so. Looking and inserting happen in one write, and losing a race to another process counts as
// "already there". announce may be null.
bool ensureSuperAdmin(storage::Storage& storage, const tools::PasswordHasher& passwords, std::ostream* announce) {
    std::string password;
    bool created = false;
    try {
        storage.write([&](soci::session& sql) {
            if (repo::anyLoginOfKind(sql, loginKind::superAdmin)) return;
            password = randomPassword();
            Login admin;
            admin.id = tools::newId();
            admin.username = "admin";
            admin.passwordHash = passwords.hash(password);
            admin.displayName = "超级管理员";
            admin.kind = loginKind::superAdmin;
            // authenticate refuses this login on routes not marked allowedBeforeCredentialChange
            // until the flag is cleared.
            admin.mustChangeCredentials = true;
            repo::insertLogin(sql, admin);
            repo::upsertMembership(sql, Membership{admin.id, "", true, {}});
            created = true;
        });
    } catch (const ApiError&) {
        return false;  // another process created it at the same moment
    } catch (const std::exception& e) {
        // The username or kind was taken between the check and the insert; any other failure goes
        // on to the caller and stops the start-up.
        if (storage::isUniqueViolation(e)) return false;
        throw;
    }
    // Printed only after the write has returned, so a password from a failed write is never shown.
    // The login row holds just the hash, which makes this the one time the password can be read.
    if (created && announce) {
        *announce << "超级管理员初始账号：admin 初始密码：" << password << std::endl;
    }
    return created;
}

// Holds the server's whole state and the steps of a request. Members are initialised in the order
// they are declared below, and several take references to earlier ones, so moving a declaration
// changes the start-up.
struct App::Impl {
    explicit Impl(AppConfig c)
        : config(std::move(c)),
          storage(storage::parseDatabaseUrl(config.databaseUrl, config.dataDir), config.poolSize),
          passwords(config.passwordCost),
          box(loadOrCreateSecret((config.dataDir / "secret.key").string())),
          keysInit(migrateFirst()),
          keys(storage, box, config.jwe),
          rateLimiter(config.rateLimit),
          idempotency(storage, config.idempotency),
          identityCache(config.identityCacheTtl),
          services{storage, passwords, config.sessions, rateLimiter, identityCache, box, config},
          router([](std::string_view key) { return permissions::isKnownKey(key); }),
          web(config.webRoot) {
        storage.write([](soci::session& sql) { settings::seedDefaults(sql); });
        ensureSuperAdmin(storage, passwords, config.announce);
        bindOwnRoutes();
        std::vector<PeriodicJob> jobs;
        for (auto& f : features(services)) {
            f.routes(router);
            jobs.insert(jobs.end(), f.jobs.begin(), f.jobs.end());
        }
        // Extra features contribute routes only; their jobs are not collected, so neither the
        // scheduler nor runJob knows them.
        for (auto& f : config.extraFeatures)
            if (f.routes) f.routes(router);
        // Built even when background work is off, so that runJob can still run a job by name; only
        // the timed start is conditional.
        scheduler = std::make_unique<scheduler::Scheduler>(storage, std::move(jobs), config.schedulerTick);
        if (config.startBackgroundWork) {
            // log stays null without background work, which is why handle and flushLog test it.
            // The housekeeping callback is handed over here, so it depends on the log too.
            log = std::make_unique<RequestLog>(storage, [this] { housekeeping(); }, config.requestLog);
            scheduler->start();
        }
    }

    // Called from the initialiser list, hence the return value: it has to run after storage exists
    // and before KeyStore is built on its tables.
    bool migrateFirst() {
        int applied = storage::migrate(storage);
        if (applied > 0) spdlog::info("已应用 {} 个数据库迁移（{}）", applied, storage.description());
        return true;
    }

    // The one route that belongs to the pipeline itself: the key that encrypted bodies are made with.
    void bindOwnRoutes() {
        // Public, so a client can fetch the key before it has a session, for instance to encrypt
        // its login.
        router.get("/common/jwe/public_keys", {.access = Access::Public},
                   [this](RequestContext&) { return Reply(keys.publicKeySet()); });
    }

    // The steps run in turn, and one that throws skips those after it until the next call.
    void housekeeping() {
        keys.maintain();
        idempotency.prune();
        storage.write([&](soci::session& sql) { rateLimiter.prune(sql); });
    }

    http::Response handle(http::Request& request);
    Dispatch dispatch(const http::Request& head) const;

    // The steps of one API request, in the order they run.
    // Nothing when the path exists under other methods only (early then holds the 405).
    const Route* route(RequestContext& ctx, std::string_view apiPath, http::Response& early);
    void checkOrigin(const RequestContext& ctx) const;
    void checkTexts(const RequestContext& ctx) const;
    void authenticate(RequestContext& ctx, const RouteRules& rules);
    void refuseThrottled(RequestContext& ctx, const RouteRules& rules);
    void readBody(RequestContext& ctx, const RouteRules& rules);
    std::optional<http::Response> claimIdempotency(RequestContext& ctx, std::string& scope, std::string& key);
    http::Response respond(RequestContext& ctx, Reply reply);
    http::Response handleApi(http::Request& request, const std::string& requestId, std::string_view apiPath,
                             RequestLogEntry& entry);

    void loadPrincipal(RequestContext& ctx);
    bool originAllowed(const http::Request& request) const;

    AppConfig config;
    storage::Storage storage;
    tools::PasswordHasher passwords;
    tools::SecretBox box;
    // Only its place matters: being declared between storage and keys is what makes the migrations
    // run at the right moment.
    bool keysInit;
    KeyStore keys;
    RateLimiter rateLimiter;
    Idempotency idempotency;
    IdentityCache identityCache;
    SessionCache sessionCache;
    AppServices services;
    Router router;
    web::StaticFiles web;
    // log and scheduler come last and are therefore destroyed first, while the storage, keys and
    // other members their work uses still exist.
    std::unique_ptr<RequestLog> log;
    std::unique_ptr<scheduler::Scheduler> scheduler;
};

bool App::Impl::originAllowed(const http::Request& request) const {
    auto origin = request.header("Origin");
    if (origin.empty()) {
        // Browsers always send Origin on cross-site state changes; without it, trust only a same-site fetch or a
        // non-browser client (no Sec-Fetch-Site at all).
        auto site = request.header("Sec-Fetch-Site");
        // A request marked "cross-site" is refused here.
        return site.empty() || site == "same-origin" || site == "same-site" || site == "none";
    }
    // Compared character by character, so a configured origin must have the scheme and port
    // exactly as the browser sends them, with no trailing slash.
    for (const auto& trusted : config.trustedOrigins)
        if (origin == trusted) return true;
    auto host = request.header("Host");
    // An origin on port 8443 matches a Host with the same name and port under either scheme; a
    // different port does not match.
    return !host.empty() && (origin == "http://" + host || origin == "https://" + host);
}

// Fills ctx.principal from the session cookie and leaves it null when there is no usable session.
// It does not refuse anything itself; authenticate decides what a missing principal means for the
// route.
void App::Impl::loadPrincipal(RequestContext& ctx) {
    auto token = sessions::tokenFromCookieHeader(ctx.request.header("Cookie"));
    // An oversized token is dropped before it costs a hash or a database read.
    if (token.empty() || token.size() > 100) return;
    // The session row is checked on every request; the copy in sessionCache stands in for reading it only while
    // no commit has happened since it was read, so the answer is the database's own.
    std::string hash = sessions::tokenHash(token);
    // Taken before the session is read. If a commit lands in between, the row is filed under the
    // older stamp and a later lookup with the newer one misses it. With no stamp the cache is
    // skipped altogether.
    auto stamp = storage.commitStamp();
    std::shared_ptr<const SessionWithLogin> found;
    if (stamp) {
        found = sessionCache.find(hash, *stamp);
        // Expiry comes with time, not with a commit, so an unchanged stamp does not prove that the
        // session is still live.
        if (found && !sessions::isLive(*found, config.sessions, tools::nowMillis())) return;
    }
    if (!found) {
        auto row = storage.readLease([&](storage::Storage::Lease& lease) { return sessions::find(lease, config.sessions, token); });
        if (!row) return;
        found = std::make_shared<const SessionWithLogin>(std::move(*row));
        if (stamp) sessionCache.put(hash, *stamp, found);
    }
    // A disabled login is treated like no login, so routes that need one answer as
    // unauthenticated.
    if (!found->login.enabled) return;
    // Everything that can change the principal is part of the key: after an access change
    // "s1|t1|1700|3" becomes "s1|t1|1700|4", and the old entry is simply not found any more.
    auto key = found->session.id + "|" + found->session.tenantId + "|" + std::to_string(found->login.updatedAt) + "|" +
               std::to_string(found->accessVersion);
    if (auto cached = identityCache.find(key)) {
        ctx.principal = cached->principal;
    } else {
        auto principal = std::make_shared<Principal>(
            storage.read([&](soci::session& sql) { return identity::principalFor(sql, *found); }));
        // Set before the entry goes into the cache, where other requests can pick up the same
        // object.
        principal->cacheKey = key;
        ctx.principal = principal;
        identityCache.put(key, principal);
    }
    // Limits how often activity is written: with touchEvery at 60000, a session last active 45000
    // ms ago is left alone and one at 61000 ms is touched.
    if (tools::nowMillis() - found->session.lastActiveAt >= config.sessions.touchEvery.count()) {
        try {
            storage.read([&](soci::session& sql) { sessions::touch(sql, config.sessions, found->session); });
        } catch (const std::exception& e) {
            // The caller is already identified by now, so a failed update is logged and does not
            // fail the request.
            spdlog::warn("会话活动时间更新失败：{}", e.what());
        }
    }
}

bool isApiPath(std::string_view path) {
    // The character after the prefix must be a slash: "/api/v1" and "/api/v1/x" belong to the API,
    // "/api/v1x" does not.
    return path == kApiBase || (path.size() > kApiBase.size() && path.substr(0, kApiBase.size()) == kApiBase &&
                                path[kApiBase.size()] == '/');
}

// Chooses the lane and body limit from the request head alone. It refuses nothing; handle matches
// the route again and makes the real decision.
Dispatch App::Impl::dispatch(const http::Request& head) const {
    std::string_view path = head.path;
    if (!isApiPath(path)) return {Lane::Interactive, 0, true};
    auto apiPath = path.substr(kApiBase.size());
    auto match = router.match(head.method, apiPath.empty() ? "/" : apiPath);
    if (!match.route) return {Lane::Public, kRefusedBodyLimit, false};
    const auto& rules = match.route->rules;
    // A route without a body still gets the small allowance; readBody ignores whatever arrives.
    std::size_t limit = rules.body == BodyKind::None ? kRefusedBodyLimit : rules.bodyLimit;
    // Without a session cookie a request can only be a public call or a 401; either way it waits with the
    // strangers, never in front of signed-in users.
    bool signedIn = !sessions::tokenFromCookieHeader(head.header("Cookie")).empty();
    bool open = rules.access == Access::Public || rules.access == Access::Optional;
    // This will end as a 401 before the body is read, so even a route that takes megabytes gets
    // only the 16 KiB allowance.
    if (!signedIn && !open) return {Lane::Public, kRefusedBodyLimit, false};
    if (!signedIn) return {Lane::Public, limit, false};
    return {rules.lane, limit, false};
}

// Sends API paths to handleApi and serves the rest as static files, for GET and HEAD only. Apart
// from served files and held requests, each answer is logged when a log exists.
http::Response App::Impl::handle(http::Request& request) {
    auto started = std::chrono::steady_clock::now();
    std::string requestId = tools::requestId();
    std::string_view path = request.path;
    http::Response response;
    RequestLogEntry entry;
    if (isApiPath(path)) {
        response = handleApi(request, requestId, path.substr(kApiBase.size()), entry);
    } else if (request.method != "GET" && request.method != "HEAD") {
        response = errorResponse(ApiError(codes::methodNotAllowed), requestId);
        response.setHeader("Allow", "GET, HEAD");
    } else if (auto file = web.serve(request)) {
        response = std::move(*file);
        return response;  // static files are not part of the request log
    } else {
        response = errorResponse(ApiError(codes::noSuchEndpoint, "页面文件不存在，请先构建客户端"), requestId);
    }
    // A held request runs again later; it is logged once, with the answer it finally gets.
    if (log && !response.hold) {
        entry.requestId = requestId;
        entry.method = request.method;
        entry.path = request.path;  // the log makes it storable and clips it
        entry.status = response.status;
        // Measured on the steady clock, so a change of the system time cannot distort it; "at"
        // below is wall-clock time.
        entry.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        entry.ip = request.remoteAddress;
        entry.at = tools::nowMillis();
        log->add(std::move(entry));
    }
    return response;
}

// Has three results: the matched route, with its parameters moved into ctx; null with a 405 in
// early, whose Allow header reads like "GET, POST"; or a thrown noSuchEndpoint when no method
// knows the path.
const Route* App::Impl::route(RequestContext& ctx, std::string_view apiPath, http::Response& early) {
    auto match = router.match(ctx.request.method, apiPath.empty() ? "/" : apiPath);
    if (!match.route) {
        if (!match.allowedMethods.empty()) {
            early = errorResponse(ApiError(codes::methodNotAllowed), ctx.requestId);
            std::string allow;
            for (auto& m : match.allowedMethods) allow += (allow.empty() ? "" : ", ") + m;
            early.setHeader("Allow", allow);
            return nullptr;
        }
        throw ApiError(codes::noSuchEndpoint);
    }
    ctx.params = std::move(match.params);
    ctx.route = match.route;
    return match.route;
}

void App::Impl::checkOrigin(const RequestContext& ctx) const {
    // GET and HEAD pass without an origin check, and claimIdempotency skips them too, so a handler
    // registered for GET must not change state.
    bool unsafe = ctx.request.method != "GET" && ctx.request.method != "HEAD";
    if (unsafe && !originAllowed(ctx.request)) throw ApiError(codes::originForbidden);
}

// Bodies and query strings are checked by the input readers; path parameters and the headers that are stored
// (User-Agent, with a session) are checked here, so a NUL or a byte that is not UTF-8 is a 400 on both databases
// instead of being cut silently by one and refused with a 500 by the other.
void App::Impl::checkTexts(const RequestContext& ctx) const {
    // The parameter's name becomes the "field" of the error answer, telling the client which part
    // of the path was refused.
    for (const auto& [name, value] : ctx.params)
        if (auto problem = input::textProblem(value)) throw ApiError(codes::invalid, "请求地址" + *problem, name);
    if (auto problem = input::textProblem(ctx.request.header("User-Agent")))
        throw ApiError(codes::invalid, "请求头 User-Agent " + *problem, "User-Agent");
}

// Applies the route's access rules from the widest to the narrowest, so the caller gets the most
// basic reason: not signed in, workspace ended, wrong workspace, credentials to change, and last a
// missing permission.
void App::Impl::authenticate(RequestContext& ctx, const RouteRules& rules) {
    // The cookie is not even read here, so a public handler finds no principal although the caller
    // may be signed in.
    if (rules.access == Access::Public) return;
    loadPrincipal(ctx);
    // None of the checks below apply to an optional route; its handler must cope with a null
    // principal and with one whose workspace has ended.
    if (rules.access == Access::Optional) return;
    if (!ctx.principal) throw ApiError(codes::unauthenticated);
    const auto& who = *ctx.principal;
    // Access::Session routes stay open to a login whose workspace is no longer valid.
    if (rules.access != Access::Session && !who.workspaceValid) throw ApiError(codes::workspaceEnded);
    if (rules.access == Access::Platform && who.workspace != "platform")
        throw ApiError(codes::forbidden, "该功能仅在平台后台可用");
    if (rules.access == Access::Tenant && who.workspace != "tenant")
        throw ApiError(codes::forbidden, "该功能仅在租户工作台可用");
    if (who.mustChangeCredentials && !rules.allowedBeforeCredentialChange) throw ApiError(codes::mustChangeCredentials);
    // A route that declares no permission is open to every login that got this far.
    if (rules.permission.declared() && !rules.permission.allows(who)) throw ApiError(codes::forbidden);
}

void App::Impl::refuseThrottled(RequestContext& ctx, const RouteRules& rules) {
    if (rules.throttle.empty()) return;
    auto seconds = storage.read(
        [&](soci::session& sql) { return rateLimiter.addressBlockedFor(sql, rules.throttle, ctx.request.remoteAddress); });
    if (seconds == 0) return;
    // handleApi copies Retry-After from these headers onto the error answer, so it must be added
    // before the throw.
    ctx.responseHeaders.emplace_back("Retry-After", std::to_string(seconds));
    throw RateLimiter::refusal(rules.throttle, seconds);
}

// Leaves parsed JSON in ctx.body and its text in ctx.bodyPlaintext. For BodyKind::None it touches
// neither.
void App::Impl::readBody(RequestContext& ctx, const RouteRules& rules) {
    if (rules.body == BodyKind::None) return;
    const auto& request = ctx.request;
    // Measures the body as received, before decryption; exactly bodyLimit bytes still pass.
    if (request.body.size() > rules.bodyLimit) throw ApiError(codes::payloadTooLarge);
    auto type = mediaType(request.header("Content-Type"));
    std::string plaintext;
    if (type == "application/jose") {
        plaintext = keys.open(std::string(tools::trim(request.body)));
        ctx.bodyWasEncrypted = true;
    } else if (rules.body == BodyKind::Encrypted) {
        // Reached by any other content type, even with an empty body, so such a route never sees
        // plain input.
        throw ApiError(codes::encryptionRequired);
    } else if (type == "application/json" || (type.empty() && request.body.empty())) {
        plaintext = request.body;
    } else {
        throw ApiError(codes::unsupportedMediaType);
    }
    if (plaintext.find_first_not_of(" \t\r\n") == std::string::npos) {
        // An empty or blank body counts as {}, so handlers can look up fields without a special
        // case.
        ctx.body = nlohmann::json::object();
    } else {
        if (!nestingWithin(plaintext, kMaxJsonDepth)) throw ApiError(codes::invalidJson, "请求内容嵌套过深");
        // With exceptions turned off, a syntax error gives a discarded value, which is tested
        // next.
        ctx.body = nlohmann::json::parse(plaintext, nullptr, false);
        if (ctx.body.is_discarded()) throw ApiError(codes::invalidJson);
    }
    // Kept for the idempotency fingerprint. Encrypting the same content twice gives different
    // bytes, so only the plaintext shows that a request is a repeat.
    ctx.bodyPlaintext = std::move(plaintext);
}

// Returns the stored answer of a repeated request, or nothing when the handler should run. Needs
// the principal and the plaintext, so it comes after authenticate and readBody. claimed stays
// empty unless this request now holds the key.
std::optional<http::Response> App::Impl::claimIdempotency(RequestContext& ctx, std::string& scope, std::string& claimed) {
    const auto& request = ctx.request;
    auto key = request.header("Idempotency-Key");
    bool unsafe = request.method != "GET" && request.method != "HEAD";
    if (key.empty() || !unsafe || !ctx.principal) return std::nullopt;
    if (!Idempotency::validKey(key)) throw ApiError(codes::invalid, "幂等键格式无效", "Idempotency-Key");
    // Per login, not per workspace: the request being repeated may itself have switched the workspace.
    scope = ctx.principal->loginId;
    // Covers method, path and content, so the same key sent with a different body can be told from
    // a true repeat.
    auto fingerprint = tools::sha256Hex(request.method + "\n" + request.path + "\n" + ctx.bodyPlaintext);
    auto begun = idempotency.begin(scope, key, request.method, request.path, fingerprint);
    switch (begun.outcome) {
        case Idempotency::Outcome::Replay: {
            http::Response r;
            // Only status and body were stored. The request id is the current one, and headers the
            // first handler added are not repeated.
            r.status = begun.stored->status;
            r.body = begun.stored->body;
            if (r.status != 204) r.setHeader("Content-Type", "application/json; charset=utf-8");
            r.setHeader("Cache-Control", "no-store");
            r.setHeader("X-Request-Id", ctx.requestId);
            r.setHeader("Idempotency-Replayed", "true");
            return r;
        }
        case Idempotency::Outcome::KeyReused: throw ApiError(codes::idempotencyKeyReused);
        case Idempotency::Outcome::InProgress: throw ApiError(codes::idempotencyInProgress);
        case Idempotency::Outcome::Proceed: break;
    }
    // Set only after Proceed. If it were set before the throws above, forget in handleApi would
    // drop a claim that belongs to another request.
    claimed = key;
    // A change that answers from inside its transaction stores the answer there too.
    ctx.storeAnswer = [this, scope, key](soci::session& sql, Reply& reply) {
        if (reply.empty || reply.status == 204) {
            idempotency.completeIn(sql, scope, key, 204, "");
        } else {
            // Serialised once and kept in the reply; respond sends this text as it is, so the
            // stored and the sent answer are identical.
            if (reply.serialised.empty()) reply.serialised = reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            idempotency.completeIn(sql, scope, key, reply.status, reply.serialised);
        }
        return true;
    };
    return std::nullopt;
}

// Turns a handler's Reply into a response: a 204 without content, ready-made text with its own
// media type and cache rule, or JSON built from reply.body. An empty reply is a 204 whatever
// status it carries.
http::Response App::Impl::respond(RequestContext& ctx, Reply reply) {
    http::Response r;
    if (reply.empty || reply.status == 204) {
        r.status = 204;
        r.setHeader("Cache-Control", "no-store");
        r.setHeader("X-Request-Id", ctx.requestId);
    } else if (!reply.serialised.empty()) {
        r.status = reply.status;
        r.body = std::move(reply.serialised);
        r.setHeader("Content-Type", reply.mediaType.empty() ? "application/json; charset=utf-8" : reply.mediaType);
        if (!reply.mediaType.empty()) r.setHeader("X-Content-Type-Options", "nosniff");
        r.setHeader("Cache-Control", reply.cacheControl.empty() ? "no-store" : reply.cacheControl);
        r.setHeader("X-Request-Id", ctx.requestId);
    } else {
        r = jsonResponse(reply.status, reply.body, ctx.requestId);
    }
    // Appended one by one, so several headers of the same name, such as Set-Cookie, all go out.
    for (auto& [k, v] : ctx.responseHeaders) r.headers.emplace_back(k, v);
    r.delay = ctx.answerDelay;
    r.hold = std::move(reply.hold);
    return r;
}

// The order of the steps matters. Matching, text and origin checks need no database, so they
// refuse first; sign-in and throttling come before a body is decrypted or parsed; the idempotency
// claim is last because each later failure has to release it.
http::Response App::Impl::handleApi(http::Request& request, const std::string& requestId, std::string_view apiPath,
                                    RequestLogEntry& entry) {
    RequestContext ctx(request, requestId, storage);
    std::string idemScope, idemKey;
    auto forget = [&] {
        // Releases the claim after a failure so that a retry with the same key can run. Once the
        // answer has been stored inside the handler's transaction the change is done, and the
        // claim must stay.
        if (idemKey.empty() || ctx.answerStored) return;
        try {
            idempotency.abandon(idemScope, idemKey);
        } catch (...) {
        }
    };
    try {
        http::Response early;
        const Route* matched = route(ctx, apiPath, early);
        if (!matched) return early;
        const auto& rules = matched->rules;
        checkTexts(ctx);
        checkOrigin(ctx);
        authenticate(ctx, rules);
        if (ctx.principal) {
            // Noted before throttling and body reading, so that a request refused there is still
            // logged with its login.
            entry.loginId = ctx.principal->loginId;
            entry.tenantId = ctx.principal->tenantId;
        }
        refuseThrottled(ctx, rules);
        readBody(ctx, rules);
        if (auto replay = claimIdempotency(ctx, idemScope, idemKey)) return std::move(*replay);
        auto r = respond(ctx, matched->handler(ctx));
        if (!idemKey.empty() && !ctx.answerStored) {
            // Only a 2xx answer is kept for replay. A handler that returns, say, a 409 without
            // throwing frees the key, and the next try runs it again.
            if (r.status >= 200 && r.status < 300) idempotency.complete(idemScope, idemKey, r.status, r.body);
            else idempotency.abandon(idemScope, idemKey);
        }
        return r;
    } catch (const ApiError& e) {
        forget();
        auto r = errorResponse(e, requestId);
        // Other headers were meant for a successful answer and are dropped. A cookie change and
        // the waiting time apply to a refusal as well.
        for (auto& [k, v] : ctx.responseHeaders)
            if (k == "Set-Cookie" || k == "Retry-After") r.headers.emplace_back(k, v);
        r.delay = ctx.answerDelay;
        return r;
    } catch (const storage::Unavailable& e) {
        forget();
        auto r = errorResponse(ApiError(codes::unavailable, e.what()), requestId);
        r.setHeader("Retry-After", "2");
        return r;
    } catch (const std::exception& e) {
        forget();
        // The details go to the log only; the client gets a general error whose request id leads
        // back to this line.
        spdlog::error("请求 {} {} 失败（{}）：{}", request.method, request.path, requestId, e.what());
        return errorResponse(ApiError(codes::internal), requestId);
    }
}

App::App(AppConfig config) {
    std::error_code ec;
    // Must come before Impl is built, because its initialisers already read or create secret.key
    // in this folder. A failure ends the start-up with the folder's name in the message.
    fs::create_directories(config.dataDir, ec);
    if (ec) throw std::runtime_error("无法创建数据目录 " + config.dataDir.string() + "：" + ec.message());
    impl_ = std::make_unique<Impl>(std::move(config));
}

// Defined here, where Impl is a complete type, since deleting it through the unique_ptr requires
// that.
App::~App() = default;

http::Response App::handle(http::Request& request) { return impl_->handle(request); }
Dispatch App::dispatch(const http::Request& head) const { return impl_->dispatch(head); }
const Router& App::router() const { return impl_->router; }

// Builds an error answer from a bare status, without a request or a context, in the same JSON
// shape as other errors. A status other than 413, 400 or 503 becomes the internal error.
http::Response App::refuse(int status) {
    std::string requestId = tools::requestId();
    switch (status) {
        case 413: return errorResponse(ApiError(codes::payloadTooLarge), requestId);
        case 400: return errorResponse(ApiError(codes::badRequest), requestId);
        case 503: return errorResponse(ApiError(codes::unavailable, "服务繁忙，请稍后重试"), requestId);
        default: return errorResponse(ApiError(codes::internal), requestId);
    }
}

void App::flushLog() {
    if (impl_->log) impl_->log->flush();
}
bool App::runJob(const std::string& name) { return impl_->scheduler->runNow(name); }
// These hand out references to members of Impl, which are valid only as long as the App lives.
storage::Storage& App::storage() { return impl_->storage; }
KeyStore& App::keys() { return impl_->keys; }
const tools::SecretBox& App::secrets() const { return impl_->box; }
const AppConfig& App::config() const { return impl_->config; }

}  // namespace wb
