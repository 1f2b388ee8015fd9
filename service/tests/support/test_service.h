// A real App on a fresh database (SQLite in a temporary folder, or a fresh schema of the PostgreSQL named by
// WORKBENCH_TEST_POSTGRES), with named identities signed in, driven through App::handle.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/http.h"

namespace wb::test {

enum class Backend { Sqlite, Postgres };
std::string backendName(Backend b);

// The libpq string of the test PostgreSQL, or nothing. When WORKBENCH_REQUIRE_POSTGRES=1 and it is missing,
// PostgreSQL cases must fail rather than skip; requirePostgres() says so.
std::optional<std::string> postgresUrl();
bool requirePostgres();

// The committed test RSA key (tests/fixtures/test-key.pem) and its kid.
const tools::RsaKey& testKey();
std::string fixturePath(const std::string& name);

struct Call {
    std::string method = "GET";
    std::string path;  // below /api/v1, or a full path starting with "/" for static files when raw is set
    std::optional<nlohmann::json> json;       // sent as application/json
    std::optional<nlohmann::json> encrypted;  // sent as a JWE made with the service's key
    std::optional<std::string> rawBody;       // sent as given, with contentType
    std::string contentType;
    std::map<std::string, std::string> headers;
    std::string as;  // identity name; "" or "anonymous" = no cookie
    bool raw = false;  // path is not below /api/v1
    std::string from = "127.0.0.1";  // the client address the transport would report
};

struct Answer {
    int status = 0;
    nlohmann::json body;  // parsed JSON, or null
    http::Response response;
    std::string header(const std::string& name) const { return response.header(name); }
};

class TestService {
public:
    // Throws std::runtime_error("skip: ...") when the backend is not available.
    explicit TestService(Backend backend, AppConfig config = quietConfig());
    // The default for tests: no background writer thread (tests that read the request log turn it on).
    static AppConfig quietConfig() {
        AppConfig c;
        c.startBackgroundWork = false;
        return c;
    }
    ~TestService();

    App& app() { return *app_; }
    Backend backend() const { return backend_; }
    const std::string& initialPassword() const { return initialPassword_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    const std::string& databaseUrl() const { return databaseUrl_; }

    Answer call(const Call& c);
    // A JWE for the service's current key, fresh iat and jti (or the given ones).
    std::string encrypt(const nlohmann::json& body, std::optional<std::int64_t> iat = std::nullopt,
                        std::optional<std::string> jti = std::nullopt);

    // Signs a named identity in (directly, without the HTTP sign-in) and remembers its cookie token.
    void signIn(const std::string& name, const std::string& username, const std::string& tenantId = "");
    std::string cookieOf(const std::string& name) const;
    void setCookie(const std::string& name, const std::string& token) { cookies_[name] = token; }

    // Seeds the standard cast used by the scenario tables:
    //   platform_admin  super administrator, credentials already changed
    //   initial_admin   the first-start super administrator (must change credentials)
    //   tenant_a_admin / tenant_b_admin  administrators of tenants A and B
    //   tenant_a_clerk  employee of A with a role holding account.view
    //   platform_staff  platform user holding platform.tenants.view, with a clerk membership in A
    //   platform_support platform user holding platform.tenant.enter
    //   tenant_a_nobody / platform_nobody  members whose roles hold no key
    void seedCast();
    std::string tenantA, tenantB, tenantC;  // C is disabled

    long long count(const std::string& table, const std::string& where = "");
    // Every row of the table as text, sorted: compares whole contents, not just counts.
    std::string snapshot(const std::string& table);
    // The tables of the schema (but the migration bookkeeping).
    std::vector<std::string> tables();
    std::string scalar(const std::string& sql);
    void exec(const std::string& sql);

    static constexpr const char* kPassword = "Passw0rd!";

private:
    Backend backend_;
    std::filesystem::path dataDir_;
    std::string databaseUrl_;
    std::string database_;  // PostgreSQL: this test's own database
    std::string initialPassword_;
    std::unique_ptr<App> app_;
    std::map<std::string, std::string> cookies_;
};

// A service for the backend, or nothing when the backend is not available here (the test then skips):
//   auto s = serviceOrSkip(GetParam()); if (!s) GTEST_SKIP() << skipReason();
std::unique_ptr<TestService> serviceOrSkip(Backend backend, AppConfig config = TestService::quietConfig());
const std::string& skipReason();

#define WB_SERVICE_OR_SKIP(var, ...)                                         \
    auto var = ::wb::test::serviceOrSkip(__VA_ARGS__);                      \
    if (!var) GTEST_SKIP() << ::wb::test::skipReason()

}  // namespace wb::test
