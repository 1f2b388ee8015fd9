// Short-lived cache of what a session's identity works out to (principal and identity record), so a busy
// session does not recompute roles and scopes on every request. The session row itself is read on every
// request, so sign-out and revocation act at once; the key includes the session's workspace, the login's
// last change and the access version (repo::markAccessChanged, read with the session row), so switching
// workspace, changing credentials and every role, scope, membership, tenant or catalogue lock change made
// through the service or its admin verbs miss the cache on the next request. Only rows edited behind the service's back wait for the time-to-live.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "auth/sessions.h"
#include "core/context.h"
#include "storage/storage.h"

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
        std::shared_mutex mutex;  // readers far outnumber writers (one put per key and time-to-live)
        std::unordered_map<std::string, Slot> slots;
    };
    Shard& shardFor(const std::string& key) { return shards_[std::hash<std::string>{}(key) % shards_.size()]; }

    std::chrono::milliseconds ttl_;
    std::array<Shard, 16> shards_;
};

// The session rows (with their login) read by the session check, each kept with the commit stamp read before it
// (Storage::commitStamp). A row is reused only while the stamp is unchanged, i.e. while no connection of any
// process has committed since it was read, so it is exactly what the database would answer: sign-out,
// revocation and disabling act on the very next request. Every commit (the request log's batches too) sends
// each session back to the database once. Entries are kept per thread, so lookups take no lock.
class SessionCache {
public:
    SessionCache();
    std::shared_ptr<const SessionWithLogin> find(const std::string& tokenHash, const storage::Storage::CommitStamp& stamp) const;
    void put(const std::string& tokenHash, const storage::Storage::CommitStamp& stamp,
             std::shared_ptr<const SessionWithLogin> found) const;

private:
    std::uint64_t id_;  // tells this cache's entries from those of earlier instances on the same thread
};

}  // namespace wb
