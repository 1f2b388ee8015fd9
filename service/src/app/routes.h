// Every resource file's route table. Adding a resource: write src/<subsystem>/<resource>_routes.cpp beginning
// with its bind function, declare the function here, and call it from bindAllRoutes in routes.cpp.
#pragma once

#include "core/router.h"

namespace wb {

void bindAuthRoutes(Router& router);
void bindPublicRoutes(Router& router);
void bindRegistrationRoutes(Router& router);

void bindAllRoutes(Router& router);

}  // namespace wb
