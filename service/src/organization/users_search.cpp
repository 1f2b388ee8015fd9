// The "organization" group of the tenant's quick search: departments by name, then people (administrators and
// employees) by name or login name; exact matches first in each part.
#include <soci/soci.h>

#include "core/context.h"
#include "organization/departments_repository.h"
#include "organization/users_feature.h"
#include "storage/sql.h"

namespace wb::organization {

using storage::Row;
using storage::Sql;

namespace {

// The ORDER BY head that puts rows whose folded column equals the query first.
Sql exactFirst(storage::Dialect d, const std::vector<std::string>& columns, const std::string& exact) {
    Sql order(" ORDER BY CASE WHEN ");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) order.text(" OR ");
        order.text(storage::foldedColumn(d, columns[i])).text(" = ").bind(exact);
    }
    order.text(" THEN 0 ELSE 1 END");
    return order;
}

}  // namespace

std::optional<SearchGroup> organizationGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    if (!who.holds("departments.view")) return std::nullopt;
    SearchGroup g{"organization", "部门与员工"};
    auto d = storage::dialectOf(sql);
    auto exact = storage::foldCase(q.text);

    Sql departmentsWhere(" FROM departments WHERE tenant_id = ");
    departmentsWhere.bind(who.tenantId).append(quick_search::everyTermIn(d, {"name"}, q.terms));
    auto departmentCount = storage::scalar(sql, Sql("SELECT COUNT(*) AS n").append(departmentsWhere));

    Sql peopleWhere(" FROM logins WHERE tenant_id = ");
    peopleWhere.bind(who.tenantId).text(" AND kind IN ('tenant_admin', 'employee')");
    peopleWhere.append(quick_search::everyTermIn(d, {"username", "display_name"}, q.terms));
    auto peopleCount = storage::scalar(sql, Sql("SELECT COUNT(*) AS n").append(peopleWhere));

    g.total = departmentCount + peopleCount;
    if (g.total == 0) return g;

    if (departmentCount > 0) {
        auto all = departmentsOf(sql, who.tenantId);
        Sql select("SELECT id, name, enabled");
        select.append(departmentsWhere).append(exactFirst(d, {"name"}, exact)).text(", sort_order, id LIMIT ").bind(kSearchItemsPerGroup);
        storage::each(sql, select, [&](const Row& r) {
            auto id = r.text("id");
            std::string description = "部门";
            if (auto above = parentPath(all, id); !above.empty()) description += " · " + above;
            if (!r.flag("enabled")) description += " · 已停用";
            g.items.push_back(quick_search::item(id, r.text("name"), description, "", "/organization?departmentId=" + id));
        });
    }
    auto room = kSearchItemsPerGroup - static_cast<int>(g.items.size());
    if (peopleCount > 0 && room > 0) {
        Sql select("SELECT id, username, display_name, kind, enabled");
        select.append(peopleWhere)
            .append(exactFirst(d, {"display_name", "username"}, exact))
            .text(", display_name, username LIMIT ")
            .bind(room);
        storage::each(sql, select, [&](const Row& r) {
            auto id = r.text("id"), username = r.text("username"), displayName = r.text("display_name");
            auto label = displayName.empty() ? username : displayName;
            std::string description = r.text("kind") == "tenant_admin" ? "管理员" : "员工";
            description += " · " + username;
            if (!r.flag("enabled")) description += " · 已停用";
            auto match = quick_search::containsAll(label, q.terms) ? std::string() : quick_search::snippet(username, q.terms);
            g.items.push_back(quick_search::item(id, label, description, match, "/organization?employeeId=" + id));
        });
    }
    return g;
}

}  // namespace wb::organization
