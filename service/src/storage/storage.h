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
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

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

// The database cannot be reached (PostgreSQL restarted or the network dropped). The request that meets it is
// answered 503; a later lease opens the connection again, so the service recovers without a restart.
struct Unavailable : std::runtime_error {
    Unavailable() : std::runtime_error("数据库暂时无法连接，请稍后重试") {}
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
        // Called with the exception of a statement that failed: when the connection itself is gone, throws
        // Unavailable instead (and has every other pooled connection checked before its next use).
        void failed();
        // Objects kept with this connection for as long as it lives (prepared statements of hot queries).
        template <class T>
        T& local(const std::string& key) {
            auto& slot = locals()[key];
            if (!slot) slot = std::make_shared<T>(sql());
            return *static_cast<T*>(slot.get());
        }

    private:
        friend class Storage;
        std::unordered_map<std::string, std::shared_ptr<void>>& locals();
        Storage& storage_;
        std::size_t position_;
    };

    // Runs f(soci::session&) on a pooled connection outside a transaction.
    template <class F>
    decltype(auto) read(F&& f) {
        Lease lease(*this);
        try {
            return f(lease.sql());
        } catch (...) {
            lease.failed();
            throw;
        }
    }

    // Runs f(Lease&) on a pooled connection outside a transaction, for code that keeps prepared statements.
    template <class F>
    decltype(auto) readLease(F&& f) {
        Lease lease(*this);
        try {
            return f(lease);
        } catch (...) {
            lease.failed();
            throw;
        }
    }

    // Runs f(soci::session&) in a transaction: committed when f returns, rolled back when it throws.
    // On SQLite the transaction takes the write lock at once, so two writers never deadlock on an upgrade.
    template <class F>
    decltype(auto) write(F&& f) {
        Lease lease(*this);
        return writeOn(lease, std::forward<F>(f));
    }

    // The same on a connection already leased, for work of many transactions that must stay on one connection
    // (a bulk load that holds settings of its connection for its whole run).
    template <class F>
    decltype(auto) writeOn(Lease& lease, F&& f) {
        begin(lease);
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
            lease.failed();
            throw;
        }
    }

    // The same with the Lease, for writes that keep prepared statements with the connection.
    template <class F>
    decltype(auto) writeLease(F&& f) {
        Lease lease(*this);
        begin(lease);
        try {
            if constexpr (std::is_void_v<decltype(f(lease))>) {
                f(lease);
                commit(lease.sql());
            } else {
                auto result = f(lease);
                commit(lease.sql());
                return result;
            }
        } catch (...) {
            rollback(lease.sql());
            lease.failed();
            throw;
        }
    }

private:
    void begin(Lease& lease);
    // PostgreSQL: makes sure the leased connection is usable, opening it again when it was lost.
    void ready(std::size_t position, bool force = false);
    void open(soci::session& session);
    bool connectionLost(std::size_t position);
    void commit(soci::session& sql);
    void rollback(soci::session& sql);

    struct Pool;
    std::unique_ptr<Pool> pool_;
    Dialect dialect_;
    std::string connect_;
    std::string description_;
    // Raised whenever a lost connection is noticed: every pooled connection is then checked once before its
    // next use, since a restarted server has dropped them all.
    std::atomic<std::uint64_t> generation_{0};
    // SQLite: the wal-index header in shared memory (see commitStamp), mapped on first use.
    std::atomic<const volatile std::uint32_t*> walIndex_{nullptr};
    std::mutex walIndexMutex_;
    bool walIndexUnavailable_ = false;
};

// True when the error is a unique-constraint violation (both backends).
bool isUniqueViolation(const std::exception& e);

}  // namespace wb::storage
