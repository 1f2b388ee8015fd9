/*
 * Keeps attempt counters as rows of rate_limits, one per bucket, and turns the counts into
 * admissions, waits and blocks. An admit call charges its buckets first and decides from the
 * numbers the charge returns, so nothing is counted between reading and writing. For sign-ins
 * those numbers travel in the Admission to settleFailure, which starts a block, while
 * settleSuccess gives the charge back. Registrations have no settle step, so their block starts
 * during admission. Times are in milliseconds, apart from the waits announced in seconds.
 */
#include "auth/rate_limiter.h"

#include <soci/soci.h>

#include <algorithm>

#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb {

namespace {
// The prefixes keep names, sign-in addresses and registration addresses apart in one table, so a
// user name that looks like an address never shares a row with it.
std::string userBucket(const std::string& username) { return "user:" + username; }
std::string bucketOf(std::string_view counter, const std::string& address) { return std::string(counter) + ":" + address; }

// blockedUntil is a point in time in milliseconds; 0 means that no block was set in this window.
struct Count {
    int attempts = 0;
    std::int64_t blockedUntil = 0;
};

// Counts one attempt in the bucket and returns the count including it, in one statement: the row is locked for
// the statement on PostgreSQL and the database on SQLite, so concurrent attempts get consecutive numbers. While
// the bucket is blocked nothing is added; a window that has run out (or a block that has ended) starts afresh.
Count charge(soci::session& sql, const std::string& bucket, std::int64_t now, std::int64_t window) {
    using storage::Sql;
    // Lambdas rather than values, because restart() is needed three times in the statement and
    // each use must bring its own bound parameters.
    auto blocked = [&] { return Sql("rate_limits.blocked_until > ").bind(now); };
    auto restart = [&] {
        return Sql("(rate_limits.blocked_until <= ").bind(now).text(" AND (rate_limits.window_started_at + ").bind(window)
            .text(" <= ").bind(now).text(" OR rate_limits.blocked_until > 0))");
    };
    // The rate_limits. prefix reads the row as it was before the update. All three CASE
    // expressions therefore judge the same old values, and count, window start and block restart
    // together or not at all. With a 15 minute window, a row at 4 failures becomes 5 after 10
    // minutes and 1 after 15.
    Sql q("INSERT INTO rate_limits (bucket, failures, window_started_at, blocked_until) VALUES (");
    q.bind(bucket).text(", 1, ").bind(now).text(", 0) ON CONFLICT (bucket) DO UPDATE SET failures = CASE WHEN ")
        .append(blocked()).text(" THEN rate_limits.failures WHEN ").append(restart())
        .text(" THEN 1 ELSE rate_limits.failures + 1 END, window_started_at = CASE WHEN ").append(restart())
        .text(" THEN ").bind(now).text(" ELSE rate_limits.window_started_at END, blocked_until = CASE WHEN ")
        .append(restart()).text(" THEN 0 ELSE rate_limits.blocked_until END RETURNING failures, blocked_until");
    auto c = storage::one(sql, q, [](const storage::Row& r) {
        return Count{static_cast<int>(r.integer("failures")), r.integer("blocked_until")};
    });
    return c.value_or(Count{});
}

// Needs the row that charge() made: it is a plain UPDATE and does nothing if the row is gone. The
// last condition lets a block only grow, so a late settle cannot shorten one already set.
void blockUntil(soci::session& sql, const std::string& bucket, std::int64_t until) {
    storage::exec(sql, storage::Sql("UPDATE rate_limits SET blocked_until = ").bind(until).text(" WHERE bucket = ")
                           .bind(bucket).text(" AND blocked_until < ").bind(until));
}

// Rounds up, so a caller who waits the announced time does not return early: 1 ms gives 1 second,
// 1001 ms gives 2.
std::int64_t secondsUntil(std::int64_t until, std::int64_t now) { return (until - now + 999) / 1000; }

// Grows by one step per attempt past the limit, up to the cap. With the defaults for a name (slow
// after 3, step 500 ms), attempt 3 waits 0, attempt 4 waits 500 ms, and attempts from 13 on wait 5
// seconds.
std::chrono::milliseconds holdFor(const RateLimitPolicy& p, int attempt, int slowAfter) {
    if (attempt <= slowAfter) return std::chrono::milliseconds(0);
    return std::min(p.maxDelay, p.step * (attempt - slowAfter));
}
}  // namespace

std::int64_t RateLimiter::addressBlockedFor(soci::session& sql, std::string_view counter, const std::string& address) const {
    auto now = tools::nowMillis();
    auto until = storage::scalar(sql, storage::Sql("SELECT blocked_until FROM rate_limits WHERE bucket = ")
                                          .bind(bucketOf(counter, address)));
    return until > now ? secondsUntil(until, now) : 0;
}

