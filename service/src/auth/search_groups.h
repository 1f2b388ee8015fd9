// Quick-search groups over the records this subsystem owns: a tenant's people (its logins) and, for the
// platform, the tenants.
#pragma once

#include "core/quick_search.h"

namespace wb::auth {

// "部门与员工": the tenant's employees by name or login name; for callers who may see the staff page.
std::optional<SearchGroup> peopleGroup(soci::session& sql, const Principal& who, const SearchQuery& q);
// "租户": tenants by name, code or company name; for callers who may see the tenant list.
std::optional<SearchGroup> tenantsGroup(soci::session& sql, const Principal& who, const SearchQuery& q);

}  // namespace wb::auth
