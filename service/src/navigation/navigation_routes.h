// Per-login navigation state: recent pages (both workspaces), the platform's recent-pages limit, and the saved
// views of the account list.
#pragma once

#include "core/router.h"

namespace wb {
void bindNavigationRoutes(Router& router);
}
