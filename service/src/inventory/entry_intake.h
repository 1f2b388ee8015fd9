// The intake of a login account: whether the tenant has it in stock now, the accounts it was bought as before,
// and the purchase cycle each intake starts. The duplicate rule itself is part of the account body's check
// (account_input.h), so create, edit and import refuse alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inventory/account_input.h"

namespace soci {
class session;
}
namespace wb {
class Change;
}

namespace wb::inventory {

struct EarlierAccount {
    std::string id;
    std::string number;
    std::string status;         // flow status
    std::string accountStatus;  // 正常 / 问题号 / 作废号
};

struct IntakeCheck {
    std::optional<ActiveAccount> active;  // in stock now
    std::vector<EarlierAccount> history;  // sold or voided before, newest first
};
IntakeCheck checkIntake(soci::session& sql, const std::string& tenantId, const std::string& gameId,
                        const std::string& loginAccount);

// Gives the newly created account the next purchase cycle of its game and login account and returns it. Accounts
// written without a cycle (older records) still count, so the cycle never falls behind the accounts there are.
std::int64_t recordCycle(Change& c, const GameAccount& a);
std::optional<std::int64_t> cycleOf(soci::session& sql, const std::string& tenantId, const std::string& accountId);

}  // namespace wb::inventory
