// What the tests of login machines and stores share: a service whose trading platforms are a small fake (the
// platforms lie outside the system), login machines driven through the machine interface, and stores made
// through the API.
#pragma once

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "agents/agent_routes.h"
#include "support/scenario.h"
#include "support/test_service.h"

namespace wb::test::stores {

using json = nlohmann::json;

// The platforms' session check as the service calls it: GET {endpoint}/session with the session's cookie.
// "sid=ok-NAME" is a session of user NAME until expire(NAME); "sid=down" finds the platform unreachable; any other
// cookie is refused.
class FakePlatforms {
public:
    // The returned function keeps a pointer to this object, so the fake must outlive the service
    // that was given it; tests declare it first.
    http::Fetch fetch() {
        return [this](const http::OutboundRequest& r) {
            // Called before the lock is taken, so that the hook may itself call expire() or
            // requests(); under the lock those would deadlock, as the mutex is not recursive.
            if (duringCheck) duringCheck();
            std::lock_guard lock(mutex_);
            // Recorded before the answer is chosen, so requests() also shows the checks that were
            // refused or found the platform unreachable.
            requests_.push_back(r);
            http::OutboundResponse out;
            auto cookie = r.headers.count("Cookie") ? r.headers.at("Cookie") : std::string();
            if (down || cookie.find("sid=down") != std::string::npos) {
                out.error = "connection refused";
                return out;
            }
            auto at = cookie.find("sid=ok-");
            // "/session" is 8 characters long; the size test comes first because size() - 8 would
            // wrap around on a shorter address.
            if (at != std::string::npos && r.url.size() > 8 && r.url.substr(r.url.size() - 8) == "/session") {
                // Takes what follows the 7 characters of "sid=ok-" up to the next semicolon or the
                // end. In "sid=ok-PX1; t=2" the semicolon is at 10, so 10 - 0 - 7 = 3 characters
                // give "PX1".
                auto user = cookie.substr(at + 7, cookie.find(';', at) == std::string::npos ? std::string::npos
                                                                                           : cookie.find(';', at) - at - 7);
                // An expired user falls through to the same 401 as an unknown cookie.
                if (!expired_.count(user)) {
                    out.status = 200;
                    out.body = json{{"userId", user}}.dump();
                    return out;
                }
            }
            out.status = 401;
            out.body = json{{"message", "登录已过期"}}.dump();
            return out;
        };
    }
    // Lasts for the life of the fake, since nothing takes a user out of the set again.
    void expire(const std::string& user) {
        std::lock_guard lock(mutex_);
        expired_.insert(user);
    }
    // Runs inside every check, before the platform answers (to change things while a check is under way).
    std::function<void()> duringCheck;
    // Every platform unreachable.
    std::atomic<bool> down{false};

    // Returns a copy, so a test can go through it while further checks are being recorded.
    std::vector<http::OutboundRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Guards expired_ and requests_. The down flag is atomic instead, and duringCheck has no
    // guard, so assign it only while no check is running.
    std::mutex mutex_;
    std::set<std::string> expired_;
    std::vector<http::OutboundRequest> requests_;
};

// A service with the standard cast, both store platforms reachable at the fake.
inline std::unique_ptr<TestService> startService(Backend backend, FakePlatforms& platforms, AppConfig config = TestService::quietConfig()) {
    // Has to be set before the service is built from the config; it replaces any fetch the caller
    // put there.
    config.fetch = platforms.fetch();
    auto s = std::make_unique<TestService>(backend, config);
    s->seedCast();
    s->exec("UPDATE platforms SET endpoint = 'http://platforms.test/' || code");
    return s;
}

// A macro because GTEST_SKIP returns from the function it stands in, which must be the test body
// and not a helper. An error whose text starts with "skip:" skips the test and any other is thrown
// on. It declares two names, var##Owned for ownership and var as a reference to the service, so it
// cannot serve as the single statement of an if.
#define START_SERVICE_OR_SKIP(var, backend, platforms, ...)                            \
    std::unique_ptr<::wb::test::TestService> var##Owned;                               \
    try {                                                                              \
        var##Owned = ::wb::test::stores::startService(backend, platforms, ##__VA_ARGS__); \
    } catch (const std::runtime_error& e) {                                            \
        if (std::string(e.what()).rfind("skip:", 0) == 0) GTEST_SKIP() << e.what();    \
        throw;                                                                         \
    }                                                                                  \
    auto& var = *var##Owned

inline Call request(std::string method, std::string path, std::string as, std::optional<json> body = std::nullopt) {
    Call c = scenario::call(std::move(method), std::move(path), std::move(as), std::move(body));
    // A write without a body is sent with an empty JSON object; GET and DELETE stay without one.
    if (!c.json && c.method != "GET" && c.method != "DELETE") c.json = json::object();
    return c;
}

inline Answer expectStatus(TestService& s, const Call& c, int status) { return scenario::expectCall(s, c, status); }

// A login machine signed in as `as`, registered under `device`.
struct Machine {
    // Only a reference, so a Machine must not be used after its service is gone.
    TestService& s;
    std::string as;
    std::string device;
    std::string id;
    // Stays empty when registration fails; call() then sends an empty token.
    std::string token;

