// Stored navigation state of a login in one workspace (tenant_id "" = platform): its recent pages and its saved
// account-list views, each kept as one JSON list; and the platform-wide limit of the recent list.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace wb::navigation {

struct Owner {
    std::string loginId;
    std::string tenantId;
};

// The platform-wide recent-pages limit (1-50; 8 when never set).
int recentLimit(soci::session& sql);
// Saves the limit and cuts every stored list that is now too long. Returns how many lists were cut.
int saveRecentLimit(soci::session& sql, int limit);

std::vector<std::string> recentPaths(soci::session& sql, const Owner& owner, int limit);
// Puts path at the front of the owner's list and returns the stored list. Call inside a write transaction.
std::vector<std::string> recordVisit(soci::session& sql, const Owner& owner, const std::string& path, int limit);

// The owner's saved views as stored ([] when none).
nlohmann::json accountViews(soci::session& sql, const Owner& owner);
void saveAccountViews(soci::session& sql, const Owner& owner, const nlohmann::json& views);

}  // namespace wb::navigation
