// Login machines as the workbench knows them: one per tenant and one for the platform (tenant_id ""), with
// the time each last checked in and was last seen, and the commands waiting for it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace wb::agents {

// A login machine reports in well within this time while it runs; after it, it counts as offline.
inline constexpr std::int64_t kOnlineWindowMillis = 60'000;

struct Agent {
    std::string tenantId;  // "" = the platform's own login machine
    std::string deviceName;
    std::string userName;
    std::string version;
    std::int64_t checkedInAt = 0;
    std::int64_t lastSeenAt = 0;
};

std::optional<Agent> find(soci::session& sql, const std::string& tenantId);
void save(soci::session& sql, const Agent& agent);
bool remove(soci::session& sql, const std::string& tenantId);

bool online(const Agent& agent, std::int64_t now);

// {online, deviceName, userName, version, checkedInAt, lastSeenAt}, or null without an agent.
nlohmann::json toJson(const std::optional<Agent>& agent, std::int64_t now);

// Queues a command for the workspace's login machine; a command of the same kind still waiting is not queued
// twice. Returns true when a new command was queued.
bool queueCommand(soci::session& sql, const std::string& tenantId, const std::string& command,
                  const std::string& requestedBy, std::int64_t now);
// Commands not yet delivered, oldest first.
std::vector<std::string> pendingCommands(soci::session& sql, const std::string& tenantId);

}  // namespace wb::agents
