// Tenant quick-search groups over the records that exist so far: the tenant's people and the caller's notices.
#include <soci/soci.h>

#include "core/context.h"
#include "notifications/notices.h"
#include "search/search_groups.h"
#include "storage/rows.h"

namespace wb::search {

using storage::boolAt;
using storage::textAt;

const std::vector<GroupSource>& tenantGroupSources() {
    static const std::vector<GroupSource> sources = {organizationGroup, reportsGroup};
    return sources;
}

nlohmann::json toJson(const Group& g) {
    return {{"id", g.id}, {"label", g.label}, {"items", g.items}, {"total", g.total}};
}

// The tenant's employees (its logins) by name or login name. Departments join this group when they land.
std::optional<Group> organizationGroup(soci::session& sql, const Principal& who, const Query& q) {
    if (!who.holds("departments.view")) return std::nullopt;
    Group g{"organization", "部门与员工"};
    auto condition = everyTermIn({"username", "display_name"}, q.terms);
    std::string where = " FROM logins WHERE tenant_id = :tenant AND kind IN ('tenant_admin', 'employee') AND " +
                        condition.sql;
    long long total = 0;
    auto count = (sql.prepare << "SELECT COUNT(*)" << where, soci::use(who.tenantId));
    bindAll(count, condition.values);
    count, soci::into(total);
    soci::statement(count).execute(true);
    g.total = total;
    if (total == 0) return g;

    std::string exact = foldCase(q.text);
    long long limit = kItemsPerGroup;
    auto select = (sql.prepare << "SELECT id, username, display_name, kind, enabled" << where
                               << " ORDER BY CASE WHEN LOWER(display_name) = :exact OR LOWER(username) = :exact2 "
                                  "THEN 0 ELSE 1 END, display_name, username LIMIT :n",
                   soci::use(who.tenantId));
    bindAll(select, condition.values);
    select, soci::use(exact), soci::use(exact), soci::use(limit);
    soci::rowset<soci::row> rows(select);
    for (auto& r : rows) {
        auto id = textAt(r, 0), username = textAt(r, 1), displayName = textAt(r, 2);
        auto label = displayName.empty() ? username : displayName;
        std::string description = textAt(r, 3) == "tenant_admin" ? "管理员" : "员工";
        description += " · " + username;
        if (!boolAt(r, 4)) description += " · 已停用";
        auto match = containsAll(label, q.terms) ? std::string() : snippet(username, q.terms);
        g.items.push_back(item(id, label, description, match, "/organization?employeeId=" + id));
    }
    return g;
}

// The caller's own notices in this workspace. The client opens them in the inbox of the page it is on, so the
// path is only the query key that does so.
std::optional<Group> reportsGroup(soci::session& sql, const Principal& who, const Query& q) {
    Group g{"reports", "报表通知"};
    auto found = notices::search(sql, {who.loginId, who.tenantId}, q.terms, kItemsPerGroup);
    g.total = found.total;
    for (const auto& n : found.items) {
        std::string description = n.kind == "report" ? "报表" : "导入模板";
        if (!n.periodLabel.empty()) description += " · " + n.periodLabel;
        std::string match;
        if (!containsAll(n.title, q.terms)) {
            for (const auto* text : {&n.reportName, &n.periodLabel, &n.body}) {
                match = snippet(*text, q.terms);
                if (!match.empty()) break;
            }
        }
        g.items.push_back(item(n.id, n.title, description, match, "?reportNotice=" + n.id));
    }
    return g;
}

}  // namespace wb::search
