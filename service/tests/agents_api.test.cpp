// Scenario tables for the login-machine status of both workspaces and the workbench to-do list.
#include <regex>

#include "workspace_table.h"

namespace wb::test::workspace {
namespace {

std::function<void(TestService&, const Answer&)> noAgent(const char* flag) {
    return [flag](TestService&, const Answer& a) { EXPECT_EQ(a.body, json({{"agent", nullptr}, {flag, false}})); };
}

std::function<void(TestService&, const Answer&)> agentIs(std::string device, bool online) {
    return [device, online](TestService&, const Answer& a) {
        auto& agent = a.body["agent"];
        ASSERT_TRUE(agent.is_object()) << a.body.dump();
        EXPECT_EQ(agent["deviceName"], device);
        EXPECT_EQ(agent["online"], online);
        EXPECT_EQ(agent["userName"], "小王");
        EXPECT_EQ(agent["version"], "1.4.2");
        std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
        EXPECT_TRUE(std::regex_match(agent["checkedInAt"].get<std::string>(), iso));
        EXPECT_TRUE(std::regex_match(agent["lastSeenAt"].get<std::string>(), iso));
        EXPECT_LT(agent["checkedInAt"].get<std::string>(), agent["lastSeenAt"].get<std::string>());
    };
}

std::function<void(TestService&)> platformUserWith(std::string key) {
    return [key](TestService& s) {
        addPlatformUser(s, "holder", {key});
        s.signIn("holder", "holder");
    };
}

std::vector<Row> rows() {
    std::vector<Row> r;

    // --- tenant login machine ----------------------------------------------------------------------------------
    r.push_back({"tenant_without_agent", nullptr, get("/agents/current", "tenant_a_admin"), 200, "", noAgent("required")});
    r.push_back({"tenant_agent_online",
                 [](TestService& s) {
                     setAgent(s, s.tenantA, "前台电脑", 5);
                     setAgent(s, s.tenantB, "乙公司电脑", 5);
                     setAgent(s, "", "平台机房", 5);
                 },
                 get("/agents/current", "tenant_a_admin"), 200, "", [](TestService& s, const Answer& a) {
                     agentIs("前台电脑", true)(s, a);
                     EXPECT_EQ(a.body["required"], false);
                 }});
    r.push_back({"tenant_agent_offline_after_a_minute_silent", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 61); },
                 get("/agents/current", "tenant_a_admin"), 200, "", agentIs("前台电脑", false)});
    r.push_back({"tenant_other_tenants_agent_not_shown", [](TestService& s) { setAgent(s, s.tenantB, "乙公司电脑", 5); },
                 get("/agents/current", "tenant_a_admin"), 200, "", noAgent("required")});
    r.push_back({"tenant_agent_needs_platforms_view", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 5); },
                 get("/agents/current", "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});
    r.push_back({"tenant_agent_path_refused_in_platform", nullptr, get("/agents/current", "platform_admin"), 403,
                 "FORBIDDEN", nullptr});
    r.push_back({"show_window_queues_one_command",
                 [](TestService& s) {
                     setAgent(s, s.tenantA, "前台电脑", 5);
                     expectCall(s, post("/agents/current/show", "tenant_a_admin"), 204);
                 },
                 post("/agents/current/show", "tenant_a_admin"), 204, "", [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.count("agent_commands", "command = 'show-window' AND delivered_at IS NULL"), 1);
                     EXPECT_EQ(s.count("agent_commands", "tenant_id = '" + s.tenantA + "'"), 1);
                 }});
    r.push_back({"show_window_offline_refused", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 300); },
                 post("/agents/current/show", "tenant_a_admin"), 409, "AGENT_OFFLINE", nullptr});
    r.push_back({"show_window_without_agent_refused", [](TestService& s) { setAgent(s, s.tenantB, "乙公司电脑", 5); },
                 post("/agents/current/show", "tenant_a_admin"), 409, "AGENT_MISSING", nullptr});
    r.push_back({"show_window_needs_platforms_view", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 5); },
                 post("/agents/current/show", "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});

    // --- platform login machine --------------------------------------------------------------------------------
    r.push_back({"platform_without_agent", [](TestService& s) { setAgent(s, s.tenantA, "前台电脑", 5); },
                 get("/saas/platform-agent", "platform_admin"), 200, "", noAgent("queued")});
    r.push_back({"platform_agent_shown",
                 [](TestService& s) {
                     setAgent(s, s.tenantA, "前台电脑", 5);
                     setAgent(s, "", "平台机房", 5);
                 },
                 get("/saas/platform-agent", "platform_admin"), 200, "", [](TestService& s, const Answer& a) {
                     agentIs("平台机房", true)(s, a);
                     EXPECT_EQ(a.body["queued"], false);
                 }});
    r.push_back({"platform_agent_with_platform_agent_key", platformUserWith("platform.agent"),
                 get("/saas/platform-agent", "holder"), 200, "", noAgent("queued")});
    r.push_back({"platform_agent_with_catalog_view", platformUserWith("platform.catalog.view"),
                 get("/saas/platform-agent", "holder"), 200, "", noAgent("queued")});
    r.push_back({"platform_agent_with_channels_view", platformUserWith("platform.channels.view"),
                 get("/saas/platform-agent", "holder"), 200, "", noAgent("queued")});
    r.push_back({"platform_agent_needs_one_of_the_keys", platformUserWith("platform.tenants.view"),
                 get("/saas/platform-agent", "holder"), 403, "FORBIDDEN", nullptr});
    r.push_back({"platform_agent_refused_in_tenant", nullptr, get("/saas/platform-agent", "tenant_a_admin"), 403,
                 "FORBIDDEN", nullptr});

    // --- workbench to-dos --------------------------------------------------------------------------------------
    r.push_back({"todos_for_dashboard_view", nullptr, get("/workbench/todos", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body, json({{"todos", json::array()}})); }});
    r.push_back({"todos_need_dashboard_view", nullptr, get("/workbench/todos", "tenant_a_clerk"), 403, "FORBIDDEN",
                 nullptr});
    r.push_back({"todos_refused_in_platform", nullptr, get("/workbench/todos", "platform_admin"), 403, "FORBIDDEN",
                 nullptr});
    return r;
}

WORKSPACE_TABLE(AgentsApi);

}  // namespace
}  // namespace wb::test::workspace
