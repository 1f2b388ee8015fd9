// The interface login machines call: registering, proving which machine calls, leasing work, losing leases, and
// that a machine sees only its own workspace's work. On both databases.
#include <thread>

#include "channels_support.h"

namespace wb::test::stores {
namespace {

// The parameter is the database. Each test starts a service of its own and registers the machines
// it needs.
class Machines : public ::testing::TestWithParam<Backend> {};

// Refused registrations come first and successful ones after, so the count between the two parts
// can prove that a refusal stores nothing.
TEST_P(Machines, RegistrationChecksItsFieldsAndWhoMayRunAMachine) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    // An empty field means the refusal is not about a single input, as with the two 403 cases.
    struct Case {
        const char* name;
        std::string as;
        json body;
        int status;
        std::string field;
    };
    // A name of two spaces is refused like a missing one, and 65 characters of name or 33 of
    // version are too many. The two 403 cases send a valid body, so only the caller's rights can
    // be the reason.
    const std::vector<Case> cases = {
        {"device name missing", "tenant_a_admin", json{{"userName", "小王"}}, 400, "deviceName"},
        {"device name blank", "tenant_a_admin", json{{"deviceName", "  "}}, 400, "deviceName"},
        {"device name too long", "tenant_a_admin", json{{"deviceName", std::string(65, 'x')}}, 400, "deviceName"},
        {"version too long", "tenant_a_admin", json{{"deviceName", "前台"}, {"version", std::string(33, '1')}}, 400, "version"},
        {"a clerk without platforms.manage", "tenant_a_clerk", json{{"deviceName", "前台"}}, 403, ""},
        {"platform staff without channel management", "platform_staff", json{{"deviceName", "机房"}}, 403, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = expectStatus(s, request("POST", "/agent/register", c.as, c.body), c.status);
        if (!c.field.empty()) EXPECT_EQ(a.body.value("field", ""), c.field);
    }
    // Has to stay ahead of the first successful registration below, which adds a row.
    EXPECT_EQ(s.count("agents"), 0);

    // Same workspace and same device name, so the second call takes over the existing machine: the
    // id stays, the token changes. first keeps holding the old token, which the heartbeat below
    // uses.
    auto first = registerMachine(s, "tenant_a_admin", "前台电脑");
    auto again = registerMachine(s, "tenant_a_admin", "前台电脑");
    EXPECT_EQ(first.id, again.id) << "the device name names the machine within its workspace";
    EXPECT_NE(first.token, again.token);
    EXPECT_EQ(first.call("POST", "/agent/heartbeat").status, 409) << "the previous run's token is void";
    EXPECT_EQ(again.call("POST", "/agent/heartbeat").status, 200);
    // Only the token's hash is kept.
    EXPECT_EQ(s.count("agents", "token_hash = '" + again.token + "'"), 0);
    // Together with the count of 0 above, this shows that the stored value is the SHA-256 of the
    // current token.
    EXPECT_EQ(s.count("agents", "token_hash = '" + tools::sha256Hex(again.token) + "'"), 1);

    auto current = expectStatus(s, request("GET", "/agents/current", "tenant_a_admin"), 200);
    EXPECT_EQ(current.body["agent"]["deviceName"], "前台电脑");
    EXPECT_EQ(current.body["agent"]["online"], true);
    EXPECT_EQ(current.body["agent"]["version"], "2.0.1");

    auto platformMachine = registerMachine(s, "platform_admin", "平台机房");
    auto platformStatus = expectStatus(s, request("GET", "/saas/platform-agent", "platform_admin"), 200);
    EXPECT_EQ(platformStatus.body["agent"]["deviceName"], "平台机房");
    EXPECT_EQ(current.body["agent"]["deviceName"], "前台电脑");
}

// A token counts only together with a session of the workspace that registered it. Both machines
// are live, so the foreign tokens in the table are real ones.
TEST_P(Machines, ATokenProvesTheMachineOnlyInItsOwnWorkspace) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto a = registerMachine(s, "tenant_a_admin", "甲电脑");
    auto b = registerMachine(s, "tenant_b_admin", "乙电脑");

