/*
 * Tracks each idempotency key as a database row that goes from pending to done. A caller starts
 * with begin, and on Proceed runs the request and then ends it with complete or completeIn to
 * store the answer, or with abandon to free the key. Later calls to begin with that key are
 * answered from the row until it expires.
 */
#include "app/idempotency.h"

#include <soci/soci.h>

#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb {

namespace {
// Both columns together identify a record, so the same key under two scopes gives two independent
// records.
storage::Sql keyed(const std::string& scope, const std::string& key) {
    return storage::Sql("scope = ").bind(scope).text(" AND idem_key = ").bind(key);
}
}  // namespace

bool Idempotency::validKey(const std::string& key) {
    if (key.empty() || key.size() > 200) return false;
    for (unsigned char c : key)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

Idempotency::Begin Idempotency::begin(const std::string& scope, const std::string& key, const std::string& method,
                                      const std::string& path, const std::string& fingerprint) {
    // The try encloses the whole write, so the violation has already left the transaction when it
    // is turned into InProgress.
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
        auto now = tools::nowMillis();
        struct Record {
            std::string state;
            bool same;
            Stored stored;
            std::int64_t created, expires;
        };
        auto record = storage::one(
            sql,
            storage::Sql("SELECT state, method, path, fingerprint, status, response, created_at, expires_at "
                         "FROM idempotency_records WHERE ").append(keyed(scope, key)),
            [&](const storage::Row& r) {
                // All three must match for a finished answer to be replayed; a difference in any
                // of them makes it KeyReused. A pending record is not compared.
                return Record{r.text("state"),
                              r.text("method") == method && r.text("path") == path && r.text("fingerprint") == fingerprint,
                              {static_cast<int>(r.integer("status")), r.text("response")},
                              r.integer("created_at"),
                              r.integer("expires_at")};
            });
        // An expired record starts afresh; an abandoned one (its request cut off) is taken over.
        if (record && record->expires > now) {
            if (record->state == "done") {
                if (!record->same) return {Outcome::KeyReused, std::nullopt};
                return {Outcome::Replay, record->stored};
            }
            // With the default two minutes, a record created at 0 ms answers InProgress up to
            // 119999 ms; from 120000 ms on, the next caller takes it over.
            if (record->created + policy_.abandonAfter.count() > now) return {Outcome::InProgress, std::nullopt};
        }
        std::int64_t expires = now + policy_.keep.count();
        // The old row still occupies the scope and key, so it is reset in place, including its
        // earlier answer; an insert would break uniqueness.
        if (record) {
            storage::update(sql, "idempotency_records",
                            {{"state", "pending"}, {"method", method}, {"path", path}, {"fingerprint", fingerprint},
                             {"status", 0}, {"response", ""}, {"created_at", now}, {"expires_at", expires}},
                            keyed(scope, key));
        } else {
            storage::insert(sql, "idempotency_records",
                            {{"scope", scope}, {"idem_key", key}, {"method", method}, {"path", path},
                             {"fingerprint", fingerprint}, {"state", "pending"}, {"created_at", now}, {"expires_at", expires}});
        }
        return {Outcome::Proceed, std::nullopt};
    });
}

void Idempotency::complete(const std::string& scope, const std::string& key, int status, const std::string& body) {
    storage_.write([&](soci::session& sql) { completeIn(sql, scope, key, status, body); });
}

void Idempotency::completeIn(soci::session& sql, const std::string& scope, const std::string& key, int status,
                             const std::string& body) {
    // Leaves expires_at alone, so the keep time runs from begin and not from completion. Run in
    // the caller's transaction, the change and its stored answer commit or roll back together.
    storage::update(sql, "idempotency_records", {{"state", "done"}, {"status", status}, {"response", body}},
                    keyed(scope, key));
}

void Idempotency::abandon(const std::string& scope, const std::string& key) {
    storage_.write([&](soci::session& sql) {
        // The state condition keeps a finished answer in place when abandon is called after
        // completion.
        storage::exec(sql, storage::Sql("DELETE FROM idempotency_records WHERE ").append(keyed(scope, key)).text(" AND state = 'pending'"));
    });
}

void Idempotency::prune() {
    storage_.write([&](soci::session& sql) {
        // Removes only rows that begin already treats as expired, since begin needs expires_at to
        // be later than now.
        storage::exec(sql, storage::Sql("DELETE FROM idempotency_records WHERE expires_at < ").bind(tools::nowMillis()));
    });
}

}  // namespace wb
