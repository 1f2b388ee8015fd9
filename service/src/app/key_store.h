// The service's JWE key: made on first start, kept sealed in the database so every process behind a load
// balancer uses the same one, and used to open encrypted request bodies.
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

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
};

class KeyStore {
public:
    // Loads the current key, or makes and stores one when the database has none.
    KeyStore(storage::Storage& storage, const tools::SecretBox& box, JwePolicy policy);

    const std::string& kid() const { return kid_; }
    const tools::RsaKey& key() const { return *key_; }
    // {keys: [{alg, kty, use, kid, n, e}]}: always exactly one key.
    nlohmann::json publicKeySet() const;

    // Opens an encrypted body and returns its plaintext. Throws ApiError 400 JWE_INVALID for every failure:
    // unreadable, wrong key, altered, stale iat, replayed jti.
    std::string open(const std::string& token);

    // Forgets jti values that can no longer be replayed (their iat would be refused anyway).
    void prune();

private:
    storage::Storage& storage_;
    JwePolicy policy_;
    std::string kid_;
    std::unique_ptr<tools::RsaKey> key_;
};

// Reads the 32-byte secret of the data folder, creating it (mode 0600) on first start.
std::string loadOrCreateSecret(const std::string& path);

}  // namespace wb