Admission RateLimiter::admitSignIn(soci::session& sql, const std::string& username, const std::string& address) const {
    auto now = tools::nowMillis();
    auto window = policy_.window.count();
    auto user = charge(sql, userBucket(username), now, window);
    auto addr = charge(sql, bucketOf(throttles::signIn, address), now, window);
    Admission a;
    a.userAttempt = user.attempts;
    a.addressAttempt = addr.attempts;
    // Either bucket can refuse the attempt, and the later of the two ends is the one announced.
    auto until = std::max(user.blockedUntil, addr.blockedUntil);
    if (until > now) {
        a.allowed = false;
        a.retryAfterSeconds = secondsUntil(until, now);
    } else if (user.attempts > policy_.userBlockAfter || addr.attempts > policy_.addressBlockAfter) {
        // The allowance is taken by failures and by attempts still being checked; if those fail the block begins
        // now, so that is the wait to announce.
        a.allowed = false;
        a.retryAfterSeconds = policy_.block.count() / 1000;
    }
    a.delay = std::max(holdFor(policy_, user.attempts, policy_.userSlowAfter),
                       holdFor(policy_, addr.attempts, policy_.addressSlowAfter));
    return a;
}

void RateLimiter::settleFailure(soci::session& sql, const std::string& username, const std::string& address,
                                const Admission& a) const {
    auto until = tools::nowMillis() + policy_.block.count();
    // Uses the numbers charged at admission, not a fresh read, so other attempts finishing
    // meanwhile do not shift the result. By default the tenth failure for a name starts its block.
    if (a.userAttempt >= policy_.userBlockAfter) blockUntil(sql, userBucket(username), until);
    if (a.addressAttempt >= policy_.addressBlockAfter) blockUntil(sql, bucketOf(throttles::signIn, address), until);
}

void RateLimiter::settleSuccess(soci::session& sql, const std::string& username, const std::string& address) const {
    storage::exec(sql, storage::Sql("DELETE FROM rate_limits WHERE bucket = ").bind(userBucket(username)));
    // Only this attempt is taken back, because the address may be shared and failures for other
    // names must keep counting. The condition stops the count from going below zero if the row
    // restarted in between.
    storage::exec(sql, storage::Sql("UPDATE rate_limits SET failures = failures - 1 WHERE bucket = ")
                           .bind(bucketOf(throttles::signIn, address)).text(" AND failures > 0"));
}

Admission RateLimiter::admitRegistration(soci::session& sql, const std::string& address) const {
    auto now = tools::nowMillis();
    auto bucket = bucketOf(throttles::registration, address);
    auto c = charge(sql, bucket, now, policy_.window.count());
    Admission a;
    a.addressAttempt = c.attempts;
    if (c.blockedUntil > now) {
        a.allowed = false;
        a.retryAfterSeconds = secondsUntil(c.blockedUntil, now);
        return a;
    }
    if (c.attempts > policy_.registrationBlockAfter) {
        a.allowed = false;
        a.retryAfterSeconds = policy_.block.count() / 1000;
        return a;
    }
    // The attempt that reaches the limit is still allowed, but blocks the address for the next
    // one: by default the 50th goes through and the 51st is refused.
    if (c.attempts == policy_.registrationBlockAfter) blockUntil(sql, bucket, now + policy_.block.count());
    a.delay = holdFor(policy_, c.attempts, policy_.registrationSlowAfter);
    return a;
}

void RateLimiter::prune(soci::session& sql) const {
    // A row this old would restart at 1 on its next charge, so deleting it changes no decision.
    // Both conditions must hold, which spares rows whose block ended only recently.
    std::int64_t cutoff = tools::nowMillis() - policy_.window.count() - policy_.block.count();
    storage::exec(sql, storage::Sql("DELETE FROM rate_limits WHERE window_started_at < ").bind(cutoff)
                           .text(" AND blocked_until < ").bind(cutoff));
}

ApiError RateLimiter::refusal(std::string_view counter, std::int64_t retryAfterSeconds) {
    // Rounds up to whole minutes and never says 0: 61 seconds gives 2, 900 gives 15.
    auto minutes = std::to_string(std::max<std::int64_t>(1, (retryAfterSeconds + 59) / 60));
    if (counter == throttles::registration)
        return ApiError(codes::rateLimited, "注册过于频繁，请 " + minutes + " 分钟后再试");
    return ApiError(codes::rateLimited, "登录失败次数过多，请 " + minutes + " 分钟后再试");
}

}  // namespace wb
