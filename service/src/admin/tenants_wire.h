// Tenant records as the tenant page receives them.
#pragma once

#include <nlohmann/json.hpp>

#include "admin/tenants.h"

namespace wb::tenants {

// {id, name, code, enabled, customerService, bindingCode, permissions?, loginUsername, isSuperAdmin}:
// permissions is left out when the tenant holds the whole catalogue.
nlohmann::json toJson(const TenantRecord& tenant);
// {id, name, code, deletedAt, deletedBy}.
nlohmann::json deletedJson(const TenantRecord& tenant);

}  // namespace wb::tenants
