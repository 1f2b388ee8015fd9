// Account entry: recording new accounts, the intake check while the login account is typed, and the screenshots
// uploaded to an account (after its creation, and from the detail).
#pragma once

#include "inventory/inventory_feature.h"

namespace wb::inventory {

inline constexpr std::int64_t kScreenshotMaxBytes = 5'242'880;

void bindEntryRoutes(Router& r, const Vault& vault);

// Purposes that hold one image: a new upload supersedes the old one.
bool singleImagePurpose(std::string_view purpose);
// Purposes this endpoint takes: the dealer's own and the attribute images (not the ones processes make).
const std::vector<std::string>& uploadablePurposes();

}  // namespace wb::inventory
