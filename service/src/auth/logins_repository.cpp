#include "auth/logins_repository.h"

#include <nlohmann/json.hpp>
#include <soci/soci.h>

#include "core/errors.h"
#include "storage/rows.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::repo {

using storage::boolAt;
using storage::intAt;
using storage::isNull;
using storage::textAt;

namespace {

const char* kLoginColumns =
    "id, username, password_hash, display_name, avatar, kind, tenant_id, enabled, must_change_credentials";

Login loginFrom(const soci::row& r) {
    Login l;
    l.id = textAt(r, 0);
    l.username = textAt(r, 1);
    l.passwordHash = textAt(r, 2);
    l.displayName = textAt(r, 3);
    l.avatar = textAt(r, 4);
    l.kind = textAt(r, 5);
    l.tenantId = textAt(r, 6);
    l.enabled = boolAt(r, 7);
    l.mustChangeCredentials = boolAt(r, 8);
    return l;
}

std::optional<Login> oneLogin(soci::session& sql, const std::string& where, const std::string& value) {
    soci::rowset<soci::row> rows = (sql.prepare << "SELECT " << kLoginColumns << " FROM logins WHERE " << where,
                                    soci::use(value));
    for (auto& r : rows) return loginFrom(r);
    return std::nullopt;
}

std::set<std::string> keySet(const std::string& json) {
    std::set<std::string> out;
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_array())
        for (auto& k : parsed)
            if (k.is_string()) out.insert(k.get<std::string>());
    return out;
}

std::string keyJson(const std::set<std::string>& keys) { return nlohmann::json(keys).dump(); }

const char* kTenantColumns = "id, name, code, enabled, permissions";

Tenant tenantFrom(const soci::row& r) {
    Tenant t;
    t.id = textAt(r, 0);
    t.name = textAt(r, 1);
    t.code = textAt(r, 2);
    t.enabled = boolAt(r, 3);
    if (!isNull(r, 4)) t.permissions = keySet(textAt(r, 4));
    return t;
}

}  // namespace

std::optional<Login> findLoginByUsername(soci::session& sql, const std::string& username) {
    return oneLogin(sql, "username = :v", username);
}

std::optional<Login> findLoginById(soci::session& sql, const std::string& id) { return oneLogin(sql, "id = :v", id); }

void insertLogin(soci::session& sql, const Login& l) {
    long long now = tools::nowMillis();
    int enabled = l.enabled, mustChange = l.mustChangeCredentials;
    soci::indicator tenantInd = l.tenantId.empty() ? soci::i_null : soci::i_ok;
    try {
        sql << "INSERT INTO logins (id, username, password_hash, display_name, avatar, kind, tenant_id, enabled, "
               "must_change_credentials, created_at, updated_at) VALUES (:id, :u, :h, :d, :a, :k, :t, :e, :m, :c, :c2)",
            soci::use(l.id), soci::use(l.username), soci::use(l.passwordHash), soci::use(l.displayName),
            soci::use(l.avatar), soci::use(l.kind), soci::use(l.tenantId, tenantInd), soci::use(enabled),
            soci::use(mustChange), soci::use(now), soci::use(now);
    } catch (const std::exception& e) {
        if (storage::isUniqueViolation(e)) throw errors::conflict("USERNAME_TAKEN", "该登录账号已被使用");
        throw;
    }
}

void updateCredentials(soci::session& sql, const std::string& loginId, const std::string& username,
                       const std::string& passwordHash, bool mustChange) {
    long long now = tools::nowMillis();
    int m = mustChange;
    try {
        sql << "UPDATE logins SET username = :u, password_hash = :h, must_change_credentials = :m, updated_at = :t "
               "WHERE id = :id",
            soci::use(username), soci::use(passwordHash), soci::use(m), soci::use(now), soci::use(loginId);
    } catch (const std::exception& e) {
        if (storage::isUniqueViolation(e)) throw errors::conflict("USERNAME_TAKEN", "该登录账号已被使用");
        throw;
    }
}

void setLoginEnabled(soci::session& sql, const std::string& loginId, bool enabled) {
    long long now = tools::nowMillis();
    int e = enabled;
    sql << "UPDATE logins SET enabled = :e, updated_at = :t WHERE id = :id", soci::use(e), soci::use(now),
        soci::use(loginId);
}

bool anyLoginOfKind(soci::session& sql, const std::string& kind) {
    int count = 0;
    sql << "SELECT COUNT(*) FROM logins WHERE kind = :k", soci::use(kind), soci::into(count);
    return count > 0;
}

std::optional<Tenant> findTenant(soci::session& sql, const std::string& id) {
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT " << kTenantColumns << " FROM tenants WHERE id = :id AND deleted_at IS NULL",
         soci::use(id));
    for (auto& r : rows) return tenantFrom(r);
    return std::nullopt;
}

std::optional<Tenant> findTenantByCode(soci::session& sql, const std::string& code) {
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT " << kTenantColumns << " FROM tenants WHERE code = :c AND deleted_at IS NULL",
         soci::use(code));
    for (auto& r : rows) return tenantFrom(r);
    return std::nullopt;
}

std::optional<Tenant> findTenantByIdOrCode(soci::session& sql, const std::string& ref) {
    auto tenant = findTenant(sql, ref);
    return tenant ? tenant : findTenantByCode(sql, ref);
}

std::vector<Tenant> listTenants(soci::session& sql) {
    std::vector<Tenant> out;
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT " << kTenantColumns << " FROM tenants WHERE deleted_at IS NULL ORDER BY created_at, id");
    for (auto& r : rows) out.push_back(tenantFrom(r));
    return out;
}

