#include "inventory/inventory_feature.h"

#include <memory>
#include <stdexcept>

#include "core/router.h"
#include "inventory/credential_vault.h"

namespace wb::inventory {

Feature feature(const tools::SecretBox* secrets) {
    Vault vault;
    if (secrets) vault = std::make_shared<const CredentialVault>(*secrets);
    return {.name = "inventory", .routes = [vault](Router& r) {
                if (!vault) throw std::logic_error("the inventory's routes need the secret box");
                bindAccountRoutes(r, vault);
                bindDetailRoutes(r, vault);
            }};
}

}  // namespace wb::inventory
