/*
 * Stores one login machine per workspace and a queue of commands for it. Saving replaces the
 * workspace's record, and whether a machine is online is worked out from its last sighting
 * whenever asked, not stored. Commands wait until delivered_at is filled, and the same command is
 * not queued twice while one is waiting. Times are in milliseconds and become ISO text only in the
 * JSON.
 */
#include "agents/agents.h"

#include <soci/soci.h>

#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::agents {

using storage::Row;
using storage::Sql;

std::optional<Agent> find(soci::session& sql, const std::string& tenantId) {
    return storage::one(sql,
                        Sql("SELECT tenant_id, device_name, user_name, version, checked_in_at, last_seen_at FROM agents "
                            "WHERE tenant_id = ").bind(tenantId),
                        [](const Row& r) {
                            Agent a;
                            a.tenantId = r.text("tenant_id");
                            a.deviceName = r.text("device_name");
                            a.userName = r.text("user_name");
                            a.version = r.text("version");
                            a.checkedInAt = r.integer("checked_in_at");
                            a.lastSeenAt = r.integer("last_seen_at");
                            return a;
                        });
}

// The upsert needs a unique key on tenant_id. It overwrites every listed field, so a caller that
// wants to keep an old value, such as the check-in time, must read it first and pass it in.
void save(soci::session& sql, const Agent& a) {
    storage::exec(sql, Sql("INSERT INTO agents (tenant_id, device_name, user_name, version, checked_in_at, last_seen_at, "
                           "updated_at) VALUES (")
                           .bind(a.tenantId).text(", ").bind(a.deviceName).text(", ").bind(a.userName).text(", ")
                           .bind(a.version).text(", ").bind(a.checkedInAt).text(", ").bind(a.lastSeenAt).text(", ")
                           .bind(tools::nowMillis())
                           .text(") ON CONFLICT (tenant_id) DO UPDATE SET device_name = excluded.device_name, "
                                 "user_name = excluded.user_name, version = excluded.version, "
                                 "checked_in_at = excluded.checked_in_at, last_seen_at = excluded.last_seen_at, "
                                 "updated_at = excluded.updated_at"));
}

// Commands go as well, delivered or not, so a machine recorded later does not inherit old
// requests. The result speaks of the machine record alone: clearing leftover commands without one
// returns false.
bool remove(soci::session& sql, const std::string& tenantId) {
    auto removed = storage::exec(sql, Sql("DELETE FROM agents WHERE tenant_id = ").bind(tenantId));
    storage::exec(sql, Sql("DELETE FROM agent_commands WHERE tenant_id = ").bind(tenantId));
    return removed > 0;
}

bool online(const Agent& agent, std::int64_t now) {
    // The limit is inclusive: a machine last seen exactly one window ago is still online. A
    // sighting later than now gives a negative difference and also counts as online.
    return now - agent.lastSeenAt <= kOnlineWindowMillis;
}

nlohmann::json toJson(const std::optional<Agent>& agent, std::int64_t now) {
    // No machine becomes JSON null, distinct from a known machine that is offline.
    if (!agent) return nullptr;
    return {{"online", online(*agent, now)},
            {"deviceName", agent->deviceName},
            {"userName", agent->userName},
            {"version", agent->version},
            {"checkedInAt", tools::isoTime(agent->checkedInAt)},
            {"lastSeenAt", tools::isoTime(agent->lastSeenAt)}};
}

bool queueCommand(soci::session& sql, const std::string& tenantId, const std::string& command,
                  const std::string& requestedBy, std::int64_t now) {
    // Repeated requests collapse into one: a second show-window before the first is delivered adds
    // nothing and returns false. After delivery the same command can be queued again.
    if (storage::exists(sql, Sql("SELECT 1 FROM agent_commands WHERE tenant_id = ").bind(tenantId)
                                 .text(" AND command = ").bind(command).text(" AND delivered_at IS NULL")))
        return false;
    storage::insert(sql, "agent_commands",
                    {{"id", tools::newId()}, {"tenant_id", tenantId}, {"command", command},
                     {"requested_by", requestedBy}, {"created_at", now}});
    return true;
}

// Oldest first, with the id settling equal times. Reading does not mark anything delivered, so a
// repeated call returns the same commands.
std::vector<std::string> pendingCommands(soci::session& sql, const std::string& tenantId) {
    return storage::all(sql,
                        Sql("SELECT command FROM agent_commands WHERE tenant_id = ").bind(tenantId)
                            .text(" AND delivered_at IS NULL ORDER BY created_at, id"),
                        [](const Row& r) { return r.text("command"); });
}

}  // namespace wb::agents
