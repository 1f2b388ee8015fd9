// Parts of the request pipeline that the scenario table cannot show one request at a time: idempotency
// records under concurrency and crashes, the request log, and how fast identity changes reach a session.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <thread>

#include "app/idempotency.h"
#include "app/request_log.h"
#include "tools/crypto.h"
#include "storage/storage.h"
#include "support/test_service.h"

namespace wb::test {
namespace {

class Pipeline : public ::testing::TestWithParam<Backend> {
protected:
    std::unique_ptr<TestService> start(AppConfig config = {}) {
        try {
            return std::make_unique<TestService>(GetParam(), config);
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()).rfind("skip:", 0) == 0) return nullptr;
            throw;
        }
    }
};

#define START_OR_SKIP(var, ...)                                  \
    auto var = start(__VA_ARGS__);                               \
    if (!var) GTEST_SKIP() << "WORKBENCH_TEST_POSTGRES is not set"

TEST_P(Pipeline, IdempotencyRecordsFollowTheRequestsFate) {
    START_OR_SKIP(s);
    IdempotencyPolicy policy;
    policy.abandonAfter = std::chrono::milliseconds(200);
    Idempotency idem(s->app().storage(), policy);
    using O = Idempotency::Outcome;

    EXPECT_EQ(idem.begin("login-1", "k", "POST", "/x", "f1").outcome, O::Proceed);
    // A duplicate while the first still runs.
    EXPECT_EQ(idem.begin("login-1", "k", "POST", "/x", "f1").outcome, O::InProgress);
    // Another login may use the same key text.
    EXPECT_EQ(idem.begin("login-2", "k", "POST", "/x", "f1").outcome, O::Proceed);
    idem.complete("login-1", "k", 201, R"({"id":"a1"})");
    auto replay = idem.begin("login-1", "k", "POST", "/x", "f1");
    ASSERT_EQ(replay.outcome, O::Replay);
    EXPECT_EQ(replay.stored->status, 201);
    EXPECT_EQ(replay.stored->body, R"({"id":"a1"})");
    EXPECT_EQ(idem.begin("login-1", "k", "POST", "/x", "f2").outcome, O::KeyReused);
    EXPECT_EQ(idem.begin("login-1", "k", "PATCH", "/x", "f1").outcome, O::KeyReused);

    // A failure frees the key; a request cut off by a crash frees it after abandonAfter.
    idem.abandon("login-2", "k");
    EXPECT_EQ(idem.begin("login-2", "k", "POST", "/x", "f9").outcome, O::Proceed);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(idem.begin("login-2", "k", "POST", "/x", "f9").outcome, O::Proceed);
}

TEST_P(Pipeline, ConcurrentDuplicatesRunOnce) {
    START_OR_SKIP(s);
    Idempotency idem(s->app().storage());
    std::atomic<int> proceeded{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            auto b = idem.begin("login-1", "same", "POST", "/x", "f");
            (b.outcome == Idempotency::Outcome::Proceed ? proceeded : refused)++;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(proceeded, 1);
    EXPECT_EQ(refused, 5);
}

TEST_P(Pipeline, RequestLogRecordsActorStatusAndDuration) {
    AppConfig config;
    config.startBackgroundWork = true;  // the writer thread
    START_OR_SKIP(s, config);
    s->seedCast();
    auto a = s->call({.path = "/auth/me", .as = "tenant_a_admin"});
    ASSERT_EQ(a.status, 200);
    auto miss = s->call({.path = "/nope"});
    s->app().flushLog();
    auto id = a.header("X-Request-Id");
    EXPECT_EQ(s->count("request_log", "id = '" + id + "' AND method = 'GET' AND path = '/api/v1/auth/me' AND status = 200 "
                                      "AND login_id <> '' AND tenant_id = '" + s->tenantA + "' AND duration_ms >= 0"),
              1);
    EXPECT_EQ(s->count("request_log", "id = '" + miss.header("X-Request-Id") + "' AND status = 404 AND login_id = ''"), 1);
}

TEST_P(Pipeline, RequestLogKeepsEveryLineOfABurst) {
    START_OR_SKIP(s, TestService::quietConfig());
    constexpr int kThreads = 4, kEach = 3000;  // more than one early batch's worth
    {
        RequestLog log(s->app().storage(), nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    RequestLogEntry e;
                    e.requestId = tools::requestId();
                    e.method = "GET";
                    e.path = "/api/v1/burst/" + std::to_string(t);
                    e.loginId = "login-" + std::to_string(t);  // signed-in lines are never folded
                    e.status = 200;
                    e.at = tools::nowMillis();
                    log.add(std::move(e));
                }
            });
        for (auto& th : threads) th.join();
        log.flush();
        EXPECT_EQ(s->count("request_log", "path LIKE '/api/v1/burst/%'"), kThreads * kEach);
        for (int i = 0; i < 10; ++i) log.add(RequestLogEntry{tools::requestId(), "GET", "/api/v1/last", 200, 0, "login-1", "", "", 1});
    }
    // Lines still queued when the log closes are written too.
    EXPECT_EQ(s->count("request_log", "path = '/api/v1/last'"), 10);
}

TEST_P(Pipeline, RoleChangesReachSignedInSessionsWithinTheCacheLifetime) {
    AppConfig config;
    config.identityCacheTtl = std::chrono::milliseconds(300);
    START_OR_SKIP(s, config);
    s->seedCast();
    auto held = [&] {
        auto me = s->call({.path = "/auth/me", .as = "tenant_a_clerk"});
        return me.body["permissions"].dump();
    };
    auto before = held();
    ASSERT_NE(before.find("account.create"), std::string::npos);
    s->exec("UPDATE tenant_roles SET enabled = 0 WHERE id = 'clerk'");
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(held(), "[]");
    // Sign-out is never delayed by the cache.
    EXPECT_EQ(s->call({.method = "POST", .path = "/auth/logout", .as = "tenant_a_clerk"}).status, 204);
    EXPECT_EQ(s->call({.path = "/auth/me", .as = "tenant_a_clerk"}).status, 401);
}

