// Slows down and then refuses repeated failed sign-ins, per user name and per client address. Counters live
// in the database so that every process behind a load balancer sees the same ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace wb {

struct RateLimitPolicy {
    std::chrono::milliseconds window = std::chrono::minutes(15);
    std::chrono::milliseconds block = std::chrono::minutes(15);
    int userSlowAfter = 3;   // failures before answers are held back
    int userBlockAfter = 10; // failures before the name is refused for `block`
    int addressSlowAfter = 10;
    int addressBlockAfter = 50;
    std::chrono::milliseconds step = std::chrono::milliseconds(500);   // added hold per failure over the limit
    std::chrono::milliseconds maxDelay = std::chrono::seconds(5);
};

class RateLimiter {
public:
    explicit RateLimiter(RateLimitPolicy policy = {}) : policy_(policy) {}

    // Seconds until the sign-in may be tried again, or 0 when it may be tried now.
    std::int64_t blockedFor(soci::session& sql, const std::string& username, const std::string& address) const;
    // Counts a failure; returns how long to hold back the answer.
    std::chrono::milliseconds recordFailure(soci::session& sql, const std::string& username,
                                            const std::string& address) const;
    // A successful sign-in clears the name's counter (not the address's).
    void recordSuccess(soci::session& sql, const std::string& username) const;
    void prune(soci::session& sql) const;

    const RateLimitPolicy& policy() const { return policy_; }

private:
    RateLimitPolicy policy_;
};

}  // namespace wb