    struct Case {
        const char* name;
        std::string as;
        std::string token;
        int status;
        std::string code;
    };
    // The refusals share one status and code, so the caller cannot tell another workspace's token
    // from an unknown one. The last case shows that a's token was good all along.
    const std::vector<Case> cases = {
        {"no token", "tenant_a_admin", "", 409, "AGENT_NOT_REGISTERED"},
        {"unknown token", "tenant_a_admin", std::string(64, 'a'), 409, "AGENT_NOT_REGISTERED"},
        {"tenant B's token with tenant A's session", "tenant_a_admin", b.token, 409, "AGENT_NOT_REGISTERED"},
        {"tenant A's token in the platform workspace", "platform_admin", a.token, 409, "AGENT_NOT_REGISTERED"},
        {"its own token", "tenant_a_admin", a.token, 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand instead of through Machine's poll, because session and token come from
        // different workspaces here.
        auto call = request("POST", "/agent/poll", c.as, json::object());
        call.headers[agents::kTokenHeader] = c.token;
        auto answer = expectStatus(s, call, c.status);
        if (!c.code.empty()) EXPECT_EQ(answer.body.value("code", ""), c.code);
    }
}

// Follows two store logins and one window request through four machines in three workspaces. The
// window request is made before the first poll, while registration order alone decides who was
// seen last.
TEST_P(Machines, AMachineReceivesOnlyItsWorkspacesWorkAndEachItemOnce) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto a1 = registerMachine(s, "tenant_a_admin", "甲一");
    auto a2 = registerMachine(s, "tenant_a_admin", "甲二");
    auto b = registerMachine(s, "tenant_b_admin", "乙");
    auto platformMachine = registerMachine(s, "platform_admin", "平台机房");

    auto storeA = createStore(s, "tenant_a_admin");
    auto storeB = createStore(s, "tenant_b_admin");
    // "显示登录机窗口" goes to the current machine only (the one seen last: 甲二 registered after 甲一).
    expectStatus(s, request("POST", "/agents/current/show", "tenant_a_admin"), 204);

    auto fromB = b.poll();
    ASSERT_EQ(fromB.size(), 1u) << fromB.dump();
    EXPECT_EQ(fromB[0]["kind"], "login-store");
    EXPECT_EQ(fromB[0]["payload"]["storeId"], storeB);
    // The platform is a workspace like the tenants here: its machine gets neither tenant's store
    // login.
    EXPECT_TRUE(platformMachine.poll().empty());

    // The order of the two polls matters. The store login is open to either machine of tenant A,
    // so a1 takes it first and a2 is left with the window request alone.
    auto fromA1 = a1.poll();
    ASSERT_EQ(fromA1.size(), 1u) << "the window request is for the other machine: " << fromA1.dump();
    EXPECT_EQ(fromA1[0]["payload"]["storeId"], storeA);
    auto fromA2 = a2.poll();
    ASSERT_EQ(fromA2.size(), 1u) << fromA2.dump();
    EXPECT_EQ(fromA2[0]["kind"], "show-window");
    EXPECT_TRUE(a1.poll().empty()) << "leased items are not handed out again";
    EXPECT_TRUE(a2.poll().empty());

    // Reporting on another machine's item, or another workspace's, is refused.
    auto other = a1.finish(fromA2[0]["id"], json{{"ok", true}});
    // Two kinds of refusal: an item of the own workspace held by another machine is 409, while an
    // item of another workspace is 404, as if it did not exist.
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(other.body.value("code", ""), "AGENT_LEASE_LOST");
    EXPECT_EQ(b.finish(fromA1[0]["id"], json{{"ok", true}}).status, 404);
    // a2 still holds its lease after a1's refused report, so the refusal changed nothing.
    EXPECT_EQ(a2.finish(fromA2[0]["id"], json{{"ok", true}}).status, 204);
    EXPECT_EQ(a2.finish(fromA2[0]["id"], json{{"ok", true}}).status, 409) << "a finished item takes no second result";
    EXPECT_EQ(s.count("agent_work", "kind = 'show-window' AND status = 'done'"), 1);
}

// Six machines poll the same queue from six threads; the collected ids must be the 60 items, each
// exactly once.
TEST_P(Machines, ConcurrentPollsNeverShareAnItem) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    std::vector<Machine> machines;
    for (int i = 0; i < 6; ++i) machines.push_back(registerMachine(s, "tenant_a_admin", "电脑" + std::to_string(i)));
    constexpr int kItems = 60;
    // No machine is named in the items, so the six compete for all of them. Each has its own
    // subjectId, x0 to x59, which keeps them separate requests.
    s.app().storage().write([&](soci::session& sql) {
        for (int i = 0; i < kItems; ++i)
            agents::enqueue(sql, {.tenantId = s.tenantA, .kind = "show-window", .subjectId = "x" + std::to_string(i)},
                            tools::nowMillis());
    });
    std::mutex mutex;
    std::vector<std::string> delivered;
    std::vector<std::thread> threads;
    for (auto& m : machines) {
        // mp is the address of an element of machines, so the vector must not grow while the
        // threads run.
        threads.emplace_back([&, mp = &m] {
            // 6 machines times 30 rounds gives 180 polls for 60 items, so the queue is emptied
            // even if many polls return nothing.
            for (int round = 0; round < 30; ++round) {
                // Polls before taking the lock. With the mutex held around the call the polls
                // would run one after another and never compete.
                auto items = mp->poll(3);
                std::lock_guard lock(mutex);
                for (auto& item : items) delivered.push_back(item["id"]);
            }
        });
    }
    // After the joins nobody else writes to delivered, so the checks below read it without the
    // lock.
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(delivered.begin(), delivered.end());
    // Needs the distinct count as well: 59 different items with one handed out twice would also
    // make 60.
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kItems)) << "every item once, none twice";
    EXPECT_EQ(distinct.size(), delivered.size());
}

