// The 螃蟹 game catalogue as the platform's login machine reads it, and its adaptation to the shared catalogue.
// The service never reaches the trading platform itself for this: it queues a sync for the platform's login
// machine (the operator's account is logged in there), which answers with the platform's games; until a machine
// is online the sync waits in the queue. A game goes disabled → enabled (linked to the catalogue game of the same
// name, or a new one) → adapted (ready for intake and listing).
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "agents/work_queue.h"
#include "core/feature.h"
#include "storage/sql.h"

namespace soci {
class session;
}

namespace wb {
class Router;
}

namespace wb::catalog {

inline constexpr const char* kSyncPlatformGames = "sync-platform-games";
inline constexpr const char* kPangxie = "pangxie";
inline constexpr const char* kPanzhi = "panzhi";

namespace platform_game_status {
inline constexpr const char* disabled = "disabled";
inline constexpr const char* enabled = "enabled";
inline constexpr const char* adapted = "adapted";
}  // namespace platform_game_status

struct PlatformGame {
    std::string id;
    std::string channelCode;
    std::string platformGameId;
    std::string name;
    std::string iconUrl;      // the platform's address of the icon, when the machine sent one
    std::string iconImageId;  // the icon kept here, when the machine sent its bytes
    bool opened = false;
    std::optional<bool> batchImport;
    std::string templateUrl;
    std::string templateUpdatedAt;
    std::string panzhiGameId;
    std::string status = platform_game_status::disabled;
    std::string gameId;
    std::string error;
};

// One stored row of platform_games, as every reader of the table takes it.
PlatformGame platformGameFromRow(const storage::Row& r);
std::optional<PlatformGame> findPlatformGame(soci::session& sql, const std::string& id);

// A machine's answer to a sync, applied in the change that finishes the work item: every game listed is added or
// brought up to date (its status and link stay); games the platform no longer lists are kept as they are.
// `result`: {games: [{platformGameId, name, iconUrl?, opened?, batchImport?, templateUrl?, templateUpdatedAt?}],
// panzhiGames?: [{id, name}], warning?}. Throws ApiError (400) for a malformed answer.
void applySync(soci::session& sql, const nlohmann::json& result, std::int64_t now);
void recordSyncFailure(soci::session& sql, const std::string& error, std::int64_t now);

// The kind of work the platform's login machine does for a sync, and the daily job that queues one.
agents::WorkKind syncWork();
PeriodicJob dailySyncJob(std::shared_ptr<agents::Hub> hub);

void bindPlatformGameRoutes(Router& r, std::shared_ptr<agents::Hub> hub);

}  // namespace wb::catalog
