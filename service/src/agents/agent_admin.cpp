/*
 * Implements two admin commands that store or delete a workspace's login-machine record. Each
 * checks its arguments first, then resolves the workspace and changes the record inside one
 * storage write. Bad arguments and unknown tenants are reported by throwing invalid_argument with
 * a message for the operator.
 */
#include "agents/agent_admin.h"

#include <soci/soci.h>

#include <algorithm>
#include <stdexcept>

#include "agents/agents.h"
#include "auth/logins_repository.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::agents {

namespace {

const char* const kSetAgentUsage =
    "set-agent 租户|platform --device 设备名 [--user 使用人] [--version 版本] [--seen-seconds-ago N]\n"
    "  记录该工作区的登录机；--seen-seconds-ago 超过 60 即为离线";
const char* const kClearAgentUsage = "clear-agent 租户|platform\n  删除该工作区的登录机记录";

// The platform's own workspace is kept under the empty tenant id; any other reference may be a
// tenant's id or its code.
std::string workspaceId(soci::session& sql, const std::string& ref) {
    if (ref == "platform") return "";
    auto tenant = repo::findTenantByIdOrCode(sql, ref);
    if (!tenant) throw std::invalid_argument("租户不存在：" + ref);
    return tenant->id;
}

nlohmann::json adminSetAgent(storage::Storage& storage, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& options) {
    if (args.size() != 2) throw std::invalid_argument(std::string("参数不正确，用法：") + kSetAgentUsage);
    auto get = [&](const char* name, const std::string& fallback = {}) {
        auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    };
    Agent agent;
    agent.deviceName = get("device");
    if (agent.deviceName.empty()) throw std::invalid_argument("请用 --device 给出登录机的设备名");
    agent.userName = get("user");
    agent.version = get("version");
    long long secondsAgo = 0;
    try {
        std::size_t used = 0;
        auto text = get("seen-seconds-ago", "0");
        secondsAgo = std::stoll(text, &used);
        // stoll stops at the first non-digit, so "12abc" gives 12 with used at 2 of 5 and is
        // refused here. The catch replaces this and stoll's own errors, overflow included, with
        // one message.
        if (used != text.size() || secondsAgo < 0) throw std::invalid_argument("");
    } catch (const std::exception&) {
        throw std::invalid_argument("--seen-seconds-ago 应为不小于 0 的整数");
    }
    auto now = tools::nowMillis();
    // Seconds become milliseconds: 90 puts the last sighting 90000 ms before now.
    agent.lastSeenAt = now - secondsAgo * 1000;
    agent.checkedInAt = agent.lastSeenAt;
    storage.write([&](soci::session& sql) {
        agent.tenantId = workspaceId(sql, args[1]);
        // The same device keeps its earlier check-in time, and min prevents a check-in later than
        // the last sighting. Another device name starts afresh.
        if (auto existing = find(sql, agent.tenantId); existing && existing->deviceName == agent.deviceName)
            agent.checkedInAt = std::min(existing->checkedInAt, agent.lastSeenAt);
        save(sql, agent);
    });
    // Uses the same now as the computed sighting, so time spent on the write cannot tip the result
    // to offline.
    return {{"ok", true}, {"tenantId", agent.tenantId}, {"online", online(agent, now)}};
}

nlohmann::json adminClearAgent(storage::Storage& storage, const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::invalid_argument(std::string("参数不正确，用法：") + kClearAgentUsage);
    bool removed = storage.write([&](soci::session& sql) { return remove(sql, workspaceId(sql, args[1])); });
    return {{"ok", true}, {"removed", removed}};
}

}  // namespace

AdminVerb setAgentVerb() {
    return {"set-agent", kSetAgentUsage, [](AdminCall& c) { return adminSetAgent(c.storage, c.args, c.options); }};
}

AdminVerb clearAgentVerb() {
    return {"clear-agent", kClearAgentUsage, [](AdminCall& c) { return adminClearAgent(c.storage, c.args); }};
}

}  // namespace wb::agents
