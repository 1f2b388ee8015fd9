// Quick search: /search in a tenant workspace answers groups, /saas/search in the platform answers tenants and
// the tenants' game accounts. Each group is filled only for a caller who may open the page it leads to.
#include "search/search_routes.h"

#include <soci/soci.h>

#include "app/services.h"
#include "search/search_groups.h"
#include "storage/storage.h"

namespace wb::search {

Reply searchTenantWorkspace(RequestContext& ctx);
Reply searchPlatform(RequestContext& ctx);

}  // namespace wb::search

namespace wb {

void bindSearchRoutes(Router& r) {
    r.get("/search", {.access = Access::Tenant}, search::searchTenantWorkspace);
    r.get("/saas/search", {.access = Access::Platform}, search::searchPlatform);
}

}  // namespace wb

namespace wb::search {

namespace {

nlohmann::json emptyGroup() { return {{"items", nlohmann::json::array()}, {"total", 0}}; }

}  // namespace

Reply searchTenantWorkspace(RequestContext& ctx) {
    auto q = parseQuery(ctx.queryValue("q").value_or(""));
    nlohmann::json groups = nlohmann::json::array();
    if (q.terms.empty()) return nlohmann::json{{"groups", groups}};
    const auto& who = ctx.who();
    ctx.services.storage.read([&](soci::session& sql) {
        for (const auto& source : tenantGroupSources()) {
            auto group = source(sql, who, q);
            if (group && group->total > 0) groups.push_back(toJson(*group));
        }
    });
    return nlohmann::json{{"groups", std::move(groups)}};
}

Reply searchPlatform(RequestContext& ctx) {
    auto q = parseQuery(ctx.queryValue("q").value_or(""));
    nlohmann::json answer = {{"tenants", emptyGroup()}, {"accounts", emptyGroup()}};
    if (q.terms.empty()) return answer;
    // Tenant game accounts are searched here once they are stored; until then the group stays empty.
    if (ctx.can("platform.tenants.view")) {
        auto tenants = ctx.services.storage.read([&](soci::session& sql) { return tenantsGroup(sql, q); });
        answer["tenants"] = {{"items", tenants.items}, {"total", tenants.total}};
    }
    return answer;
}

}  // namespace wb::search
