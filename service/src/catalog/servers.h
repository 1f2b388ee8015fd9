// The server tree of a game: regions (大区) and the servers inside them, exactly two levels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/games.h"

namespace wb::catalog {

struct GameServer {
    std::string id;
    std::string gameId;
    std::string parentId;  // "" = a region
    std::string name;
    std::string code;
    bool enabled = true;
    bool selectable = true;
    std::int64_t sortOrder = 0;
    PlatformFlags platforms;
    std::int64_t version = 1;
};

inline constexpr std::size_t kServerCodeMax = 32;

// Why the entry entryId ("" for a new one) cannot be placed under parentId among the game's stored entries;
// nothing when it can. A region is always fine.
std::optional<std::string> parentProblem(const std::string& entryId, const std::string& parentId,
                                         const std::vector<GameServer>& entries);

// "{region} / {server}" for a server, the name for a region.
std::string displayPath(const GameServer& entry, const std::vector<GameServer>& entries);

}  // namespace wb::catalog
