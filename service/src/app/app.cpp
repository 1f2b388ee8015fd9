#include "app/app.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ostream>
#include <system_error>

#include "app/identity_cache.h"
#include "app/request_log.h"
#include "app/routes.h"
#include "app/services.h"
#include "auth/identity.h"
#include "auth/logins_repository.h"
#include "core/context.h"
#include "core/router.h"
#include "platform/settings_repository.h"
#include "storage/migrations.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/encoding.h"
#include "web/static_files.h"

namespace wb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kApiBase = "/api/v1";
constexpr std::size_t kApiBodyLimit = 256 * 1024;
constexpr int kMaxJsonDepth = 64;

http::Response jsonResponse(int status, const nlohmann::json& body, const std::string& requestId) {
    http::Response r;
    r.status = status;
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
    auto t = contentType.substr(0, contentType.find(';'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

// Rejects pathological nesting before the parser sees it.
bool nestingWithin(const std::string& text, int limit) {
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
    for (unsigned char b : bytes) out += alphabet[b % (sizeof alphabet - 1)];
    return out;
}

}  // namespace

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
            admin.mustChangeCredentials = true;
            repo::insertLogin(sql, admin);
            repo::upsertMembership(sql, Membership{admin.id, "", true, {}});
            created = true;
        });
    } catch (const ApiError&) {
        return false;  // another process created it at the same moment
    }
    if (created && announce) {
        *announce << "超级管理员初始账号：admin 初始密码：" << password << std::endl;
    }
    return created;
}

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
          services{storage, passwords, keys, config.sessions, rateLimiter, identityCache},
          web(config.webRoot) {
        storage.write([](soci::session& sql) { settings::seedDefaults(sql); });
        ensureSuperAdmin(storage, passwords, config.announce);
        bindAllRoutes(router);
        if (config.startBackgroundWork)
            log = std::make_unique<RequestLog>(storage, [this] { housekeeping(); });
    }

    bool migrateFirst() {
        int applied = storage::migrate(storage);
        if (applied > 0) spdlog::info("已应用 {} 个数据库迁移（{}）", applied, storage.description());
        return true;
    }

    void housekeeping() {
        keys.prune();
        idempotency.prune();
        storage.write([&](soci::session& sql) { rateLimiter.prune(sql); });
    }

    http::Response handle(http::Request& request);
    http::Response handleApi(http::Request& request, const std::string& requestId, std::string_view apiPath,
                             RequestLogEntry& entry);
    void loadPrincipal(RequestContext& ctx);
    bool originAllowed(const http::Request& request) const;

    AppConfig config;
    storage::Storage storage;
    tools::PasswordHasher passwords;
    tools::SecretBox box;
    bool keysInit;
    KeyStore keys;
    RateLimiter rateLimiter;
    Idempotency idempotency;
    IdentityCache identityCache;
    SessionCache sessionCache;
    Services services;
    web::StaticFiles web;
    Router router;
    std::unique_ptr<RequestLog> log;
};

bool App::Impl::originAllowed(const http::Request& request) const {
    auto origin = request.header("Origin");
    if (origin.empty()) {
        // Browsers always send Origin on cross-site state changes; without it, trust only a same-site fetch or a
        // non-browser client (no Sec-Fetch-Site at all).
        auto site = request.header("Sec-Fetch-Site");
        return site.empty() || site == "same-origin" || site == "same-site" || site == "none";
    }
    for (const auto& trusted : config.trustedOrigins)
        if (origin == trusted) return true;
    auto host = request.header("Host");
    return !host.empty() && (origin == "http://" + host || origin == "https://" + host);
}

void App::Impl::loadPrincipal(RequestContext& ctx) {
    auto token = sessions::tokenFromCookieHeader(ctx.request.header("Cookie"));
    if (token.empty() || token.size() > 100) return;
    // The session row is checked on every request; the copy in sessionCache stands in for reading it only while
    // no commit has happened since it was read, so the answer is the database's own.
    std::string hash = sessions::tokenHash(token);
    auto stamp = storage.commitStamp();
    std::shared_ptr<const SessionWithLogin> found;
    if (stamp) {
        found = sessionCache.find(hash, *stamp);
        if (found && !sessions::isLive(*found, config.sessions, tools::nowMillis())) return;
    }
    if (!found) {
        auto row = storage.readLease([&](storage::Storage::Lease& lease) { return sessions::find(lease, config.sessions, token); });
        if (!row) return;
        found = std::make_shared<const SessionWithLogin>(std::move(*row));
        if (stamp) sessionCache.put(hash, *stamp, found);
    }
    if (!found->login.enabled) return;
    auto key = found->session.id + "|" + found->session.tenantId + "|" + std::to_string(found->login.updatedAt);
    if (auto cached = identityCache.find(key)) {
        ctx.principal = cached->principal;
    } else {
        auto principal = std::make_shared<Principal>(
            storage.read([&](soci::session& sql) { return identity::principalFor(sql, *found); }));
        principal->cacheKey = key;
        ctx.principal = principal;
        identityCache.put(key, principal);
    }
    if (tools::nowMillis() - found->session.lastActiveAt >= config.sessions.touchEvery.count()) {
        try {
            storage.read([&](soci::session& sql) { sessions::touch(sql, config.sessions, found->session); });
        } catch (const std::exception& e) {
            spdlog::warn("会话活动时间更新失败：{}", e.what());
        }
    }
}

