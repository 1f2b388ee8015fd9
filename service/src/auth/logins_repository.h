// Logins, tenants, company cards, memberships and roles. Every function runs on the session it is given, so
// callers compose them inside one Storage::write transaction.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "auth/records.h"
#include "core/quick_search.h"
#include "storage/sql.h"

namespace soci {
class session;
}

namespace wb::repo {

std::optional<Login> findLoginByUsername(soci::session& sql, const std::string& username);
std::optional<Login> findLoginById(soci::session& sql, const std::string& id);
// Throws ApiError 409 USERNAME_TAKEN when the name is in use.
void insertLogin(soci::session& sql, const Login& login);
void updateCredentials(soci::session& sql, const std::string& loginId, const std::string& username,
                       const std::string& passwordHash, bool mustChange);
void setLoginEnabled(soci::session& sql, const std::string& loginId, bool enabled);
bool anyLoginOfKind(soci::session& sql, const std::string& kind);
// The tenant's own logins (its administrators and employees), oldest first.
std::vector<Login> loginsOfTenant(soci::session& sql, const std::string& tenantId);
// Tenant id → user name of its first administrator login.
std::map<std::string, std::string> firstAdministrators(soci::session& sql);
// Quick search over the tenant's administrators and employees by display name or user name: every match counts
// into group.total; each is called for the first few, those whose display or user name is the whole text first,
// then by display name and user name.
void searchTenantPeople(soci::session& sql, const std::string& tenantId, const SearchQuery& q, SearchGroup& group,
                        const std::function<void(const Login&)>& each);

// Not deleted; enabled or not.
std::optional<Tenant> findTenant(soci::session& sql, const std::string& id);
std::optional<Tenant> findTenantByCode(soci::session& sql, const std::string& code);
// Operators name a tenant by its id or by its code.
std::optional<Tenant> findTenantByIdOrCode(soci::session& sql, const std::string& ref);
// Every tenant that is not deleted, in creation order.
std::vector<Tenant> listTenants(soci::session& sql);
// The ids of the tenants not deleted, as a subquery for another owner's statement ("... IN (" + this + ")"), so
// a reader over every tenant binds no list that grows with the platform.
storage::Sql liveTenantIds();
long long countEnabledTenants(soci::session& sql);
void insertTenant(soci::session& sql, const Tenant& tenant);
void setTenantEnabled(soci::session& sql, const std::string& tenantId, bool enabled);
std::optional<Company> findCompany(soci::session& sql, const std::string& tenantId);
void upsertCompany(soci::session& sql, const std::string& tenantId, const Company& company);

// Next value of a named counter, starting at start + 1.
long long nextCounter(soci::session& sql, const std::string& name, long long start);

std::vector<Membership> membershipsOf(soci::session& sql, const std::string& loginId);
// Marks the access change itself, like every write that changes what a login holds.
void upsertMembership(soci::session& sql, const Membership& membership);

// Signed-in identities are cached (IdentityCache) under a key that includes this version, so every write that
// can change what a login holds or sees of its workspace (roles, scopes, memberships, tenants, the catalogue
// lock) calls it in its transaction, and the affected sessions are recomputed on their very next request.
void markAccessChanged(soci::session& sql);

// Kept for the callers that seed logins; the role records belong to organization/roles_repository.h.
std::vector<Role> tenantRoles(soci::session& sql, const std::string& tenantId);
void insertTenantRole(soci::session& sql, const std::string& tenantId, const Role& role, int order);
std::vector<Role> platformRoles(soci::session& sql);
void insertPlatformRole(soci::session& sql, const Role& role, int order);

// Managing logins from the staff pages.
// Every login, oldest first; and the logins of one tenant (its administrators and employees).
std::vector<Login> listLogins(soci::session& sql);
std::vector<Login> tenantLogins(soci::session& sql, const std::string& tenantId);
// Every membership; and the memberships in one tenant ("" = the platform).
std::vector<Membership> allMemberships(soci::session& sql);
std::vector<Membership> membershipsIn(soci::session& sql, const std::string& tenantId);
void removeMembership(soci::session& sql, const std::string& loginId, const std::string& tenantId);
// Throws ApiError 409 USERNAME_TAKEN when the name is in use by another login.
void updateLogin(soci::session& sql, const std::string& loginId, const std::string& username,
                 const std::string& displayName, bool enabled);
void setPasswordHash(soci::session& sql, const std::string& loginId, const std::string& passwordHash);

}  // namespace wb::repo
