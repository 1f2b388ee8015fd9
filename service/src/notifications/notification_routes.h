// The notice inbox of both workspaces: /notifications (tenant) and /saas/notifications (platform).
#pragma once

#include "core/router.h"

namespace wb {
void bindNotificationRoutes(Router& router);
}
