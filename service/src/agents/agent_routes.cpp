// Login-machine status: the tenant's own machine (/agents/current) and the platform's (/saas/platform-agent).
#include "agents/agent_routes.h"

#include <soci/soci.h>

#include "agents/agents.h"
#include "agents/agent_admin.h"
#include "core/change.h"
#include "core/router.h"
#include "tools/crypto.h"

namespace wb::agents {

Reply getCurrentAgent(RequestContext& ctx);
Reply showCurrentAgent(RequestContext& ctx);
Reply getPlatformAgent(RequestContext& ctx);

void bindRoutes(Router& r) {
    r.get("/agents/current", {.access = Access::Tenant, .permission = "platforms.view"}, getCurrentAgent);
    r.post("/agents/current/show", {.access = Access::Tenant, .permission = "platforms.view"}, showCurrentAgent);
    r.get("/saas/platform-agent",
          {.access = Access::Platform,
           .permission = Permission::anyOf({"platform.agent", "platform.catalog.view", "platform.channels.view"})},
          getPlatformAgent);
}

Feature feature() { return {.name = "agents", .routes = bindRoutes, .adminVerbs = {setAgentVerb(), clearAgentVerb()}}; }

Reply getCurrentAgent(RequestContext& ctx) {
    const auto& tenantId = ctx.who().tenantId;
    auto agent = ctx.storage.read([&](soci::session& sql) { return find(sql, tenantId); });
    // Platform tasks waiting for this machine come with the task queue; until it exists nothing waits.
    return nlohmann::json{{"agent", toJson(agent, tools::nowMillis())}, {"required", false}};
}

Reply showCurrentAgent(RequestContext& ctx) {
    const auto& who = ctx.who();
    change(ctx, "唤起登录机窗口", [&](Change& c) {
        auto agent = find(c.sql, who.tenantId);
        if (!agent) throw ApiError(codes::agentMissing);
        if (!online(*agent, c.now)) throw ApiError(codes::agentOffline);
        queueCommand(c.sql, who.tenantId, "show-window", who.loginId, c.now);
    });
    return Reply::noContent();
}

Reply getPlatformAgent(RequestContext& ctx) {
    auto agent = ctx.storage.read([&](soci::session& sql) { return find(sql, ""); });
    // A queued game-catalogue synchronisation comes with the catalogue sync; until then nothing is queued.
    return nlohmann::json{{"agent", toJson(agent, tools::nowMillis())}, {"queued", false}};
}

}  // namespace wb::agents
