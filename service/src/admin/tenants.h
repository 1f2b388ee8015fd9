// Tenant companies as the platform manages them: their records, and creating one with its first administrator.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace wb::tenants {

struct TenantRecord {
    std::string id;
    std::string name;
    std::string code;
    bool enabled = true;
    bool customerService = false;
    std::string bindingCode;
    std::optional<std::set<std::string>> permissions;  // nullopt: the whole catalogue
    std::string loginUsername;                         // the first administrator's login
    std::int64_t deletedAt = 0;
    std::string deletedBy;
};

struct NewTenant {
    std::string name;
    std::string adminUsername;
    std::string adminPasswordHash;
    std::string adminDisplayName;
    std::string contactName;
    std::string phone;
    bool enabled = true;
    bool customerService = false;
};

struct Created {
    std::string tenantId;
    std::string code;
    std::string loginId;
};

// One transaction's worth, on the caller's session: the tenant (next serial code, a binding code, the default
// administrator scope), its company card, its administrator login and membership, and a copy of every default
// role. Registration, the operator's command and the tenant page all create tenants through here. Throws
// ApiError 409 USERNAME_TAKEN when the administrator's name is in use.
Created createWithAdmin(soci::session& sql, const NewTenant& tenant);

// 10 characters of upper-case letters and digits without look-alikes (no 0/O, 1/I).
std::string newBindingCode();

std::vector<TenantRecord> listActive(soci::session& sql);
std::vector<TenantRecord> listDeleted(soci::session& sql);
std::optional<TenantRecord> findActive(soci::session& sql, const std::string& id);
std::optional<TenantRecord> findDeleted(soci::session& sql, const std::string& id);

void rename(soci::session& sql, const std::string& id, const std::string& name);
void setEnabled(soci::session& sql, const std::string& id, bool enabled);
// Switching the integration on gives a tenant without a binding code its code.
void setCustomerService(soci::session& sql, const std::string& id, bool on);
void setScope(soci::session& sql, const std::string& id, const std::set<std::string>& keys);

// Moves the tenant to the deleted list and signs its own logins out everywhere.
void markDeleted(soci::session& sql, const std::string& id, const std::string& deletedBy, std::int64_t now);
// Removes every row that belongs to the tenant from every table of the schema, but the operation log. The
// tables are found in the schema itself, so a table added later is covered as long as its rows carry the
// tenant in tenant_id, or one of the tenant's logins in login_id.
void purge(soci::session& sql, const std::string& id);

}  // namespace wb::tenants
