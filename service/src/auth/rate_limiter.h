// Slows down and then refuses repeated failed sign-ins, per user name and per client address, and repeated
// registrations per client address. Counters live in the database so that every process behind a load balancer
// sees the same ones.
//
// An attempt is charged before the expensive check it stands for (the password hash), in one statement per
// counter, so concurrent attempts each see the others that are still running: a hundred simultaneous guesses at
// one name get no more real checks than the limit allows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"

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
    int registrationSlowAfter = 10;  // registrations from one address, counted like failed sign-ins
    int registrationBlockAfter = 50;
    std::chrono::milliseconds step = std::chrono::milliseconds(500);   // added hold per attempt over the limit
    std::chrono::milliseconds maxDelay = std::chrono::seconds(5);
};

// The counters a route's caller address can be checked against before its body is opened (RouteRules::throttle).
namespace throttles {
inline constexpr std::string_view signIn = "addr";
inline constexpr std::string_view registration = "register";
}  // namespace throttles

// What admit() decided about one attempt.
struct Admission {
    bool allowed = true;
    std::int64_t retryAfterSeconds = 0;  // when refused
    std::chrono::milliseconds delay{0};  // how long to hold back the answer of a failure (or a registration)
    int userAttempt = 0;                 // the attempt numbers charged, for settle
    int addressAttempt = 0;
};

class RateLimiter {
public:
    explicit RateLimiter(RateLimitPolicy policy = {}) : policy_(policy) {}

    // Seconds the address is still refused for under the named counter (throttles::…), 0 when it is not: one read,
    // cheap enough to run before an encrypted body is decrypted.
    std::int64_t addressBlockedFor(soci::session& sql, std::string_view counter, const std::string& address) const;

    // Sign-in: charges the attempt to the name and the address before the password is checked. Refused when either
    // is blocked or its allowance is taken by failures and attempts still running.
    Admission admitSignIn(soci::session& sql, const std::string& username, const std::string& address) const;
    // After the check. A failure keeps the charge and blocks the name or the address once its limit is reached; a
    // success clears the name's counter and takes the attempt off the address's.
    void settleFailure(soci::session& sql, const std::string& username, const std::string& address,
                       const Admission& admission) const;
    void settleSuccess(soci::session& sql, const std::string& username, const std::string& address) const;

    // Registration: charges the attempt to the address (success or not); its answer is held back beyond the slow
    // limit and the address refused at the block limit.
    Admission admitRegistration(soci::session& sql, const std::string& address) const;

    void prune(soci::session& sql) const;

    // The 429 for a refused attempt, with the wait in the message.
    static ApiError refusal(std::string_view counter, std::int64_t retryAfterSeconds);

    const RateLimitPolicy& policy() const { return policy_; }

private:
    RateLimitPolicy policy_;
};

}  // namespace wb
