/*
 * Gathers the route tables of the sign-in, navigation, notification, search, agent and workbench
 * parts on one router, passing the same router to each bind function in turn.
 */
#include "app/routes.h"

#include "agents/agent_routes.h"
#include "navigation/navigation_routes.h"
#include "notifications/notification_routes.h"
#include "search/search_routes.h"
#include "workbench/workbench_routes.h"

namespace wb {

void bindAllRoutes(Router& router) {
    bindAuthRoutes(router);
    bindPublicRoutes(router);
    bindRegistrationRoutes(router);
    bindNavigationRoutes(router);
    bindNotificationRoutes(router);
    bindSearchRoutes(router);
    bindAgentRoutes(router);
    bindWorkbenchRoutes(router);
}

}  // namespace wb
