// The workbench's to-do list. Each to-do belongs to the feature whose work it counts (account issues,
// listings to review, ...); those features add their entries here as they land, so the list is empty until then.
#include "workbench/workbench_routes.h"

namespace wb::workbench {

Reply listTodos(RequestContext& ctx);

}  // namespace wb::workbench

namespace wb {

void bindWorkbenchRoutes(Router& r) {
    r.get("/workbench/todos", {.access = Access::Tenant, .permission = "dashboard.view"}, workbench::listTodos);
}

}  // namespace wb

namespace wb::workbench {

Reply listTodos(RequestContext&) { return nlohmann::json{{"todos", nlohmann::json::array()}}; }

}  // namespace wb::workbench
