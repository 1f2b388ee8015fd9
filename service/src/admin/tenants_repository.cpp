/*
 * Reads and writes the tenants table and builds a new tenant together with the rows it needs from
 * the start. Reads share one select helper, which maps rows to records and then adds each
 * administrator's login from a separate lookup. Ordinary edits go through touch, which stamps the
 * row and announces that access changed; deletion runs its own update because it uses the caller's
 * time. The functions work on the caller's session, so steps that must succeed together rely on
 * the caller's transaction.
 */
#include <nlohmann/json.hpp>
#include <soci/soci.h>

#include "admin/tenants.h"
#include "auth/logins_repository.h"
#include "auth/sessions.h"
#include "organization/roles_repository.h"
#include "platform/permissions.h"
#include "platform/settings_repository.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::tenants {

using storage::Row;
using storage::Sql;

namespace {

// recordFrom reads these columns by name, so a column it uses has to be listed here. The
// administrator's login is absent because withAdministrators fills it in.
const char* kColumns = "id, name, code, enabled, customer_service, binding_code, permissions, deleted_at, deleted_by";

TenantRecord recordFrom(const Row& r) {
    TenantRecord t;
    t.id = r.text("id");
    t.name = r.text("name");
    t.code = r.text("code");
    t.enabled = r.flag("enabled");
    t.customerService = r.flag("customer_service");
    t.bindingCode = r.text("binding_code");
    // NULL leaves permissions unset, meaning the whole catalogue. The parser is told not to throw,
    // so text that is malformed or not an array ends as an empty set, which grants nothing instead
    // of everything.
    if (auto p = r.optionalText("permissions")) {
        std::set<std::string> keys;
        auto parsed = nlohmann::json::parse(*p, nullptr, false);
        if (parsed.is_array())
            for (auto& k : parsed)
                if (k.is_string()) keys.insert(k.get<std::string>());
        t.permissions = std::move(keys);
    }
    t.deletedAt = r.integer("deleted_at");
    t.deletedBy = r.text("deleted_by");
    return t;
}

// Loads the administrators once for the whole list and matches them by tenant id, instead of one
// query per tenant. A tenant without a match keeps an empty loginUsername.
std::vector<TenantRecord> withAdministrators(soci::session& sql, std::vector<TenantRecord> list) {
    auto admins = repo::firstAdministrators(sql);
    for (auto& t : list)
        if (auto it = admins.find(t.id); it != admins.end()) t.loginUsername = it->second;
    return list;
}

// Both where and order are joined on as they stand: order needs its own leading space, and caller
// values belong in where through bind.
std::vector<TenantRecord> select(soci::session& sql, const Sql& where, const char* order) {
    return withAdministrators(sql, storage::all(sql, Sql("SELECT ").text(kColumns).text(" FROM tenants WHERE ").append(where).text(order),
                                                recordFrom));
}

// Draws codes until one is unused. The lookup has no deleted_at condition, so codes of deleted
// tenants count as taken too.
std::string uniqueBindingCode(soci::session& sql) {
    for (;;) {
        auto code = newBindingCode();
        if (!storage::exists(sql, Sql("SELECT 1 FROM tenants WHERE binding_code = ").bind(code))) return code;
    }
}

// Takes columns by value because it appends updated_at to them. The condition on deleted_at makes
// an edit of a deleted tenant change no row, without an error.
void touch(soci::session& sql, const std::string& id, storage::Columns columns) {
    columns.emplace_back("updated_at", tools::nowMillis());
    storage::update(sql, "tenants", columns, Sql("id = ").bind(id).text(" AND deleted_at IS NULL"));
    // The tenant's name, state and scope are part of every identity in it.
    repo::markAccessChanged(sql);
}

}  // namespace

std::string newBindingCode() {
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 symbols: a byte maps evenly
    auto bytes = tools::randomBytes(10);
    std::string out;
    // 256 is 8 times 32, so each symbol is equally likely; byte 200 gives 200 % 32 = 8, the letter
    // J. The unsigned type keeps the index from going negative.
    for (unsigned char b : bytes) out += alphabet[b % 32];
    return out;
}

namespace {

// The six reports a tenant may subscribe its staff to, each off and without recipients until someone sets them
// up; the time of day is when a report goes out once it is switched on.
void seedReportSubscriptions(soci::session& sql, const std::string& tenantId, std::int64_t now) {
    for (const char* type : {"daily", "weekly", "monthly", "quarterly", "half-yearly", "yearly"}) {
        storage::insert(sql, "report_subscriptions",
                        {{"tenant_id", tenantId},
                         {"report_type", type},
                         {"enabled", std::int64_t{0}},
                         {"send_time", "09:00"},
                         {"role_ids", "[]"},
                         {"user_ids", "[]"},
                         {"created_at", now},
                         {"updated_at", now}});
    }
}

}  // namespace

