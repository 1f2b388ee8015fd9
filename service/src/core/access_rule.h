// The permission test: whether an identity holds a key in its workspace. The client applies the same test to
// the identity record, so what a page shows and what the service allows never differ; the shared case table
// (tests/fixtures/permission-cases.json) holds both to it. Pure: the catalogue of keys lives with the roles.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wb::access {

struct IdentityView {
    bool platform = false;
    bool isAdmin = false;
    bool isSuperAdmin = false;
    bool catalogLocked = false;
    bool signedIn = true;
    std::vector<std::string> roles;
    const std::set<std::string>* permissions = nullptr;  // nullptr: the identity carries no list
};

bool holds(const IdentityView& identity, std::string_view key);

// Keys that change the shared game catalogue; a catalogue lock withholds them even from the super administrator.
bool isCatalogueManagingKey(std::string_view key);

// Keys of the attribute families (attributes.*, attribute-groups.*, attribute-options.*).
bool isAttributeKey(std::string_view key);

// The families of catalogue keys that are derived from the platform's catalogue keys rather than listed.
bool isDerivedCatalogueKey(std::string_view key);

}  // namespace wb::access
