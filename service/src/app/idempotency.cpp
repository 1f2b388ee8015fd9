#include "app/idempotency.h"

#include <soci/soci.h>

#include "storage/rows.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb {

bool Idempotency::validKey(const std::string& key) {
    if (key.empty() || key.size() > 200) return false;
    for (unsigned char c : key)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

Idempotency::Begin Idempotency::begin(const std::string& scope, const std::string& key, const std::string& method,
                                      const std::string& path, const std::string& fingerprint) {
    try {
        return beginOnce(scope, key, method, path, fingerprint);
    } catch (const std::exception& e) {
        // PostgreSQL: a concurrent duplicate inserted the same key between our read and our insert.
        if (storage::isUniqueViolation(e)) return {Outcome::InProgress, std::nullopt};
        throw;
    }
}

Idempotency::Begin Idempotency::beginOnce(const std::string& scope, const std::string& key, const std::string& method,
                                          const std::string& path, const std::string& fingerprint) {
    return storage_.write([&](soci::session& sql) -> Begin {
        long long now = tools::nowMillis();
        soci::rowset<soci::row> rows =
            (sql.prepare << "SELECT state, method, path, fingerprint, status, response, created_at, expires_at "
                            "FROM idempotency_records WHERE scope = :s AND idem_key = :k",
             soci::use(scope), soci::use(key));
        bool exists = false;
        for (auto& r : rows) {
            exists = true;
            auto state = storage::textAt(r, 0);
            bool same = storage::textAt(r, 1) == method && storage::textAt(r, 2) == path &&
                        storage::textAt(r, 3) == fingerprint;
            auto created = storage::intAt(r, 6), expires = storage::intAt(r, 7);
            if (expires <= now) break;  // expired: start afresh below
            if (state == "done") {
                if (!same) return {Outcome::KeyReused, std::nullopt};
                return {Outcome::Replay,
                        Stored{static_cast<int>(storage::intAt(r, 4)), storage::textAt(r, 5)}};
            }
            if (created + policy_.abandonAfter.count() > now) return {Outcome::InProgress, std::nullopt};
            break;  // abandoned: take it over
        }
        long long expires = now + policy_.keep.count();
        if (exists) {
            sql << "UPDATE idempotency_records SET state = 'pending', method = :m, path = :p, fingerprint = :f, "
                   "status = 0, response = '', created_at = :c, expires_at = :e WHERE scope = :s AND idem_key = :k",
                soci::use(method), soci::use(path), soci::use(fingerprint), soci::use(now), soci::use(expires),
                soci::use(scope), soci::use(key);
        } else {
            sql << "INSERT INTO idempotency_records (scope, idem_key, method, path, fingerprint, state, created_at, "
                   "expires_at) VALUES (:s, :k, :m, :p, :f, 'pending', :c, :e)",
                soci::use(scope), soci::use(key), soci::use(method), soci::use(path), soci::use(fingerprint),
                soci::use(now), soci::use(expires);
        }
        return {Outcome::Proceed, std::nullopt};
    });
}

void Idempotency::complete(const std::string& scope, const std::string& key, int status, const std::string& body) {
    storage_.write([&](soci::session& sql) {
        sql << "UPDATE idempotency_records SET state = 'done', status = :st, response = :b "
               "WHERE scope = :s AND idem_key = :k",
            soci::use(status), soci::use(body), soci::use(scope), soci::use(key);
    });
}

void Idempotency::abandon(const std::string& scope, const std::string& key) {
    storage_.write([&](soci::session& sql) {
        sql << "DELETE FROM idempotency_records WHERE scope = :s AND idem_key = :k AND state = 'pending'",
            soci::use(scope), soci::use(key);
    });
}

void Idempotency::prune() {
    long long now = tools::nowMillis();
    storage_.write([&](soci::session& sql) {
        sql << "DELETE FROM idempotency_records WHERE expires_at < :t", soci::use(now);
    });
}

}  // namespace wb
