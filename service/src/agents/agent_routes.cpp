// Login-machine status: the tenant's own machine (/agents/current) and the platform's (/saas/platform-agent), the
// request that shows the machine's window, the machine to-do of the workbench and the queue's upkeep.
#include "agents/agent_routes.h"

#include <soci/soci.h>

#include "agents/agent_admin.h"
#include "agents/agents.h"
#include "core/change.h"
#include "core/router.h"
#include "tools/crypto.h"

namespace wb::agents {

Reply getCurrentAgent(RequestContext& ctx, const Hub& hub);
Reply showCurrentAgent(RequestContext& ctx, Hub& hub);
Reply getPlatformAgent(RequestContext& ctx, const Hub& hub);

void bindRoutes(Router& r, const std::shared_ptr<Hub>& hub) {
    r.get("/agents/current", {.access = Access::Tenant, .permission = "platforms.view"},
          [hub](RequestContext& ctx) { return getCurrentAgent(ctx, *hub); });
    r.post("/agents/current/show", {.access = Access::Tenant, .permission = "platforms.view"},
           [hub](RequestContext& ctx) { return showCurrentAgent(ctx, *hub); });
    r.get("/saas/platform-agent",
          {.access = Access::Platform,
           .permission = Permission::anyOf({"platform.agent", "platform.catalog.view", "platform.channels.view"})},
          [hub](RequestContext& ctx) { return getPlatformAgent(ctx, *hub); });
    bindMachineRoutes(r, hub);
}

namespace {

constexpr const char* kShowWindow = "show-window";
// Showing the window is worth doing only while the user still waits for it.
constexpr std::int64_t kShowWindowValidMillis = 60'000;

std::vector<nlohmann::json> agentTodo(soci::session& sql, const Principal& who, const Hub& hub) {
    if (!who.holds("platforms.view")) return {};
    auto machine = current(sql, who.tenantId);
    if (!machine) return {};
    bool up = online(*machine, tools::nowMillis(), hub.policy().onlineWindow);
    return {{{"key", "agentOffline"}, {"label", "登录机离线"}, {"count", up ? 0 : 1}, {"path", "/stores"}}};
}

PeriodicJob upkeepJob(std::shared_ptr<Hub> hub) {
    return {.name = "agent-work-upkeep",
            .interval = [](soci::session&) { return std::chrono::milliseconds(15'000); },
            .timeout = std::chrono::minutes(5),
            .run = [hub](storage::Storage& storage, std::int64_t now) {
                int changed = 0;
                do {
                    changed = storage.write([&](soci::session& sql) { return upkeep(sql, *hub, now); });
                } while (changed == 500);
            }};
}

PeriodicJob purgeJob() {
    // Finished work is kept a week for whoever looks into what a machine did.
    return {.name = "agent-work-purge",
            .interval = [](soci::session&) { return std::chrono::milliseconds(3'600'000); },
            .run = [](storage::Storage& storage, std::int64_t now) {
                storage.write([&](soci::session& sql) { purgeFinished(sql, now - 7LL * 24 * 3'600'000); });
            }};
}

}  // namespace

Feature feature(std::shared_ptr<Hub> hub) {
    hub->addKind({.name = kShowWindow, .label = "显示窗口", .lease = std::chrono::seconds(30)});
    return {.name = "agents",
            .routes = [hub](Router& r) { bindRoutes(r, hub); },
            .todos = {[hub](soci::session& sql, const Principal& who) { return agentTodo(sql, who, *hub); }},
            .adminVerbs = {setAgentVerb(), clearAgentVerb()},
            .jobs = {upkeepJob(hub), purgeJob()}};
}

Reply getCurrentAgent(RequestContext& ctx, const Hub& hub) {
    const auto& tenantId = ctx.who().tenantId;
    auto now = tools::nowMillis();
    return ctx.storage.read([&](soci::session& sql) {
        return Reply(nlohmann::json{{"agent", toJson(current(sql, tenantId), now, hub.policy().onlineWindow)},
                                    {"required", waiting(sql, hub, tenantId, now)}});
    });
}

Reply showCurrentAgent(RequestContext& ctx, Hub& hub) {
    const auto& who = ctx.who();
    change(ctx, "唤起登录机窗口", [&](Change& c) {
        auto machine = current(c.sql, who.tenantId);
        if (!machine) throw ApiError(codes::agentMissing);
        if (!online(*machine, c.now, hub.policy().onlineWindow)) throw ApiError(codes::agentOffline);
        c.target(machine->id, machine->deviceName);
        enqueue(c.sql,
                {.tenantId = who.tenantId,
                 .kind = kShowWindow,
                 .agentId = machine->id,
                 .subjectId = machine->id,
                 .expiresAt = c.now + kShowWindowValidMillis,
                 .maxAttempts = 1,
                 .createdBy = who.loginId,
                 .single = true},
                c.now);
    });
    hub.notify(who.tenantId);
    return Reply::noContent();
}

Reply getPlatformAgent(RequestContext& ctx, const Hub& hub) {
    auto now = tools::nowMillis();
    return ctx.storage.read([&](soci::session& sql) {
        return Reply(nlohmann::json{{"agent", toJson(current(sql, ""), now, hub.policy().onlineWindow)},
                                    {"queued", waiting(sql, hub, "", now)}});
    });
}

}  // namespace wb::agents
