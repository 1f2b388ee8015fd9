/*
 * Decides what a caller may do with a login, a membership or a role, by comparing the caller's
 * workspace and keys with the facts of the record. The broader verdicts build on narrower ones:
 * managing a membership requires editing the login, which requires creating logins. The last
 * functions convert between stored memberships and the single tenant and role pair the pages use.
 */
#include "organization/users.h"

#include <algorithm>

#include "platform/permissions.h"

namespace wb::organization {

namespace {
bool platform(const Principal& who) { return who.workspace == "platform"; }
// std::includes needs both ranges sorted alike, which std::set guarantees. An empty keys is always
// within, so an employee without roles is manageable by any holder of users.manage.
bool within(const std::set<std::string>& keys, const std::set<std::string>& held) {
    return std::includes(held.begin(), held.end(), keys.begin(), keys.end());
}
}  // namespace

bool canCreateLogins(const Principal& who) { return platform(who) && who.holds("platform.users.manage"); }

bool canEditLogin(const Principal& who, const LoginFacts& row) {
    // One's own login is kept in the personal center, which asks for the current password.
    return canCreateLogins(who) && row.kind != loginKind::superAdmin && row.id != who.loginId;
}

bool canResetPassword(const Principal& who, const LoginFacts& row) {
    // Comes first, so one's own password is refused in either workspace, even to a super
    // administrator.
    if (row.id == who.loginId) return false;
    if (platform(who)) return who.holds("platform.users.reset-password") && row.kind != loginKind::superAdmin;
    return row.kind == loginKind::employee && row.tenantId == who.tenantId && who.holds("users.manage") &&
           canManageEmployee(who, row.effectiveKeys);
}

bool canLinkTenants(const Principal& who) {
    return platform(who) && (who.isSuperAdmin || who.holds("platform.tenant.enter"));
}

bool canManageMembership(const Principal& who, const LoginFacts& row) {
    return row.kind == loginKind::platformUser && canEditLogin(who, row) && canLinkTenants(who);
}

bool canAssignPlatformRole(const Principal& who, const Role& role) {
    // Ahead of the super administrator shortcut: a disabled role is handed out by nobody.
    if (!role.enabled) return false;
    if (who.isSuperAdmin) return true;
    // Compares the effective keys, not the stored ones. A role that comes to {a, b} is refused to
    // a caller holding just {a}.
    return within(permissions::platformEffective(false, role.permissions), who.permissions);
}

bool canManageEmployee(const Principal& who, const std::set<std::string>& employeeKeys) {
    if (!who.holds("users.manage")) return false;
    return who.isAdmin || within(employeeKeys, who.permissions);
}

bool canAssignTenantRole(const Principal& who, const std::set<std::string>& roleKeys) {
    return canManageEmployee(who, roleKeys);
}

std::set<std::string> tenantRoleKeys(const std::set<std::string>& tenantScope, const std::vector<Role>& roles,
                                     const std::vector<std::string>& roleIds) {
    std::set<std::string> granted;
    // Ids that match no role, or a disabled one, add nothing. The union of the rest is then cut to
    // the tenant's scope.
    for (const auto& id : roleIds)
        for (const auto& r : roles)
            if (r.id == id && r.enabled) granted.insert(r.permissions.begin(), r.permissions.end());
    return permissions::tenantEffective(tenantScope, false, granted);
}

TenantLink linkOf(const Membership& m) {
    // The flag and the reserved role id both mean administrator, and either outranks other roles.
    // Otherwise the first role stands for the membership.
    if (m.isAdmin) return {m.tenantId, kTenantAdminRole};
    for (const auto& r : m.roleIds)
        if (r == kTenantAdminRole) return {m.tenantId, kTenantAdminRole};
    return {m.tenantId, m.roleIds.empty() ? std::string() : m.roleIds.front()};
}

Membership membershipOf(const std::string& loginId, const TenantLink& link) {
    if (link.roleId == kTenantAdminRole) return {loginId, link.tenantId, true, {}};
    return {loginId, link.tenantId, false, {link.roleId}};
}

}  // namespace wb::organization