    Answer call(std::string method, std::string path, std::optional<json> body = std::nullopt) {
        auto c = request(std::move(method), std::move(path), as, std::move(body));
        // The token goes along with the user's sign-in on every call made through the machine.
        c.headers[agents::kTokenHeader] = token;
        return s.call(c);
    }
    // One look into the queue, without waiting.
    json poll(int max = 10) {
        auto a = call("POST", "/agent/poll", json{{"max", max}});
        EXPECT_EQ(a.status, 200) << a.response.body;
        // An answer that is not an object reads as an empty queue, so the failed status is
        // reported above without a second error from indexing.
        return a.body.is_object() ? a.body["items"] : json::array();
    }
    Answer finish(const std::string& workId, json body) { return call("POST", "/agent/work/" + workId + "/result", std::move(body)); }
};

inline Machine registerMachine(TestService& s, const std::string& as, const std::string& device) {
    Machine m{s, as, device, "", ""};
    auto a = s.call(request("POST", "/agent/register", as, json{{"deviceName", device}, {"userName", "小王"}, {"version", "2.0.1"}}));
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The caller gets a Machine with an empty id and token.
    EXPECT_EQ(a.status, 200) << a.response.body;
    if (a.status == 200) {
        m.id = a.body.value("agentId", "");
        m.token = a.body.value("token", "");
    }
    return m;
}

inline json storeBody(json extra = json::object()) {
    json body = {{"channelCode", "pangxie"}, {"accountType", "merchant"}, {"storeName", "螃蟹一店"}, {"enabled", true}};
    // Lays extra over the defaults key by key: {"channelCode": "panzhi"} changes the platform and
    // keeps the other three. A nested value is replaced whole, not merged.
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return body;
}

inline std::string createStore(TestService& s, const std::string& as = "tenant_a_admin", json extra = json::object()) {
    auto a = s.call(request("POST", "/channel-accounts", as, storeBody(std::move(extra))));
    EXPECT_EQ(a.status, 201) << a.response.body;
    // Gives an empty id if the store was not created, with the failure already recorded.
    return a.body.is_object() ? a.body.value("id", "") : std::string();
}

inline json storeById(TestService& s, const std::string& id, const std::string& as = "tenant_a_admin") {
    // Looks at a single page of 100 stores, so a tenant with more could have the wanted one
    // missed.
    auto a = s.call(request("GET", "/channel-accounts?pageSize=100", as));
    if (a.body.is_object())
        for (auto& item : a.body["items"])
            if (item.value("id", "") == id) return item;
    // A JSON null, which callers can test with is_null().
    return nullptr;
}

inline std::string column(TestService& s, const std::string& sql) { return s.scalar(sql); }

inline std::vector<std::string> events(TestService& s, const std::string& storeId) {
    std::vector<std::string> out;
    s.app().storage().read([&](soci::session& sql) {
        // The id settles the order of events that share a created_at. Rows are fetched as the loop
        // advances, so the loop has to stay inside the read callback, where the session is valid.
        soci::rowset<soci::row> rows = (sql.prepare << "SELECT event FROM store_session_events WHERE store_id = :s ORDER BY created_at, id",
                                        soci::use(storeId));
        for (auto& r : rows) out.push_back(r.get<std::string>(0));
    });
    return out;
}

}  // namespace wb::test::stores
