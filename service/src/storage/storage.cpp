#include "storage/storage.h"

#include <soci/connection-pool.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>

#include <chrono>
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

// Without a bound, connecting to a host that does not answer waits for the operating system's TCP timeout
// (minutes), and every request needing that connection with it.
std::string withConnectTimeout(std::string connect) {
    if (connect.find("connect_timeout=") == std::string::npos) connect += (connect.empty() ? "" : " ") + std::string("connect_timeout=5");
    return connect;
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
    DatabaseConfig c{Dialect::Postgres, withConnectTimeout(connect),
                     "PostgreSQL " + decode(host) + (port.empty() ? "" : ":" + port) + "/" + decode(db)};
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
        return {Dialect::Postgres, withConnectTimeout(url), description};
    }
    throw std::invalid_argument("无法识别的数据库地址，请使用 postgresql://… 或 sqlite:路径");
}

namespace {
using Clock = std::chrono::steady_clock;
// A connection unused for this long is checked before it is handed out: the server may have restarted in the
// quiet, and a cheap round trip now beats failing the request that would use it.
constexpr auto kIdleCheck = std::chrono::seconds(10);
// While the database is away, each pooled connection tries to connect again at most this often; requests in
// between are refused at once instead of each waiting for a connection attempt.
constexpr auto kReconnectEvery = std::chrono::milliseconds(250);
}  // namespace

struct Storage::Pool {
    explicit Pool(std::size_t n) : pool(n), size(n), slots(n), locals(n) {}
    soci::connection_pool pool;
    std::size_t size;
    // Touched only by the holder of the slot's lease.
    struct Slot {
        std::uint64_t generation = 0;
        Clock::time_point lastUse = Clock::now();
        Clock::time_point lastAttempt{};
    };
    std::vector<Slot> slots;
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
    : pool_(std::make_unique<Pool>(poolSize)), dialect_(config.dialect), connect_(config.connect),
      description_(config.description) {
    if (dialect_ == Dialect::Sqlite) {
        configureSqliteOnce();
        // The folder of the database file must exist before SQLite can create the file.
        auto db = config.connect.substr(3, config.connect.rfind(" timeout=") - 3);
        auto parent = fs::path(db).parent_path();
        std::error_code ec;
        if (!parent.empty()) fs::create_directories(parent, ec);
    }
    for (std::size_t i = 0; i < poolSize; ++i) open(pool_->pool.at(i));
}

Storage::~Storage() = default;

void Storage::open(soci::session& s) {
    if (dialect_ == Dialect::Sqlite) {
        s.open(soci::sqlite3, connect_);
        s << "PRAGMA journal_mode=WAL";
        // FULL: a write acknowledged to a client survives even a power cut, not only a killed process.
        s << "PRAGMA synchronous=FULL";
        s << "PRAGMA foreign_keys=ON";
        s << "PRAGMA busy_timeout=10000";
    } else {
        s.open(soci::postgresql, connect_);
        s << "SET client_min_messages TO WARNING";
        s << "SET TIME ZONE 'UTC'";
    }
}

namespace {
bool connectionOk(soci::session& s) {
    // Only ever called on PostgreSQL sessions.
    auto* backend = static_cast<soci::postgresql_session_backend*>(s.get_backend());
    return backend && backend->conn_ && PQstatus(backend->conn_) == CONNECTION_OK;
}
}  // namespace

bool Storage::connectionLost(std::size_t position) {
    return dialect_ == Dialect::Postgres && !connectionOk(pool_->pool.at(position));
}

void Storage::ready(std::size_t position, bool force) {
    auto& slot = pool_->slots[position];
    auto& s = pool_->pool.at(position);
    auto now = Clock::now();
    auto generation = generation_.load(std::memory_order_acquire);
    bool usable = !force && connectionOk(s);
    if (usable && (slot.generation != generation || now - slot.lastUse > kIdleCheck)) {
        try {
            s << "SELECT 1";
        } catch (const std::exception&) {
        }
        usable = connectionOk(s);
    }
    if (!usable) {
        if (now - slot.lastAttempt < kReconnectEvery) throw Unavailable();
        slot.lastAttempt = now;
        // Statements prepared on the old connection go first, while its backend still exists.
        pool_->locals[position].clear();
        try {
            s.close();
        } catch (const std::exception&) {
        }
        try {
            open(s);
        } catch (const std::exception& e) {
            spdlog::warn("数据库连接失败（{}）：{}", description_, e.what());
            throw Unavailable();
        }
        spdlog::info("数据库连接已重新建立（{}）", description_);
    }
    slot.generation = generation;
    slot.lastUse = now;
}

Storage::Lease::Lease(Storage& storage) : storage_(storage), position_(storage.pool_->pool.lease()) {
    if (storage.dialect_ != Dialect::Postgres) return;
    try {
        storage.ready(position_);
    } catch (...) {
        storage.pool_->pool.give_back(position_);
        throw;
    }
}
Storage::Lease::~Lease() { storage_.pool_->pool.give_back(position_); }
soci::session& Storage::Lease::sql() { return storage_.pool_->pool.at(position_); }
void Storage::Lease::failed() {
    if (!storage_.connectionLost(position_)) return;
    storage_.generation_.fetch_add(1, std::memory_order_acq_rel);
    throw Unavailable();
}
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

void Storage::begin(Lease& lease) {
    if (dialect_ == Dialect::Sqlite) {
        lease.sql() << "BEGIN IMMEDIATE";
        return;
    }
    try {
        lease.sql() << "BEGIN";
    } catch (const std::exception&) {
        if (!connectionLost(lease.position_)) throw;
        // Nothing has happened on the lost connection yet, so one fresh attempt is safe.
        generation_.fetch_add(1, std::memory_order_acq_rel);
        ready(lease.position_, true);
        try {
            lease.sql() << "BEGIN";
        } catch (const std::exception&) {
            lease.failed();
            throw;
        }
    }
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
