// Tenant roles and platform roles as stored. Every function runs on the session it is given, so callers compose
// them inside one transaction. Writes that can change what a signed-in login holds mark the access change, so
// cached identities are recomputed on their next request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "auth/records.h"

namespace soci {
class session;
}

namespace wb::roles {

// In display order.
std::vector<Role> tenantRoles(soci::session& sql, const std::string& tenantId);
std::optional<Role> findTenantRole(soci::session& sql, const std::string& tenantId, const std::string& id);
void insertTenantRole(soci::session& sql, const std::string& tenantId, const Role& role, int order);
// The order a role appended after every existing one gets.
int nextTenantRoleOrder(soci::session& sql, const std::string& tenantId);
// false when the tenant has no such role.
bool updateTenantRoleInfo(soci::session& sql, const std::string& tenantId, const std::string& id,
                          const std::string& name, const std::string& description);
bool setTenantRoleEnabled(soci::session& sql, const std::string& tenantId, const std::string& id, bool enabled);
void setTenantRolePermissions(soci::session& sql, const std::string& tenantId, const std::string& id,
                              const std::set<std::string>& keys);
bool deleteTenantRole(soci::session& sql, const std::string& tenantId, const std::string& id);
// Gives the roles the positions of ids, in that order.
void setTenantRoleOrder(soci::session& sql, const std::string& tenantId, const std::vector<std::string>& ids);
// Whether any membership of the tenant still names the role.
bool tenantRoleAssigned(soci::session& sql, const std::string& tenantId, const std::string& id);

// In display order.
std::vector<Role> platformRoles(soci::session& sql);
std::optional<Role> findPlatformRole(soci::session& sql, const std::string& id);
void insertPlatformRole(soci::session& sql, const Role& role, int order);
int nextPlatformRoleOrder(soci::session& sql);
bool updatePlatformRoleInfo(soci::session& sql, const std::string& id, const std::string& name, bool enabled);
void setPlatformRolePermissions(soci::session& sql, const std::string& id, const std::set<std::string>& keys);

}  // namespace wb::roles
