// Scenario tables for the login-machine status of both workspaces and the workbench to-do list.
#include <regex>

#include "workspace_table.h"

namespace wb::test::workspace {
namespace {

// Compares the whole body, so one extra or missing member fails the row. Besides the null agent
// there is a single flag: "required" on the tenant call, "queued" on the platform call. The lambda
// keeps the pointer and not the text, so pass a string literal.
std::function<void(TestService&, const Answer&)> noAgent(const char* flag) {
    return [flag](TestService&, const Answer& a) { EXPECT_EQ(a.body, json({{"agent", nullptr}, {flag, false}})); };
}

// Builds a check for one machine. User name and version are fixed here, so they must stay in step
// with what setAgent stores. Other members of the body are left alone; rows that care about
// "required" or "queued" test them after calling this.
std::function<void(TestService&, const Answer&)> agentIs(std::string device, bool online) {
    return [device, online](TestService&, const Answer& a) {
        auto& agent = a.body["agent"];
        // With a null agent the lookups below would have nothing to read. ASSERT leaves only this
        // lambda, so a row that wraps the check still goes on to its own next line.
        ASSERT_TRUE(agent.is_object()) << a.body.dump();
        EXPECT_EQ(agent["deviceName"], device);
        EXPECT_EQ(agent["online"], online);
        EXPECT_EQ(agent["userName"], "小王");
        EXPECT_EQ(agent["version"], "1.4.2");
        std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
        EXPECT_TRUE(std::regex_match(agent["checkedInAt"].get<std::string>(), iso));
        EXPECT_TRUE(std::regex_match(agent["lastSeenAt"].get<std::string>(), iso));
        // Both texts have just matched the same fixed-width UTC pattern, so text order is time
        // order: 10:00:05.000Z sorts before 10:00:05.250Z. The comparison is strict, so equal
        // times fail.
        EXPECT_LT(agent["checkedInAt"].get<std::string>(), agent["lastSeenAt"].get<std::string>());
    };
}

// Setup for a platform user whose rights are this one key. The session is stored under "holder",
// the name the rows pass as caller. The key is captured by value because the setup runs long after
// rows() has returned.
std::function<void(TestService&)> platformUserWith(std::string key) {
    return [key](TestService& s) {
        addPlatformUser(s, "holder", {key});
        s.signIn("holder", "holder");
    };
}

// A row gives name, setup, call, expected status, expected error code and check; nullptr means no
// setup or no check. Calls are built before a service exists, so values such as s.tenantA can be
// used only inside the lambdas.
std::vector<Row> rows() {
    std::vector<Row> r;

    // --- tenant login machine ----------------------------------------------------------------------------------
    r.push_back({"tenant_without_agent", nullptr, get("/agents/current", "tenant_a_admin"), 200, "", noAgent("required")});
    // Three machines are online at once, and only tenant A's may come back. An empty tenant id
    // puts a machine in the platform workspace; the last argument is how many seconds ago it was
    // last seen.
    r.push_back({"tenant_agent_online",
                 [](TestService& s) {
                     setAgent(s, s.tenantA, "前台电脑", 5);
                     setAgent(s, s.tenantB, "乙公司电脑", 5);
                     setAgent(s, "", "平台机房", 5);
                 },
                 get("/agents/current", "tenant_a_admin"), 200, "", [](TestService& s, const Answer& a) {
                     // agentIs returns a function, hence the second pair of parentheses that runs
                     // it on this answer.
                     agentIs("前台电脑", true)(s, a);
                     EXPECT_EQ(a.body["required"], false);
                 }});
    // Differs from the online row in the silence alone: 5 seconds counts as online, 61 as offline.
    r.push_back({"tenant_agent_offline_after_a_minute_silent", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 61); },
                 get("/agents/current", "tenant_a_admin"), 200, "", agentIs("前台电脑", false)});
    // Another tenant's machine must read as no machine at all, not as an offline one.
    r.push_back({"tenant_other_tenants_agent_not_shown", [](TestService& s) { setAgent(s, s.tenantB, "乙公司电脑", 5); },
                 get("/agents/current", "tenant_a_admin"), 200, "", noAgent("required")});
    // The machine is there and online, so the 403 can only be about what the clerk may see.
    r.push_back({"tenant_agent_needs_platforms_view", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 5); },
                 get("/agents/current", "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});
    r.push_back({"tenant_agent_path_refused_in_platform", nullptr, get("/agents/current", "platform_admin"), 403,
                 "FORBIDDEN", nullptr});
    // The setup presses once and the row's own call is the second press. Both must answer 204, so
    // a repeated press is no error for the user.
    r.push_back({"show_window_queues_one_command",
                 [](TestService& s) {
                     setAgent(s, s.tenantA, "前台电脑", 5);
                     expectCall(s, post("/agents/current/show", "tenant_a_admin"), 204);
                 },
                 post("/agents/current/show", "tenant_a_admin"), 204, "", [](TestService& s, const Answer&) {
                     // Pressing twice before the machine looked leaves one request for it, aimed at that machine.
                     EXPECT_EQ(s.count("agent_work", "kind = 'show-window' AND status = 'queued'"), 1);
                     // No filter on kind or status here, so the count would also reveal a further
                     // item for this tenant's machine in some other state.
                     EXPECT_EQ(s.count("agent_work", "tenant_id = '" + s.tenantA +
                                                         "' AND agent_id = (SELECT id FROM agents WHERE device_name = '前台电脑')"),
                               1);
                 }});
    // The machine with the shorter silence wins, 5 seconds against 30; the device name in the
    // check tells the two apart.
    r.push_back({"current_is_the_machine_seen_last",
                 [](TestService& s) {
                     setAgent(s, s.tenantA, "旧电脑", 30);
                     setAgent(s, s.tenantA, "前台电脑", 5);
                 },
                 get("/agents/current", "tenant_a_admin"), 200, "", agentIs("前台电脑", true)});
    // Creating a store account leaves a login for a machine to do. The tenant's one machine has
    // been silent for 300 seconds, so the work waits and "required" turns true, unlike in
    // tenant_agent_online.
    r.push_back({"required_while_a_store_login_waits_for_a_machine",
                 [](TestService& s) {
                     setAgent(s, s.tenantA, "前台电脑", 300);
                     expectCall(s, post("/channel-accounts", "tenant_a_admin", json{{"channelCode", "pangxie"}}), 201);
                 },
                 get("/agents/current", "tenant_a_admin"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["agent"]["online"], false);
                     EXPECT_EQ(a.body["required"], true);
                 }});
    // The same waiting login as above, but in tenant B. Tenant A's answer must keep "required"
    // false.
    r.push_back({"other_tenants_waiting_work_is_not_required_here",
                 [](TestService& s) {
                     expectCall(s, post("/channel-accounts", "tenant_b_admin", json{{"channelCode", "pangxie"}}), 201);
                 },
                 get("/agents/current", "tenant_a_admin"), 200, "", noAgent("required")});
    // Both this row and the next answer 409, so the code carries the difference: AGENT_OFFLINE
    // when the tenant has a machine that went silent, AGENT_MISSING when it has none.
    r.push_back({"show_window_offline_refused", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 300); },
                 post("/agents/current/show", "tenant_a_admin"), 409, "AGENT_OFFLINE", nullptr});
    r.push_back({"show_window_without_agent_refused", [](TestService& s) { setAgent(s, s.tenantB, "乙公司电脑", 5); },
                 post("/agents/current/show", "tenant_a_admin"), 409, "AGENT_MISSING", nullptr});
    r.push_back({"show_window_needs_platforms_view", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 5); },
                 post("/agents/current/show", "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});

    // --- platform login machine --------------------------------------------------------------------------------
    r.push_back({"platform_without_agent", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 5); },
                 get("/saas/platform-agent", "platform_admin"), 200, "", noAgent("queued")});
    // Counterpart of platform_without_agent: the tenant's machine is still there, and the one
    // stored under the empty tenant id is now the one shown.
    r.push_back({"platform_agent_shown",
                 [](TestService& s) {
                     setAgent(s, s.tenantA, "前台电脑", 5);
                     setAgent(s, "", "平台机房", 5);
                 },
                 get("/saas/platform-agent", "platform_admin"), 200, "", [](TestService& s, const Answer& a) {
                     agentIs("平台机房", true)(s, a);
                     EXPECT_EQ(a.body["queued"], false);
                 }});
    // This row and the two after it show that one of three keys is enough. With no machine set up,
    // the expected answer is the empty one; what matters is the 200.
    r.push_back({"platform_agent_with_platform_agent_key", platformUserWith("platform.agent"),
                 get("/saas/platform-agent", "holder"), 200, "", noAgent("queued")});
    r.push_back({"platform_agent_with_catalog_view", platformUserWith("platform.catalog.view"),
                 get("/saas/platform-agent", "holder"), 200, "", noAgent("queued")});
    r.push_back({"platform_agent_with_channels_view", platformUserWith("platform.channels.view"),
                 get("/saas/platform-agent", "holder"), 200, "", noAgent("queued")});
    // A platform key outside those three, so being signed in to the platform is not enough.
    r.push_back({"platform_agent_needs_one_of_the_keys", platformUserWith("platform.tenants.view"),
                 get("/saas/platform-agent", "holder"), 403, "FORBIDDEN", nullptr});
    r.push_back({"platform_agent_refused_in_tenant", nullptr, get("/saas/platform-agent", "tenant_a_admin"), 403,
                 "FORBIDDEN", nullptr});

    // --- workbench to-dos --------------------------------------------------------------------------------------
    r.push_back({"todos_without_a_machine_count_expired_stores_only", nullptr, get("/workbench/todos", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     // An entry with a count of 0 is still listed, while the machine's entry is
                     // absent until a machine has registered.
                     EXPECT_EQ(a.body, json({{"todos", json::array({{{"key", "storeExpired"}, {"label", "店铺登录失效"},
                                                                     {"count", 0}, {"path", "/stores"}}})}}));
                 }});
    r.push_back({"todos_say_when_the_machine_is_offline", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 300); },
                 get("/workbench/todos", "tenant_a_admin"), 200, "", [](TestService&, const Answer& a) {
                     // Guards the index below. The machine's entry comes before the store entry,
                     // as the list keeps the order of the to-do sources.
                     ASSERT_EQ(a.body["todos"].size(), 2u) << a.body.dump();
                     EXPECT_EQ(a.body["todos"][0], json({{"key", "agentOffline"}, {"label", "登录机离线"}, {"count", 1}, {"path", "/stores"}}));
                 }});
    // Looks at the first entry only, the place the offline entry takes in the row above. With the
    // machine online the count there is 0 instead of 1.
    r.push_back({"todos_machine_online_counts_zero", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 5); },
                 get("/workbench/todos", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["todos"][0]["count"], 0) << a.body.dump(); }});
    // The route wants a tenant session and dashboard.view. The clerk fails on the permission; the
    // platform admin in the next row fails on the workspace.
    r.push_back({"todos_need_dashboard_view", nullptr, get("/workbench/todos", "tenant_a_clerk"), 403, "FORBIDDEN",
                 nullptr});
    r.push_back({"todos_refused_in_platform", nullptr, get("/workbench/todos", "platform_admin"), 403, "FORBIDDEN",
                 nullptr});
    return r;
}

WORKSPACE_TABLE(AgentsApi);

}  // namespace
}  // namespace wb::test::workspace
