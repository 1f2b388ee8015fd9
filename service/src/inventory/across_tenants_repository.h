// The inventory as the platform's operators see it: the accounts of many tenants in one list and one quick
// search, and the reset of a test account. Callers name the tenants whose accounts count (the live ones, as
// their owner lists them), so an account of a deleted tenant is not found here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/list_query.h"
#include "core/quick_search.h"
#include "inventory/game_account.h"

namespace soci {
class session;
}
namespace wb {
class Change;
}

namespace wb::inventory {

// The flow statuses the list filters by.
const std::vector<std::string>& acrossTenantsStatuses();

// The list of the platform's page: keyword (number or login account), tenantId, gameId, status (one of the
// above); sorted by updatedAt (the default, newest first) or number; 20 a page, at most 100.
const list::Declaration& acrossTenantsList();

// The request's page among the live accounts of the tenants tenantIds selects (a subquery of their owner), read
// with accountFromRow (without tags or cover).
list::Page<GameAccount> accountsAcrossTenants(soci::session& sql, const list::Request& request, const storage::Sql& tenantIds);

// Quick search over the numbers and login accounts of the live accounts of the tenants tenantIds selects: every match counts into
// group.total; each is called for the first few, those whose number or login is the whole text first, then the
// most recently changed.
void searchAcrossTenants(soci::session& sql, const storage::Sql& tenantIds, const SearchQuery& q,
                         SearchGroup& group, const std::function<void(const GameAccount&)>& each);

// Returns a test account (as read in its own tenant) to where it started: flow status 待上架, account status 正常,
// no problem or void reason, not listed, no sale listing, no recovery. The version and stamps move and the status
// changes enter the account's history (source platform, reason 平台复位); the record, its password, attributes
// and history stay. Runs in the platform operator's change and writes to the account's tenant.
void resetTestAccount(Change& c, const GameAccount& account);

}  // namespace wb::inventory
