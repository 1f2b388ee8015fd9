// Sign-in, identity, workspaces and self-registration. The feature needs the password hasher, the session
// rules, the sign-in throttle and the identity cache; nothing else of the application.
#pragma once

#include <memory>

#include "core/feature.h"

namespace wb {
class IdentityCache;
class RateLimiter;
struct SessionPolicy;
}  // namespace wb

namespace wb::auth {

struct Needs {
    const tools::PasswordHasher& passwords;
    const SessionPolicy& sessionPolicy;
    const RateLimiter& rateLimiter;
    IdentityCache& identityCache;
};

Feature feature(Needs needs);

// Routes of registration.cpp, bound by feature().
void bindRegistrationRoutes(Router& r, const std::shared_ptr<const Needs>& needs);

}  // namespace wb::auth
