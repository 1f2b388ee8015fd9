// The platform's view of every tenant's game accounts, with what trading-platform work has left on each (store
// records, tasks, platform-profile screenshots), and the reset that returns a test account to where it started.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/feature.h"

namespace soci {
class session;
}

namespace wb::channels {

// A kind of record that platform work leaves on an account. The platform page counts each kind per account and
// the reset removes them. Store records (listings) and tasks are added by the features that keep them; until
// those exist their counts are zero and nothing of theirs is removed.
struct AccountTrace {
    std::string what;  // listings | tasks | screenshots
    // How many records of this kind each of the accounts has (missing: none).
    std::function<std::map<std::string, std::int64_t>(soci::session&, const std::string& tenantId,
                                                      const std::vector<std::string>& accountIds)>
        count;
    // Removes the account's records of this kind and returns how many went.
    std::function<std::int64_t(soci::session&, const std::string& tenantId, const std::string& accountId)> remove;
    // Of the count, how many are active (tasks under way, which a reset keeps); empty for other kinds.
    std::function<std::map<std::string, std::int64_t>(soci::session&, const std::string& tenantId,
                                                      const std::vector<std::string>& accountIds)>
        active = {};
};

// The platform-profile screenshots an account holds (purpose platform_profile, live).
AccountTrace profileScreenshots();

void bindPlatformAccountRoutes(Router& r, std::vector<AccountTrace> traces);

// The "accounts" group of the platform's quick search ("租户账号"): accounts by number or game login.
std::optional<SearchGroup> platformAccountsGroup(soci::session& sql, const Principal& who, const SearchQuery& q);

}  // namespace wb::channels
