#include "agents/agents.h"

#include <soci/soci.h>

#include "storage/rows.h"
#include "tools/crypto.h"

namespace wb::agents {

using storage::intAt;
using storage::textAt;

std::optional<Agent> find(soci::session& sql, const std::string& tenantId) {
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT tenant_id, device_name, user_name, version, checked_in_at, last_seen_at FROM agents "
                        "WHERE tenant_id = :t",
         soci::use(tenantId));
    for (auto& r : rows) {
        Agent a;
        a.tenantId = textAt(r, 0);
        a.deviceName = textAt(r, 1);
        a.userName = textAt(r, 2);
        a.version = textAt(r, 3);
        a.checkedInAt = intAt(r, 4);
        a.lastSeenAt = intAt(r, 5);
        return a;
    }
    return std::nullopt;
}

void save(soci::session& sql, const Agent& a) {
    long long checkedIn = a.checkedInAt, lastSeen = a.lastSeenAt, now = tools::nowMillis();
    sql << "INSERT INTO agents (tenant_id, device_name, user_name, version, checked_in_at, last_seen_at, updated_at) "
           "VALUES (:t, :d, :u, :v, :c, :l, :n) ON CONFLICT (tenant_id) DO UPDATE SET device_name = excluded.device_name, "
           "user_name = excluded.user_name, version = excluded.version, checked_in_at = excluded.checked_in_at, "
           "last_seen_at = excluded.last_seen_at, updated_at = excluded.updated_at",
        soci::use(a.tenantId), soci::use(a.deviceName), soci::use(a.userName), soci::use(a.version),
        soci::use(checkedIn), soci::use(lastSeen), soci::use(now);
}

bool remove(soci::session& sql, const std::string& tenantId) {
    soci::statement st = (sql.prepare << "DELETE FROM agents WHERE tenant_id = :t", soci::use(tenantId));
    st.execute(true);
    sql << "DELETE FROM agent_commands WHERE tenant_id = :t", soci::use(tenantId);
    return st.get_affected_rows() > 0;
}

bool online(const Agent& agent, std::int64_t now) {
    return now - agent.lastSeenAt <= kOnlineWindowMillis;
}

nlohmann::json toJson(const std::optional<Agent>& agent, std::int64_t now) {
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
    int waiting = 0;
    sql << "SELECT COUNT(*) FROM agent_commands WHERE tenant_id = :t AND command = :c AND delivered_at IS NULL",
        soci::use(tenantId), soci::use(command), soci::into(waiting);
    if (waiting > 0) return false;
    std::string id = tools::newId();
    long long at = now;
    sql << "INSERT INTO agent_commands (id, tenant_id, command, requested_by, created_at) VALUES (:i, :t, :c, :r, :a)",
        soci::use(id), soci::use(tenantId), soci::use(command), soci::use(requestedBy), soci::use(at);
    return true;
}

std::vector<std::string> pendingCommands(soci::session& sql, const std::string& tenantId) {
    std::vector<std::string> out;
    soci::rowset<soci::row> rows = (sql.prepare << "SELECT command FROM agent_commands WHERE tenant_id = :t AND "
                                                   "delivered_at IS NULL ORDER BY created_at, id",
                                    soci::use(tenantId));
    for (auto& r : rows) out.push_back(textAt(r, 0));
    return out;
}

}  // namespace wb::agents
