// The screenshot writes of the detail: delete and reorder, beside insertScreenshot and the readers of
// accounts_repository.h. Screenshots are not fields of the record, so none of these moves the account's version
// (an edit session open while the dealer adds images saves without a conflict). Deleting an `attribute` image is
// the exception: the route also takes its id out of the attribute value, an edit of the record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inventory/accounts_repository.h"

namespace wb {
class Change;
}

namespace wb::inventory {

// Holds the account's row until the change ends, so two screenshot writes of one account run one after the
// other (an order never races a delete). 404 when the account is gone.
void lockAccount(Change& c, const std::string& accountId);

// The live screenshot of the account, or nothing.
std::optional<Screenshot> findScreenshot(soci::session& sql, const std::string& tenantId, const std::string& accountId,
                                         const std::string& screenshotId);

void deleteScreenshot(Change& c, const std::string& accountId, const std::string& screenshotId);

// Gives each id its index as position (the caller checked that ids are exactly the live screenshots).
void reorderScreenshots(Change& c, const std::string& accountId, const std::vector<std::string>& ids);

// Platform-profile screenshots (purpose platform_profile: what a trading platform's store shows of the account).
// The live ones of each account among accountIds (accounts without any are left out).
std::map<std::string, std::int64_t> countProfileScreenshots(soci::session& sql, const std::string& tenantId,
                                                            const std::vector<std::string>& accountIds);
// Removes every one of the account, superseded and removed ones included; how many rows went.
std::int64_t removeProfileScreenshots(soci::session& sql, const std::string& tenantId, const std::string& accountId);

}  // namespace wb::inventory
