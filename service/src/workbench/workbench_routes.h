// The tenant workbench's calls.
#pragma once

#include "core/router.h"

namespace wb {
void bindWorkbenchRoutes(Router& router);
}
