// Quick search: /search in a tenant workspace answers {groups}; /saas/search in the platform answers fixed
// members {tenants, accounts}. Each group is filled only for a caller who may open the page it leads to.
#include "search/search_routes.h"

#include "core/input.h"
#include "core/router.h"
#include "storage/storage.h"

namespace wb::search {

namespace {

SearchQuery queryOf(const RequestContext& ctx) {
    auto q = input::query(ctx);
    return quick_search::parse(q.has("q") ? q["q"].text({.label = "搜索内容", .trim = false, .maxChars = 1000, .allowEmpty = true}) : "");
}

nlohmann::json emptyGroup() { return {{"items", nlohmann::json::array()}, {"total", 0}}; }

}  // namespace

Feature feature(std::vector<SearchSource> tenantSources, std::vector<SearchSource> platformSources) {
    auto bind = [tenantSources = std::move(tenantSources), platformSources = std::move(platformSources)](Router& r) {
        r.get("/search", {.access = Access::Tenant, .permission = Permission::everyone()}, [tenantSources](RequestContext& ctx) {
            auto q = queryOf(ctx);
            nlohmann::json groups = nlohmann::json::array();
            if (q.terms.empty()) return Reply(nlohmann::json{{"groups", groups}});
            ctx.storage.read([&](soci::session& sql) {
                for (const auto& source : tenantSources) {
                    auto group = source(sql, ctx.who(), q);
                    if (group && group->total > 0) groups.push_back(quick_search::toJson(*group));
                }
            });
            return Reply(nlohmann::json{{"groups", std::move(groups)}});
        });
        // The platform answer keeps one member per group, present even when empty.
        r.get("/saas/search", {.access = Access::Platform, .permission = Permission::everyone()}, [platformSources](RequestContext& ctx) {
            auto q = queryOf(ctx);
            nlohmann::json answer = {{"tenants", emptyGroup()}, {"accounts", emptyGroup()}};
            if (q.terms.empty()) return Reply(answer);
            ctx.storage.read([&](soci::session& sql) {
                for (const auto& source : platformSources)
                    if (auto group = source(sql, ctx.who(), q))
                        answer[group->id] = {{"items", group->items}, {"total", group->total}};
            });
            return Reply(answer);
        });
    };
    return {.name = "search", .routes = bind};
}

}  // namespace wb::search
