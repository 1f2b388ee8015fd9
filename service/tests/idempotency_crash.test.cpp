// A process killed between a change's commit and its answer: the Idempotency-Key must stay taken by that change
// (its answer is stored in the change's own transaction), so the client's retry gets the stored answer instead of
// a second record, even after the time at which an unfinished request's key is given up. The kill is real: a
// forked process runs the request and dies by SIGKILL right after the change returns. On both databases.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "core/change.h"
#include "core/router.h"
#include "support/test_service.h"
#include "tools/crypto.h"

namespace wb::test {
namespace {

using json = nlohmann::json;

bool crashAfterChange = false;  // set in the forked process only

// Two ways handlers write: returning the answer from inside the change, or changing and then answering 204.
Feature crashingRoutes() {
    return {.name = "crash-test", .routes = [](Router& r) {
                r.post("/test/records", {.access = Access::Tenant, .permission = Permission::everyone(), .body = BodyKind::Json},
                       [](RequestContext& ctx) {
                           auto reply = change(ctx, "测试新建记录", [&](Change& c) {
                               auto id = tools::newId();
                               c.target(id, "崩溃测试");
                               return Reply(json{{"id", id}}, 201);
                           });
                           if (crashAfterChange) ::raise(SIGKILL);  // committed; no answer has left the process
                           return reply;
                       });
                r.post("/test/marks", {.access = Access::Tenant, .permission = Permission::everyone(), .body = BodyKind::Json},
                       [](RequestContext& ctx) {
                           change(ctx, "测试标记", [&](Change& c) { c.target(tools::newId(), "崩溃测试"); });
                           if (crashAfterChange) ::raise(SIGKILL);
                           return Reply::noContent();
                       });
            }};
}

AppConfig configFor(const std::string& dataDir, const std::string& databaseUrl) {
    AppConfig c = TestService::quietConfig();
    c.extraFeatures = {crashingRoutes()};
    c.idempotency.abandonAfter = std::chrono::milliseconds(200);
    if (!dataDir.empty()) {
        c.dataDir = dataDir;
        c.databaseUrl = databaseUrl;
        c.webRoot = std::filesystem::path(dataDir) / "web";
    }
    c.passwordCost = tools::PasswordCost::Minimal;
    c.poolSize = 2;
    return c;
}

http::Request request(const std::string& path, const std::string& token, const std::string& key) {
    http::Request r;
    r.method = "POST";
    r.target = r.path = "/api/v1" + path;
    r.remoteAddress = "127.0.0.1";
    r.headers["Content-Type"] = "application/json";
    r.headers["Cookie"] = std::string(kSessionCookie) + "=" + token;
    r.headers["Idempotency-Key"] = key;
    r.body = R"({"name":"一条"})";
    return r;
}

std::string readLine(int fd) {
    std::string out;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') out += c;
    return out;
}

// Runs `path` with `key` in a forked process that dies after the change; returns how it ended.
int runAndKill(Backend backend, TestService*& service, std::unique_ptr<TestService>& holder, const std::string& path,
               const std::string& key) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return -1;
    // Forked before this process opens the database, so the child inherits no connection and no SQLite state.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFd[1]);
        auto dataDir = readLine(pipeFd[0]);
        auto databaseUrl = readLine(pipeFd[0]);
        auto token = readLine(pipeFd[0]);
        if (dataDir.empty()) ::_exit(2);
        try {
            App app(configFor(dataDir, databaseUrl));
            crashAfterChange = true;
            auto r = request(path, token, key);
            app.handle(r);
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(3);  // the handler returned: the crash point was not reached
    }
    ::close(pipeFd[0]);
    holder = std::make_unique<TestService>(backend, configFor("", ""));
    service = holder.get();
    service->seedCast();
    std::string lines = service->dataDir().string() + "\n" + service->databaseUrl() + "\n" + service->cookieOf("tenant_a_admin") + "\n";
    if (::write(pipeFd[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return -1;
    ::close(pipeFd[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

class IdempotencyCrash : public ::testing::TestWithParam<Backend> {};

TEST_P(IdempotencyCrash, AKillBetweenChangeAndAnswerLeavesTheKeyTaken) {
    if (GetParam() == Backend::Postgres && !postgresUrl()) {
        if (requirePostgres()) FAIL() << "WORKBENCH_TEST_POSTGRES is not set but WORKBENCH_REQUIRE_POSTGRES=1";
        GTEST_SKIP() << "WORKBENCH_TEST_POSTGRES is not set";
    }
    struct Case {
        std::string path, summary;
        int status;
    };
    for (const auto& c : {Case{"/test/records", "测试新建记录「崩溃测试」", 201}, Case{"/test/marks", "测试标记「崩溃测试」", 204}}) {
        SCOPED_TRACE(c.path);
        TestService* s = nullptr;
        std::unique_ptr<TestService> holder;
        const std::string key = "crash-" + tools::randomHex(8);
        int status = runAndKill(GetParam(), s, holder, c.path, key);
        ASSERT_TRUE(s);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the forked request ended otherwise: " << status;

        // The change is there once, and its key holds its answer.
        auto logged = "summary = '" + c.summary + "'";
        EXPECT_EQ(s->count("operation_logs", logged), 1);
        EXPECT_EQ(s->count("idempotency_records", "idem_key = '" + key + "' AND state = 'done' AND status = " + std::to_string(c.status)), 1);

        // The client retries, later than an unfinished request's key would be given up.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto again = request(c.path, s->cookieOf("tenant_a_admin"), key);
        auto retry = s->app().handle(again);
        EXPECT_EQ(retry.status, c.status) << retry.body;
        EXPECT_EQ(retry.header("Idempotency-Replayed"), "true");
        EXPECT_EQ(s->count("operation_logs", logged), 1) << "the retry made a second record";
        if (c.status == 201) {
            auto stored = s->scalar("SELECT response FROM idempotency_records WHERE idem_key = '" + key + "'");
            EXPECT_EQ(json::parse(retry.body)["id"], json::parse(stored)["id"]);
        }
        // A new key is a new request.
        auto other = request(c.path, s->cookieOf("tenant_a_admin"), key + "-2");
        auto fresh = s->app().handle(other);
        EXPECT_EQ(fresh.status, c.status);
        EXPECT_EQ(s->count("operation_logs", logged), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, IdempotencyCrash, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace wb::test
