// Screenshots and vouchers of an account: which purposes the business writes (never changed by hand), and the
// check of a new global order. Uploads are entry_routes.cpp's; storage is in screenshots_repository.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::inventory {

// platform_profile (listing-image synchronisation) and sale_receipt (the sale dialog): shown, never deleted by hand.
bool writtenByProcess(std::string_view purpose);

// The screenshot order call must name every live screenshot of the account exactly once. Nothing when `ids`
// does, else the Chinese reason.
std::optional<std::string> orderProblem(const std::vector<std::string>& stored, const std::vector<std::string>& ids);

}  // namespace wb::inventory
