// The request log's bounds, which strangers would otherwise set: one unstorable line must not cost the lines
// around it, old and surplus lines go, and a flood of requests without a session is folded into counting lines.
// On both databases.
#include <gtest/gtest.h>

#include "app/request_log.h"
#include "support/test_service.h"
#include "tools/crypto.h"
#include "tools/encoding.h"

namespace wb::test {
namespace {

class RequestLogBounds : public ::testing::TestWithParam<Backend> {
protected:
    std::unique_ptr<TestService> start(AppConfig config = TestService::quietConfig()) {
        try {
            return std::make_unique<TestService>(GetParam(), config);
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()).rfind("skip:", 0) == 0) return nullptr;
            throw;
        }
    }
};

#define START_OR_SKIP(var, ...)    \
    auto var = start(__VA_ARGS__); \
    if (!var) GTEST_SKIP() << "WORKBENCH_TEST_POSTGRES is not set"

RequestLogEntry line(std::int64_t at, std::string login = "login-1", std::string ip = "10.0.0.1") {
    RequestLogEntry e;
    e.requestId = tools::requestId();
    e.method = "GET";
    e.path = "/api/v1/x";
    e.status = 200;
    e.loginId = std::move(login);
    e.ip = std::move(ip);
    e.at = at;
    return e;
}

TEST_P(RequestLogBounds, OneUnstorableLineSpoilsNoBatch) {
    AppConfig config;
    config.startBackgroundWork = true;
    START_OR_SKIP(s, config);
    s->seedCast();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(s->call({.path = "/auth/me", .as = "tenant_a_admin"}).status, 200);
    // Raw bytes in the path as the transport hands them over: not UTF-8, a NUL, a cut character.
    for (std::string path : {std::string("/api/v1/\xff\xfe/read"), std::string("/api/v1/a\0b", 11), std::string("/api/v1/\xe9\x80")})
        ASSERT_EQ(s->call({.path = path, .as = "tenant_a_admin", .raw = true}).status, 404);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(s->call({.path = "/auth/me", .as = "tenant_b_admin"}).status, 200);
    s->app().flushLog();
    EXPECT_EQ(s->count("request_log", "path = '/api/v1/auth/me'"), 40);
    EXPECT_EQ(s->count("request_log", "status = 404"), 3);
    for (auto* like : {"/api/v1/%/read", "/api/v1/a%b"}) {
        auto stored = s->scalar(std::string("SELECT path FROM request_log WHERE path LIKE '") + like + "'");
        EXPECT_TRUE(tools::isValidUtf8(stored)) << like;
        EXPECT_NE(stored.find("\xEF\xBF\xBD"), std::string::npos) << "the bad bytes are marked, not dropped: " << stored;
    }
}

TEST_P(RequestLogBounds, RetentionKeepsTheNewestWithinAgeAndRowCount) {
    START_OR_SKIP(s);
    RequestLogPolicy policy;
    policy.keepFor = std::chrono::hours(1);
    policy.maxRows = 50;
    RequestLog log(s->app().storage(), nullptr, policy);
    auto now = tools::nowMillis();
    for (int i = 0; i < 30; ++i) log.add(line(now - 2 * 3'600'000 + i));  // older than an hour
    std::vector<std::int64_t> fresh;
    for (int i = 0; i < 80; ++i) {
        fresh.push_back(now - 80 + i);
        log.add(line(fresh.back()));
    }
    log.flush();
    ASSERT_EQ(s->count("request_log"), 110);
    log.prune();
    EXPECT_EQ(s->count("request_log"), 50);
    EXPECT_EQ(s->scalar("SELECT MIN(at) FROM request_log"), std::to_string(fresh[30]));
    EXPECT_EQ(s->scalar("SELECT MAX(at) FROM request_log"), std::to_string(fresh.back()));
    // Within both bounds nothing more goes.
    log.prune();
    EXPECT_EQ(s->count("request_log"), 50);
}

TEST_P(RequestLogBounds, RequestsWithoutASessionAreFoldedPerAddress) {
    START_OR_SKIP(s);
    RequestLogPolicy policy;
    policy.anonymousPerWindow = 5;
    policy.anonymousWindow = std::chrono::minutes(1);
    RequestLog log(s->app().storage(), nullptr, policy);
    auto t0 = tools::nowMillis();
    for (int i = 0; i < 100; ++i) {
        auto e = line(t0 + i, "", "10.0.0.1");
        e.status = i % 2 ? 404 : 401;
        e.path = "/api/v1/" + std::string(400, 'x');
        log.add(e);
    }
    for (int i = 0; i < 3; ++i) log.add(line(t0 + i, "", "10.0.0.2"));
    for (int i = 0; i < 10; ++i) log.add(line(t0 + i, "login-1", "10.0.0.1"));  // signed in: every line
    // The address's next window is logged line by line again.
    for (int i = 0; i < 2; ++i) log.add(line(t0 + 61'000 + i, "", "10.0.0.1"));
    log.flush();
    EXPECT_EQ(s->count("request_log", "ip = '10.0.0.1' AND login_id = '' AND method <> '*'"), 5 + 2);
    EXPECT_EQ(s->count("request_log", "ip = '10.0.0.1' AND method = '*' AND status = 404"), 1);
    EXPECT_NE(s->scalar("SELECT path FROM request_log WHERE method = '*'").find(" 95 "), std::string::npos);
    EXPECT_EQ(s->count("request_log", "ip = '10.0.0.2'"), 3);
    EXPECT_EQ(s->count("request_log", "login_id = 'login-1'"), 10);
    // A stranger's long path is kept short.
    EXPECT_LE(std::stoll(s->scalar("SELECT MAX(LENGTH(path)) FROM request_log WHERE login_id = ''")), 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, RequestLogBounds, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace wb::test
