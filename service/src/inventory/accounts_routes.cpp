// The game-account routes of the inventory page. Literal segments (batch, export) are matched before {id}, so
// an id never collides with them.
#include "core/router.h"
#include "inventory/account_patch.h"
#include "inventory/credential_vault.h"
#include "inventory/inventory_feature.h"

namespace wb::inventory {

void bindAccountRoutes(Router& r, const Vault& vault) {
    r.patch("/game-accounts/{id}", {.access = Access::Tenant, .permission = "account.edit", .body = BodyKind::Encrypted},
            [vault](RequestContext& ctx) { return patchAccount(ctx, *vault); });
}

}  // namespace wb::inventory
