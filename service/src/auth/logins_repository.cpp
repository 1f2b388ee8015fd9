/*
 * Reads and writes logins, tenants, companies, memberships and named counters, and forwards role
 * calls to the roles repository. Rows become records through the ...From functions, each paired
 * with a column list; values are bound, while table and column names are fixed text. Tenant reads
 * skip rows with deleted_at set. Tenant enabling and membership writes also raise the
 * access_version counter through markAccessChanged, whereas login writes move the login's
 * updated_at instead; cached identities depend on both signals.
 */
#include "auth/logins_repository.h"

#include <nlohmann/json.hpp>
#include <soci/soci.h>

#include "core/errors.h"
#include "organization/roles_repository.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::repo {

using storage::Row;
using storage::Sql;

namespace {

// Must name every column loginFrom reads; a new Login field needs a change in both places and in
// insertLogin.
const char* kLoginColumns =
    "id, username, password_hash, display_name, avatar, kind, tenant_id, enabled, must_change_credentials";

Login loginFrom(const Row& r) {
    Login l;
    l.id = r.text("id");
    l.username = r.text("username");
    l.passwordHash = r.text("password_hash");
    l.displayName = r.text("display_name");
    l.avatar = r.text("avatar");
    l.kind = r.text("kind");
    l.tenantId = r.text("tenant_id");
    l.enabled = r.flag("enabled");
    l.mustChangeCredentials = r.flag("must_change_credentials");
    return l;
}

// Parsing runs with exceptions off, so malformed text yields a value that is not an array and thus
// an empty set. Non-string elements are skipped and duplicates merge: ["a", 3, "a"] gives {"a"}.
std::set<std::string> keySet(const std::string& json) {
    std::set<std::string> out;
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_array())
        for (auto& k : parsed)
            if (k.is_string()) out.insert(k.get<std::string>());
    return out;
}

// An empty set is written as [], which reads back as an empty set and so stays distinct from a
// NULL column.
std::string keyJson(const std::set<std::string>& keys) { return nlohmann::json(keys).dump(); }

const char* kTenantColumns = "id, name, code, enabled, permissions";

Tenant tenantFrom(const Row& r) {
    Tenant t;
    t.id = r.text("id");
    t.name = r.text("name");
    t.code = r.text("code");
    t.enabled = r.flag("enabled");
    // NULL leaves permissions unset, which tenantStanding reads as the full scope. Text that
    // cannot be parsed gives an empty set instead, so a damaged value grants nothing extra.
    if (auto p = r.optionalText("permissions")) t.permissions = keySet(*p);
    return t;
}

// The column is pasted into the statement as text and only the value is bound, so column must be a
// literal from this code and not come from input.
std::optional<Login> oneLogin(soci::session& sql, const char* column, const std::string& value) {
    return storage::one(sql, Sql("SELECT ").text(kLoginColumns).text(" FROM logins WHERE ").text(column).text(" = ").bind(value),
                        loginFrom);
}

// As with oneLogin, column must be a literal. The deleted_at condition makes a deleted tenant look
// absent to every lookup by id or code.
std::optional<Tenant> oneTenant(soci::session& sql, const char* column, const std::string& value) {
    return storage::one(sql,
                        Sql("SELECT ").text(kTenantColumns).text(" FROM tenants WHERE ").text(column).text(" = ").bind(value)
                            .text(" AND deleted_at IS NULL"),
                        tenantFrom);
}

// User names are unique across the platform.
template <class F>
void refusingTakenNames(F&& f) {
    // An ApiError passes through unchanged, and other failures are rethrown with their own type.
    // Every unique violation inside f is reported as usernameTaken, so f should hold nothing but
    // the write of a login row.
    try {
        f();
    } catch (const ApiError&) {
        throw;
    } catch (const std::exception& e) {
        if (storage::isUniqueViolation(e)) throw ApiError(codes::usernameTaken);
        throw;
    }
}

}  // namespace

std::optional<Login> findLoginByUsername(soci::session& sql, const std::string& username) {
    return oneLogin(sql, "username", username);
}

std::optional<Login> findLoginById(soci::session& sql, const std::string& id) { return oneLogin(sql, "id", id); }

void insertLogin(soci::session& sql, const Login& l) {
    // Taken once, so created_at and updated_at are equal on a new row.
    auto now = tools::nowMillis();
    // A platform login has no tenant: its empty id is stored as NULL, which firstAdministrators
    // filters out.
    refusingTakenNames([&] {
        storage::insert(sql, "logins",
                        {{"id", l.id},
                         {"username", l.username},
                         {"password_hash", l.passwordHash},
                         {"display_name", l.displayName},
                         {"avatar", l.avatar},
                         {"kind", l.kind},
                         {"tenant_id", l.tenantId.empty() ? storage::Value(storage::Null{}) : storage::Value(l.tenantId)},
                         {"enabled", l.enabled ? 1 : 0},
                         {"must_change_credentials", l.mustChangeCredentials ? 1 : 0},
                         {"created_at", now},
                         {"updated_at", now}});
    });
}

