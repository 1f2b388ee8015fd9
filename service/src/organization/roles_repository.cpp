/*
 * Stores and loads the roles of tenants and of the platform, two tables with the same pattern. A
 * role's permission keys live in one column as a JSON array, converted by keySet and keyJson.
 * Changes to an existing role that bear on identity or rights also call markAccessChanged on the
 * same session, so the mark belongs to the same unit of work as the change. Lists are ordered by
 * sort_order, then by creation time and id, which keeps the order stable when positions are equal.
 */
#include "organization/roles_repository.h"

#include <nlohmann/json.hpp>
#include <soci/soci.h>

#include <algorithm>

#include "auth/logins_repository.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::roles {

using storage::Row;
using storage::Sql;

namespace {

// Text that does not parse, or is no array, gives an empty set instead of an exception, so such a
// role grants nothing. Entries that are not strings are skipped and repeated ones collapse.
std::set<std::string> keySet(const std::string& json) {
    std::set<std::string> out;
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_array())
        for (auto& k : parsed)
            if (k.is_string()) out.insert(k.get<std::string>());
    return out;
}

// A set is sorted, so equal sets always give the same text; an empty one becomes an empty array.
std::string keyJson(const std::set<std::string>& keys) { return nlohmann::json(keys).dump(); }

// Must name every column that tenantRoleFrom reads; both queries that load tenant roles select
// through it.
const char* kTenantColumns = "id, name, description, enabled, permissions, source_default_id";

Role tenantRoleFrom(const Row& r) {
    Role role{r.text("id"), r.text("name"), r.text("description"), r.flag("enabled"), keySet(r.text("permissions"))};
    role.sourceDefaultId = r.text("source_default_id");
    return role;
}

const char* kPlatformColumns = "id, name, enabled, permissions, system_role";

Role platformRoleFrom(const Row& r) {
    // The description is left empty because the platform columns have none; the slot must still be
    // filled, since the values are given by position.
    Role role{r.text("id"), r.text("name"), "", r.flag("enabled"), keySet(r.text("permissions"))};
    role.systemRole = r.text("system_role");
    return role;
}

// The condition shared by every statement that addresses one tenant role. It always includes the
// tenant, so a role id from another tenant matches no row.
Sql tenantRole(const std::string& tenantId, const std::string& id) {
    Sql where("tenant_id = ");
    where.bind(tenantId).text(" AND id = ").bind(id);
    return where;
}

}  // namespace

std::vector<Role> tenantRoles(soci::session& sql, const std::string& tenantId) {
    return storage::all(sql,
                        Sql("SELECT ").text(kTenantColumns).text(" FROM tenant_roles WHERE tenant_id = ").bind(tenantId)
                            .text(" ORDER BY sort_order, created_at, id"),
                        tenantRoleFrom);
}

std::optional<Role> findTenantRole(soci::session& sql, const std::string& tenantId, const std::string& id) {
    return storage::one(sql, Sql("SELECT ").text(kTenantColumns).text(" FROM tenant_roles WHERE ").append(tenantRole(tenantId, id)),
                        tenantRoleFrom);
}

void insertTenantRole(soci::session& sql, const std::string& tenantId, const Role& role, int order) {
    auto now = tools::nowMillis();
    storage::insert(sql, "tenant_roles",
                    {{"tenant_id", tenantId},
                     {"id", role.id},
                     {"name", role.name},
                     {"description", role.description},
                     {"enabled", role.enabled ? 1 : 0},
                     {"permissions", keyJson(role.permissions)},
                     {"sort_order", order},
                     {"source_default_id", role.sourceDefaultId},
                     {"created_at", now},
                     {"updated_at", now}});
}

int nextTenantRoleOrder(soci::session& sql, const std::string& tenantId) {
    // One past the highest position in this tenant: 1 when it has no roles, 8 when the highest is
    // 7. Gaps left by deleted roles are not filled.
    return static_cast<int>(
        storage::scalar(sql, Sql("SELECT COALESCE(MAX(sort_order), 0) + 1 AS n FROM tenant_roles WHERE tenant_id = ").bind(tenantId)));
}

bool updateTenantRoleInfo(soci::session& sql, const std::string& tenantId, const std::string& id,
                          const std::string& name, const std::string& description) {
    // False means no role of this tenant has the id, and then nothing is marked as changed.
    bool changed = storage::update(sql, "tenant_roles",
                                   {{"name", name}, {"description", description}, {"updated_at", tools::nowMillis()}},
                                   tenantRole(tenantId, id)) == 1;
    // Role names travel in the identity record.
    if (changed) repo::markAccessChanged(sql);
    return changed;
}

