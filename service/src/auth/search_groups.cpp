/*
 * Builds the tenant group of the quick search: one FROM and WHERE clause is handed to
 * quick_search::fill, and each row passed back becomes an item linking to the tenant page.
 */
#include "auth/search_groups.h"

#include <soci/soci.h>

#include "core/context.h"
#include "storage/sql.h"

namespace wb::auth {

using storage::Row;
using storage::Sql;

std::optional<SearchGroup> tenantsGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    // No group at all, which differs from a group without matches.
    if (!who.holds("platform.tenants.view")) return std::nullopt;
    SearchGroup g{"tenants", "租户"};
    Sql from(" FROM tenants t LEFT JOIN companies c ON c.tenant_id = t.id WHERE t.deleted_at IS NULL");
    // The left join gives NULL for a tenant without a company card; COALESCE turns that into empty
    // text.
    from.append(quick_search::everyTermIn(storage::dialectOf(sql), {"t.name", "t.code", "COALESCE(c.name, '')"}, q.terms));
    quick_search::fill(sql, g, "t.id AS id, t.name AS name, t.code AS code, t.enabled AS enabled, COALESCE(c.name, '') AS company",
                       from, {"t.name", "t.code"}, "t.created_at, t.id", q, [&](const Row& r) {
        auto id = r.text("id"), name = r.text("name"), code = r.text("code"), company = r.text("company");
        std::string description = "编号 " + code;
        if (!r.flag("enabled")) description += " · 已停用";
        std::string match;
        // The snippet explains a hit that the name alone does not show: company name first, then
        // code.
        if (!quick_search::containsAll(name, q.terms)) {
            match = quick_search::snippet(company, q.terms);
            if (match.empty()) match = quick_search::snippet(code, q.terms);
        }
        g.items.push_back(quick_search::item(id, name, description, match, "/tenants?tenantId=" + id));
    });
    return g;
}

}  // namespace wb::auth
