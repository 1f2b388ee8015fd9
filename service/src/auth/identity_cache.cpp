/*
 * Holds two caches. IdentityCache spreads its slots over locked shards shared by all threads and
 * drops them by age; a record is attached with setIdentityRecord after put has stored the
 * principal. SessionCache keeps its rows in thread-local maps and trusts one only while its commit
 * stamp matches.
 */
#include "auth/identity_cache.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace wb {

std::shared_ptr<const IdentityCache::Entry> IdentityCache::find(const std::string& key) {
    // A time-to-live of zero or less turns the cache off, here and in put.
    if (ttl_.count() <= 0) return nullptr;
    auto& shard = shardFor(key);
    std::shared_lock lock(shard.mutex);
    auto it = shard.slots.find(key);
    // An expired slot stays until put() replaces or sweeps it.
    if (it == shard.slots.end() || it->second.expires <= std::chrono::steady_clock::now()) return nullptr;
    // The shared pointer keeps the entry alive for the reader after the lock is released, even if
    // the slot is replaced.
    return it->second.entry;
}

void IdentityCache::put(const std::string& key, std::shared_ptr<const Principal> principal) {
    if (ttl_.count() <= 0) return;
    auto& shard = shardFor(key);
    auto now = std::chrono::steady_clock::now();
    std::unique_lock lock(shard.mutex);
    // Sweeps only above 4096 slots and removes only expired ones, so a shard full of live slots
    // may grow further.
    if (shard.slots.size() > 4096) std::erase_if(shard.slots, [&](auto& kv) { return kv.second.expires <= now; });
    shard.slots[key] = Slot{std::make_shared<Entry>(Entry{std::move(principal), {}}), now + ttl_};
}

void IdentityCache::setIdentityRecord(const std::string& key, std::string body) {
    auto& shard = shardFor(key);
    std::unique_lock lock(shard.mutex);
    auto it = shard.slots.find(key);
    // The slot may have been swept since the principal was found; the record is then simply not
    // cached.
    if (it == shard.slots.end()) return;
    // Entries are shared with readers; replace rather than modify.
    auto copy = std::make_shared<Entry>(*it->second.entry);
    copy->identityRecord = std::move(body);
    // The expiry stays as put set it, so attaching a record does not prolong the principal's life.
    it->second.entry = std::move(copy);
}

namespace {
std::atomic<std::uint64_t> gSessionCacheIds{0};

struct SessionSlot {
    storage::Storage::CommitStamp stamp;
    std::shared_ptr<const SessionWithLogin> found;
};
struct ThreadSessions {
    std::uint64_t owner = 0;
    std::unordered_map<std::string, SessionSlot> slots;
};
// A few caches per thread (tests run many services one after another on one thread); the oldest goes first.
constexpr std::size_t kCachesPerThread = 4;
constexpr std::size_t kSessionsPerThread = 4096;

// The pointer leads into a thread-local vector: use it before the next creating call on this
// thread, which may move or erase elements.
ThreadSessions* sessionsOf(std::uint64_t owner, bool create) {
    thread_local std::vector<ThreadSessions> caches;
    for (auto& c : caches)
        if (c.owner == owner) return &c;
    if (!create) return nullptr;
    if (caches.size() >= kCachesPerThread) caches.erase(caches.begin());
    caches.push_back(ThreadSessions{owner, {}});
    return &caches.back();
}
}  // namespace

// Ids start at 1 and are not reused, so a new cache cannot pick up rows left by a destroyed one.
SessionCache::SessionCache() : id_(++gSessionCacheIds) {}

std::shared_ptr<const SessionWithLogin> SessionCache::find(const std::string& tokenHash,
                                                           const storage::Storage::CommitStamp& stamp) const {
    auto* mine = sessionsOf(id_, false);
    if (!mine) return nullptr;
    auto it = mine->slots.find(tokenHash);
    if (it == mine->slots.end()) return nullptr;
    if (it->second.stamp != stamp) {
        mine->slots.erase(it);
        return nullptr;
    }
    return it->second.found;
}

void SessionCache::put(const std::string& tokenHash, const storage::Storage::CommitStamp& stamp,
                       std::shared_ptr<const SessionWithLogin> found) const {
    auto* mine = sessionsOf(id_, true);
    // A full map is emptied outright; each session then costs one more database read.
    if (mine->slots.size() >= kSessionsPerThread) mine->slots.clear();
    mine->slots[tokenHash] = SessionSlot{stamp, std::move(found)};
}

}  // namespace wb
