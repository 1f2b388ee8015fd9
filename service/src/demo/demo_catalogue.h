// The demo's games: four games a dealer of mobile and PC accounts keeps in stock, each with its account types, a
// two-level server tree and an attribute form of every control kind the form offers.
#pragma once

#include <string>
#include <vector>

namespace wb {
struct Principal;
}
namespace wb::storage {
class Storage;
}

namespace wb::demo {

struct AttributeDef {
    std::string code;
    std::string label;
    std::string control;  // text, textarea, number, select, multi_select, radio, switch
    std::string group;    // label of its group
    std::string unit;
    std::vector<std::string> options;  // labels of select, multi_select and radio
    std::string min, max;              // number rules (decimal text), "" = none
    bool integer = true;
    bool filterable = false;
    bool isPublic = false;
    bool requiredOnIntake = false;
    std::vector<std::string> samples;  // values of a text field, for the accounts
};
struct ServerRegion {
    std::string name;
    std::vector<std::string> servers;
};
struct GameDef {
    std::string code;
    std::string name;
    std::vector<std::pair<std::string, std::string>> accountTypes;  // code, name
    std::vector<std::string> groups;
    std::vector<AttributeDef> attributes;
    std::vector<ServerRegion> regions;
};

const std::vector<GameDef>& demoGames();
const GameDef* findDemoGame(const std::string& code);

// Adds the demo games the catalogue does not hold yet (by code); a game that exists is left as it is, edits and
// all. Returns how many were added.
int ensureCatalogue(storage::Storage& storage, const Principal& operatorPrincipal);

}  // namespace wb::demo
