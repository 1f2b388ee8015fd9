// Idempotency-Key handling: the first successful answer to a key is stored and replayed for repeats of the
// same request; failed attempts leave nothing behind, so the client may retry with the same key.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace soci {
class session;
}
namespace wb::storage {
class Storage;
}

namespace wb {

struct IdempotencyPolicy {
    std::chrono::milliseconds keep = std::chrono::hours(24);
    // A request still marked as running after this long was cut off (the process died); its key is free again.
    std::chrono::milliseconds abandonAfter = std::chrono::minutes(2);
};

class Idempotency {
public:
    Idempotency(storage::Storage& storage, IdempotencyPolicy policy = {}) : storage_(storage), policy_(policy) {}

    struct Stored {
        int status;
        std::string body;
    };
    enum class Outcome { Proceed, Replay, KeyReused, InProgress };
    struct Begin {
        Outcome outcome;
        std::optional<Stored> stored;  // Replay only
    };

    // scope: whose key it is (the login); fingerprint: hash of method, path and plaintext body.
    Begin begin(const std::string& scope, const std::string& key, const std::string& method, const std::string& path,
                const std::string& fingerprint);
    void complete(const std::string& scope, const std::string& key, int status, const std::string& body);
    // The same inside the caller's transaction (the change that produced the answer).
    void completeIn(soci::session& sql, const std::string& scope, const std::string& key, int status,
                    const std::string& body);
    void abandon(const std::string& scope, const std::string& key);
    void prune();

    // Keys are client-made UUIDs; anything printable up to 200 characters is accepted.
    static bool validKey(const std::string& key);

private:
    Begin beginOnce(const std::string& scope, const std::string& key, const std::string& method, const std::string& path,
                    const std::string& fingerprint);
    storage::Storage& storage_;
    IdempotencyPolicy policy_;
};

}  // namespace wb
