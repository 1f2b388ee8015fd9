// Who may do what with a login: the verdicts the user lists carry (canEdit, canResetPassword, ...) and the
// rules the writes apply, in one place so that the list never offers what the service would refuse.
// Pure functions over the caller and the records: no storage.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "auth/records.h"
#include "core/context.h"

namespace wb::organization {

// A login's standing that the verdicts look at.
struct LoginFacts {
    std::string id;
    std::string kind;
    std::string tenantId;                // tenant logins
    std::set<std::string> effectiveKeys;  // employees: what their roles grant in their tenant
};

// Platform workspace.
bool canCreateLogins(const Principal& who);
bool canEditLogin(const Principal& who, const LoginFacts& row);
bool canResetPassword(const Principal& who, const LoginFacts& row);
// Linking a platform login to a tenant gives that tenant's records to it, so only those who may enter tenants
// themselves may do it.
bool canLinkTenants(const Principal& who);
bool canManageMembership(const Principal& who, const LoginFacts& row);
// A platform role may be handed out by someone who holds at least what it grants.
bool canAssignPlatformRole(const Principal& who, const Role& role);

// Tenant workspace: administrators manage every employee; a member holding users.manage through a role only
// those whose roles grant nothing beyond its own keys, and hands out only such roles.
bool canManageEmployee(const Principal& who, const std::set<std::string>& employeeKeys);
bool canAssignTenantRole(const Principal& who, const std::set<std::string>& roleKeys);

// What a set of tenant roles grants in the caller's tenant (enabled roles only, within the tenant's scope).
std::set<std::string> tenantRoleKeys(const std::set<std::string>& tenantScope, const std::vector<Role>& roles,
                                     const std::vector<std::string>& roleIds);

// The membership a platform login has in a tenant, as the lists show it: {tenantId, roleId}.
struct TenantLink {
    std::string tenantId;
    std::string roleId;  // "tenant_admin" or a tenant role id
};
TenantLink linkOf(const Membership& m);
Membership membershipOf(const std::string& loginId, const TenantLink& link);

inline constexpr const char* kTenantAdminRole = "tenant_admin";

}  // namespace wb::organization
