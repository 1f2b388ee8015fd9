// Changing one account through PATCH /game-accounts/{id}: the account body (every member optional; absent ones
// stay as stored), sent encrypted, checked by the one account-body check, with the `version` the edit started
// from when the caller has one (the detail's edit does; the table's inline note does not).
#pragma once

#include "inventory/game_account.h"

namespace wb {
class RequestContext;
struct Reply;
struct Principal;
}  // namespace wb

namespace wb::inventory {

class CredentialVault;

// The edit rule for one account, plus 作废号 blocking every edit: 403 / 409 with the reason.
void refuseUnlessEditable(const Principal& who, const GameAccount& a);

Reply patchAccount(RequestContext& ctx, const CredentialVault& vault);

}  // namespace wb::inventory
