// The catalogue's records as the client reads them.
#pragma once

#include <nlohmann/json.hpp>

#include "catalog/attributes.h"
#include "catalog/games.h"
#include "catalog/servers.h"

namespace wb::catalog {

nlohmann::json toJson(const Game& game);
// Also converts the entries of a game's accountTypes, so a key added here shows up inside the
// game's object too.
nlohmann::json toJson(const AccountType& type);
nlohmann::json toJson(const GameServer& entry);
nlohmann::json toJson(const AttributeGroup& group);
nlohmann::json toJson(const AttributeDefinition& definition);
nlohmann::json toJson(const AttributeOption& option);
nlohmann::json toJson(const AttributeForm& form);

}  // namespace wb::catalog
