#include "auth/search_groups.h"

#include <soci/soci.h>

#include "core/context.h"
#include "storage/sql.h"

namespace wb::auth {

using storage::Row;
using storage::Sql;

std::optional<SearchGroup> peopleGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    if (!who.holds("departments.view")) return std::nullopt;
    SearchGroup g{"organization", "部门与员工"};
    auto d = storage::dialectOf(sql);
    Sql where(" FROM logins WHERE tenant_id = ");
    where.bind(who.tenantId).text(" AND kind IN ('tenant_admin', 'employee')");
    where.append(quick_search::everyTermIn(d, {"username", "display_name"}, q.terms));
    g.total = storage::scalar(sql, Sql("SELECT COUNT(*) AS n").append(where));
    if (g.total == 0) return g;
    auto exact = storage::foldCase(q.text);
    Sql select("SELECT id, username, display_name, kind, enabled");
    select.append(where)
        .text(" ORDER BY CASE WHEN " + storage::foldedColumn(d, "display_name") + " = ")
        .bind(exact)
        .text(" OR " + storage::foldedColumn(d, "username") + " = ")
        .bind(exact)
        .text(" THEN 0 ELSE 1 END, display_name, username LIMIT ")
        .bind(kSearchItemsPerGroup);
    storage::each(sql, select, [&](const Row& r) {
        auto id = r.text("id"), username = r.text("username"), displayName = r.text("display_name");
        auto label = displayName.empty() ? username : displayName;
        std::string description = r.text("kind") == "tenant_admin" ? "管理员" : "员工";
        description += " · " + username;
        if (!r.flag("enabled")) description += " · 已停用";
        auto match = quick_search::containsAll(label, q.terms) ? std::string() : quick_search::snippet(username, q.terms);
        g.items.push_back(quick_search::item(id, label, description, match, "/organization?employeeId=" + id));
    });
    return g;
}

std::optional<SearchGroup> tenantsGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    if (!who.holds("platform.tenants.view")) return std::nullopt;
    SearchGroup g{"tenants", "租户"};
    auto d = storage::dialectOf(sql);
    Sql where(" FROM tenants t LEFT JOIN companies c ON c.tenant_id = t.id WHERE t.deleted_at IS NULL");
    where.append(quick_search::everyTermIn(d, {"t.name", "t.code", "COALESCE(c.name, '')"}, q.terms));
    g.total = storage::scalar(sql, Sql("SELECT COUNT(*) AS n").append(where));
    if (g.total == 0) return g;
    auto exact = storage::foldCase(q.text);
    Sql select("SELECT t.id AS id, t.name AS name, t.code AS code, t.enabled AS enabled, COALESCE(c.name, '') AS company");
    select.append(where)
        .text(" ORDER BY CASE WHEN " + storage::foldedColumn(d, "t.name") + " = ")
        .bind(exact)
        .text(" OR " + storage::foldedColumn(d, "t.code") + " = ")
        .bind(exact)
        .text(" THEN 0 ELSE 1 END, t.created_at, t.id LIMIT ")
        .bind(kSearchItemsPerGroup);
    storage::each(sql, select, [&](const Row& r) {
        auto id = r.text("id"), name = r.text("name"), code = r.text("code"), company = r.text("company");
        std::string description = "编号 " + code;
        if (!r.flag("enabled")) description += " · 已停用";
        std::string match;
        if (!quick_search::containsAll(name, q.terms)) {
            match = quick_search::snippet(company, q.terms);
            if (match.empty()) match = quick_search::snippet(code, q.terms);
        }
        g.items.push_back(quick_search::item(id, name, description, match, "/tenants?tenantId=" + id));
    });
    return g;
}

}  // namespace wb::auth
