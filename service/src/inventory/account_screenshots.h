// Screenshots and vouchers of an account: which purposes the business writes (never changed by hand), and the
// check of a new global order. Uploads are entry_routes.cpp's; storage is in screenshots_repository.h.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wb::inventory {

// platform_profile (listing-image synchronisation) and sale_receipt (the sale dialog): shown, never deleted by hand.
bool writtenByProcess(std::string_view purpose);

// The screenshot order call must name every live screenshot of the account exactly once. Nothing when `ids`
// does, else the Chinese reason.
std::optional<std::string> orderProblem(const std::vector<std::string>& stored, const std::vector<std::string>& ids);

// The attribute values without the screenshot: it leaves every image attribute (by definition id) whose list
// names it, and an image attribute left with none is dropped as an empty value is.
nlohmann::json withoutAttributeImage(const nlohmann::json& gameAttributes, const std::set<std::string>& imageAttributes,
                                     const std::string& screenshotId);

}  // namespace wb::inventory
