// The account inventory's row in the feature table: the game-account routes. Routes that read or write stored
// passwords take the credential vault from here.
#pragma once

#include <memory>

#include "core/feature.h"

namespace wb::tools {
class SecretBox;
}

namespace wb::inventory {

class CredentialVault;

// secrets: the data folder's secret box; nothing for operator commands (they bind no routes).
Feature feature(const tools::SecretBox* secrets);

// The route tables of the inventory's resource files. Handlers keep the vault alive (the feature row that made
// it is gone once the routes are bound).
using Vault = std::shared_ptr<const CredentialVault>;
void bindAccountRoutes(Router& r, const Vault& vault);
void bindDetailRoutes(Router& r, const Vault& vault);

}  // namespace wb::inventory
