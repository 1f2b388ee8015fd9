// Changing one account through PATCH /game-accounts/{id}.
#pragma once

#include <optional>
#include <string>

#include "core/input.h"
#include "inventory/game_account.h"

namespace wb {
class RequestContext;
struct Reply;
struct Principal;
}  // namespace wb

namespace wb::inventory {

class CredentialVault;

inline constexpr std::size_t kNotesMaxChars = 1000;

// The members of the account body a PATCH may carry; absent members stay as stored.
struct AccountPatch {
    input::Patch<std::string> notes;
};
AccountPatch readAccountPatch(const input::Object& in);

// The edit rule for one account, plus 作废号 blocking every edit: 403 / 409 with the reason.
void refuseUnlessEditable(const Principal& who, const GameAccount& a);

Reply patchAccount(RequestContext& ctx, const CredentialVault& vault);

}  // namespace wb::inventory
