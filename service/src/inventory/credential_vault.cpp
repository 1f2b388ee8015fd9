/*
 * Seals and opens game passwords through the secret box, giving both directions the same context
 * text built from the tenant and the account.
 */
#include "inventory/credential_vault.h"

#include "tools/crypto.h"

namespace wb::inventory {

namespace {
// Changing the prefix, the order or the separator would make passwords already stored impossible
// to open.
std::string contextOf(std::string_view tenantId, std::string_view accountId) {
    return "game-account-password|" + std::string(tenantId) + "|" + std::string(accountId);
}
}  // namespace

std::string CredentialVault::seal(std::string_view tenantId, std::string_view accountId, std::string_view password) const {
    return box_.seal(password, contextOf(tenantId, accountId));
}

std::optional<std::string> CredentialVault::open(std::string_view tenantId, std::string_view accountId,
                                                 std::string_view sealed) const {
    return box_.open(sealed, contextOf(tenantId, accountId));
}

}  // namespace wb::inventory
