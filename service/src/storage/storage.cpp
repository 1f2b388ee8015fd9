#include "storage/storage.h"

#include <soci/connection-pool.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/http.h"

namespace wb::storage {

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// libpq key=value strings cannot carry quoted values through SOCI, so values with spaces or quotes
// (only ever a password in practice) go through the environment instead.
std::string libpqValue(const std::string& key, const std::string& value) {
    if (value.find_first_of(" '\\") != std::string::npos) {
        if (key == "password") {
            ::setenv("PGPASSWORD", value.c_str(), 1);
            return {};
        }
        throw std::invalid_argument("数据库连接参数 " + key + " 不能包含空格或引号");
    }
    return key + "=" + value;
}

DatabaseConfig fromPostgresUri(const std::string& url) {
    auto rest = url.substr(url.find("://") + 3);
    std::string query;
    if (auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string db;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        db = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
    }
    std::string user, password;
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        auto credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        auto colon = credentials.find(':');
        user = credentials.substr(0, colon);
        if (colon != std::string::npos) password = credentials.substr(colon + 1);
    }
    std::string host = rest, port;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        port = close + 1 < host.size() && host[close + 1] == ':' ? host.substr(close + 2) : "";
        host = host.substr(1, close - 1);
    } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    auto decode = [](const std::string& s) {
        auto d = http::percentDecode(s);
        if (!d) throw std::invalid_argument("数据库地址格式无效");
        return *d;
    };
    std::vector<std::string> parts;
    auto add = [&](const std::string& key, const std::string& value) {
        if (value.empty()) return;
        auto p = libpqValue(key, value);
        if (!p.empty()) parts.push_back(p);
    };
    add("host", decode(host));
    add("port", port);
    add("dbname", decode(db));
    add("user", decode(user));
    add("password", decode(password));
    for (auto& [k, v] : http::parseQuery(query)) add(k, v);
    std::string connect;
    for (auto& p : parts) connect += (connect.empty() ? "" : " ") + p;
    DatabaseConfig c{Dialect::Postgres, connect, "PostgreSQL " + decode(host) + (port.empty() ? "" : ":" + port) + "/" + decode(db)};
    return c;
}

}  // namespace

DatabaseConfig parseDatabaseUrl(const std::string& url, const fs::path& dataDir) {
    if (url.empty()) {
        auto file = dataDir / "workbench.db";
        return {Dialect::Sqlite, "db=" + file.string() + " timeout=5", "SQLite " + file.string()};
    }
    for (const char* prefix : {"sqlite://", "sqlite3://", "sqlite:"}) {
        if (startsWith(url, prefix)) {
            auto path = url.substr(std::char_traits<char>::length(prefix));
            if (path.empty()) throw std::invalid_argument("SQLite 数据库路径不能为空");
            return {Dialect::Sqlite, "db=" + path + " timeout=5", "SQLite " + path};
        }
    }
    if (startsWith(url, "postgresql://") || startsWith(url, "postgres://")) return fromPostgresUri(url);
    if (url.find('=') != std::string::npos && url.find("://") == std::string::npos) {
        // A libpq key=value string, passed through; hide the password in the description.
        std::string description = "PostgreSQL";
        for (const char* key : {"host=", "port=", "dbname="}) {
            auto p = url.find(key);
            if (p != std::string::npos) description += " " + url.substr(p, url.find(' ', p) - p);
        }
        return {Dialect::Postgres, url, description};
    }
    throw std::invalid_argument("无法识别的数据库地址，请使用 postgresql://… 或 sqlite:路径");
}

struct Storage::Pool {
    explicit Pool(std::size_t n) : pool(n), size(n), locals(n) {}
    soci::connection_pool pool;
    std::size_t size;
    // Declared after the pool: destroyed first, while the connections their statements belong to still exist.
    std::vector<std::unordered_map<std::string, std::shared_ptr<void>>> locals;
};

