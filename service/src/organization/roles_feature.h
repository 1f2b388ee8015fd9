// Roles of both workspaces, tenant scopes and the defaults given to new tenants.
#pragma once

#include "core/feature.h"

namespace wb::roles {

Feature feature();

// Bound by feature(): the role editors (roles_routes.cpp) and the scope editors (roles_scope_routes.cpp).
void bindRoleRoutes(Router& r);
void bindScopeRoutes(Router& r);

}  // namespace wb::roles