// The tenant row goes in first, and its id then ties the company, login, membership, subscriptions
// and roles to it. A throw part way leaves the earlier writes to the caller's transaction to undo.
Created createWithAdmin(soci::session& sql, const NewTenant& t) {
    Created out;
    out.tenantId = tools::newId();
    out.code = std::to_string(repo::nextCounter(sql, "tenant_code", 100000));
    Tenant tenant;
    tenant.id = out.tenantId;
    tenant.name = t.name;
    tenant.code = out.code;
    tenant.enabled = t.enabled;
    tenant.permissions = settings::tenantAdminDefaults(sql);
    repo::insertTenant(sql, tenant);
    // These two columns are not set through the Tenant passed to insertTenant, hence the second
    // write. The binding code is given even when customer service is off.
    storage::update(sql, "tenants", {{"customer_service", t.customerService ? 1 : 0}, {"binding_code", uniqueBindingCode(sql)}},
                    Sql("id = ").bind(out.tenantId));

    Company company;
    company.name = t.name;
    company.contact = t.contactName;
    company.phone = t.phone;
    repo::upsertCompany(sql, out.tenantId, company);

    Login admin;
    admin.id = out.loginId = tools::newId();
    admin.username = t.adminUsername;
    admin.passwordHash = t.adminPasswordHash;
    admin.displayName = t.adminDisplayName;
    admin.kind = loginKind::tenantAdmin;
    admin.tenantId = out.tenantId;
    repo::insertLogin(sql, admin);
    repo::upsertMembership(sql, Membership{admin.id, out.tenantId, true, {}});

    seedReportSubscriptions(sql, out.tenantId, tools::nowMillis());

    // The copies keep their keys whole: the scope bounds them when permissions are worked out, so a scope that
    // is widened later gives them what their default meant.
    int order = 0;
    for (auto role : settings::tenantRoleDefaults(sql)) {
        // A default without an id or name is skipped before order is raised, so positions stay
        // gapless: if the second of three is skipped, the copies get 1 and 2.
        if (role.id.empty() || role.name.empty()) continue;
        // The default's id must be saved before the next line replaces it, or the copy loses its
        // link to its source.
        role.sourceDefaultId = role.id;
        role.id = tools::newId();
        role.permissions = permissions::normaliseTenantRole(role.permissions);
        roles::insertTenantRole(sql, out.tenantId, role, ++order);
    }
    return out;
}

std::vector<TenantRecord> listActive(soci::session& sql) {
    return select(sql, Sql("deleted_at IS NULL"), " ORDER BY created_at, id");
}

// Latest deletion first; the id settles equal times so that the order stays stable.
std::vector<TenantRecord> listDeleted(soci::session& sql) {
    return select(sql, Sql("deleted_at IS NOT NULL"), " ORDER BY deleted_at DESC, id");
}

std::optional<TenantRecord> findActive(soci::session& sql, const std::string& id) {
    auto found = select(sql, Sql("id = ").bind(id).text(" AND deleted_at IS NULL"), "");
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<TenantRecord> findDeleted(soci::session& sql, const std::string& id) {
    auto found = select(sql, Sql("id = ").bind(id).text(" AND deleted_at IS NOT NULL"), "");
    if (found.empty()) return std::nullopt;
    return found.front();
}

void rename(soci::session& sql, const std::string& id, const std::string& name) { touch(sql, id, {{"name", name}}); }

void setEnabled(soci::session& sql, const std::string& id, bool enabled) { touch(sql, id, {{"enabled", enabled ? 1 : 0}}); }

void setCustomerService(soci::session& sql, const std::string& id, bool on) {
    storage::Columns columns = {{"customer_service", on ? 1 : 0}};
    auto current = findActive(sql, id);
    // A code is made only when none is stored, so switching off and on again keeps the old one.
    // For a deleted or unknown tenant current is empty, and touch then matches no row.
    if (on && current && current->bindingCode.empty()) columns.emplace_back("binding_code", uniqueBindingCode(sql));
    touch(sql, id, columns);
}

// The set is stored as a JSON array. An empty set becomes [] and reads back as no permissions, not
// as NULL, so this call cannot return a tenant to the whole catalogue.
void setScope(soci::session& sql, const std::string& id, const std::set<std::string>& keys) {
    touch(sql, id, {{"permissions", nlohmann::json(keys).dump()}});
}

void markDeleted(soci::session& sql, const std::string& id, const std::string& deletedBy, std::int64_t now) {
    // The deleted_at condition keeps the first deletion's time and name if this runs twice.
    storage::update(sql, "tenants", {{"deleted_at", now}, {"deleted_by", deletedBy}, {"updated_at", now}},
                    Sql("id = ").bind(id).text(" AND deleted_at IS NULL"));
    for (auto& login : repo::loginsOfTenant(sql, id)) sessions::revokeAllOf(sql, login.id, "", "tenant-deleted");
    repo::markAccessChanged(sql);
}

}  // namespace wb::tenants
