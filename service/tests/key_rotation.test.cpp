// Rotation of the JWE key: the key set always publishes one key, the newest; a body encrypted to the previous
// key still opens for the grace period (a page that fetched the key just before the change), and no longer after
// it; other processes on the same database take up the new key. On both databases.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include "storage/storage.h"
#include "support/test_service.h"
#include "tools/crypto.h"
#include "tools/jwe.h"

namespace wb::test {
namespace {

using json = nlohmann::json;

class KeyRotation : public ::testing::TestWithParam<Backend> {
protected:
    AppConfig config() {
        AppConfig c = TestService::quietConfig();
        c.jwe.keyBits = 2048;  // quicker to make; the size plays no part here
        return c;
    }
    std::unique_ptr<TestService> start(AppConfig c) {
        try {
            return std::make_unique<TestService>(GetParam(), c);
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()).rfind("skip:", 0) == 0) return nullptr;
            throw;
        }
    }
    // A second service on the same database and data folder, as another process behind the load balancer.
    std::unique_ptr<App> another(TestService& s, AppConfig c) {
        c.dataDir = s.dataDir();
        c.databaseUrl = s.databaseUrl();
        c.passwordCost = tools::PasswordCost::Minimal;
        c.poolSize = 2;
        c.webRoot = s.dataDir() / "web";
        return std::make_unique<App>(c);
    }
};

#define START_OR_SKIP(var, ...)    \
    auto var = start(__VA_ARGS__); \
    if (!var) GTEST_SKIP() << "WORKBENCH_TEST_POSTGRES is not set"

std::string tokenFor(const tools::RsaKey& key, const std::string& kid, const json& body) {
    return tools::encryptJwe(body.dump(), key, kid, tools::nowMillis() / 1000, tools::randomHex(16));
}

json signIn(const std::string& username) {
    return {{"username", username}, {"password", TestService::kPassword}, {"rememberAccount", false}, {"client", "web"}};
}

http::Response send(App& app, const std::string& token) {
    http::Request r;
    r.method = "POST";
    r.target = r.path = "/api/v1/auth/login";
    r.remoteAddress = "127.0.0.1";
    r.headers["Content-Type"] = "application/jose";
    r.body = token;
    return app.handle(r);
}

std::string publishedKid(App& app) {
    http::Request r;
    r.method = "GET";
    r.target = r.path = "/api/v1/common/jwe/public_keys";
    auto set = json::parse(app.handle(r).body);
    EXPECT_EQ(set["keys"].size(), 1u);
    return set["keys"][0].value("kid", "");
}

TEST_P(KeyRotation, APreviousKeyOpensBodiesForTheGracePeriodOnly) {
    START_OR_SKIP(s, config());
    s->seedCast();
    auto& keys = s->app().keys();
    auto oldKid = keys.kid();
    auto oldKey = keys.key();
    // Two pages fetched the key before the rotation and send after it.
    auto early = tokenFor(oldKey, oldKid, signIn("tenant_a_admin"));
    auto late = tokenFor(oldKey, oldKid, signIn("tenant_b_admin"));

    auto newKid = keys.rotate();
    ASSERT_NE(newKid, oldKid);
    EXPECT_EQ(publishedKid(s->app()), newKid);
    EXPECT_EQ(send(s->app(), early).status, 204);
    EXPECT_EQ(send(s->app(), tokenFor(keys.key(), newKid, signIn("platform_admin"))).status, 204);

    // The grace period ends (as if an hour had passed): the next housekeeping round drops the old key.
    auto grace = s->app().config().jwe.grace.count();
    s->exec("UPDATE jwe_keys SET retired_at = " + std::to_string(tools::nowMillis() - grace - 1000) + " WHERE kid = '" + oldKid + "'");
    keys.maintain();
    auto refused = send(s->app(), late);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("JWE_INVALID"), std::string::npos) << refused.body;
    EXPECT_EQ(s->count("jwe_keys", "kid = '" + oldKid + "'"), 0);
    EXPECT_EQ(s->count("jwe_keys"), 1);
    EXPECT_EQ(send(s->app(), tokenFor(keys.key(), newKid, signIn("tenant_b_admin"))).status, 204);
}

TEST_P(KeyRotation, AnotherProcessTakesUpTheNewKey) {
    START_OR_SKIP(s, config());
    s->seedCast();
    auto other = another(*s, config());
    auto oldKid = s->app().keys().kid();
    ASSERT_EQ(publishedKid(*other), oldKid);

    auto newKid = s->app().keys().rotate();
    // A page that fetched the new key from the first process may send its body to the other one at once.
    auto toNew = tokenFor(s->app().keys().key(), newKid, signIn("tenant_a_admin"));
    EXPECT_EQ(send(*other, toNew).status, 204);
    // And the other publishes the new key after its next housekeeping round.
    other->keys().maintain();
    EXPECT_EQ(publishedKid(*other), newKid);
    // A kid nobody knows is still refused.
    auto unknown = tokenFor(tools::RsaKey::generate(2048), "no-such-kid", signIn("tenant_a_admin"));
    EXPECT_EQ(send(*other, unknown).status, 400);
}

TEST_P(KeyRotation, AnAgedKeyIsReplacedOnceWhateverTheNumberOfProcesses) {
    AppConfig c = config();
    c.jwe.rotateEvery = std::chrono::hours(1);
    START_OR_SKIP(s, c);
    auto other = another(*s, c);
    auto oldKid = s->app().keys().kid();
    s->app().keys().maintain();
    EXPECT_EQ(s->app().keys().kid(), oldKid) << "a young key is kept";
    s->exec("UPDATE jwe_keys SET created_at = " + std::to_string(tools::nowMillis() - 3'600'001));
    s->app().keys().maintain();
    other->keys().maintain();
    EXPECT_EQ(s->count("jwe_keys"), 2);
    EXPECT_EQ(s->count("jwe_keys", "retired_at IS NULL"), 1);
    EXPECT_NE(s->app().keys().kid(), oldKid);
    EXPECT_EQ(other->keys().kid(), s->app().keys().kid());
}

INSTANTIATE_TEST_SUITE_P(Backends, KeyRotation, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace wb::test
