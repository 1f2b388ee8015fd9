// The game-account record as the client reads it. Cost figures appear only for callers holding account.cost,
// login accounts only unmasked for callers holding account.credentials, and the password never (only whether
// one is stored).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inventory/game_account.h"

namespace soci {
class session;
}
namespace wb {
struct Principal;
}

namespace wb::inventory {

// What the caller may see, and the moment day counts are taken at.
struct Viewer {
    bool seesCost = false;   // account.cost
    bool seesLogin = false;  // account.credentials
    std::int64_t now = 0;
};
Viewer viewerOf(const Principal& who, std::int64_t now);

// What a masked login account reads as.
inline constexpr const char* kMaskedLogin = "***";

// Names of the catalogue records accounts point to, looked up through the catalogue once per answer.
struct CatalogNames {
    std::map<std::string, std::string> games;                 // game id → name
    std::map<std::string, std::string> vendors;               // game id → vendor (trimmed)
    std::map<std::string, std::string> accountTypes;          // "{gameId}/{code}" → name
    std::map<std::string, std::string> servers;               // server id → "{region} / {server}" or name
    std::string game(const std::string& id) const;
    std::string accountType(const std::string& gameId, const std::string& code) const;
    std::string server(const std::string& id) const;
};
// Every game and account type, and the servers of the given games.
CatalogNames catalogNames(soci::session& sql, const std::vector<std::string>& gameIds);
CatalogNames catalogNamesFor(soci::session& sql, const std::vector<GameAccount>& accounts);

nlohmann::json toJson(const GameAccount& a, const Viewer& viewer, const CatalogNames& names);

}  // namespace wb::inventory
