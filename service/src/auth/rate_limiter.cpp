#include "auth/rate_limiter.h"

#include <soci/soci.h>

#include <algorithm>

#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb {

namespace {
std::string userBucket(const std::string& username) { return "user:" + username; }
std::string addressBucket(const std::string& address) { return "addr:" + address; }

struct Counter {
    int failures = 0;
    std::int64_t windowStart = 0;
    std::int64_t blockedUntil = 0;
};

Counter readCounter(soci::session& sql, const std::string& bucket) {
    auto c = storage::one(sql,
                          storage::Sql("SELECT failures, window_started_at, blocked_until FROM rate_limits WHERE bucket = ")
                              .bind(bucket),
                          [](const storage::Row& r) {
                              return Counter{static_cast<int>(r.integer("failures")), r.integer("window_started_at"),
                                             r.integer("blocked_until")};
                          });
    return c.value_or(Counter{});
}
}  // namespace

std::int64_t RateLimiter::blockedFor(soci::session& sql, const std::string& username, const std::string& address) const {
    auto now = tools::nowMillis();
    std::int64_t until = 0;
    for (auto& b : {userBucket(username), addressBucket(address)}) until = std::max(until, readCounter(sql, b).blockedUntil);
    return until > now ? (until - now + 999) / 1000 : 0;
}

std::chrono::milliseconds RateLimiter::recordFailure(soci::session& sql, const std::string& username,
                                                     const std::string& address) const {
    auto now = tools::nowMillis();
    std::chrono::milliseconds delay{0};
    auto bump = [&](const std::string& bucket, int slowAfter, int blockAfter) {
        auto c = readCounter(sql, bucket);
        if (c.windowStart + policy_.window.count() <= now) {
            c.failures = 0;
            c.windowStart = now;
        }
        c.failures += 1;
        if (c.failures >= blockAfter) c.blockedUntil = now + policy_.block.count();
        if (c.failures > slowAfter)
            delay = std::max(delay, std::min(policy_.maxDelay, policy_.step * (c.failures - slowAfter)));
        storage::exec(sql, storage::Sql("INSERT INTO rate_limits (bucket, failures, window_started_at, blocked_until) VALUES (")
                               .bind(bucket).text(", ").bind(c.failures).text(", ").bind(c.windowStart).text(", ")
                               .bind(c.blockedUntil)
                               .text(") ON CONFLICT (bucket) DO UPDATE SET failures = excluded.failures, "
                                     "window_started_at = excluded.window_started_at, blocked_until = excluded.blocked_until"));
    };
    bump(userBucket(username), policy_.userSlowAfter, policy_.userBlockAfter);
    bump(addressBucket(address), policy_.addressSlowAfter, policy_.addressBlockAfter);
    return delay;
}

void RateLimiter::recordSuccess(soci::session& sql, const std::string& username) const {
    storage::exec(sql, storage::Sql("DELETE FROM rate_limits WHERE bucket = ").bind(userBucket(username)));
}

void RateLimiter::prune(soci::session& sql) const {
    std::int64_t cutoff = tools::nowMillis() - policy_.window.count() - policy_.block.count();
    storage::exec(sql, storage::Sql("DELETE FROM rate_limits WHERE window_started_at < ").bind(cutoff)
                           .text(" AND blocked_until < ").bind(cutoff));
}

}  // namespace wb
