// Operator verbs over logins and tenants (create-tenant, create-employee, create-platform-user, disable-login,
// enable-login, disable-tenant, enable-tenant, revoke-sessions).
#pragma once

#include <vector>

#include "core/feature.h"

namespace wb::auth {
std::vector<AdminVerb> adminVerbs();
}
