// The result groups of the tenant quick search. Each group comes from the feature that owns its records and
// is asked only when the caller may see that feature; a group with no match is left out.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "search/query_terms.h"

namespace soci {
class session;
}

namespace wb {
struct Principal;
}

namespace wb::search {

struct Group {
    std::string id;
    std::string label;
    nlohmann::json items = nlohmann::json::array();  // at most kItemsPerGroup
    std::int64_t total = 0;                          // every match
};

// Nothing when the caller may not see the group.
using GroupSource = std::function<std::optional<Group>(soci::session&, const Principal&, const Query&)>;

// In the order the client lists them.
const std::vector<GroupSource>& tenantGroupSources();

std::optional<Group> organizationGroup(soci::session& sql, const Principal& who, const Query& q);
std::optional<Group> reportsGroup(soci::session& sql, const Principal& who, const Query& q);

// Platform quick search: tenants, and the tenants' game accounts.
Group tenantsGroup(soci::session& sql, const Query& q);

nlohmann::json toJson(const Group& group);

}  // namespace wb::search
