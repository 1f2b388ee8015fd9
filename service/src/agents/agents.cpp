#include "agents/agents.h"

#include <soci/soci.h>

#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::agents {

using storage::Row;
using storage::Sql;

namespace {

const char* kColumns = "id, tenant_id, device_name, user_name, version, login_id, checked_in_at, last_seen_at";

Agent fromRow(const Row& r) {
    Agent a;
    a.id = r.text("id");
    a.tenantId = r.text("tenant_id");
    a.deviceName = r.text("device_name");
    a.userName = r.text("user_name");
    a.version = r.text("version");
    a.loginId = r.text("login_id");
    a.checkedInAt = r.integer("checked_in_at");
    a.lastSeenAt = r.integer("last_seen_at");
    return a;
}

Sql select() { return Sql("SELECT ").text(kColumns).text(" FROM agents WHERE tenant_id = "); }

}  // namespace

std::optional<Agent> current(soci::session& sql, const std::string& tenantId) {
    return storage::one(sql, select().bind(tenantId).text(" ORDER BY last_seen_at DESC, id DESC LIMIT 1"), fromRow);
}

std::optional<Agent> findByDevice(soci::session& sql, const std::string& tenantId, const std::string& deviceName) {
    return storage::one(sql, select().bind(tenantId).text(" AND device_name = ").bind(deviceName), fromRow);
}

std::optional<Agent> findByToken(soci::session& sql, const std::string& tenantId, const std::string& token) {
    if (token.empty() || token.size() > 200) return std::nullopt;
    return storage::one(sql, select().bind(tenantId).text(" AND token_hash = ").bind(tools::sha256Hex(token)), fromRow);
}

std::vector<Agent> inWorkspace(soci::session& sql, const std::string& tenantId) {
    return storage::all(sql, select().bind(tenantId).text(" ORDER BY last_seen_at DESC, id DESC"), fromRow);
}

std::string save(soci::session& sql, Agent a, const std::optional<std::string>& tokenHash, std::int64_t now) {
    auto existing = findByDevice(sql, a.tenantId, a.deviceName);
    if (existing) {
        storage::Columns set = {{"user_name", a.userName},     {"version", a.version},
                                {"login_id", a.loginId},       {"checked_in_at", a.checkedInAt},
                                {"last_seen_at", a.lastSeenAt}, {"updated_at", now}};
        if (tokenHash) set.emplace_back("token_hash", *tokenHash);
        storage::update(sql, "agents", set, Sql("id = ").bind(existing->id));
        return existing->id;
    }
    auto id = a.id.empty() ? tools::newId() : a.id;
    storage::insert(sql, "agents",
                    {{"id", id},
                     {"tenant_id", a.tenantId},
                     {"device_name", a.deviceName},
                     {"user_name", a.userName},
                     {"version", a.version},
                     {"login_id", a.loginId},
                     {"token_hash", tokenHash ? storage::Value(*tokenHash) : storage::Value(storage::Null{})},
                     {"checked_in_at", a.checkedInAt},
                     {"last_seen_at", a.lastSeenAt},
                     {"created_at", now},
                     {"updated_at", now}});
    return id;
}

bool removeWorkspace(soci::session& sql, const std::string& tenantId) {
    auto removed = storage::exec(sql, Sql("DELETE FROM agents WHERE tenant_id = ").bind(tenantId));
    storage::exec(sql, Sql("DELETE FROM agent_work WHERE tenant_id = ").bind(tenantId)
                           .text(" AND agent_id IS NOT NULL AND status IN ('queued', 'leased')"));
    return removed > 0;
}

void trim(soci::session& sql, const std::string& tenantId, const std::string& keep) {
    int others = 0;
    for (const auto& m : inWorkspace(sql, tenantId)) {
        if (m.id == keep) continue;
        if (++others >= kMachinesPerWorkspace) storage::exec(sql, Sql("DELETE FROM agents WHERE id = ").bind(m.id));
    }
}

void touch(soci::session& sql, const Agent& agent, std::int64_t now, std::int64_t every) {
    if (now - agent.lastSeenAt < every) return;
    storage::update(sql, "agents", {{"last_seen_at", now}},
                    Sql("id = ").bind(agent.id).text(" AND last_seen_at < ").bind(now));
}

bool online(const Agent& agent, std::int64_t now, std::int64_t window) { return now - agent.lastSeenAt <= window; }

nlohmann::json toJson(const std::optional<Agent>& agent, std::int64_t now, std::int64_t window) {
    if (!agent) return nullptr;
    return {{"online", online(*agent, now, window)},
            {"deviceName", agent->deviceName},
            {"userName", agent->userName},
            {"version", agent->version},
            {"checkedInAt", tools::isoTime(agent->checkedInAt)},
            {"lastSeenAt", tools::isoTime(agent->lastSeenAt)}};
}

}  // namespace wb::agents
