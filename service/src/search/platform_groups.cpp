// Platform quick-search groups: tenants by name, code or company name.
#include <soci/soci.h>

#include "search/search_groups.h"
#include "storage/rows.h"

namespace wb::search {

using storage::boolAt;
using storage::textAt;

// Counts first, then fetches at most kItemsPerGroup rows with the same condition, so total may be
// 12 while items holds 5.
Group tenantsGroup(soci::session& sql, const Query& q) {
    Group g{"tenants", "租户"};
    auto condition = everyTermIn({"t.name", "t.code", "COALESCE(c.name, '')"}, q.terms);
    // The left join keeps tenants that have no company row; their company name reads as "".
    std::string where = " FROM tenants t LEFT JOIN companies c ON c.tenant_id = t.id WHERE t.deleted_at IS NULL AND " +
                        condition.sql;
    long long total = 0;
    auto count = (sql.prepare << "SELECT COUNT(*)" << where);
    bindAll(count, condition.values);
    count, soci::into(total);
    soci::statement(count).execute(true);
    g.total = total;
    if (total == 0) return g;

    std::string exact = foldCase(q.text);
    long long limit = kItemsPerGroup;
    auto select = (sql.prepare << "SELECT t.id, t.name, t.code, t.enabled, COALESCE(c.name, '')" << where
                               << " ORDER BY CASE WHEN LOWER(t.name) = :exact OR LOWER(t.code) = :exact2 THEN 0 "
                                  "ELSE 1 END, t.created_at, t.id LIMIT :n");
    bindAll(select, condition.values);
    // Values bind by position: the condition's terms come first in the SQL, then the two exact
    // comparisons, then the limit. The text is bound twice because it has two placeholders.
    select, soci::use(exact), soci::use(exact), soci::use(limit);
    soci::rowset<soci::row> rows(select);
    for (auto& r : rows) {
        auto id = textAt(r, 0), name = textAt(r, 1), code = textAt(r, 2), company = textAt(r, 4);
        std::string description = "编号 " + code;
        if (!boolAt(r, 3)) description += " · 已停用";
        std::string match;
        // When the name already shows every term no snippet is needed; otherwise the company name
        // is tried before the code, to show why the tenant was found.
        if (!containsAll(name, q.terms)) {
            match = snippet(company, q.terms);
            if (match.empty()) match = snippet(code, q.terms);
        }
        g.items.push_back(item(id, name, description, match, "/tenants?tenantId=" + id));
    }
    return g;
}

}  // namespace wb::search