http::Response App::Impl::handle(http::Request& request) {
    auto started = std::chrono::steady_clock::now();
    std::string requestId = tools::requestId();
    std::string_view path = request.path;
    http::Response response;
    RequestLogEntry entry;
    bool isApi = path == kApiBase || (path.size() > kApiBase.size() && path.substr(0, kApiBase.size()) == kApiBase &&
                                      path[kApiBase.size()] == '/');
    if (isApi) {
        response = handleApi(request, requestId, path.substr(kApiBase.size()), entry);
    } else if (request.method != "GET" && request.method != "HEAD") {
        response = errorResponse(ApiError(405, "METHOD_NOT_ALLOWED", "不支持该请求方法"), requestId);
        response.setHeader("Allow", "GET, HEAD");
    } else if (auto file = web.serve(request)) {
        response = std::move(*file);
        return response;  // static files are not part of the request log
    } else {
        response = errorResponse(ApiError(404, "NOT_FOUND", "页面文件不存在，请先构建客户端"), requestId);
    }
    if (log) {
        entry.requestId = requestId;
        entry.method = request.method;
        entry.path = request.path.substr(0, 500);
        entry.status = response.status;
        entry.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        entry.ip = request.remoteAddress;
        entry.at = tools::nowMillis();
        log->add(std::move(entry));
    }
    return response;
}

