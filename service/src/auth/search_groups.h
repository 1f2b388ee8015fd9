// Quick-search groups over the records this subsystem owns: for the platform, the tenants.
#pragma once

#include "core/quick_search.h"

namespace wb::auth {

// "租户": tenants by name, code or company name; for callers who may see the tenant list.
std::optional<SearchGroup> tenantsGroup(soci::session& sql, const Principal& who, const SearchQuery& q);

}  // namespace wb::auth
