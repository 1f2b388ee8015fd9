/*
 * Stores platform settings as JSON text in the settings table and reads them back into typed
 * values. The typed readers go through get() and check the JSON kind of what they find, falling
 * back to a default or an empty result when a value is absent or of the wrong kind. Writers use
 * put() to replace a value or putIfAbsent() to leave an existing one alone. Everything works on
 * the caller's session and opens no transaction of its own.
 */
#include "platform/settings_repository.h"

#include <soci/soci.h>

#include "auth/logins_repository.h"
#include "platform/permissions.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::settings {

// A missing row, a NULL value and text that is not valid JSON all come back as nullopt; the parser
// is told not to throw. A stored JSON null is different: it comes back as a value, so callers
// still check the type.
std::optional<nlohmann::json> get(soci::session& sql, const std::string& name) {
    auto value = storage::one(sql, storage::Sql("SELECT value FROM settings WHERE name = ").bind(name),
                              [](const storage::Row& r) { return r.optionalText("value"); });
    if (!value || !*value) return std::nullopt;
    auto parsed = nlohmann::json::parse(**value, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

void put(soci::session& sql, const std::string& name, const nlohmann::json& value) {
    storage::exec(sql, storage::Sql("INSERT INTO settings (name, value, updated_at) VALUES (").bind(name).text(", ")
                           .bind(value.dump()).text(", ").bind(tools::nowMillis())
                           .text(") ON CONFLICT (name) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at"));
}

// A conflict on name inserts nothing, so the affected row count tells whether this call stored the
// value.
bool putIfAbsent(soci::session& sql, const std::string& name, const nlohmann::json& value) {
    return storage::exec(sql, storage::Sql("INSERT INTO settings (name, value, updated_at) VALUES (").bind(name).text(", ")
                                  .bind(value.dump()).text(", ").bind(tools::nowMillis())
                                  .text(") ON CONFLICT (name) DO NOTHING")) > 0;
}

nlohmann::json toJson(const PlatformProfile& p) {
    return {{"name", p.name},   {"phone", p.phone}, {"wechat", p.wechat},
            {"email", p.email}, {"hours", p.hours}, {"icp", p.icp},
            {"registrationOpen", p.registrationOpen}};
}

PlatformProfile platformProfile(soci::session& sql) {
    PlatformProfile p;
    auto stored = get(sql, "platform_profile");
    if (!stored || !stored->is_object()) return p;
    // Copies a member only when it is a string, so a missing or mistyped one keeps the default
    // already in p.
    auto text = [&](const char* key, std::string& out) {
        if (stored->contains(key) && (*stored)[key].is_string()) out = (*stored)[key].get<std::string>();
    };
    text("name", p.name);
    text("phone", p.phone);
    text("wechat", p.wechat);
    text("email", p.email);
    text("hours", p.hours);
    text("icp", p.icp);
    if (stored->contains("registrationOpen") && (*stored)["registrationOpen"].is_boolean())
        p.registrationOpen = (*stored)["registrationOpen"].get<bool>();
    // A name stored as "" also falls back to the default; the other texts may stay empty.
    if (p.name.empty()) p.name = PlatformProfile{}.name;
    return p;
}

// Replaces the whole object, so callers start from platformProfile() to keep the members they do
// not change.
void savePlatformProfile(soci::session& sql, const PlatformProfile& p) { put(sql, "platform_profile", toJson(p)); }

bool catalogLocked(soci::session& sql) {
    auto stored = get(sql, "catalog_locked");
    // Only a JSON true counts as locked; a string "true" or the number 1 does not.
    return stored && *stored == true;
}

// Every identity's keys depend on the lock, so cached identities are recomputed on their next request.
void setCatalogLocked(soci::session& sql, bool locked) {
    put(sql, "catalog_locked", locked);
    repo::markAccessChanged(sql);
}

std::optional<std::set<std::string>> tenantAdminDefaults(soci::session& sql) {
    auto stored = get(sql, "tenant_admin_defaults");
    // Nullopt and an empty set differ: with no stored array there is no limit, while a stored []
    // gives administrators an empty scope.
    if (!stored || !stored->is_array()) return std::nullopt;
    std::set<std::string> keys;
    for (auto& k : *stored)
        if (k.is_string()) keys.insert(k.get<std::string>());
    return permissions::normaliseTenantScope(keys);
}

std::vector<Role> tenantRoleDefaults(soci::session& sql) {
    std::vector<Role> out;
    auto stored = get(sql, "tenant_role_defaults");
    if (!stored || !stored->is_array()) return out;
    for (auto& r : *stored) {
        // An entry without a string id is skipped and the rest are still read; an entry that omits
        // enabled counts as enabled.
        if (!r.is_object() || !r.contains("id") || !r["id"].is_string()) continue;
        Role role;
        role.id = r["id"].get<std::string>();
        role.name = r.value("name", "");
        role.description = r.value("description", "");
        role.enabled = r.value("enabled", true);
        if (r.contains("permissions") && r["permissions"].is_array())
            for (auto& k : r["permissions"])
                if (k.is_string()) role.permissions.insert(k.get<std::string>());
        out.push_back(std::move(role));
    }
    return out;
}

void seedDefaults(soci::session& sql) {
    // Safe to repeat on every start, because neither call overwrites a value that is already
    // there.
    putIfAbsent(sql, "platform_profile", toJson(PlatformProfile{}));
    putIfAbsent(sql, "recent_navigation_limit", 8);
}

}  // namespace wb::settings
