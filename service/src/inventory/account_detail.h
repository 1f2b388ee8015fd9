// The read answers of the account detail: the detail itself (record, listings, screenshots), where each value came
// from with the change log, and the public product copy. The same masking as the list holds everywhere: cost
// figures only for account.cost, the login account only for account.credentials, never a password.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "inventory/account_wire.h"
#include "inventory/accounts_repository.h"

namespace soci {
class session;
}

namespace wb::inventory {

nlohmann::json screenshotJson(const Screenshot& s);

// {account, listings, screenshots}
nlohmann::json detailJson(soci::session& sql, const GameAccount& a, const Viewer& viewer);

// {entry, fields, listings, changes, issues}
nlohmann::json dataSourcesJson(soci::session& sql, const GameAccount& a, const Viewer& viewer);

// {productTitle, productDescription, attributes, screenshots}: the attributes marked public that hold a value,
// with option labels in place of option ids, and the cover and detail images in their order.
nlohmann::json publicProductJson(soci::session& sql, const GameAccount& a);

}  // namespace wb::inventory