// Takes one store login through three attempts: lost and picked up by the next poll, lost and
// returned by the upkeep job, then lost for good. The store's status is followed along the way.
TEST_P(Machines, WorkOfAMachineThatDisappearsGoesBackToTheQueue) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto gone = registerMachine(s, "tenant_a_admin", "掉线电脑");
    auto next = registerMachine(s, "tenant_a_admin", "接手电脑");
    auto store = createStore(s);
    auto items = gone.poll();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(storeById(s, store)["connectionStatus"], "connecting");
    EXPECT_TRUE(next.poll().empty());

    // Progress keeps the lease; its end passing without a result frees the item.
    auto progress = gone.call("POST", "/agent/work/" + items[0]["id"].get<std::string>() + "/progress",
                              json{{"message", "等待扫码"}, {"percent", 40}});
    EXPECT_EQ(progress.status, 200) << progress.response.body;
    // Moves the end of the lease into the distant past instead of waiting for it.
    s.exec("UPDATE agent_work SET lease_until = 1 WHERE id = '" + items[0]["id"].get<std::string>() + "'");
    auto taken = next.poll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]["id"], items[0]["id"]);
    EXPECT_EQ(taken[0]["attempt"], 2);
    // The late result comes from the first holder after the item went to the other machine, so it
    // must not touch the new attempt.
    EXPECT_EQ(gone.finish(items[0]["id"], json{{"ok", false}, {"error", "超时"}}).status, 409);

    // The queue's upkeep returns a lost lease too, and the store stops showing 登录中 meanwhile.
    s.exec("UPDATE agent_work SET lease_until = 1 WHERE id = '" + items[0]["id"].get<std::string>() + "'");
    // Runs the job directly, with no poll in between, so the return to the queue is the job's own
    // doing.
    ASSERT_TRUE(s.app().runJob("agent-work-upkeep"));
    EXPECT_EQ(s.count("agent_work", "status = 'queued'"), 1);
    EXPECT_EQ(storeById(s, store)["connectionStatus"], "unverified");

    // After its last attempt the item is given up.
    auto third = gone.poll();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0]["attempt"], 3);
    // No WHERE needed, since this is the only item in the table.
    s.exec("UPDATE agent_work SET lease_until = 1");
    // The third lease has ended, so this poll gives the item up instead of handing out a fourth
    // attempt. The store must fall back to "unverified" and not stay at "connecting".
    EXPECT_TRUE(next.poll().empty());
    EXPECT_EQ(s.count("agent_work", "status = 'failed'"), 1);
    EXPECT_EQ(storeById(s, store)["connectionStatus"], "unverified");
}

// Registering again under the same device name ends the old lease at once, so a restarted machine
// need not wait for it to run out.
TEST_P(Machines, ARestartedMachineGivesBackWhatItHeld) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto machine = registerMachine(s, "tenant_a_admin", "前台电脑");
    createStore(s);
    ASSERT_EQ(machine.poll().size(), 1u);
    auto restarted = registerMachine(s, "tenant_a_admin", "前台电脑");
    auto again = restarted.poll();
    ASSERT_EQ(again.size(), 1u) << "the previous run's lease ended with the new registration";
    EXPECT_EQ(again[0]["kind"], "login-store");
}

TEST_P(Machines, WorkNobodyTookInTimeExpires) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto machine = registerMachine(s, "tenant_a_admin", "前台电脑");
    expectStatus(s, request("POST", "/agents/current/show", "tenant_a_admin"), 204);
    // The item is still queued here, so this is the time limit on waiting and not the end of a
    // lease. The next poll must skip the item and mark it expired.
    s.exec("UPDATE agent_work SET expires_at = 1");
    EXPECT_TRUE(machine.poll().empty());
    EXPECT_EQ(s.count("agent_work", "status = 'expired'"), 1);
}

// Registers five machines more than the limit, each under a new name so that none takes over
// another.
TEST_P(Machines, AWorkspaceKeepsABoundedNumberOfMachines) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    for (int i = 0; i < agents::kMachinesPerWorkspace + 5; ++i) registerMachine(s, "tenant_a_admin", "电脑" + std::to_string(i));
    EXPECT_EQ(s.count("agents", "tenant_id = '" + s.tenantA + "'"), agents::kMachinesPerWorkspace);
    // This one registered first and made no call since, so it is the first to be dropped.
    EXPECT_EQ(s.count("agents", "device_name = '电脑0'"), 0) << "the one seen least recently goes";
}

// The lambda names the two runs after their database; without it they would carry numbers.
INSTANTIATE_TEST_SUITE_P(Backends, Machines, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::stores
