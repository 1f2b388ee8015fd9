#include "auth/rate_limiter.h"

#include <soci/soci.h>

#include <algorithm>

#include "storage/rows.h"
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
    Counter c;
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT failures, window_started_at, blocked_until FROM rate_limits WHERE bucket = :b",
         soci::use(bucket));
    for (auto& r : rows) {
        c.failures = static_cast<int>(storage::intAt(r, 0));
        c.windowStart = storage::intAt(r, 1);
        c.blockedUntil = storage::intAt(r, 2);
    }
    return c;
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
        long long ws = c.windowStart, bu = c.blockedUntil;
        sql << "INSERT INTO rate_limits (bucket, failures, window_started_at, blocked_until) VALUES (:b, :f, :w, :u) "
               "ON CONFLICT (bucket) DO UPDATE SET failures = excluded.failures, "
               "window_started_at = excluded.window_started_at, blocked_until = excluded.blocked_until",
            soci::use(bucket), soci::use(c.failures), soci::use(ws), soci::use(bu);
    };
    bump(userBucket(username), policy_.userSlowAfter, policy_.userBlockAfter);
    bump(addressBucket(address), policy_.addressSlowAfter, policy_.addressBlockAfter);
    return delay;
}

void RateLimiter::recordSuccess(soci::session& sql, const std::string& username) const {
    std::string bucket = userBucket(username);
    sql << "DELETE FROM rate_limits WHERE bucket = :b", soci::use(bucket);
}

void RateLimiter::prune(soci::session& sql) const {
    long long cutoff = tools::nowMillis() - policy_.window.count() - policy_.block.count();
    sql << "DELETE FROM rate_limits WHERE window_started_at < :c AND blocked_until < :c2", soci::use(cutoff),
        soci::use(cutoff);
}

}  // namespace wb
