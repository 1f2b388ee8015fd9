// Short-lived cache of what a session's identity works out to (principal and identity record), so a busy
// session does not recompute roles and scopes on every request. The session row itself is read on every
// request, so sign-out and revocation act at once; the key includes the session's workspace and the login's
// last change, so switching workspace or changing credentials misses the cache. Role, scope and tenant
// changes made elsewhere reach a signed-in session within the time-to-live.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/context.h"

namespace wb {

class IdentityCache {
public:
    struct Entry {
        std::shared_ptr<const Principal> principal;
        std::string identityRecord;  // serialised GET /auth/me body; empty until first asked for
    };

    explicit IdentityCache(std::chrono::milliseconds ttl) : ttl_(ttl) {}

    std::shared_ptr<const Entry> find(const std::string& key);
    void put(const std::string& key, std::shared_ptr<const Principal> principal);
    void setIdentityRecord(const std::string& key, std::string body);

private:
    struct Slot {
        std::shared_ptr<Entry> entry;
        std::chrono::steady_clock::time_point expires;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Slot> slots;
    };
    Shard& shardFor(const std::string& key) { return shards_[std::hash<std::string>{}(key) % shards_.size()]; }

    std::chrono::milliseconds ttl_;
    std::array<Shard, 16> shards_;
};

}  // namespace wb
