// Sign-in sessions: a random token in the cookie, its SHA-256 in the database.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "auth/records.h"

namespace soci {
class session;
}
#include "storage/storage.h"

namespace wb {

struct SessionRecord {
    std::string id;
    std::string loginId;
    std::string tenantId;  // current workspace, "" = platform
    std::string client;
    bool rememberAccount = false;
    std::int64_t createdAt = 0;
    std::int64_t lastActiveAt = 0;
    std::int64_t expiresAt = 0;
};

struct SessionPolicy {
    std::chrono::milliseconds idle = std::chrono::hours(12);
    std::chrono::milliseconds absolute = std::chrono::hours(24 * 7);
    // last_active_at is written at most this often per session, so reads stay reads.
    std::chrono::milliseconds touchEvery = std::chrono::minutes(5);
};

inline constexpr const char* kSessionCookie = "wb_session";

struct NewSession {
    std::string token;
    SessionRecord record;
};

struct SessionWithLogin {
    SessionRecord session;
    Login login;
    // The access version current when the row was read (repo::markAccessChanged).
    std::int64_t accessVersion = 0;
};

namespace sessions {

NewSession create(soci::session& sql, const SessionPolicy& policy, const std::string& loginId,
                  const std::string& tenantId, const std::string& client, bool rememberAccount,
                  const std::string& userAgent, const std::string& ip);

// The live session for a cookie token with its login; nothing when unknown, revoked or expired.
std::optional<SessionWithLogin> find(soci::session& sql, const SessionPolicy& policy, const std::string& token);
// The same, with the query prepared once per connection (every request runs it).
std::optional<SessionWithLogin> find(storage::Storage::Lease& lease, const SessionPolicy& policy, const std::string& token);
// Whether a session read earlier is still within its idle and absolute limits at `now`.
bool isLive(const SessionWithLogin& found, const SessionPolicy& policy, std::int64_t now);
// The SHA-256 (hex) under which a cookie token is stored.
std::string tokenHash(const std::string& token);
// Records activity when the last record is older than policy.touchEvery.
void touch(soci::session& sql, const SessionPolicy& policy, const SessionRecord& session);

void revoke(soci::session& sql, const std::string& sessionId, const std::string& reason);
// Revokes every live session of the login except keepSessionId (may be empty). Returns how many.
int revokeAllOf(soci::session& sql, const std::string& loginId, const std::string& keepSessionId,
                const std::string& reason);
void setWorkspace(soci::session& sql, const std::string& sessionId, const std::string& tenantId);

// Cookie header values.
std::string cookieValue(const std::string& token, std::int64_t maxAgeSeconds, bool secure);
std::string clearingCookie(bool secure);
// The session token from a Cookie header, if any.
std::string tokenFromCookieHeader(const std::string& cookieHeader);

}  // namespace sessions
}  // namespace wb
