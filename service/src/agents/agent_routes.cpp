// Login-machine status: the tenant's own machine (/agents/current) and the platform's (/saas/platform-agent).
#include "agents/agent_routes.h"

#include <soci/soci.h>

#include "agents/agents.h"
#include "app/services.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::agents {

Reply getCurrentAgent(RequestContext& ctx);
Reply showCurrentAgent(RequestContext& ctx);
Reply getPlatformAgent(RequestContext& ctx);

}  // namespace wb::agents

namespace wb {

void bindAgentRoutes(Router& r) {
    r.get("/agents/current", {.access = Access::Tenant, .permission = "platforms.view"}, agents::getCurrentAgent);
    r.post("/agents/current/show", {.access = Access::Tenant, .permission = "platforms.view"},
           agents::showCurrentAgent);
    // Any one of platform.agent, platform.catalog.view, platform.channels.view: checked in the handler.
    r.get("/saas/platform-agent", {.access = Access::Platform}, agents::getPlatformAgent);
}

}  // namespace wb

namespace wb::agents {

Reply getCurrentAgent(RequestContext& ctx) {
    const auto& tenantId = ctx.who().tenantId;
    auto agent = ctx.services.storage.read([&](soci::session& sql) { return find(sql, tenantId); });
    // Platform tasks waiting for this machine come with the task queue; until it exists nothing waits.
    return nlohmann::json{{"agent", toJson(agent, tools::nowMillis())}, {"required", false}};
}

Reply showCurrentAgent(RequestContext& ctx) {
    const auto& who = ctx.who();
    ctx.services.storage.write([&](soci::session& sql) {
        auto now = tools::nowMillis();
        auto agent = find(sql, who.tenantId);
        if (!agent) throw errors::conflict("AGENT_MISSING", "尚未有登录机上线");
        if (!online(*agent, now)) throw errors::conflict("AGENT_OFFLINE", "登录机当前不在线，请先打开登录机");
        queueCommand(sql, who.tenantId, "show-window", who.loginId, now);
    });
    return Reply::noContent();
}

Reply getPlatformAgent(RequestContext& ctx) {
    if (!ctx.can("platform.agent") && !ctx.can("platform.catalog.view") && !ctx.can("platform.channels.view"))
        throw errors::forbidden();
    auto agent = ctx.services.storage.read([&](soci::session& sql) { return find(sql, ""); });
    // A queued game-catalogue synchronisation comes with the catalogue sync; until then nothing is queued.
    return nlohmann::json{{"agent", toJson(agent, tools::nowMillis())}, {"queued", false}};
}

}  // namespace wb::agents