// Sets name, hash and the must-change flag in one statement, so they cannot be seen half changed.
// Moving updated_at is what makes cached identities of this login miss. An unknown id changes
// nothing.
void updateCredentials(soci::session& sql, const std::string& loginId, const std::string& username,
                       const std::string& passwordHash, bool mustChange) {
    refusingTakenNames([&] {
        storage::update(sql, "logins",
                        {{"username", username},
                         {"password_hash", passwordHash},
                         {"must_change_credentials", mustChange ? 1 : 0},
                         {"updated_at", tools::nowMillis()}},
                        Sql("id = ").bind(loginId));
    });
}

// Touches only the login row; memberships stay, so enabling the login again restores its former
// roles.
void setLoginEnabled(soci::session& sql, const std::string& loginId, bool enabled) {
    storage::update(sql, "logins", {{"enabled", enabled ? 1 : 0}, {"updated_at", tools::nowMillis()}}, Sql("id = ").bind(loginId));
}

// Takes disabled logins into account as well, since only the kind is tested.
bool anyLoginOfKind(soci::session& sql, const std::string& kind) {
    return storage::exists(sql, Sql("SELECT 1 FROM logins WHERE kind = ").bind(kind));
}

// Disabled logins are included. The id settles the order of logins created in the same
// millisecond.
std::vector<Login> loginsOfTenant(soci::session& sql, const std::string& tenantId) {
    return storage::all(sql,
                        Sql("SELECT ").text(kLoginColumns).text(" FROM logins WHERE tenant_id = ").bind(tenantId)
                            .text(" ORDER BY created_at, id"),
                        loginFrom);
}

// Maps each tenant id to the user name of its earliest administrator by letting later rows
// overwrite earlier ones. If T1 has b created at 20 and a created at 10, b is stored first and
// then replaced by a. Tenants without an administrator have no key.
std::map<std::string, std::string> firstAdministrators(soci::session& sql) {
    std::map<std::string, std::string> out;
    storage::each(sql,
                  Sql("SELECT tenant_id, username FROM logins WHERE kind = ").bind(loginKind::tenantAdmin)
                      .text(" AND tenant_id IS NOT NULL ORDER BY created_at DESC, id DESC"),
                  [&](const Row& r) { out[r.text("tenant_id")] = r.text("username"); });  // the oldest is written last
    return out;
}

// Builds the FROM and WHERE part once and hands it to quick_search::fill with the columns and
// order kept apart. The kind condition limits hits to administrators and employees of this tenant,
// and each row reaches the caller as a Login.
void searchTenantPeople(soci::session& sql, const std::string& tenantId, const SearchQuery& q, SearchGroup& group,
                        const std::function<void(const Login&)>& each) {
    Sql from(" FROM logins WHERE tenant_id = ");
    from.bind(tenantId).text(" AND kind IN (").bind(loginKind::tenantAdmin).text(", ").bind(loginKind::employee).text(")");
    // The search terms narrow the tenant and kind conditions already in place; they must be
    // appended after them.
    from.append(quick_search::everyTermIn(storage::dialectOf(sql), {"username", "display_name"}, q.terms));
    quick_search::fill(sql, group, kLoginColumns, from, {"display_name", "username"}, "display_name, username", q,
                       [&](const Row& r) { each(loginFrom(r)); });
}

std::optional<Tenant> findTenant(soci::session& sql, const std::string& id) { return oneTenant(sql, "id", id); }

std::optional<Tenant> findTenantByCode(soci::session& sql, const std::string& code) {
    return oneTenant(sql, "code", code);
}

// The id wins: if ref is one tenant's id and another's code, the tenant with that id is returned.
std::optional<Tenant> findTenantByIdOrCode(soci::session& sql, const std::string& ref) {
    auto tenant = findTenant(sql, ref);
    return tenant ? tenant : findTenantByCode(sql, ref);
}

std::vector<Tenant> listTenants(soci::session& sql) {
    return storage::all(
        sql, Sql("SELECT ").text(kTenantColumns).text(" FROM tenants WHERE deleted_at IS NULL ORDER BY created_at, id"),
        tenantFrom);
}

// Returns the statement itself without running it.
Sql liveTenantIds() { return Sql("SELECT id FROM tenants WHERE deleted_at IS NULL"); }

