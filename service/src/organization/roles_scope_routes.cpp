// What a tenant may grant at all (its scope), and what new tenants start with: the administrator's default
// scope and the default roles. Defaults reach only tenants created later; existing tenants keep theirs.
#include <set>

#include "admin/tenants.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "organization/roles.h"
#include "organization/roles_feature.h"
#include "organization/roles_wire.h"
#include "platform/permissions.h"
#include "platform/settings_repository.h"

namespace wb::roles {

Reply getScopeCatalog(RequestContext& ctx);
Reply saveTenantScope(RequestContext& ctx);
Reply getAdminDefaults(RequestContext& ctx);
Reply saveAdminDefaults(RequestContext& ctx);
Reply getRoleDefaults(RequestContext& ctx);
Reply saveRoleDefaults(RequestContext& ctx);

// A tenant's scope can be set with platform.tenants.manage; the defaults for new tenants are kept
// to the super administrator, for reading as well as writing.
void bindScopeRoutes(Router& r) {
    const auto json = BodyKind::Json;
    const auto superAdmin = Permission::superAdmin();
    r.get("/saas/tenant-permissions", {.access = Access::Platform, .permission = "platform.tenants.manage"}, getScopeCatalog);
    r.put("/saas/tenants/{id}/permissions", {.access = Access::Platform, .permission = "platform.tenants.manage", .body = json},
          saveTenantScope);
    r.get("/saas/tenant-admin-defaults", {.access = Access::Platform, .permission = superAdmin}, getAdminDefaults);
    r.put("/saas/tenant-admin-defaults", {.access = Access::Platform, .permission = superAdmin, .body = json}, saveAdminDefaults);
    r.get("/saas/tenant-role-defaults", {.access = Access::Platform, .permission = superAdmin}, getRoleDefaults);
    r.put("/saas/tenant-role-defaults", {.access = Access::Platform, .permission = superAdmin, .body = json}, saveRoleDefaults);
}

// The single entry of both route tables: the role editors and the scope pages are registered as
// one feature.
Feature feature() {
    return {.name = "roles", .routes = [](Router& r) {
                bindRoleRoutes(r);
                bindScopeRoutes(r);
            }};
}

namespace {

// A scope as sent: only keys of the scope catalogue count (users.manage and roles.manage never do).
std::set<std::string> readScope(const input::Object& in) {
    // Takes up to 500 keys. Repeats disappear when the list becomes a set, before it is
    // normalised.
    auto keys = in.list("permissions", {.label = "权限", .max = 500},
                        [](input::Value k) { return k.text({.label = "权限", .maxChars = 100}); });
    return permissions::normaliseTenantScope({keys.begin(), keys.end()});
}

// Used both for the reply and for the stored setting, so a change to defaultRoleJson also changes
// what saveRoleDefaults writes.
nlohmann::json defaultRolesJson(const std::vector<Role>& list) {
    auto out = nlohmann::json::array();
    for (auto& r : list) out.push_back(defaultRoleJson(r));
    return out;
}

}  // namespace

// Built from the catalogue alone, without storage. The scope form of it leaves out the
// administrator's own abilities.
Reply getScopeCatalog(RequestContext&) { return Reply(nlohmann::json{{"catalog", tenantCatalogJson(true)}}); }

// Replaces the tenant's whole scope with the keys sent; a key left out is withdrawn.
Reply saveTenantScope(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto scope = readScope(in);
    const auto& id = ctx.param("id");
    return change(ctx, "设置租户功能权限", [&](Change& c) {
        // Looked up before writing, so an unknown or deleted tenant ends in 404, and to have the
        // name for the change record.
        auto tenant = tenants::findActive(c.sql, id);
        if (!tenant) throw ApiError(codes::notFound, "租户不存在或已被删除");
        tenants::setScope(c.sql, id, scope);
        c.target(id, tenant->name);
        // Returns the normalised scope, which can differ from what was sent, so the page should
        // show this one.
        return Reply(nlohmann::json{{"permissions", keyList(scope)}});
    });
}

Reply getAdminDefaults(RequestContext& ctx) {
    auto stored = ctx.storage.read([](soci::session& sql) { return settings::tenantAdminDefaults(sql); });
    // Until a default has been saved, the full set of scope keys applies. A saved empty list is a
    // value of its own and is returned as empty.
    return Reply(nlohmann::json{{"catalog", tenantCatalogJson(true)},
                                {"permissions", keyList(stored.value_or(permissions::tenantScopeKeys()))}});
}

Reply saveAdminDefaults(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto scope = readScope(in);
    return change(ctx, "设置租户管理员默认权限", [&](Change& c) {
        // One setting holds the whole list, so each save replaces the previous default.
        settings::put(c.sql, "tenant_admin_defaults", keyList(scope));
        return Reply(nlohmann::json{{"permissions", keyList(scope)}});
    });
}

Reply getRoleDefaults(RequestContext& ctx) {
    auto list = ctx.storage.read([](soci::session& sql) { return settings::tenantRoleDefaults(sql); });
    // Unlike a scope, a default role may hold the administrator's abilities, so the full catalogue
    // is sent. No set of grantable keys is passed, hence no item is marked disabled.
    return Reply(nlohmann::json{{"roles", defaultRolesJson(list)}, {"catalog", tenantCatalogJson(false)}});
}

// The list sent becomes the complete set of default roles; one that is left out is gone from the
// defaults. Every entry is read and checked before the change begins, so one bad entry keeps the
// whole list from being stored.
Reply saveRoleDefaults(RequestContext& ctx) {
    auto in = input::body(ctx);
    // Kept outside the reader of a single entry, so that repeats are noticed across the list.
    std::set<std::string> ids, names;
    auto list = in.list("roles", {.label = "默认角色", .max = 100}, [&](input::Value v) {
        auto r = v.object();
        Role role;
        // The id comes from the page, unlike in createTenantRole where it is generated, which is
        // why reserved and repeated ids are checked here.
        role.id = r.id("id", "角色标识");
        if (isReservedId(role.id)) r["id"].fail("管理员为固定身份，不能保存为默认角色");
        // insert reports false in second when the value was there already: for ids a, b, a the
        // third entry fails.
        if (!ids.insert(role.id).second) r["id"].fail("默认角色标识重复");
        role.name = r.text("name", {.label = "角色名称", .maxChars = 40, .missing = "请输入角色名称", .tooLong = "角色名称最多 40 个字"});
        // Names are compared exactly, so two that differ in case count as different.
        if (!names.insert(role.name).second) r["name"].fail("已有同名的默认角色");
        role.description =
            r.optionalText("description", {.label = "角色说明", .maxChars = 200, .allowEmpty = true, .tooLong = "角色说明最多 200 个字"})
                .value_or("");
        role.enabled = r.boolean("enabled", true, "启用角色");
        auto keys = r.list("permissions", {.label = "权限", .max = 500},
                           [](input::Value k) { return k.text({.label = "权限", .maxChars = 100}); });
        // A key that is not a tenant key is dropped without an error.
        for (auto& k : keys)
            if (permissions::tenantKeys().count(k)) role.permissions.insert(k);
        // Runs after the filter and adds the keys the chosen ones depend on, so the stored set can
        // be larger than the one sent.
        role.permissions = permissions::withTenantDependencies(std::move(role.permissions));
        return role;
    });
    return change(ctx, "设置租户默认角色", [&](Change& c) {
        settings::put(c.sql, "tenant_role_defaults", defaultRolesJson(list));
        return Reply(nlohmann::json{{"roles", defaultRolesJson(list)}});
    });
}

}  // namespace wb::roles
