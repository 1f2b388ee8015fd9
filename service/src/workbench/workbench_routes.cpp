// The workbench's to-do list. Each to-do belongs to the feature whose work it counts (account issues,
// listings to review, ...); the features hand their sources in through their feature rows.
#include "workbench/workbench_routes.h"

#include "core/router.h"
#include "storage/storage.h"

namespace wb::workbench {

Feature feature(std::vector<TodoSource> todoSources) {
    auto bind = [todoSources = std::move(todoSources)](Router& r) {
        r.get("/workbench/todos", {.access = Access::Tenant, .permission = "dashboard.view"}, [todoSources](RequestContext& ctx) {
            auto todos = nlohmann::json::array();
            if (!todoSources.empty())
                ctx.storage.read([&](soci::session& sql) {
                    for (const auto& source : todoSources)
                        for (auto& todo : source(sql, ctx.who())) todos.push_back(std::move(todo));
                });
            return Reply(nlohmann::json{{"todos", std::move(todos)}});
        });
    };
    return {.name = "workbench", .routes = bind};
}

}  // namespace wb::workbench
