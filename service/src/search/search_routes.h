// Quick search of both workspaces.
#pragma once

#include "core/router.h"

namespace wb {
void bindSearchRoutes(Router& router);
}
