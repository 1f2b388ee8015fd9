// Every feature of the service, one row each. Adding a feature: write its row function in its folder and add
// one line to features().
#pragma once

#include <vector>

#include "core/feature.h"

namespace wb {
namespace tools {
class SecretBox;
}

class IdentityCache;
class RateLimiter;
struct AppConfig;
struct SessionPolicy;

// What the application has to lend; each row takes only what its feature declares.
struct AppServices {
    storage::Storage& storage;
    const tools::PasswordHasher& passwords;
    const SessionPolicy& sessionPolicy;
    const RateLimiter& rateLimiter;
    IdentityCache& identityCache;
    const tools::SecretBox& secrets;  // seals secrets kept in the database (secret.key of the data folder)
    const AppConfig& config;
};

std::vector<Feature> features(AppServices& services);

}  // namespace wb
