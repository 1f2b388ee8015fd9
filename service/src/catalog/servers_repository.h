// Storage of the game server trees.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/servers.h"

namespace soci {
class session;
}
namespace wb {
class Change;
}

namespace wb::catalog {

// Entries that are not deleted (of every game, or of one), by game, sortOrder and id.
std::vector<GameServer> allServers(soci::session& sql);
std::vector<GameServer> serversOf(soci::session& sql, const std::string& gameId);
std::optional<GameServer> findServer(soci::session& sql, const std::string& id);
bool serverCodeTaken(soci::session& sql, const std::string& gameId, const std::string& code,
                     const std::string& exceptId = {});
// One past the largest sortOrder among the entries of the game under parentId ("" = regions).
std::int64_t nextServerSortOrder(soci::session& sql, const std::string& gameId, const std::string& parentId);

void insertServer(Change& c, const GameServer& entry);
void saveServer(Change& c, const GameServer& entry);
void deleteServer(Change& c, const std::string& id);

}  // namespace wb::catalog
