// The sign-in and registration throttles under the pressure a single request cannot show: many parallel
// guesses at one name, and addresses that are already refused sending more encrypted bodies. On both databases.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/test_service.h"
#include "tools/crypto.h"

namespace wb::test {
namespace {

using json = nlohmann::json;

class Throttle : public ::testing::TestWithParam<Backend> {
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

json login(const std::string& username, const std::string& password) {
    return {{"username", username}, {"password", password}, {"rememberAccount", false}, {"client", "web"}};
}

json company(const std::string& username) {
    return {{"companyName", "限流公司"}, {"contactName", "联系人"}, {"phone", "13800000000"}, {"username", username},
            {"password", "Dealer-pass-1"}};
}

Call encryptedPost(const std::string& path, json body, const std::string& from) {
    Call c;
    c.method = "POST";
    c.path = path;
    c.encrypted = std::move(body);
    c.from = from;
    return c;
}

TEST_P(Throttle, ParallelGuessesAtOneNameGetNoMoreChecksThanTheLimit) {
    START_OR_SKIP(s);
    s->seedCast();
    const auto limit = s->app().config().rateLimit.userBlockAfter;
    constexpr int kGuesses = 100;
    // Each guess from its own address, so only the name's counter can hold them back.
    std::vector<std::string> bodies;
    for (int i = 0; i < kGuesses; ++i) bodies.push_back(s->encrypt(login("tenant_a_admin", "wrong-" + std::to_string(i))));
    std::atomic<int> ready{0}, checked{0}, refused{0}, other{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kGuesses; ++i)
        threads.emplace_back([&, i] {
            Call c;
            c.method = "POST";
            c.path = "/auth/login";
            c.rawBody = bodies[i];
            c.contentType = "application/jose";
            c.from = "10.0.0." + std::to_string(i);
            ++ready;
            while (!go.load()) std::this_thread::yield();
            auto a = s->call(c);
            if (a.status == 401 && a.body.value("code", "") == "INVALID_CREDENTIALS") ++checked;
            else if (a.status == 429 && a.body.value("code", "") == "RATE_LIMITED" && !a.header("Retry-After").empty()) ++refused;
            else ++other;
        });
    while (ready.load() < kGuesses) std::this_thread::yield();
    go = true;
    for (auto& t : threads) t.join();
    // A wrong password is only ever answered 401 after a real check; every other guess was refused unchecked.
    EXPECT_EQ(checked.load(), limit);
    EXPECT_EQ(refused.load(), kGuesses - limit);
    EXPECT_EQ(other.load(), 0);
    // The name is now blocked, even for its right password and from a fresh address.
    auto right = s->call(encryptedPost("/auth/login", login("tenant_a_admin", TestService::kPassword), "10.9.9.9"));
    EXPECT_EQ(right.status, 429) << right.response.body;
    // Other names are untouched.
    EXPECT_EQ(s->call(encryptedPost("/auth/login", login("tenant_b_admin", TestService::kPassword), "10.9.9.9")).status, 204);
}

TEST_P(Throttle, ASuccessfulSignInClearsTheNameAndReturnsTheAddressAttempt) {
    AppConfig config = TestService::quietConfig();
    config.rateLimit.addressBlockAfter = 4;
    START_OR_SKIP(s, config);
    s->seedCast();
    const std::string from = "10.3.3.3";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(s->call(encryptedPost("/auth/login", login("tenant_a_admin", "wrong"), from)).status, 401);
    // Good sign-ins do not use up the address's allowance of failures.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(s->call(encryptedPost("/auth/login", login("tenant_a_admin", TestService::kPassword), from)).status, 204);
    EXPECT_EQ(s->scalar("SELECT failures FROM rate_limits WHERE bucket = 'addr:" + from + "'"), "3");
    EXPECT_EQ(s->count("rate_limits", "bucket = 'user:tenant_a_admin'"), 0);
    // The fourth failure blocks the address, whatever the name.
    EXPECT_EQ(s->call(encryptedPost("/auth/login", login("tenant_b_admin", "wrong"), from)).status, 401);
    EXPECT_EQ(s->call(encryptedPost("/auth/login", login("tenant_b_admin", TestService::kPassword), from)).status, 429);
}

struct Refusal {
    std::string name;
    std::string path;
    std::function<json(int)> body;  // the i-th attempt
    std::function<void(AppConfig&)> limits;
    int allowed;  // attempts answered before the address is blocked
    int allowedStatus;
    std::string message;  // part of the 429's message
};

std::vector<Refusal> refusals() {
    return {
        {"sign_in", "/auth/login", [](int i) { return login("nobody" + std::to_string(i), "wrong"); },
         [](AppConfig& c) { c.rateLimit.addressBlockAfter = 3; }, 3, 401, "登录失败次数过多"},
        {"registration", "/public/register", [](int i) { return company("dealer" + std::to_string(i)); },
         [](AppConfig& c) {
             c.rateLimit.registrationSlowAfter = 1;
             c.rateLimit.registrationBlockAfter = 3;
         },
         3, 204, "注册过于频繁"},
    };
}

// Once an address is refused, further requests from it are turned away before their body is decrypted: an
// undecryptable body gets the same 429, and a good one leaves no replay record.
TEST_P(Throttle, ARefusedAddressIsTurnedAwayBeforeDecryption) {
    for (const auto& r : refusals()) {
        SCOPED_TRACE(r.name);
        AppConfig config = TestService::quietConfig();
        r.limits(config);
        START_OR_SKIP(s, config);
        s->seedCast();
        s->exec("UPDATE settings SET value = '{\"name\":\"澄星号商工作台\",\"registrationOpen\":true}' WHERE name = 'platform_profile'");
        const std::string from = "10.1.1.1";
        for (int i = 0; i < r.allowed; ++i) {
            auto a = s->call(encryptedPost(r.path, r.body(i), from));
            ASSERT_EQ(a.status, r.allowedStatus) << a.response.body;
            if (r.name == "registration" && i > 0) {
                EXPECT_GT(a.response.delay.count(), 0) << "registrations beyond the slow limit are held back";
            }
        }
        auto seen = s->count("jwe_seen");
        Call garbage;
        garbage.method = "POST";
        garbage.path = r.path;
        garbage.rawBody = "not.a.jwe.at.all";
        garbage.contentType = "application/jose";
        garbage.from = from;
        auto refused = s->call(garbage);
        EXPECT_EQ(refused.status, 429) << refused.response.body;
        EXPECT_NE(refused.body.value("message", "").find(r.message), std::string::npos) << refused.response.body;
        EXPECT_FALSE(refused.header("Retry-After").empty());
        auto good = s->call(encryptedPost(r.path, r.body(100), from));
        EXPECT_EQ(good.status, 429);
        EXPECT_EQ(s->count("jwe_seen"), seen) << "a refused body was opened";
        // Another address is not affected.
        auto elsewhere = s->call(encryptedPost(r.path, r.body(101), "10.1.1.2"));
        EXPECT_EQ(elsewhere.status, r.allowedStatus) << elsewhere.response.body;
        EXPECT_EQ(s->count("jwe_seen"), seen + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Throttle, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace wb::test
