// The service's JWE keys: made on first start, kept sealed in the database so every process behind a load
// balancer uses the same ones, and used to open encrypted request bodies. The key set publishes the newest key
// only; a key replaced by a newer one is still accepted for a grace period, so a page that fetched the key just
// before the rotation (or a process that has not yet seen it) never fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/crypto.h"
#include "tools/jwe.h"

namespace wb::storage {
class Storage;
}

namespace wb {

struct JwePolicy {
    int keyBits = 3072;
    // Tokens whose iat lies further from the service clock than this are refused; jti values are remembered
    // for twice as long, so a replay is always caught by one check or the other.
    std::chrono::seconds maxSkew{300};
    // A key older than this is replaced by a new one (checked about once a minute); zero: never by age.
    std::chrono::milliseconds rotateEvery = std::chrono::hours(24 * 30);
    // How long a replaced key still opens bodies. Longer than the time other processes take to see the new
    // key (they reload the keys about once a minute, and at once on a kid they do not know but the database has).
    std::chrono::milliseconds grace = std::chrono::hours(1);
};

class KeyStore {
public:
    // Loads the keys, or makes and stores one when the database has none.
    KeyStore(storage::Storage& storage, const tools::SecretBox& box, JwePolicy policy);

    // The key the set publishes.
    std::string kid() const;
    tools::RsaKey key() const;
    // {keys: [{alg, kty, use, kid, n, e}]}: always exactly one key, the newest.
    nlohmann::json publicKeySet() const;

    // Opens an encrypted body and returns its plaintext. Throws ApiError 400 JWE_INVALID for every failure:
    // unreadable, unknown or expired key, altered, stale iat, replayed jti.
    std::string open(const std::string& token);

    // Makes a new key, publishes it, and starts the grace period of the previous one. Returns the new kid.
    std::string rotate();
    // Housekeeping: rotates when the newest key is older than the policy allows, picks up keys other processes
    // made, deletes keys past their grace and jti values that can no longer be replayed.
    void maintain();

private:
    struct Entry {
        std::string kid;
        tools::RsaKey key;
        std::int64_t createdAt;
        std::int64_t retiredAt;  // 0 while current
    };
    using Ring = std::vector<Entry>;  // newest first

    std::shared_ptr<const Ring> ring() const;
    // Reads every key still accepted from the database.
    void reload();
    // Reloads when the database holds the key `kid`; false when it does not.
    bool reloadFor(const std::string& kid);

    storage::Storage& storage_;
    const tools::SecretBox& box_;
    JwePolicy policy_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Ring> ring_;
};

// Reads the 32-byte secret of the data folder, creating it (mode 0600) on first start.
std::string loadOrCreateSecret(const std::string& path);

}  // namespace wb
