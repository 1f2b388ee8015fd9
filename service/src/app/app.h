// The application behind the transport: opens storage, applies migrations, seeds a fresh installation, and
// answers requests (API under /api/v1, the built client everywhere else).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/idempotency.h"
#include "app/key_store.h"
#include "app/request_log.h"
#include "auth/rate_limiter.h"
#include "auth/sessions.h"
#include "core/feature.h"
#include "core/http.h"
#include "core/router.h"
#include "tools/password.h"

namespace wb::tools {
class SecretBox;
}

namespace wb {

struct AppConfig {
    std::filesystem::path dataDir = "data";
    std::string databaseUrl;  // empty: SQLite in dataDir
    std::filesystem::path webRoot = "dist";
    std::size_t poolSize = 8;
    tools::PasswordCost passwordCost = tools::PasswordCost::Interactive;
    SessionPolicy sessions;
    JwePolicy jwe;
    RateLimitPolicy rateLimit;
    IdempotencyPolicy idempotency;
    RequestLogPolicy requestLog;
    // How long a session's worked-out identity is reused (see IdentityCache); 0 turns the cache off.
    std::chrono::milliseconds identityCacheTtl{1000};
    // Origins besides the service's own that may send state-changing requests (the desktop host's page).
    std::vector<std::string> trustedOrigins = {"app://localhost"};
    // Where the one-time initial credentials line goes (standard output in the real service).
    std::ostream* announce = nullptr;
    bool startBackgroundWork = true;  // request log writer and housekeeping thread
    // Features beyond the service's own, bound after them (tests add deliberately slow or broken routes).
    std::vector<Feature> extraFeatures;

    // Login machines and trading platforms.
    std::chrono::seconds agentOnlineWindow{60};    // a login machine counts as online while seen this recently
    // A held work poll looks into the queue again this often, for work queued through another process (work queued
    // through this one wakes it at once). Default: 2 s on PostgreSQL; 10 s on SQLite, which one process serves.
    std::optional<std::chrono::milliseconds> agentRecheck;
    // Replaces the platform setting of how often store logins are inspected (tests and demonstrations).
    std::optional<std::chrono::seconds> sessionCheckEvery;
    // How the service reaches the trading platforms; without it every platform counts as unreachable.
    http::Fetch fetch;
    // The scheduler of periodic jobs looks for due work this often (it runs with startBackgroundWork).
    std::chrono::milliseconds schedulerTick{1000};
};

// How the transport should run a request, decided from its head before the body is read.
struct Dispatch {
    Lane lane = Lane::Public;
    std::size_t bodyLimit = 0;  // the largest body this request may carry
    bool inlineOnNetworkThread = false;  // static files: answered where they are read
};

class App {
public:
    explicit App(AppConfig config);
    ~App();

    http::Response handle(http::Request& request);
    // For a request whose head (method, target, headers) has been read: where to run it and how much body to
    // accept. Requests without a session cookie run on the public lane, whatever their route.
    Dispatch dispatch(const http::Request& head) const;
    // The answer for a request the transport could not take (413, 400, 500).
    http::Response refuse(int status);

    // Writes queued request-log entries now (tests).
    void flushLog();
    // Runs the named periodic job at once, due or not (tests); false when no feature has such a job.
    bool runJob(const std::string& name);
    storage::Storage& storage();
    KeyStore& keys();
    // Seals and opens the secrets kept in the records (the data folder's secret.key).
    const tools::SecretBox& secrets() const;
    const AppConfig& config() const;
    const Router& router() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Creates the platform super administrator when none exists and announces its initial credentials once.
// Returns true when it was created now.
bool ensureSuperAdmin(storage::Storage& storage, const tools::PasswordHasher& passwords, std::ostream* announce);

}  // namespace wb
