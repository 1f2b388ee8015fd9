// Parts of the request pipeline that the scenario table cannot show one request at a time: idempotency
// records under concurrency and crashes, the request log, and how fast identity changes reach a session.
#include <gtest/gtest.h>

#include <thread>

#include "app/idempotency.h"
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

INSTANTIATE_TEST_SUITE_P(Backends, Pipeline, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace wb::test