http::Response App::Impl::handleApi(http::Request& request, const std::string& requestId, std::string_view apiPath,
                                    RequestLogEntry& entry) {
    RequestContext ctx(request, requestId, services);
    std::string idemScope, idemKey;
    try {
        auto match = router.match(request.method, apiPath.empty() ? "/" : apiPath);
        if (!match.route) {
            if (!match.allowedMethods.empty()) {
                auto r = errorResponse(ApiError(405, "METHOD_NOT_ALLOWED", "不支持该请求方法"), requestId);
                std::string allow;
                for (auto& m : match.allowedMethods) allow += (allow.empty() ? "" : ", ") + m;
                r.setHeader("Allow", allow);
                return r;
            }
            throw ApiError(404, "NOT_FOUND", "接口不存在");
        }
        const Route& route = *match.route;
        const RouteSpec& spec = route.spec;
        ctx.params = std::move(match.params);

        bool unsafe = request.method != "GET" && request.method != "HEAD";
        if (unsafe && !originAllowed(request)) throw ApiError(403, "ORIGIN_FORBIDDEN", "请求来源不受信任，已拒绝");

        if (spec.access == Access::Optional) loadPrincipal(ctx);
        if (spec.access != Access::Public && spec.access != Access::Optional) {
            loadPrincipal(ctx);
            if (!ctx.principal) throw errors::unauthenticated();
            entry.loginId = ctx.principal->loginId;
            entry.tenantId = ctx.principal->tenantId;
            if (spec.access != Access::Session && !ctx.principal->workspaceValid) throw errors::workspaceEnded();
            if (spec.access == Access::Platform && ctx.principal->workspace != "platform")
                throw errors::forbidden("该功能仅在平台后台可用");
            if (spec.access == Access::Tenant && ctx.principal->workspace != "tenant")
                throw errors::forbidden("该功能仅在租户工作台可用");
            if (ctx.principal->mustChangeCredentials && !spec.allowedBeforeCredentialChange)
                throw ApiError(403, "MUST_CHANGE_CREDENTIALS", "请先设置新的登录账号和密码");
            if (!spec.permission.empty() && !ctx.principal->holds(spec.permission)) throw errors::forbidden();
        }

        if (spec.body != BodyKind::None) {
            if (request.body.size() > kApiBodyLimit) throw ApiError(413, "PAYLOAD_TOO_LARGE", "请求内容过大");
            auto type = mediaType(request.header("Content-Type"));
            std::string plaintext;
            if (type == "application/jose") {
                plaintext = keys.open(std::string(tools::trim(request.body)));
                ctx.bodyWasEncrypted = true;
            } else if (spec.body == BodyKind::Encrypted) {
                throw ApiError(415, "ENCRYPTION_REQUIRED", "该请求必须加密发送，请刷新页面后重试");
            } else if (type == "application/json" || (type.empty() && request.body.empty())) {
                plaintext = request.body;
            } else {
                throw ApiError(415, "UNSUPPORTED_MEDIA_TYPE", "请求内容类型必须为 application/json");
            }
            if (plaintext.find_first_not_of(" \t\r\n") == std::string::npos) {
                ctx.body = nlohmann::json::object();
            } else {
                if (!nestingWithin(plaintext, kMaxJsonDepth)) throw ApiError(400, "INVALID_JSON", "请求内容嵌套过深");
                ctx.body = nlohmann::json::parse(plaintext, nullptr, false);
                if (ctx.body.is_discarded()) throw ApiError(400, "INVALID_JSON", "请求内容不是有效的 JSON");
            }
            ctx.bodyPlaintext = std::move(plaintext);
        }

        auto key = request.header("Idempotency-Key");
        if (!key.empty() && unsafe && ctx.principal) {
            if (!Idempotency::validKey(key)) throw errors::validation("Idempotency-Key", "幂等键格式无效");
            // Per login, not per workspace: the request being repeated may itself have switched the workspace.
            idemScope = ctx.principal->loginId;
            auto fingerprint = tools::sha256Hex(request.method + "\n" + request.path + "\n" + ctx.bodyPlaintext);
            auto begun = idempotency.begin(idemScope, key, request.method, request.path, fingerprint);
            switch (begun.outcome) {
                case Idempotency::Outcome::Replay: {
                    http::Response r;
                    r.status = begun.stored->status;
                    r.body = begun.stored->body;
                    if (r.status != 204) r.setHeader("Content-Type", "application/json; charset=utf-8");
                    r.setHeader("Cache-Control", "no-store");
                    r.setHeader("X-Request-Id", requestId);
                    r.setHeader("Idempotency-Replayed", "true");
                    return r;
                }
                case Idempotency::Outcome::KeyReused:
                    throw errors::conflict("IDEMPOTENCY_KEY_REUSED", "该幂等键已用于内容不同的请求");
                case Idempotency::Outcome::InProgress:
                    throw errors::conflict("IDEMPOTENCY_IN_PROGRESS", "相同的请求正在处理中，请稍后查看结果");
                case Idempotency::Outcome::Proceed: idemKey = key; break;
            }
        }

        Reply reply = route.handler(ctx);
        http::Response r;
        if (reply.empty || reply.status == 204) {
            r.status = 204;
            r.setHeader("Cache-Control", "no-store");
            r.setHeader("X-Request-Id", requestId);
        } else if (!reply.serialised.empty()) {
            r.status = reply.status;
            r.body = std::move(reply.serialised);
            r.setHeader("Content-Type", "application/json; charset=utf-8");
            r.setHeader("Cache-Control", "no-store");
            r.setHeader("X-Request-Id", requestId);
        } else {
            r = jsonResponse(reply.status, reply.body, requestId);
        }
        for (auto& [k, v] : ctx.responseHeaders) r.headers.emplace_back(k, v);
        r.delay = ctx.answerDelay;
        if (!idemKey.empty()) {
            if (r.status >= 200 && r.status < 300) idempotency.complete(idemScope, idemKey, r.status, r.body);
            else idempotency.abandon(idemScope, idemKey);
        }
        if (ctx.principal) {
            entry.loginId = ctx.principal->loginId;
            entry.tenantId = ctx.principal->tenantId;
        }
        return r;
    } catch (const ApiError& e) {
        if (!idemKey.empty()) {
            try {
                idempotency.abandon(idemScope, idemKey);
            } catch (...) {
            }
        }
        auto r = errorResponse(e, requestId);
        for (auto& [k, v] : ctx.responseHeaders)
            if (k == "Set-Cookie" || k == "Retry-After") r.headers.emplace_back(k, v);
        r.delay = ctx.answerDelay;
        return r;
    } catch (const std::exception& e) {
        if (!idemKey.empty()) {
            try {
                idempotency.abandon(idemScope, idemKey);
            } catch (...) {
            }
        }
        spdlog::error("请求 {} {} 失败（{}）：{}", request.method, request.path, requestId, e.what());
        return errorResponse(errors::internal(), requestId);
    }
}

App::App(AppConfig config) {
    std::error_code ec;
    fs::create_directories(config.dataDir, ec);
    if (ec) throw std::runtime_error("无法创建数据目录 " + config.dataDir.string() + "：" + ec.message());
    impl_ = std::make_unique<Impl>(std::move(config));
}

App::~App() = default;

http::Response App::handle(http::Request& request) { return impl_->handle(request); }

http::Response App::refuse(int status) {
    std::string requestId = tools::requestId();
    switch (status) {
        case 413: return errorResponse(ApiError(413, "PAYLOAD_TOO_LARGE", "请求内容过大"), requestId);
        case 400: return errorResponse(ApiError(400, "BAD_REQUEST", "请求格式无效"), requestId);
        default: return errorResponse(errors::internal(), requestId);
    }
}

void App::flushLog() {
    if (impl_->log) impl_->log->flush();
}
storage::Storage& App::storage() { return impl_->storage; }
KeyStore& App::keys() { return impl_->keys; }
const AppConfig& App::config() const { return impl_->config; }

}  // namespace wb
