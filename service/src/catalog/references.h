// Which catalogue records accounts refer to. The catalogue refuses to delete what accounts use and keeps the
// codes accounts store, but accounts belong to another subsystem whose tables it never reads; instead that
// subsystem reports, in the transaction of every account write, what the account now refers to. Reporting the
// whole set each time (not increments) keeps the index right whatever the write was.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace soci {
class session;
}

namespace wb::catalog {

struct AccountReferences {
    std::string gameId;
    std::string accountType;  // the type's code within the game; "" = none
    std::string serverId;     // "" = none
    std::vector<std::string> attributeIds;  // definitions the account holds a value for
};

// Replaces what the account refers to. An account that is removed for good reports forgetAccount.
void recordAccount(soci::session& sql, const std::string& tenantId, const std::string& accountId,
                   const AccountReferences& references);
void forgetAccount(soci::session& sql, const std::string& tenantId, const std::string& accountId);
// The same for accounts just created in bulk (nothing recorded for them yet), in one bulk insert.
void recordNewAccounts(soci::session& sql, const std::string& tenantId,
                       const std::vector<std::pair<std::string, AccountReferences>>& accounts);

// Whether any account, in any tenant, refers to the record.
bool gameInUse(soci::session& sql, const std::string& gameId);
bool accountTypeInUse(soci::session& sql, const std::string& gameId, const std::string& code);
bool serverInUse(soci::session& sql, const std::string& serverId);
bool attributeInUse(soci::session& sql, const std::string& definitionId);

}  // namespace wb::catalog
