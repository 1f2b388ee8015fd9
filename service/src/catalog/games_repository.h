// Storage of games and their account types. Every game is the platform's, so no query carries a tenant.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/games.h"

namespace soci {
class session;
}
namespace wb {
class Change;
}

namespace wb::catalog {

// Every game that is not deleted, oldest first, with its account types.
std::vector<Game> allGames(soci::session& sql);
std::optional<Game> findGame(soci::session& sql, const std::string& id);
bool gameCodeTaken(soci::session& sql, const std::string& code, const std::string& exceptId = {});

void insertGame(Change& c, const Game& game);
// Writes the game's columns (not its account types) and bumps its version; 404 when it is gone.
void saveGame(Change& c, const Game& game);
void replaceAccountTypes(soci::session& sql, const std::string& gameId, const std::vector<AccountType>& types);

}  // namespace wb::catalog
