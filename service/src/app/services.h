// The application's shared services as handlers see them.
#pragma once

#include <string>
#include <vector>

#include "auth/rate_limiter.h"
#include "auth/sessions.h"

namespace wb::storage {
class Storage;
}
namespace wb::tools {
class PasswordHasher;
}

namespace wb {

class KeyStore;
class IdentityCache;

struct Services {
    storage::Storage& storage;
    const tools::PasswordHasher& passwords;
    KeyStore& keys;
    const SessionPolicy& sessionPolicy;
    const RateLimiter& rateLimiter;
    IdentityCache& identityCache;
};

}  // namespace wb
