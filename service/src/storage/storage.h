// The one storage interface every repository uses: pooled SOCI sessions over SQLite or PostgreSQL, with
// transactions. Repositories take a soci::session& and keep their SQL to the subset both databases share.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace soci {
class session;
}

namespace wb::storage {

enum class Dialect { Sqlite, Postgres };

struct DatabaseConfig {
    Dialect dialect = Dialect::Sqlite;
    std::string connect;      // SOCI connection string for the backend
    std::string description;  // for logs; never contains a password
};

// Accepts: empty (SQLite file in the data folder), "sqlite:PATH" / "sqlite://PATH", "postgresql://user:pw@host:port/db"
// (also "postgres://"), or a libpq "key=value ..." string. Throws std::invalid_argument with a Chinese message.
DatabaseConfig parseDatabaseUrl(const std::string& url, const std::filesystem::path& dataDir);

class Storage {
public:
    Storage(const DatabaseConfig& config, std::size_t poolSize);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    Dialect dialect() const { return dialect_; }
    const std::string& description() const { return description_; }

    // A fingerprint of the database's latest commit: it differs after any connection, of this process or
    // another, has committed. Lets a cache prove that a row it read is still current without asking the
    // database. Nothing when the backend cannot tell cheaply (PostgreSQL, or SQLite not in WAL mode); the
    // caller then reads the database. Read the stamp before reading the rows it is to vouch for.
    using CommitStamp = std::array<std::uint32_t, 12>;
    std::optional<CommitStamp> commitStamp();

    // A connection taken from the pool for the lifetime of the object.
    class Lease {
    public:
        explicit Lease(Storage& storage);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        soci::session& sql();
        // Objects kept with this connection for as long as it lives (prepared statements of hot queries).
        template <class T>
        T& local(const std::string& key) {
            auto& slot = locals()[key];
            if (!slot) slot = std::make_shared<T>(sql());
            return *static_cast<T*>(slot.get());
        }

    private:
        std::unordered_map<std::string, std::shared_ptr<void>>& locals();
        Storage& storage_;
        std::size_t position_;
    };

    // Runs f(soci::session&) on a pooled connection outside a transaction.
    template <class F>
    decltype(auto) read(F&& f) {
        Lease lease(*this);
        return f(lease.sql());
    }

    // Runs f(Lease&) on a pooled connection outside a transaction, for code that keeps prepared statements.
    template <class F>
    decltype(auto) readLease(F&& f) {
        Lease lease(*this);
        return f(lease);
    }

    // Runs f(soci::session&) in a transaction: committed when f returns, rolled back when it throws.
    // On SQLite the transaction takes the write lock at once, so two writers never deadlock on an upgrade.
    template <class F>
    decltype(auto) write(F&& f) {
        Lease lease(*this);
        begin(lease.sql());
        try {
            if constexpr (std::is_void_v<decltype(f(lease.sql()))>) {
                f(lease.sql());
                commit(lease.sql());
            } else {
                auto result = f(lease.sql());
                commit(lease.sql());
                return result;
            }
        } catch (...) {
            rollback(lease.sql());
            throw;
        }
    }

private:
    void begin(soci::session& sql);
    void commit(soci::session& sql);
    void rollback(soci::session& sql);

    struct Pool;
    std::unique_ptr<Pool> pool_;
    Dialect dialect_;
    std::string description_;
    // SQLite: the wal-index header in shared memory (see commitStamp), mapped on first use.
    std::atomic<const volatile std::uint32_t*> walIndex_{nullptr};
    std::mutex walIndexMutex_;
    bool walIndexUnavailable_ = false;
};

// True when the error is a unique-constraint violation (both backends).
bool isUniqueViolation(const std::exception& e);

}  // namespace wb::storage