namespace {
// SQLite's defaults serialise every connection on global mutexes (memory statistics above all), which costs
// more than the queries once several threads read at once. Each pooled connection is used by one thread at a
// time, so multi-thread mode is enough. Must run before the first connection opens.
void configureSqliteOnce() {
    static const bool done = [] {
        sqlite_api::sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}
}  // namespace

Storage::Storage(const DatabaseConfig& config, std::size_t poolSize)
    : pool_(std::make_unique<Pool>(poolSize)), dialect_(config.dialect), description_(config.description) {
    if (dialect_ == Dialect::Sqlite) {
        configureSqliteOnce();
        // The folder of the database file must exist before SQLite can create the file.
        auto db = config.connect.substr(3, config.connect.rfind(" timeout=") - 3);
        auto parent = fs::path(db).parent_path();
        std::error_code ec;
        if (!parent.empty()) fs::create_directories(parent, ec);
    }
    for (std::size_t i = 0; i < poolSize; ++i) {
        soci::session& s = pool_->pool.at(i);
        if (dialect_ == Dialect::Sqlite) {
            s.open(soci::sqlite3, config.connect);
            s << "PRAGMA journal_mode=WAL";
            // FULL: a write acknowledged to a client survives even a power cut, not only a killed process.
            s << "PRAGMA synchronous=FULL";
            s << "PRAGMA foreign_keys=ON";
            s << "PRAGMA busy_timeout=10000";
        } else {
            s.open(soci::postgresql, config.connect);
            s << "SET client_min_messages TO WARNING";
            s << "SET TIME ZONE 'UTC'";
        }
    }
}

Storage::~Storage() = default;

Storage::Lease::Lease(Storage& storage) : storage_(storage), position_(storage.pool_->pool.lease()) {}
Storage::Lease::~Lease() { storage_.pool_->pool.give_back(position_); }
soci::session& Storage::Lease::sql() { return storage_.pool_->pool.at(position_); }
std::unordered_map<std::string, std::shared_ptr<void>>& Storage::Lease::locals() {
    return storage_.pool_->locals[position_];
}

namespace {
// In WAL mode SQLite keeps the wal-index header at the start of the shared-memory file ("-shm", mapped by every
// connection of every process using the database). Each commit rewrites it with the new last frame, its
// checksum and (after the log restarts) new salts, so an unchanged header means no commit in between; it is
// the same test SQLite itself uses to decide that its page cache is still valid. The header is kept twice and
// written copy 1 first, copy 0 last; a reader that finds both equal did not see a write half done.
constexpr int kWalHeaderWords = 12;  // 48 bytes per copy
constexpr std::size_t kWalIndexRegion = 32768;

const volatile std::uint32_t* mapWalIndex(soci::session& sql) {
    auto* backend = static_cast<soci::sqlite3_session_backend*>(sql.get_backend());
    if (!backend || !backend->conn_) return nullptr;
    std::string mode;
    sql << "PRAGMA journal_mode", soci::into(mode);
    if (mode != "wal") return nullptr;
    sqlite_api::sqlite3_file* file = nullptr;
    if (sqlite_api::sqlite3_file_control(backend->conn_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return nullptr;
    volatile void* region = nullptr;
    // Region 0 exists once the connection has read in WAL mode (the pragma above did); never extend it here.
    if (file->pMethods->xShmMap(file, 0, kWalIndexRegion, 0, &region) != SQLITE_OK || !region) return nullptr;
    return static_cast<const volatile std::uint32_t*>(region);
}
}  // namespace

std::optional<Storage::CommitStamp> Storage::commitStamp() {
    if (dialect_ != Dialect::Sqlite) return std::nullopt;
    const volatile std::uint32_t* header = walIndex_.load(std::memory_order_acquire);
    if (!header) {
        std::lock_guard lock(walIndexMutex_);
        if (walIndexUnavailable_) return std::nullopt;
        header = walIndex_.load(std::memory_order_acquire);
        if (!header) {
            Lease lease(*this);
            header = mapWalIndex(lease.sql());
            if (!header) {
                walIndexUnavailable_ = true;
                return std::nullopt;
            }
            walIndex_.store(header, std::memory_order_release);
        }
    }
    CommitStamp first, second;
    for (int i = 0; i < kWalHeaderWords; ++i) first[i] = header[i];
    std::atomic_thread_fence(std::memory_order_acquire);
    for (int i = 0; i < kWalHeaderWords; ++i) second[i] = header[kWalHeaderWords + i];
    std::atomic_thread_fence(std::memory_order_acquire);
    // Byte 12 is isInit: zero while the index is being rebuilt after a crash.
    if (first != second || reinterpret_cast<const unsigned char*>(first.data())[12] == 0) return std::nullopt;
    return first;
}

void Storage::begin(soci::session& sql) {
    if (dialect_ == Dialect::Sqlite)
        sql << "BEGIN IMMEDIATE";
    else
        sql << "BEGIN";
}
void Storage::commit(soci::session& sql) { sql << "COMMIT"; }
void Storage::rollback(soci::session& sql) {
    try {
        sql << "ROLLBACK";
    } catch (...) {
        // The connection may already have left the transaction (e.g. the server ended it); nothing to undo.
    }
}

bool isUniqueViolation(const std::exception& e) {
    std::string what = e.what();
    return what.find("UNIQUE constraint failed") != std::string::npos ||
           what.find("duplicate key value violates unique constraint") != std::string::npos ||
           what.find("23505") != std::string::npos;
}

}  // namespace wb::storage
