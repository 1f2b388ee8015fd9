/*
 * Creates, finds, extends and ends login sessions, and writes and reads the cookie that carries
 * their token. The token itself is handed out once by create; the table holds only its SHA-256
 * hash, so a lookup hashes what the caller presents. Both find functions skip revoked rows in SQL
 * and then apply the two time limits through isLive. touch moves the activity time that isLive
 * measures from. Ending a session marks its row instead of deleting it.
 */
#include "auth/sessions.h"

#include <soci/soci.h>

#include "storage/sql.h"
#include "tools/crypto.h"
#include "tools/encoding.h"

namespace wb::sessions {

using storage::Row;
using storage::Sql;

// Must give the same result for the same token, since rows are found by comparing hashes. A salt
// per row would make that lookup impossible.
std::string tokenHash(const std::string& token) { return tools::sha256Hex(token); }

// Both limits are exclusive: at exactly expiresAt the session is over. The idle limit runs from
// the last stored activity, the absolute one from creation, so activity cannot extend a session
// past expiresAt.
bool isLive(const SessionWithLogin& found, const SessionPolicy& policy, std::int64_t now) {
    return now < found.session.expiresAt && now < found.session.lastActiveAt + policy.idle.count();
}

NewSession create(soci::session& sql, const SessionPolicy& policy, const std::string& loginId,
                  const std::string& tenantId, const std::string& client, bool rememberAccount,
                  const std::string& userAgent, const std::string& ip) {
    NewSession out;
    // 32 random bytes encode to at most 44 characters, well under the 100 that find accepts.
    out.token = tools::base64urlEncode(tools::randomBytes(32));
    auto& r = out.record;
    r.id = tools::newId();
    r.loginId = loginId;
    r.tenantId = tenantId;
    r.client = client;
    r.rememberAccount = rememberAccount;
    // Activity starts at creation, so a session that is never used still runs into the idle limit.
    r.createdAt = r.lastActiveAt = tools::nowMillis();
    r.expiresAt = r.createdAt + policy.absolute.count();
    storage::insert(sql, "sessions",
                    {{"id", r.id},
                     {"token_hash", tokenHash(out.token)},
                     {"login_id", loginId},
                     {"tenant_id", tenantId},
                     {"client", client},
                     {"remember_account", rememberAccount ? 1 : 0},
                     {"user_agent", tools::storableText(userAgent, 500)},
                     {"ip", ip},
                     {"created_at", r.createdAt},
                     {"last_active_at", r.createdAt},
                     {"expires_at", r.expiresAt}});
    return out;
}

namespace {
// The session check runs on every request, so it keeps one prepared statement per connection with fixed
// bindings instead of going through storage::Sql (which prepares each time). Same columns as find() below.
const char* kFindSql =
    "SELECT s.id, s.login_id, s.tenant_id, s.client, s.remember_account, s.created_at, s.last_active_at, "
    "s.expires_at, l.username, l.password_hash, l.display_name, l.avatar, l.kind, l.tenant_id, l.enabled, "
    "l.must_change_credentials, l.updated_at FROM sessions s JOIN logins l ON l.id = s.login_id "
    "WHERE s.token_hash = :h AND s.revoked_at IS NULL";

// SOCI binds the addresses of these members, so the object must stay where it was built and must
// not be copied or moved. Columns are matched by position: a change to the SELECT list needs the
// same change in the order of the into() calls.
struct PreparedFind {
    explicit PreparedFind(soci::session& sql)
        : statement((sql.prepare << kFindSql, soci::into(s.id), soci::into(s.loginId), soci::into(s.tenantId),
                     soci::into(s.client), soci::into(remember), soci::into(created), soci::into(lastActive),
                     soci::into(expires), soci::into(l.username), soci::into(l.passwordHash),
                     soci::into(l.displayName), soci::into(l.avatar), soci::into(l.kind),
                     soci::into(l.tenantId, tenantInd), soci::into(enabled), soci::into(mustChange),
                     soci::into(updated), soci::use(hash))) {}
    SessionRecord s;
    Login l;
    // Receives the NULL of a login without a tenant; SOCI throws when a NULL arrives and no
    // indicator is bound.
    soci::indicator tenantInd = soci::i_ok;
    // Flags and times land in plain integers first, and find converts them into the record's own
    // types.
    int remember = 0, enabled = 0, mustChange = 0;
    long long created = 0, lastActive = 0, expires = 0, updated = 0;
    std::string hash;
    // Declared last because members are initialised in this order, and the statement binds all of
    // those above it.
    soci::statement statement;
};
}  // namespace

std::optional<SessionWithLogin> find(storage::Storage::Lease& lease, const SessionPolicy& policy,
                                     const std::string& token) {
    // Refuses oversized input before any hashing or database work.
    if (token.empty() || token.size() > 100) return std::nullopt;
    // One PreparedFind per connection, reused by later lookups; its members therefore hold the
    // previous result until the next execute.
    auto& q = lease.local<PreparedFind>("sessions.find");
    // The statement is bound to this member, so assigning it is what sets the parameter.
    q.hash = tokenHash(token);
    if (!q.statement.execute(true)) return std::nullopt;
    // Copied out because the bound members are overwritten by the next lookup on this connection.
    SessionWithLogin out{q.s, q.l};
    // Run the statement to its end: on SQLite a statement left mid-result keeps its read transaction open, and a
    // later write on this connection would then fail at once with "database is locked".
    while (q.statement.fetch()) {
    }
    // For a NULL column the bound string cannot be relied on and might still hold the tenant of an
    // earlier lookup, so the indicator decides.
    if (q.tenantInd != soci::i_ok) out.login.tenantId.clear();
    out.session.rememberAccount = q.remember != 0;
    out.session.createdAt = q.created;
    out.session.lastActiveAt = q.lastActive;
    out.session.expiresAt = q.expires;
    out.login.id = out.session.loginId;
    out.login.enabled = q.enabled != 0;
    out.login.mustChangeCredentials = q.mustChange != 0;
    out.login.updatedAt = q.updated;
    if (!isLive(out, policy, tools::nowMillis())) return std::nullopt;
    return out;
}

// The same lookup for callers that have a session but no lease, such as inside a transaction. Any
// change to the columns or conditions must be made in both versions.
std::optional<SessionWithLogin> find(soci::session& sql, const SessionPolicy& policy, const std::string& token) {
    if (token.empty() || token.size() > 100) return std::nullopt;
    auto found = storage::one(
        sql,
        Sql("SELECT s.id AS id, s.login_id AS login_id, s.tenant_id AS tenant_id, s.client AS client, "
            "s.remember_account AS remember_account, s.created_at AS created_at, s.last_active_at AS last_active_at, "
            "s.expires_at AS expires_at, l.username AS username, l.password_hash AS password_hash, "
            "l.display_name AS display_name, l.avatar AS avatar, l.kind AS kind, l.tenant_id AS login_tenant_id, "
            "l.enabled AS enabled, l.must_change_credentials AS must_change_credentials, l.updated_at AS updated_at "
            "FROM sessions s JOIN logins l ON l.id = s.login_id WHERE s.token_hash = ")
            .bind(tokenHash(token))
            .text(" AND s.revoked_at IS NULL"),
        [](const Row& row) {
            SessionWithLogin out;
            auto& s = out.session;
            s.id = row.text("id");
            s.loginId = row.text("login_id");
            // The workspace the session is in, which is separate from the login's own tenant;
            // hence the alias login_tenant_id for the second column of that name.
            s.tenantId = row.text("tenant_id");
            s.client = row.text("client");
            s.rememberAccount = row.flag("remember_account");
            s.createdAt = row.integer("created_at");
            s.lastActiveAt = row.integer("last_active_at");
            s.expiresAt = row.integer("expires_at");
            auto& l = out.login;
            l.id = s.loginId;
            l.username = row.text("username");
            l.passwordHash = row.text("password_hash");
            l.displayName = row.text("display_name");
            l.avatar = row.text("avatar");
            l.kind = row.text("kind");
            l.tenantId = row.text("login_tenant_id");
            l.enabled = row.flag("enabled");
            l.mustChangeCredentials = row.flag("must_change_credentials");
            l.updatedAt = row.integer("updated_at");
            return out;
        });
    if (!found || !isLive(*found, policy, tools::nowMillis())) return std::nullopt;
    return found;
}

// Writes at most about once per touchEvery, which spares a write on most requests but lets the
// stored time lag by that much. If touchEvery were 1 minute and idle 30, requests at 0:00 and 0:59
// would leave the session ending at 30:00, not 30:59. touchEvery must therefore stay well below
// idle.
void touch(soci::session& sql, const SessionPolicy& policy, const SessionRecord& session) {
    auto now = tools::nowMillis();
    if (now - session.lastActiveAt < policy.touchEvery.count()) return;
    storage::update(sql, "sessions", {{"last_active_at", now}}, Sql("id = ").bind(session.id));
}

// The condition on revoked_at keeps the first time and reason; revoking again changes nothing.
void revoke(soci::session& sql, const std::string& sessionId, const std::string& reason) {
    storage::update(sql, "sessions", {{"revoked_at", tools::nowMillis()}, {"revoke_reason", reason}},
                    Sql("id = ").bind(sessionId).text(" AND revoked_at IS NULL"));
}

// Ends every open session of the login except the one to keep, and returns how many rows were
// changed. Sessions already revoked keep their reason and are not counted.
int revokeAllOf(soci::session& sql, const std::string& loginId, const std::string& keepSessionId,
                const std::string& reason) {
    return static_cast<int>(storage::update(sql, "sessions", {{"revoked_at", tools::nowMillis()}, {"revoke_reason", reason}},
                                            Sql("login_id = ").bind(loginId).text(" AND id <> ").bind(keepSessionId)
                                                .text(" AND revoked_at IS NULL")));
}

// Changes only the session row: the login's own tenant and its other sessions stay as they are.
void setWorkspace(soci::session& sql, const std::string& sessionId, const std::string& tenantId) {
    storage::update(sql, "sessions", {{"tenant_id", tenantId}}, Sql("id = ").bind(sessionId));
}

// HttpOnly hides the token from page scripts, and the path limits it to API requests. Secure is
// optional because browsers do not send such a cookie over plain HTTP.
std::string cookieValue(const std::string& token, std::int64_t maxAgeSeconds, bool secure) {
    return std::string(kSessionCookie) + "=" + token + "; Path=/api/v1; Max-Age=" + std::to_string(maxAgeSeconds) +
           "; HttpOnly; SameSite=Lax" + (secure ? "; Secure" : "");
}

// Name and path must equal those in cookieValue, or the browser treats this as a different cookie
// and keeps the old one. Max-Age=0 makes it expire at once.
std::string clearingCookie(bool secure) {
    return std::string(kSessionCookie) + "=; Path=/api/v1; Max-Age=0; HttpOnly; SameSite=Lax" +
           (secure ? "; Secure" : "");
}

// Compares the name only at the start of each pair, so a cookie whose name merely ends the same
// way is not taken. The first match wins, and without one the result is empty, which find rejects.
// If the cookie were called NAME, "a=1; NAME=t" would fail at 0, continue at the ";" in position
// 3, match at 5 and return "t".
std::string tokenFromCookieHeader(const std::string& header) {
    const std::string name = std::string(kSessionCookie) + "=";
    std::size_t pos = 0;
    while (pos < header.size()) {
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == ';' || header[pos] == ',')) ++pos;
        auto end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        if (header.compare(pos, name.size(), name) == 0) return header.substr(pos + name.size(), end - pos - name.size());
        pos = end;
    }
    return {};
}

}  // namespace wb::sessions
