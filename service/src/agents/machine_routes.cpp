// The interface login machines call. A machine signs in like any user of its workspace (a tenant, or the platform
// for the platform's machine), registers once per run and then proves which machine it is with its token. The
// work poll is a long poll: it answers as soon as work is there, or after the time the machine asked to wait.
#include <soci/soci.h>

#include "agents/agent_routes.h"
#include "agents/agents.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "tools/crypto.h"

namespace wb::agents {

Reply registerMachine(RequestContext& ctx, Hub& hub);
Reply heartbeat(RequestContext& ctx, const Hub& hub);
Reply pollWork(RequestContext& ctx, const std::shared_ptr<Hub>& hub);
Reply reportProgress(RequestContext& ctx, const Hub& hub);
Reply reportResult(RequestContext& ctx, Hub& hub);

void bindMachineRoutes(Router& r, const std::shared_ptr<Hub>& hub) {
    // Tenant machines log stores in and change their login state; the platform's machine works with the sync
    // accounts of the trading platforms.
    const RouteRules rules{.access = Access::Workspace,
                           .permission = Permission::anyOf({"platforms.manage", "platform.channels.manage"}),
                           .body = BodyKind::Json};
    r.post("/agent/register", rules, [hub](RequestContext& ctx) { return registerMachine(ctx, *hub); });
    r.post("/agent/heartbeat", rules, [hub](RequestContext& ctx) { return heartbeat(ctx, *hub); });
    r.post("/agent/poll", rules, [hub](RequestContext& ctx) { return pollWork(ctx, hub); });
    r.post("/agent/work/{id}/progress", rules, [hub](RequestContext& ctx) { return reportProgress(ctx, *hub); });
    r.post("/agent/work/{id}/result", rules, [hub](RequestContext& ctx) { return reportResult(ctx, *hub); });
}

namespace {

struct Registration {
    std::string deviceName;
    std::string userName;
    std::string version;
};

Registration readRegistration(const RequestContext& ctx) {
    auto in = input::body(ctx);
    Registration r;
    r.deviceName = in.text("deviceName", {.label = "设备名", .minChars = 1, .maxChars = 64});
    r.userName = in.optionalText("userName", {.label = "使用人", .maxChars = 64}).value_or("");
    r.version = in.optionalText("version", {.label = "版本", .maxChars = 32}).value_or("");
    return r;
}

std::int64_t secondsOf(std::int64_t millis) { return std::max<std::int64_t>(1, millis / 1000); }

// The item a machine reports on: in its workspace (404 otherwise) and leased to it (409 otherwise).
WorkItem heldItem(const RequestContext& ctx, soci::session& sql, const Agent& machine) {
    auto item = find(sql, machine.tenantId, ctx.param("id"));
    if (!item) throw ApiError(codes::notFound, "这项工作不存在或已被清理");
    if (item->status != "leased" || item->leasedBy != machine.id) throw ApiError(codes::agentLeaseLost);
    return *item;
}

}  // namespace

Agent requireMachine(const RequestContext& ctx, soci::session& sql) {
    auto machine = findByToken(sql, ctx.who().tenantId, ctx.request.header(kTokenHeader));
    if (!machine) throw ApiError(codes::agentNotRegistered);
    return *machine;
}

Reply registerMachine(RequestContext& ctx, Hub& hub) {
    auto input = readRegistration(ctx);
    const auto& who = ctx.who();
    auto token = tools::randomHex(32);
    return change(ctx, "登录机报到", [&](Change& c) {
        Agent machine;
        machine.tenantId = who.tenantId;
        machine.deviceName = input.deviceName;
        machine.userName = input.userName;
        machine.version = input.version;
        machine.loginId = who.loginId;
        machine.checkedInAt = c.now;
        machine.lastSeenAt = c.now;
        machine.id = save(c.sql, machine, tools::sha256Hex(token), c.now);
        trim(c.sql, who.tenantId, machine.id);
        // Whatever this machine held belonged to its previous run.
        releaseHeldBy(c.sql, hub, machine, c.now);
        c.target(machine.id, machine.deviceName);
        const auto& p = hub.policy();
        return Reply(nlohmann::json{{"agentId", machine.id},
                                    {"token", token},
                                    {"onlineWindowSeconds", secondsOf(p.onlineWindow)},
                                    {"heartbeatSeconds", secondsOf(p.onlineWindow / 3)},
                                    {"longestWaitSeconds", p.longestWaitSeconds}});
    });
}

Reply heartbeat(RequestContext& ctx, const Hub& hub) {
    auto now = tools::nowMillis();
    // Plain variables rather than a structured binding: lambdas below use them, which clang 14 refuses.
    auto found = ctx.storage.read([&](soci::session& sql) {
        auto m = requireMachine(ctx, sql);
        return std::pair(m, hasWork(sql, m, now));
    });
    const auto& machine = found.first;
    bool work = found.second;
    // Seen a moment ago is as good as seen now; only a stale stamp takes the write lock.
    if (now - machine.lastSeenAt >= hub.policy().touchEvery)
        ctx.storage.write([&](soci::session& sql) { touch(sql, machine, now, hub.policy().touchEvery); });
    return nlohmann::json{{"serverTime", tools::isoTime(now)}, {"work", work}};
}

Reply pollWork(RequestContext& ctx, const std::shared_ptr<Hub>& hub) {
    auto in = input::body(ctx);
    const auto& policy = hub->policy();
    auto waitSeconds = in.optional("waitSeconds", [&](input::Value v) {
        return v.integer({.label = "等待秒数", .min = 0, .max = policy.longestWaitSeconds});
    }).value_or(0);
    auto max = in.optional("max", [](input::Value v) { return v.integer({.label = "最多领取", .min = 1, .max = 20}); }).value_or(10);
    const auto& tenantId = ctx.who().tenantId;
    // Read before looking into the queue: work queued after this reading wakes the hold below.
    auto seen = hub->generation(tenantId);
    auto now = tools::nowMillis();

    auto machine = ctx.storage.read([&](soci::session& sql) { return requireMachine(ctx, sql); });
    // A poll shows the machine is there when it comes in; while the service holds it, only heartbeats do (a
    // machine that died meanwhile must not look alive until its poll would have ended).
    bool due = ctx.request.heldRuns == 0 && now - machine.lastSeenAt >= policy.touchEvery;
    bool work = ctx.storage.read([&](soci::session& sql) { return hasWork(sql, machine, now); });
    if (due && !work) ctx.storage.write([&](soci::session& sql) { touch(sql, machine, now, policy.touchEvery); });

    auto items = nlohmann::json::array();
    if (work) {
        change(ctx, "登录机领取工作", [&](Change& c) {
            if (due) touch(c.sql, machine, c.now, policy.touchEvery);
            for (const auto& item : claim(c, *hub, machine, static_cast<int>(max))) items.push_back(toJson(item));
        });
    }
    Reply reply(nlohmann::json{{"items", items}});
    if (!items.empty() || waitSeconds == 0) return reply;

    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ctx.request.arrivedAt);
    auto remaining = std::chrono::milliseconds(waitSeconds * 1000) - waited;
    if (remaining.count() <= 0) return reply;
    auto hold = std::make_shared<http::Hold>();
    hold->retryAfter = std::min(remaining, std::chrono::milliseconds(policy.recheck));
    hold->arm = [hub, tenantId, seen](std::function<void()> wake) { return hub->wait(tenantId, seen, std::move(wake)); };
    reply.hold = std::move(hold);
    return reply;
}