// Uses the same deleted_at condition as listTenants plus the enabled flag, so usableWorkspaceCount
// leaves out tenants in maintenance.
long long countEnabledTenants(soci::session& sql) {
    return storage::scalar(sql, Sql("SELECT COUNT(*) AS n FROM tenants WHERE deleted_at IS NULL AND enabled = 1"));
}

void insertTenant(soci::session& sql, const Tenant& t) {
    auto now = tools::nowMillis();
    storage::insert(sql, "tenants",
                    {{"id", t.id},
                     {"name", t.name},
                     {"code", t.code},
                     {"enabled", t.enabled ? 1 : 0},
                     {"permissions", t.permissions ? storage::Value(keyJson(*t.permissions)) : storage::Value(storage::Null{})},
                     {"created_at", now},
                     {"updated_at", now}});
}

// Enabling decides whether members' standing in the tenant is valid, so cached identities must be
// dropped through the access version as well.
void setTenantEnabled(soci::session& sql, const std::string& tenantId, bool enabled) {
    storage::update(sql, "tenants", {{"enabled", enabled ? 1 : 0}, {"updated_at", tools::nowMillis()}}, Sql("id = ").bind(tenantId));
    markAccessChanged(sql);
}

// Returns nothing when the tenant has no company row; identityRecord then falls back to the
// tenant's name.
std::optional<Company> findCompany(soci::session& sql, const std::string& tenantId) {
    return storage::one(sql,
                        Sql("SELECT name, short_name, logo, contact, phone, address, intro FROM companies WHERE tenant_id = ")
                            .bind(tenantId),
                        [](const Row& r) {
                            // Initialised by position: this order must follow the field order of
                            // Company, as a swap of two text fields would still compile.
                            return Company{r.text("name"),  r.text("short_name"), r.text("logo"), r.text("contact"),
                                           r.text("phone"), r.text("address"),    r.text("intro")};
                        });
}

// Creates the tenant's single company row or overwrites it. All fields are replaced, so a caller
// changing one must pass the others with their present values; an empty string clears a field.
void upsertCompany(soci::session& sql, const std::string& tenantId, const Company& c) {
    storage::exec(sql, Sql("INSERT INTO companies (tenant_id, name, short_name, logo, contact, phone, address, intro, "
                           "updated_at) VALUES (")
                           .bind(tenantId).text(", ").bind(c.name).text(", ").bind(c.shortName).text(", ").bind(c.logo)
                           .text(", ").bind(c.contact).text(", ").bind(c.phone).text(", ").bind(c.address).text(", ")
                           .bind(c.intro).text(", ").bind(tools::nowMillis())
                           .text(") ON CONFLICT (tenant_id) DO UPDATE SET name = excluded.name, "
                                 "short_name = excluded.short_name, logo = excluded.logo, contact = excluded.contact, "
                                 "phone = excluded.phone, address = excluded.address, intro = excluded.intro, "
                                 "updated_at = excluded.updated_at"));
}

// Returns the number after the step, so start itself is not handed out: with start 1000 the first
// call gives 1001 and the second 1002. Once the counter exists, start has no effect.
long long nextCounter(soci::session& sql, const std::string& name, long long start) {
    // Creates the counter on first use and leaves an existing value alone, so this can run before
    // each step.
    storage::exec(sql, Sql("INSERT INTO counters (name, value) VALUES (").bind(name).text(", ").bind(start)
                           .text(") ON CONFLICT (name) DO NOTHING"));
    // Raising and reading happen in one statement, so two callers cannot be given the same number.
    return storage::scalar(sql, Sql("UPDATE counters SET value = value + 1 WHERE name = ").bind(name).text(" RETURNING value"));
}

namespace {
// Role ids keep their stored order and any duplicates, unlike keySet, because platformStanding and
// tenantStanding list role names in this order. Malformed JSON gives a membership without roles.
Membership membershipFrom(const Row& r) {
    Membership m;
    m.loginId = r.text("login_id");
    m.tenantId = r.text("tenant_id");
    m.isAdmin = r.flag("is_admin");
    auto parsed = nlohmann::json::parse(r.text("role_ids"), nullptr, false);
    if (parsed.is_array())
        for (auto& k : parsed)
            if (k.is_string()) m.roleIds.push_back(k.get<std::string>());
    return m;
}
const char* kMembershipColumns = "login_id, tenant_id, is_admin, role_ids";
}  // namespace

