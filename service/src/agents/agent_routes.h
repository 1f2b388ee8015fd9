// Login-machine status for the header of both workspaces.
#pragma once

#include "core/router.h"

namespace wb {
void bindAgentRoutes(Router& router);
}