bool setTenantRoleEnabled(soci::session& sql, const std::string& tenantId, const std::string& id, bool enabled) {
    bool changed = storage::update(sql, "tenant_roles", {{"enabled", enabled ? 1 : 0}, {"updated_at", tools::nowMillis()}},
                                   tenantRole(tenantId, id)) == 1;
    if (changed) repo::markAccessChanged(sql);
    return changed;
}

void setTenantRolePermissions(soci::session& sql, const std::string& tenantId, const std::string& id,
                              const std::set<std::string>& keys) {
    // Replaces the whole set, so the caller passes the final keys, not a difference. There is no
    // result to tell whether the role existed; a caller that needs to know looks it up first.
    storage::update(sql, "tenant_roles", {{"permissions", keyJson(keys)}, {"updated_at", tools::nowMillis()}},
                    tenantRole(tenantId, id));
    repo::markAccessChanged(sql);
}

bool deleteTenantRole(soci::session& sql, const std::string& tenantId, const std::string& id) {
    // Removes the row itself, without looking at whether memberships still list the role;
    // tenantRoleAssigned answers that.
    bool removed = storage::exec(sql, Sql("DELETE FROM tenant_roles WHERE ").append(tenantRole(tenantId, id))) == 1;
    if (removed) repo::markAccessChanged(sql);
    return removed;
}

void setTenantRoleOrder(soci::session& sql, const std::string& tenantId, const std::vector<std::string>& ids) {
    auto now = tools::nowMillis();
    // Positions start at 1: for b, a the role b gets 1 and a gets 2. An id that matches no role
    // uses up its number without effect, and roles missing from the list keep their old position,
    // which may then equal a new one.
    for (std::size_t i = 0; i < ids.size(); ++i)
        storage::update(sql, "tenant_roles", {{"sort_order", static_cast<std::int64_t>(i + 1)}, {"updated_at", now}},
                        tenantRole(tenantId, ids[i]));
}

bool tenantRoleAssigned(soci::session& sql, const std::string& tenantId, const std::string& id) {
    // Role ids sit in a list inside each membership, so the tenant's memberships are loaded and
    // searched here, stopping at the first match.
    for (const auto& m : repo::membershipsIn(sql, tenantId))
        if (std::find(m.roleIds.begin(), m.roleIds.end(), id) != m.roleIds.end()) return true;
    return false;
}

std::vector<Role> platformRoles(soci::session& sql) {
    return storage::all(sql, Sql("SELECT ").text(kPlatformColumns).text(" FROM platform_roles ORDER BY sort_order, created_at, id"),
                        platformRoleFrom);
}

std::optional<Role> findPlatformRole(soci::session& sql, const std::string& id) {
    return storage::one(sql, Sql("SELECT ").text(kPlatformColumns).text(" FROM platform_roles WHERE id = ").bind(id),
                        platformRoleFrom);
}

void insertPlatformRole(soci::session& sql, const Role& role, int order) {
    auto now = tools::nowMillis();
    // The only write here that sets system_role; the updates below leave it as it was inserted.
    storage::insert(sql, "platform_roles",
                    {{"id", role.id},
                     {"name", role.name},
                     {"enabled", role.enabled ? 1 : 0},
                     {"permissions", keyJson(role.permissions)},
                     {"sort_order", order},
                     {"system_role", role.systemRole},
                     {"created_at", now},
                     {"updated_at", now}});
}

int nextPlatformRoleOrder(soci::session& sql) {
    return static_cast<int>(storage::scalar(sql, Sql("SELECT COALESCE(MAX(sort_order), 0) + 1 AS n FROM platform_roles")));
}

bool updatePlatformRoleInfo(soci::session& sql, const std::string& id, const std::string& name, bool enabled) {
    // Name and enabled are saved together, so a caller that changes one must pass the current
    // value of the other.
    bool changed = storage::update(sql, "platform_roles",
                                   {{"name", name}, {"enabled", enabled ? 1 : 0}, {"updated_at", tools::nowMillis()}},
                                   Sql("id = ").bind(id)) == 1;
    if (changed) repo::markAccessChanged(sql);
    return changed;
}

void setPlatformRolePermissions(soci::session& sql, const std::string& id, const std::set<std::string>& keys) {
    // Like its tenant counterpart, this replaces the full set and reports nothing back.
    storage::update(sql, "platform_roles", {{"permissions", keyJson(keys)}, {"updated_at", tools::nowMillis()}},
                    Sql("id = ").bind(id));
    repo::markAccessChanged(sql);
}

}  // namespace wb::roles
