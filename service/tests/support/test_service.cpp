/*
 * Runs the whole application inside the test process, on a database and data folder of its own.
 * The constructor copies an already migrated template, on SQLite a file and on PostgreSQL a
 * database, writes the secret that opens the sealed key, and only then starts the App. call()
 * turns a Call into a request and hands it straight to the App, with no network between.
 * Identities are names: signIn stores a session token under a name and call() sends it as the
 * cookie, so seedCast or signIn must come first. The remaining helpers look at or change tables
 * through the App's storage, and the destructor undoes it all.
 */
#include "support/test_service.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <sstream>
#include <stdexcept>

#include "auth/logins_repository.h"
#include "auth/registration.h"
#include "auth/sessions.h"
#include "storage/migrations.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/jwe.h"
#include "tools/password.h"

#ifndef WB_TEST_FIXTURES
#error "WB_TEST_FIXTURES must name the fixtures folder"
#endif

namespace wb::test {

namespace fs = std::filesystem;

std::string backendName(Backend b) { return b == Backend::Sqlite ? "SQLite" : "PostgreSQL"; }

// A variable that is set but empty counts as not set.
std::optional<std::string> postgresUrl() {
    const char* v = std::getenv("WORKBENCH_TEST_POSTGRES");
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// Only the exact value 1 counts. It turns the skip for a missing PostgreSQL into a failure, so a
// run that must cover both databases cannot pass without one.
bool requirePostgres() {
    const char* v = std::getenv("WORKBENCH_REQUIRE_POSTGRES");
    return v && std::string(v) == "1";
}

std::string fixturePath(const std::string& name) { return std::string(WB_TEST_FIXTURES) + "/" + name; }

// Read and parsed once per process. If that throws, the static stays uninitialised and the next
// call tries again.
const tools::RsaKey& testKey() {
    static const tools::RsaKey key = [] {
        std::ifstream in(fixturePath("test-key.pem"));
        std::stringstream s;
        s << in.rdbuf();
        auto k = tools::RsaKey::fromPem(s.str());
        if (!k) throw std::runtime_error("tests/fixtures/test-key.pem does not parse");
        return *k;
    }();
    return key;
}

namespace {
// A fixed secret so the test key can be sealed before the App starts (it then skips key generation).
const std::string kSecret(32, '\x5a');

// Seal the committed test key into a fresh database, as a previous start would have.
void sealTestKey(storage::Storage& s) {
    // The constructor writes the same kSecret to each test's secret.key, which is what lets the
    // App open the key sealed here.
    tools::SecretBox box(kSecret);
    auto sealed = box.seal(testKey().privatePem(), "jwe-private-key");
    auto kid = testKey().thumbprint();
    // soci::use binds by reference, so the bound values are named variables that live until the
    // statement has run.
    long long now = tools::nowMillis();
    s.write([&](soci::session& sql) {
        sql << "INSERT INTO jwe_keys (kid, private_key, created_at) VALUES (:k, :p, :t)", soci::use(kid),
            soci::use(sealed), soci::use(now);
    });
}

// The SQLite template of this process: migrated once, with the sealed test key, and copied for every test (a
// fresh schema per test costs more than most tests). Removed when the process ends.
const fs::path& sqliteTemplate() {
    static const fs::path path = [] {
        // The random part keeps test processes running side by side out of each other's templates.
        auto dir = fs::temp_directory_path() / ("wb-test-template-" + tools::randomHex(8));
        fs::create_directories(dir);
        {
            storage::Storage s(storage::parseDatabaseUrl("", dir), 1);
            storage::migrate(s);
            sealTestKey(s);
        }  // closed, so the write-ahead log is folded into the file
        // A function-local static, so its destructor runs at process exit. The error_code form of
        // remove_all keeps a failed removal from throwing out of the destructor.
        static const struct Remove {
            fs::path dir;
            ~Remove() {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        } remove{dir};
        return dir / "workbench.db";
    }();
    return path;
}

// The template database for this build's migrations: made once (by whichever test process comes first, under an
// advisory lock), named after a hash of the migrations so a new migration gets a new template.
std::string postgresTemplate(const std::string& base) {
    // The mutex orders the threads of this process; the advisory lock below orders separate
    // processes.
    static std::mutex mutex;
    static std::string made;
    std::lock_guard lock(mutex);
    if (!made.empty()) return made;
    std::string fingerprint;
    for (const auto& m : storage::embeddedMigrations()) fingerprint += std::string(m.name) + "\n" + m.text + "\n";
    // The key's thumbprint is hashed too, because the template contains that key: a new test key
    // needs a new template as much as a new migration does.
    auto name = "wb_tpl_" + tools::sha256Hex(fingerprint + testKey().thumbprint()).substr(0, 16);
    soci::session admin(soci::postgresql, base);
    admin << "SET client_min_messages TO WARNING";
    // Waits until the lock is free. The lock belongs to this session, so PostgreSQL also releases
    // it if the process dies.
    admin << "SELECT pg_advisory_lock(7826499)";
    try {
        int exists = 0;
        // Asked only under the lock, so a process that had to wait finds the template the first
        // one finished.
        admin << "SELECT COUNT(*) FROM pg_database WHERE datname = :n", soci::use(name), soci::into(exists);
        if (!exists) {
            auto building = name + "_" + tools::randomHex(4);
            // CREATE DATABASE takes no bound parameters, so the name is joined into the statement;
            // it consists of a fixed prefix and hex digits.
            admin << "CREATE DATABASE " + building;
            {
                // Scoped so that its connection closes before the rename, which PostgreSQL refuses
                // while anyone is connected to the database. The dbname is appended as a keyword,
                // so base has to be in the key=value form.
                storage::Storage s(storage::parseDatabaseUrl(base + " dbname=" + building, "."), 1);
                storage::migrate(s);
                sealTestKey(s);
            }
            // Renamed only when complete, so a crash half-way never leaves a template that looks finished.
            admin << "ALTER DATABASE " + building + " RENAME TO " + name;
        }
    } catch (...) {
        admin << "SELECT pg_advisory_unlock(7826499)";
        throw;
    }
    admin << "SELECT pg_advisory_unlock(7826499)";
    // Remembered only after success, so a failed attempt is made again by the next test.
    made = name;
    return made;
}
}  // namespace

// config comes by value: the caller's other settings are kept, while the data folder, database
// URL, pool size, password cost and announce stream are replaced below.
TestService::TestService(Backend backend, AppConfig config) : backend_(backend) {
    dataDir_ = fs::temp_directory_path() / ("wb-test-" + tools::randomHex(8));
    fs::create_directories(dataDir_);
    {
        // The block closes the stream, so the secret is on disk before the App reads it; binary
        // mode keeps the bytes as they are.
        std::ofstream out(dataDir_ / "secret.key", std::ios::binary);
        out << kSecret;
    }
    if (backend == Backend::Postgres) {
        auto base = postgresUrl();
        if (!base) {
            // A constructor that throws gets no destructor call, so the folder is removed by hand.
            fs::remove_all(dataDir_);
            // The "skip:" prefix is what serviceOrSkip and the scheduler tests look for to tell a
            // skip from a failure.
            throw std::runtime_error(requirePostgres() ? "WORKBENCH_TEST_POSTGRES is not set but WORKBENCH_REQUIRE_POSTGRES=1"
                                                       : "skip: WORKBENCH_TEST_POSTGRES is not set");
        }
        // Each test gets a database copied from a template that already holds the schema and the sealed test key:
        // copying is much faster than migrating a fresh schema every time.
        database_ = "wb_t_" + tools::randomHex(8);
        auto tpl = postgresTemplate(*base);
        soci::session admin(soci::postgresql, *base);
        admin << "SET client_min_messages TO WARNING";
        // Waits grow from 20 ms by 5 ms a time. Attempts 0 to 50 may be repeated, so there are at
        // most 52 tries and about 7.4 s of waiting before the error is thrown; any other error is
        // thrown at once.
        for (int attempt = 0;; ++attempt) {
            try {
                admin << "CREATE DATABASE " + database_ + " TEMPLATE " + tpl;
                break;
            } catch (const std::exception& e) {
                // Two copies of one template at the same moment: PostgreSQL refuses the second; try again.
                if (attempt > 50 || std::string(e.what()).find("being accessed by other users") == std::string::npos) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(20 + attempt * 5));
            }
        }
        databaseUrl_ = *base + " dbname=" + database_;
        // The template's key was sealed when the template was made; to this test it is as new as its database.
        soci::session copy(soci::postgresql, databaseUrl_);
        long long now = tools::nowMillis();
        copy << "UPDATE jwe_keys SET created_at = :t", soci::use(now);
    }
    config.dataDir = dataDir_;
    config.databaseUrl = databaseUrl_;
    config.poolSize = 4;
    // Every login would otherwise pay the full hashing cost, which is meant to be slow.
    config.passwordCost = tools::PasswordCost::Minimal;
    // Only the value dist is replaced; a test that passes another web root keeps it.
    if (config.webRoot == fs::path("dist")) config.webRoot = dataDir_ / "web";

    if (backend == Backend::Sqlite) {
        // A copy of this process's migrated template, as on PostgreSQL; its key is as new as the copy.
        fs::copy_file(sqliteTemplate(), dataDir_ / "workbench.db");
        // A short-lived connection: it is closed at the end of this block, before the App opens
        // the same file.
        storage::Storage s(storage::parseDatabaseUrl(databaseUrl_, dataDir_), 1);
        long long now = tools::nowMillis();
        s.write([&](soci::session& sql) { sql << "UPDATE jwe_keys SET created_at = :t", soci::use(now); });
    }
    // Collects what the App announces while it starts, from which the first administrator's
    // password is read below.
    std::ostringstream announce;
    config.announce = &announce;
    app_ = std::make_unique<App>(config);
    std::smatch m;
    auto text = announce.str();
    // Takes the characters after the label up to the next blank. Without such a line
    // initialPassword_ stays as it was.
    if (std::regex_search(text, m, std::regex("初始密码：(\\S+)"))) initialPassword_ = m[1];
}

TestService::~TestService() {
    // The App goes first, so that its connections and files are closed before the folder and
    // database under them disappear.
    app_.reset();
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
    // Set only for PostgreSQL. Errors are swallowed, since a destructor must not throw and a
    // leftover database harms no later test.
    if (!database_.empty()) {
        try {
            soci::session admin(soci::postgresql, *postgresUrl());
            admin << "SET client_min_messages TO WARNING";
            // FORCE ends connections that are still open, which would otherwise make the drop
            // fail.
            admin << "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)";
        } catch (...) {
        }
    }
}

// Encrypts to the App's current key. iat is in seconds, hence the division; jti is random unless
// given, so a test that wants to send the same one twice has to pass it.
std::string TestService::encrypt(const nlohmann::json& body, std::optional<std::int64_t> iat,
                                 std::optional<std::string> jti) {
    return tools::encryptJwe(body.dump(), app_->keys().key(), app_->keys().kid(),
                             iat.value_or(tools::nowMillis() / 1000), jti.value_or(tools::randomHex(16)));
}

Answer TestService::call(const Call& c) {
    http::Request r;
    r.method = c.method;
    // "/search?q=x" becomes the target "/api/v1/search?q=x", which splits into the path
    // "/api/v1/search" and the query "q=x". A raw call keeps its path unprefixed.
    r.target = c.raw ? c.path : "/api/v1" + c.path;
    auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    r.remoteAddress = c.from;
    r.headers["Host"] = "127.0.0.1:8686";
    // At most one body is sent: json comes before encrypted, and encrypted before rawBody.
    if (c.json) {
        r.body = c.json->dump();
        r.headers["Content-Type"] = "application/json";
    } else if (c.encrypted) {
        r.body = encrypt(*c.encrypted);
        r.headers["Content-Type"] = "application/jose";
    } else if (c.rawBody) {
        r.body = *c.rawBody;
        if (!c.contentType.empty()) r.headers["Content-Type"] = c.contentType;
    }
    if (!c.contentType.empty()) r.headers["Content-Type"] = c.contentType;
    // Set after the defaults, so a test can replace Host or Content-Type. The cookie comes later
    // still and wins over a Cookie header when the call names an identity.
    for (auto& [k, v] : c.headers) r.headers[k] = v;
    if (!c.as.empty() && c.as != "anonymous") r.headers["Cookie"] = std::string(kSessionCookie) + "=" + cookieOf(c.as);
    Answer a;
    a.response = app_->handle(r);
    a.status = a.response.status;
    // With exceptions off, a reply that is not JSON parses to a discarded value, which becomes
    // null below; its text is still in a.response.
    a.body = nlohmann::json::parse(a.response.body, nullptr, false);
    if (a.body.is_discarded()) a.body = nullptr;
    return a;
}

// Creates the session directly in the database, without the login route or a password. name is
// what a Call uses in as, username the login behind it; using a name again replaces its token.
void TestService::signIn(const std::string& name, const std::string& username, const std::string& tenantId) {
    auto token = app_->storage().write([&](soci::session& sql) {
        auto login = repo::findLoginByUsername(sql, username);
        if (!login) throw std::runtime_error("no login " + username);
        // A given tenant wins. Otherwise a platform login gets the platform workspace, written as
        // an empty id, and any other login its own tenant.
        std::string workspace = tenantId.empty() ? (isPlatformKind(login->kind) ? "" : login->tenantId) : tenantId;
        return sessions::create(sql, SessionPolicy{}, login->id, workspace, "web", false, "test", "127.0.0.1").token;
    });
    cookies_[name] = token;
}

std::string TestService::cookieOf(const std::string& name) const {
    auto it = cookies_.find(name);
    if (it == cookies_.end()) throw std::runtime_error("identity " + name + " is not signed in");
    return it->second;
}

void TestService::seedCast() {
    tools::PasswordHasher hasher(tools::PasswordCost::Minimal);
    // Hashed once and shared by all logins of the cast, which therefore have the same password.
    auto hash = hasher.hash(kPassword);
    app_->storage().write([&](soci::session& sql) {
        auto addLogin = [&](const std::string& username, const std::string& kind, const std::string& tenant) {
            Login l;
            l.id = tools::newId();
            l.username = username;
            l.passwordHash = hash;
            l.displayName = username;
            l.kind = kind;
            l.tenantId = tenant;
            repo::insertLogin(sql, l);
            return l.id;
        };
        // Each platform user gets a role of its own holding exactly the given keys. The empty
        // tenant id in the membership means the platform.
        auto addPlatformUser = [&](const std::string& username, std::set<std::string> keys) {
            auto id = addLogin(username, loginKind::platformUser, "");
            Role role{tools::newId(), username + "-role", "", true, std::move(keys)};
            repo::insertPlatformRole(sql, role, 1);
            repo::upsertMembership(sql, Membership{id, "", false, {role.id}});
            return id;
        };
        auto admin = addLogin("platform_admin", loginKind::superAdmin, "");
        repo::upsertMembership(sql, Membership{admin, "", true, {}});
        tenantA = createTenantWithAdmin(sql, {"甲公司", "张三", "13800000000", "tenant_a_admin", hash}).tenantId;
        tenantB = createTenantWithAdmin(sql, {"乙公司", "李四", "13900000000", "tenant_b_admin", hash}).tenantId;
        tenantC = createTenantWithAdmin(sql, {"丙公司", "王五", "13700000000", "tenant_c_admin", hash}).tenantId;
        // Tenant C exists to be disabled: its administrator is created but not signed in below.
        repo::setTenantEnabled(sql, tenantC, false);
        // This tenant role also holds a platform key, so holding a key and being in the right
        // workspace can be told apart.
        Role clerk{"clerk", "库管", "", true, {"account.view", "account.create", "platform.tenants.view"}};
        repo::insertTenantRole(sql, tenantA, clerk, 1);
        auto clerkId = addLogin("tenant_a_clerk", loginKind::employee, tenantA);
        repo::upsertMembership(sql, Membership{clerkId, tenantA, false, {"clerk"}});
        auto staff = addPlatformUser("platform_staff", {"platform.tenants.view"});
        // A second membership: platform_staff belongs to the platform and, as a clerk, to tenant
        // A. platform_support below may enter tenants but is a member of none.
        repo::upsertMembership(sql, Membership{staff, tenantA, false, {"clerk"}});
        addPlatformUser("platform_support", {"platform.tenant.enter"});
        // Members holding no key at all: what every route that names a key must refuse.
        Role none{"nothing", "无权限", "", true, {}};
        repo::insertTenantRole(sql, tenantA, none, 2);
        auto nobody = addLogin("tenant_a_nobody", loginKind::employee, tenantA);
        repo::upsertMembership(sql, Membership{nobody, tenantA, false, {"nothing"}});
        addPlatformUser("platform_nobody", {});
    });
    // signIn looks each login up in a write of its own, so these calls come after the one above
    // has ended.
    signIn("platform_admin", "platform_admin");
    // The login admin is not made here; it must already exist once the App has started, or signIn
    // throws.
    signIn("initial_admin", "admin");
    signIn("tenant_a_admin", "tenant_a_admin");
    signIn("tenant_b_admin", "tenant_b_admin");
    signIn("tenant_a_clerk", "tenant_a_clerk");
    signIn("platform_staff", "platform_staff");
    signIn("platform_support", "platform_support");
    signIn("tenant_a_nobody", "tenant_a_nobody");
    signIn("platform_nobody", "platform_nobody");
}

// where is a condition without the word WHERE; leaving it empty counts the whole table.
long long TestService::count(const std::string& table, const std::string& where) {
    return app_->storage().read([&](soci::session& sql) {
        long long n = 0;
        sql << "SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where), soci::into(n);
        return n;
    });
}

namespace {
// Kept per thread and not cleared by a later success, so it means something only right after
// serviceOrSkip has returned null.
thread_local std::string lastSkip;
}

// Returns null where the test should skip. GTEST_SKIP only returns from the function it stands in,
// so the test itself must use it, with skipReason().
std::unique_ptr<TestService> serviceOrSkip(Backend backend, AppConfig config) {
    try {
        return std::make_unique<TestService>(backend, std::move(config));
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).rfind("skip:", 0) != 0) throw;
        lastSkip = e.what();
        return nullptr;
    }
}

