/*
 * Holds worked-out identities in separately locked shards until their time-to-live ends. put
 * starts an entry, setIdentityRecord adds the serialised body to it later, and find returns it or
 * null. A returned entry stays usable after its slot is erased or replaced.
 */
#include "app/identity_cache.h"

namespace wb {

std::shared_ptr<const IdentityCache::Entry> IdentityCache::find(const std::string& key) {
    if (ttl_.count() <= 0) return nullptr;
    auto& shard = shardFor(key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.slots.find(key);
    if (it == shard.slots.end()) return nullptr;
    if (it->second.expires <= std::chrono::steady_clock::now()) {
        shard.slots.erase(it);
        return nullptr;
    }
    return it->second.entry;
}

void IdentityCache::put(const std::string& key, std::shared_ptr<const Principal> principal) {
    if (ttl_.count() <= 0) return;
    auto& shard = shardFor(key);
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(shard.mutex);
    // The sweep drops expired slots only, so a shard can exceed 4096 while its entries are live.
    if (shard.slots.size() > 4096) std::erase_if(shard.slots, [&](auto& kv) { return kv.second.expires <= now; });
    shard.slots[key] = Slot{std::make_shared<Entry>(Entry{std::move(principal), {}}), now + ttl_};
}

void IdentityCache::setIdentityRecord(const std::string& key, std::string body) {
    auto& shard = shardFor(key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.slots.find(key);
    // A body for a key no longer held is dropped; otherwise the slot keeps its original expiry.
    if (it == shard.slots.end()) return;
    // Entries are shared with readers; replace rather than modify.
    auto copy = std::make_shared<Entry>(*it->second.entry);
    copy->identityRecord = std::move(body);
    it->second.entry = std::move(copy);
}

}  // namespace wb
