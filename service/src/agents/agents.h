// Login machines as the workbench knows them: several per workspace (tenant_id "" is the platform's own), each
// named by its device name, with the time it checked in (its current run began) and was last seen. The
// "current" machine of a workspace is the one seen most recently.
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

// A machine that reports in this often counts as online; the service's setting may differ (AppConfig).
inline constexpr std::int64_t kDefaultOnlineWindowMillis = 60'000;
// A workspace keeps at most this many machines; registering one more forgets the one seen least recently.
inline constexpr int kMachinesPerWorkspace = 20;

struct Agent {
    std::string id;
    std::string tenantId;  // "" = the platform's own login machine
    std::string deviceName;
    std::string userName;
    std::string version;
    std::string loginId;  // the login the machine signed in with
    std::int64_t checkedInAt = 0;
    std::int64_t lastSeenAt = 0;
};

// The workspace's most recently seen machine.
std::optional<Agent> current(soci::session& sql, const std::string& tenantId);
std::optional<Agent> findByDevice(soci::session& sql, const std::string& tenantId, const std::string& deviceName);
// The machine holding this token in the workspace; nothing for a token of another workspace.
std::optional<Agent> findByToken(soci::session& sql, const std::string& tenantId, const std::string& token);
std::vector<Agent> inWorkspace(soci::session& sql, const std::string& tenantId);

// Inserts or updates by (tenant, device name), keeping the id of an existing machine; returns the machine's id.
// tokenHash: the SHA-256 hex of the machine's new token, or nothing to leave the token as it is.
std::string save(soci::session& sql, Agent agent, const std::optional<std::string>& tokenHash, std::int64_t now);
bool removeWorkspace(soci::session& sql, const std::string& tenantId);
// Forgets the machines beyond kMachinesPerWorkspace, least recently seen first, except `keep`.
void trim(soci::session& sql, const std::string& tenantId, const std::string& keep);
// Moves last_seen_at to now unless it was written less than `every` milliseconds ago (so polls stay cheap).
void touch(soci::session& sql, const Agent& agent, std::int64_t now, std::int64_t every);

bool online(const Agent& agent, std::int64_t now, std::int64_t window);

// {online, deviceName, userName, version, checkedInAt, lastSeenAt}, or null without a machine.
nlohmann::json toJson(const std::optional<Agent>& agent, std::int64_t now, std::int64_t window);

}  // namespace wb::agents