// Another connection pool on the same database, as the operator commands or a second service process have.
std::unique_ptr<storage::Storage> otherConnection(TestService& s) {
    return std::make_unique<storage::Storage>(storage::parseDatabaseUrl(s.databaseUrl(), s.dataDir()), 1);
}

TEST_P(Pipeline, CommitStampChangesWithEveryCommitOfAnyConnection) {
    START_OR_SKIP(s, TestService::quietConfig());
    auto& storage = s->app().storage();
    auto first = storage.commitStamp();
    if (GetParam() == Backend::Postgres) {
        EXPECT_FALSE(first.has_value());  // no cheap test there: every request reads the session row
        return;
    }
    ASSERT_TRUE(first.has_value());
    // Reads do not move it.
    EXPECT_EQ(s->count("sessions"), 0);
    EXPECT_EQ(storage.commitStamp(), first);
    // A commit of this process moves it...
    s->exec("UPDATE settings SET updated_at = updated_at + 1");
    auto second = storage.commitStamp();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second, first);
    // ...and so does one of a connection this storage knows nothing of, each time.
    auto other = otherConnection(*s);
    other->write([](soci::session& sql) { sql << "UPDATE settings SET updated_at = updated_at + 1"; });
    auto third = storage.commitStamp();
    ASSERT_TRUE(third.has_value());
    EXPECT_NE(third, second);
    EXPECT_NE(third, first);
    other->write([](soci::session& sql) { sql << "UPDATE settings SET updated_at = updated_at + 1"; });
    EXPECT_NE(storage.commitStamp(), third);
}

TEST_P(Pipeline, SessionChangesOfOtherConnectionsActOnTheNextRequest) {
    START_OR_SKIP(s, TestService::quietConfig());
    s->seedCast();
    auto other = otherConnection(*s);
    auto me = [&](const std::string& who) { return s->call({.path = "/auth/me", .as = who}).status; };
    auto otherExec = [&](const std::string& statement) { other->write([&](soci::session& sql) { sql << statement; }); };
    // Several answers in a row from the same session (the repeated ones may come from the session cache).
    for (int i = 0; i < 3; ++i) ASSERT_EQ(me("tenant_a_admin"), 200);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(me("tenant_b_admin"), 200);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(me("tenant_a_clerk"), 200);

    otherExec("UPDATE sessions SET revoked_at = 1, revoke_reason = 'operator' WHERE login_id = "
              "(SELECT id FROM logins WHERE username = 'tenant_a_admin')");
    EXPECT_EQ(me("tenant_a_admin"), 401);
    EXPECT_EQ(me("tenant_b_admin"), 200);  // the others are untouched

    otherExec("UPDATE logins SET enabled = 0 WHERE username = 'tenant_b_admin'");
    EXPECT_EQ(me("tenant_b_admin"), 401);

    otherExec("UPDATE sessions SET expires_at = 1 WHERE login_id = (SELECT id FROM logins WHERE username = 'tenant_a_clerk')");
    EXPECT_EQ(me("tenant_a_clerk"), 401);
    EXPECT_EQ(me("platform_admin"), 200);
}

TEST_P(Pipeline, RepeatedSessionChecksStillApplyTheIdleLimit) {
    AppConfig config = TestService::quietConfig();
    config.sessions.idle = std::chrono::milliseconds(400);
    START_OR_SKIP(s, config);
    s->seedCast();
    // No commits from here on (no request-log writer, no activity update within the idle limit), so the
    // session row is not read again: the limit must hold all the same.
    ASSERT_EQ(s->call({.path = "/auth/me", .as = "tenant_a_admin"}).status, 200);
    ASSERT_EQ(s->call({.path = "/auth/me", .as = "tenant_a_admin"}).status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(s->call({.path = "/auth/me", .as = "tenant_a_admin"}).status, 401);
}

TEST_P(Pipeline, SessionChecksOnManyThreadsSeeARevocationAtOnce) {
    START_OR_SKIP(s, TestService::quietConfig());
    s->seedCast();
    auto token = s->cookieOf("tenant_a_admin");
    auto ask = [&] {
        http::Request r;
        r.method = "GET";
        r.target = r.path = "/api/v1/auth/me";
        r.headers["Cookie"] = std::string(kSessionCookie) + "=" + token;
        r.remoteAddress = "127.0.0.1";
        return s->app().handle(r).status;
    };
    std::atomic<bool> revoked{false};
    std::atomic<int> ready{0}, wrong{0}, before{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Ask until the revocation is committed (each thread has answered from a warm session by then), then
            // some more: every answer asked for after the commit must be 401.
            if (ask() != 200) ++wrong;
            ++ready;
            while (!revoked.load()) {
                if (ask() != 200 && !revoked.load()) ++wrong;
                ++before;
            }
            for (int i = 0; i < 50; ++i)
                if (ask() != 401) ++wrong;
        });
    while (ready.load() < 4 || before.load() < 400) std::this_thread::yield();
    auto other = otherConnection(*s);
    other->write([](soci::session& sql) { sql << "UPDATE sessions SET revoked_at = 1"; });
    revoked = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ask(), 401);
}

INSTANTIATE_TEST_SUITE_P(Backends, Pipeline, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace wb::test