Reply reportProgress(RequestContext& ctx, const Hub& hub) {
    auto in = input::body(ctx);
    nlohmann::json progress = nlohmann::json::object();
    if (auto message = in.optionalText("message", {.label = "进度说明", .maxChars = 200})) progress["message"] = *message;
    if (auto percent = in.optional("percent", [](input::Value v) { return v.integer({.label = "进度", .min = 0, .max = 100}); }))
        progress["percent"] = *percent;
    auto now = tools::nowMillis();
    return ctx.storage.write([&](soci::session& sql) {
        auto machine = requireMachine(ctx, sql);
        auto item = heldItem(ctx, sql, machine);
        touch(sql, machine, now, hub.policy().touchEvery);
        auto until = extend(sql, hub, item, progress, now);
        return Reply(nlohmann::json{{"leaseUntil", tools::isoTime(until)}});
    });
}

Reply reportResult(RequestContext& ctx, Hub& hub) {
    auto in = input::body(ctx);
    Outcome outcome;
    outcome.ok = in.boolean("ok", std::nullopt, "是否成功");
    if (in.has("result")) {
        in.object("result", "结果");
        outcome.result = in["result"].json();
    }
    outcome.error = in.optionalText("error", {.label = "失败原因", .maxChars = 500}).value_or("");
    if (!outcome.ok && outcome.error.empty()) outcome.error = "登录机未说明原因";
    change(ctx, "登录机回报结果", [&](Change& c) {
        auto machine = requireMachine(ctx, c.sql);
        auto item = heldItem(ctx, c.sql, machine);
        touch(c.sql, machine, c.now, hub.policy().touchEvery);
        const auto* kind = hub.kind(item.kind);
        c.summarise("登录机「" + machine.deviceName + "」回报" + (kind && !kind->label.empty() ? kind->label : item.kind) +
                    (outcome.ok ? "完成" : "失败"));
        c.target(item.id);
        finish(c, hub, item, machine, outcome);
    });
    return Reply::noContent();
}

}  // namespace wb::agents