void insertTenant(soci::session& sql, const Tenant& t) {
    long long now = tools::nowMillis();
    int enabled = t.enabled;
    std::string permissions = t.permissions ? keyJson(*t.permissions) : std::string();
    soci::indicator ind = t.permissions ? soci::i_ok : soci::i_null;
    sql << "INSERT INTO tenants (id, name, code, enabled, permissions, created_at, updated_at) "
           "VALUES (:id, :n, :c, :e, :p, :t, :t2)",
        soci::use(t.id), soci::use(t.name), soci::use(t.code), soci::use(enabled), soci::use(permissions, ind),
        soci::use(now), soci::use(now);
}

void setTenantEnabled(soci::session& sql, const std::string& tenantId, bool enabled) {
    long long now = tools::nowMillis();
    int e = enabled;
    sql << "UPDATE tenants SET enabled = :e, updated_at = :t WHERE id = :id", soci::use(e), soci::use(now),
        soci::use(tenantId);
}

std::optional<Company> findCompany(soci::session& sql, const std::string& tenantId) {
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT name, short_name, logo, contact, phone, address, intro FROM companies "
                        "WHERE tenant_id = :t",
         soci::use(tenantId));
    for (auto& r : rows)
        return Company{textAt(r, 0), textAt(r, 1), textAt(r, 2), textAt(r, 3), textAt(r, 4), textAt(r, 5), textAt(r, 6)};
    return std::nullopt;
}

void upsertCompany(soci::session& sql, const std::string& tenantId, const Company& c) {
    long long now = tools::nowMillis();
    sql << "INSERT INTO companies (tenant_id, name, short_name, logo, contact, phone, address, intro, updated_at) "
           "VALUES (:t, :n, :s, :l, :c, :p, :a, :i, :u) ON CONFLICT (tenant_id) DO UPDATE SET name = excluded.name, "
           "short_name = excluded.short_name, logo = excluded.logo, contact = excluded.contact, "
           "phone = excluded.phone, address = excluded.address, intro = excluded.intro, updated_at = excluded.updated_at",
        soci::use(tenantId), soci::use(c.name), soci::use(c.shortName), soci::use(c.logo), soci::use(c.contact),
        soci::use(c.phone), soci::use(c.address), soci::use(c.intro), soci::use(now);
}

long long nextCounter(soci::session& sql, const std::string& name, long long start) {
    sql << "INSERT INTO counters (name, value) VALUES (:n, :v) ON CONFLICT (name) DO NOTHING", soci::use(name),
        soci::use(start);
    long long value = 0;
    sql << "UPDATE counters SET value = value + 1 WHERE name = :n RETURNING value", soci::use(name), soci::into(value);
    return value;
}

std::vector<Membership> membershipsOf(soci::session& sql, const std::string& loginId) {
    std::vector<Membership> out;
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT tenant_id, is_admin, role_ids FROM memberships WHERE login_id = :l ORDER BY created_at",
         soci::use(loginId));
    for (auto& r : rows) {
        Membership m;
        m.loginId = loginId;
        m.tenantId = textAt(r, 0);
        m.isAdmin = boolAt(r, 1);
        for (auto& k : keySet(textAt(r, 2))) m.roleIds.push_back(k);
        out.push_back(std::move(m));
    }
    return out;
}

void upsertMembership(soci::session& sql, const Membership& m) {
    long long now = tools::nowMillis();
    int admin = m.isAdmin;
    std::string roles = nlohmann::json(m.roleIds).dump();
    sql << "INSERT INTO memberships (login_id, tenant_id, is_admin, role_ids, created_at) VALUES (:l, :t, :a, :r, :c) "
           "ON CONFLICT (login_id, tenant_id) DO UPDATE SET is_admin = excluded.is_admin, role_ids = excluded.role_ids",
        soci::use(m.loginId), soci::use(m.tenantId), soci::use(admin), soci::use(roles), soci::use(now);
}

std::vector<Role> tenantRoles(soci::session& sql, const std::string& tenantId) {
    std::vector<Role> out;
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT id, name, description, enabled, permissions FROM tenant_roles WHERE tenant_id = :t "
                        "ORDER BY sort_order, created_at",
         soci::use(tenantId));
    for (auto& r : rows) out.push_back({textAt(r, 0), textAt(r, 1), textAt(r, 2), boolAt(r, 3), keySet(textAt(r, 4))});
    return out;
}

void insertTenantRole(soci::session& sql, const std::string& tenantId, const Role& role, int order) {
    long long now = tools::nowMillis();
    int enabled = role.enabled;
    std::string permissions = keyJson(role.permissions);
    sql << "INSERT INTO tenant_roles (tenant_id, id, name, description, enabled, permissions, sort_order, created_at) "
           "VALUES (:t, :id, :n, :d, :e, :p, :o, :c)",
        soci::use(tenantId), soci::use(role.id), soci::use(role.name), soci::use(role.description), soci::use(enabled),
        soci::use(permissions), soci::use(order), soci::use(now);
}

std::vector<Role> platformRoles(soci::session& sql) {
    std::vector<Role> out;
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT id, name, enabled, permissions FROM platform_roles ORDER BY sort_order, created_at");
    for (auto& r : rows) out.push_back({textAt(r, 0), textAt(r, 1), "", boolAt(r, 2), keySet(textAt(r, 3))});
    return out;
}

void insertPlatformRole(soci::session& sql, const Role& role, int order) {
    long long now = tools::nowMillis();
    int enabled = role.enabled;
    std::string permissions = keyJson(role.permissions);
    sql << "INSERT INTO platform_roles (id, name, enabled, permissions, sort_order, created_at) "
           "VALUES (:id, :n, :e, :p, :o, :c)",
        soci::use(role.id), soci::use(role.name), soci::use(enabled), soci::use(permissions), soci::use(order),
        soci::use(now);
}

}  // namespace wb::repo