const std::string& skipReason() { return lastSkip; }

// Gives a table's content as text, to be compared before and after a call. A row holding 1, null
// and a becomes "1|<null>|a|".
std::string TestService::snapshot(const std::string& table) {
    return app_->storage().read([&](soci::session& sql) {
        std::vector<std::string> lines;
        soci::rowset<soci::row> rows = sql.prepare << "SELECT * FROM " + table;
        for (auto& r : rows) {
            std::string line;
            for (std::size_t i = 0; i < r.size(); ++i) {
                // Checked before reading, because soci throws when a null is fetched as a plain
                // value; the marker also keeps null apart from an empty string.
                if (r.get_indicator(i) == soci::i_null) {
                    line += "<null>|";
                    continue;
                }
                // soci::row hands a value out only as the type it was fetched with, so each type
                // needs its own case.
                switch (r.get_properties(i).get_data_type()) {
                    case soci::dt_string: line += r.get<std::string>(i); break;
                    case soci::dt_integer: line += std::to_string(r.get<int>(i)); break;
                    case soci::dt_long_long: line += std::to_string(r.get<long long>(i)); break;
                    case soci::dt_unsigned_long_long: line += std::to_string(r.get<unsigned long long>(i)); break;
                    case soci::dt_double: line += std::to_string(r.get<double>(i)); break;
                    // Values of other types all read as "?", so the snapshot shows that they are
                    // there but not what they hold.
                    default: line += "?"; break;
                }
                line += "|";
            }
            lines.push_back(line);
        }
        // A SELECT without ORDER BY promises no order, so the lines are sorted; otherwise equal
        // contents could compare as different.
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    });
}

std::vector<std::string> TestService::tables() {
    return app_->storage().read([&](soci::session& sql) {
        std::vector<std::string> out;
        std::string query = backend_ == Backend::Sqlite
                                ? "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"
                                : "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                                  "AND table_type = 'BASE TABLE' ORDER BY table_name";
        soci::rowset<std::string> rows = sql.prepare << query;
        // The migration record is left out; it belongs to the schema and not to the application's
        // data.
        for (auto& t : rows)
            if (t != "schema_migrations") out.push_back(t);
        return out;
    });
}

std::string TestService::scalar(const std::string& query) {
    return app_->storage().read([&](soci::session& sql) {
        // Any single value is read as text, so a count comes back as "1". The indicator lets a
        // null become an empty string, where soci would otherwise throw.
        std::string v;
        soci::indicator ind;
        sql << query, soci::into(v, ind);
        return ind == soci::i_ok ? v : std::string();
    });
}

// Goes past the App's own rules, so a test can set up states directly, such as the expired lease
// in the scheduler tests.
void TestService::exec(const std::string& statement) {
    app_->storage().write([&](soci::session& sql) { sql << statement; });
}

}  // namespace wb::test
