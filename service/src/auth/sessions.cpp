#include "auth/sessions.h"

#include <soci/soci.h>

#include "storage/rows.h"
#include "tools/crypto.h"
#include "tools/encoding.h"

namespace wb::sessions {

using storage::boolAt;
using storage::intAt;
using storage::textAt;

std::string tokenHash(const std::string& token) { return tools::sha256Hex(token); }

bool isLive(const SessionWithLogin& found, const SessionPolicy& policy, std::int64_t now) {
    return now < found.session.expiresAt && now < found.session.lastActiveAt + policy.idle.count();
}

NewSession create(soci::session& sql, const SessionPolicy& policy, const std::string& loginId,
                  const std::string& tenantId, const std::string& client, bool rememberAccount,
                  const std::string& userAgent, const std::string& ip) {
    NewSession out;
    out.token = tools::base64urlEncode(tools::randomBytes(32));
    auto& r = out.record;
    r.id = tools::newId();
    r.loginId = loginId;
    r.tenantId = tenantId;
    r.client = client;
    r.rememberAccount = rememberAccount;
    r.createdAt = r.lastActiveAt = tools::nowMillis();
    r.expiresAt = r.createdAt + policy.absolute.count();
    std::string hash = tokenHash(out.token);
    int remember = rememberAccount;
    std::string ua = userAgent.substr(0, 500);
    long long created = r.createdAt, expires = r.expiresAt;
    sql << "INSERT INTO sessions (id, token_hash, login_id, tenant_id, client, remember_account, user_agent, ip, "
           "created_at, last_active_at, expires_at) VALUES (:id, :h, :l, :t, :c, :r, :ua, :ip, :ca, :la, :ea)",
        soci::use(r.id), soci::use(hash), soci::use(loginId), soci::use(tenantId), soci::use(client),
        soci::use(remember), soci::use(ua), soci::use(ip), soci::use(created), soci::use(created), soci::use(expires);
    return out;
}

namespace {
const char* kFindSql =
    "SELECT s.id, s.login_id, s.tenant_id, s.client, s.remember_account, s.created_at, s.last_active_at, "
    "s.expires_at, l.username, l.password_hash, l.display_name, l.avatar, l.kind, l.tenant_id, l.enabled, "
    "l.must_change_credentials, l.updated_at FROM sessions s JOIN logins l ON l.id = s.login_id "
    "WHERE s.token_hash = :h AND s.revoked_at IS NULL";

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
    soci::indicator tenantInd = soci::i_ok;
    int remember = 0, enabled = 0, mustChange = 0;
    long long created = 0, lastActive = 0, expires = 0, updated = 0;
    std::string hash;
    soci::statement statement;
};
}  // namespace

std::optional<SessionWithLogin> find(storage::Storage::Lease& lease, const SessionPolicy& policy,
                                     const std::string& token) {
    if (token.empty() || token.size() > 100) return std::nullopt;
    auto& q = lease.local<PreparedFind>("sessions.find");
    q.hash = tokenHash(token);
    if (!q.statement.execute(true)) return std::nullopt;
    SessionWithLogin out{q.s, q.l};
    // Run the statement to its end: on SQLite a statement left mid-result keeps its read transaction open, and a
    // later write on this connection would then fail at once with "database is locked".
    while (q.statement.fetch()) {
    }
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

std::optional<SessionWithLogin> find(soci::session& sql, const SessionPolicy& policy, const std::string& token) {
    if (token.empty() || token.size() > 100) return std::nullopt;
    std::string hash = tokenHash(token);
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT s.id, s.login_id, s.tenant_id, s.client, s.remember_account, s.created_at, "
                        "s.last_active_at, s.expires_at, l.username, l.password_hash, l.display_name, l.avatar, "
                        "l.kind, l.tenant_id, l.enabled, l.must_change_credentials, l.updated_at "
                        "FROM sessions s JOIN logins l ON l.id = s.login_id "
                        "WHERE s.token_hash = :h AND s.revoked_at IS NULL",
         soci::use(hash));
    for (auto& row : rows) {
        SessionWithLogin out;
        auto& s = out.session;
        s.id = textAt(row, 0);
        s.loginId = textAt(row, 1);
        s.tenantId = textAt(row, 2);
        s.client = textAt(row, 3);
        s.rememberAccount = boolAt(row, 4);
        s.createdAt = intAt(row, 5);
        s.lastActiveAt = intAt(row, 6);
        s.expiresAt = intAt(row, 7);
        auto& l = out.login;
        l.id = s.loginId;
        l.username = textAt(row, 8);
        l.passwordHash = textAt(row, 9);
        l.displayName = textAt(row, 10);
        l.avatar = textAt(row, 11);
        l.kind = textAt(row, 12);
        l.tenantId = textAt(row, 13);
        l.enabled = boolAt(row, 14);
        l.mustChangeCredentials = boolAt(row, 15);
        l.updatedAt = intAt(row, 16);
        auto now = tools::nowMillis();
        if (now >= s.expiresAt || now >= s.lastActiveAt + policy.idle.count()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

void touch(soci::session& sql, const SessionPolicy& policy, const SessionRecord& session) {
    long long now = tools::nowMillis();
    if (now - session.lastActiveAt < policy.touchEvery.count()) return;
    sql << "UPDATE sessions SET last_active_at = :t WHERE id = :id", soci::use(now), soci::use(session.id);
}

void revoke(soci::session& sql, const std::string& sessionId, const std::string& reason) {
    long long now = tools::nowMillis();
    sql << "UPDATE sessions SET revoked_at = :t, revoke_reason = :r WHERE id = :id AND revoked_at IS NULL",
        soci::use(now), soci::use(reason), soci::use(sessionId);
}

int revokeAllOf(soci::session& sql, const std::string& loginId, const std::string& keepSessionId,
                const std::string& reason) {
    long long now = tools::nowMillis();
    soci::statement st = (sql.prepare << "UPDATE sessions SET revoked_at = :t, revoke_reason = :r "
                                         "WHERE login_id = :l AND id <> :k AND revoked_at IS NULL",
                          soci::use(now), soci::use(reason), soci::use(loginId), soci::use(keepSessionId));
    st.execute(true);
    return static_cast<int>(st.get_affected_rows());
}

void setWorkspace(soci::session& sql, const std::string& sessionId, const std::string& tenantId) {
    sql << "UPDATE sessions SET tenant_id = :t WHERE id = :id", soci::use(tenantId), soci::use(sessionId);
}

std::string cookieValue(const std::string& token, std::int64_t maxAgeSeconds, bool secure) {
    return std::string(kSessionCookie) + "=" + token + "; Path=/api/v1; Max-Age=" + std::to_string(maxAgeSeconds) +
           "; HttpOnly; SameSite=Lax" + (secure ? "; Secure" : "");
}

std::string clearingCookie(bool secure) {
    return std::string(kSessionCookie) + "=; Path=/api/v1; Max-Age=0; HttpOnly; SameSite=Lax" +
           (secure ? "; Secure" : "");
}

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