// Includes the platform membership, if there is one, beside those in tenants. workspacesOf appends
// tenants in this order.
std::vector<Membership> membershipsOf(soci::session& sql, const std::string& loginId) {
    return storage::all(sql,
                        Sql("SELECT ").text(kMembershipColumns).text(" FROM memberships WHERE login_id = ").bind(loginId)
                            .text(" ORDER BY created_at"),
                        membershipFrom);
}

// One row per login and tenant. On conflict the admin flag and the whole role list are replaced,
// not merged, while created_at stays, so the membership keeps its place in the lists.
void upsertMembership(soci::session& sql, const Membership& m) {
    storage::exec(sql, Sql("INSERT INTO memberships (login_id, tenant_id, is_admin, role_ids, created_at) VALUES (")
                           .bind(m.loginId).text(", ").bind(m.tenantId).text(", ").bind(m.isAdmin ? 1 : 0).text(", ")
                           .bind(nlohmann::json(m.roleIds).dump()).text(", ").bind(tools::nowMillis())
                           .text(") ON CONFLICT (login_id, tenant_id) DO UPDATE SET is_admin = excluded.is_admin, "
                                 "role_ids = excluded.role_ids"));
    // Roles decide the permissions held in cached principals, so the version must move with every
    // membership write.
    markAccessChanged(sql);
}

// Only updates, so the access_version row must already exist for the change to register. It runs
// on the caller's session; inside an open transaction it commits or rolls back together with the
// change it announces.
void markAccessChanged(soci::session& sql) {
    storage::exec(sql, Sql("UPDATE counters SET value = value + 1 WHERE name = 'access_version'"));
}

std::vector<Role> tenantRoles(soci::session& sql, const std::string& tenantId) { return roles::tenantRoles(sql, tenantId); }

void insertTenantRole(soci::session& sql, const std::string& tenantId, const Role& role, int order) {
    roles::insertTenantRole(sql, tenantId, role, order);
}

std::vector<Role> platformRoles(soci::session& sql) { return roles::platformRoles(sql); }

void insertPlatformRole(soci::session& sql, const Role& role, int order) { roles::insertPlatformRole(sql, role, order); }

// Covers platform and tenant logins alike, enabled or not.
std::vector<Login> listLogins(soci::session& sql) {
    return storage::all(sql, Sql("SELECT ").text(kLoginColumns).text(" FROM logins ORDER BY created_at, id"), loginFrom);
}

std::vector<Login> tenantLogins(soci::session& sql, const std::string& tenantId) {
    return storage::all(sql,
                        Sql("SELECT ").text(kLoginColumns).text(" FROM logins WHERE tenant_id = ").bind(tenantId)
                            .text(" ORDER BY created_at, id"),
                        loginFrom);
}

// Memberships of deleted tenants are not filtered out here; the tenant has to be looked up to
// tell.
std::vector<Membership> allMemberships(soci::session& sql) {
    return storage::all(sql, Sql("SELECT ").text(kMembershipColumns).text(" FROM memberships ORDER BY created_at"),
                        membershipFrom);
}

// login_id settles the order of memberships created in the same millisecond.
std::vector<Membership> membershipsIn(soci::session& sql, const std::string& tenantId) {
    return storage::all(sql,
                        Sql("SELECT ").text(kMembershipColumns).text(" FROM memberships WHERE tenant_id = ").bind(tenantId)
                            .text(" ORDER BY created_at, login_id"),
                        membershipFrom);
}

// Removes the roles in that tenant but not the login itself. The version is raised even when no
// row matched, which costs only some recomputation.
void removeMembership(soci::session& sql, const std::string& loginId, const std::string& tenantId) {
    storage::exec(sql, Sql("DELETE FROM memberships WHERE login_id = ").bind(loginId).text(" AND tenant_id = ").bind(tenantId));
    markAccessChanged(sql);
}

// Leaves the password hash and the must-change flag alone; those belong to updateCredentials. The
// name may collide with another login's, hence the wrapper.
void updateLogin(soci::session& sql, const std::string& loginId, const std::string& username,
                 const std::string& displayName, bool enabled) {
    refusingTakenNames([&] {
        storage::update(sql, "logins",
                        {{"username", username},
                         {"display_name", displayName},
                         {"enabled", enabled ? 1 : 0},
                         {"updated_at", tools::nowMillis()}},
                        Sql("id = ").bind(loginId));
    });
}

// Replaces only the hash and leaves must_change_credentials as it was. No user name is written, so
// there is no taken name to translate.
void setPasswordHash(soci::session& sql, const std::string& loginId, const std::string& passwordHash) {
    storage::update(sql, "logins", {{"password_hash", passwordHash}, {"updated_at", tools::nowMillis()}},
                    Sql("id = ").bind(loginId));
}

}  // namespace wb::repo
