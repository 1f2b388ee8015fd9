// The "organization" group of the tenant's quick search: departments by name, then people (administrators and
// employees) by name or login name; exact matches first in each part.
#include <soci/soci.h>

#include "auth/logins_repository.h"
#include "core/context.h"
#include "organization/departments_repository.h"
#include "organization/users_feature.h"
#include "storage/sql.h"

namespace wb::organization {

using storage::Row;
using storage::Sql;

std::optional<SearchGroup> organizationGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    if (!who.holds("departments.view")) return std::nullopt;
    auto dialect = storage::dialectOf(sql);

    SearchGroup departments{"organization", "部门与员工"};
    Sql departmentsFrom(" FROM departments WHERE tenant_id = ");
    departmentsFrom.bind(who.tenantId).append(quick_search::everyTermIn(dialect, {"name"}, q.terms));
    std::vector<Department> all;
    quick_search::fill(sql, departments, "id, name, enabled", departmentsFrom, {"name"}, "sort_order, id", q, [&](const Row& r) {
        if (all.empty()) all = departmentsOf(sql, who.tenantId);
        auto id = r.text("id");
        std::string description = "部门";
        if (auto above = parentPath(all, id); !above.empty()) description += " · " + above;
        if (!r.flag("enabled")) description += " · 已停用";
        departments.items.push_back(quick_search::item(id, r.text("name"), description, "", "/organization?departmentId=" + id));
    });

    SearchGroup people{"organization", "部门与员工"};
    repo::searchTenantPeople(sql, who.tenantId, q, people, [&](const Login& l) {
        auto label = l.displayName.empty() ? l.username : l.displayName;
        std::string description = l.kind == loginKind::tenantAdmin ? "管理员" : "员工";
        description += " · " + l.username;
        if (!l.enabled) description += " · 已停用";
        auto match = quick_search::containsAll(label, q.terms) ? std::string() : quick_search::snippet(l.username, q.terms);
        people.items.push_back(quick_search::item(l.id, label, description, match, "/organization?employeeId=" + l.id));
    });

    // One group: departments first, as many items as any group sends, and the total of both.
    auto& g = departments;
    g.total += people.total;
    for (auto& item : people.items)
        if (g.items.size() < static_cast<std::size_t>(kSearchItemsPerGroup)) g.items.push_back(std::move(item));
    return g;
}

}  // namespace wb::organization
