// The role editors: a tenant's own roles and permission sets (/role-permissions), and the platform's staff roles
// (/saas/platform-roles). Nobody grants a key beyond their own keys; in a tenant those are bounded by its scope.
#include "organization/roles_feature.h"

#include <map>

#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "organization/roles.h"
#include "organization/roles_repository.h"
#include "organization/roles_wire.h"
#include "platform/permissions.h"
#include "tools/crypto.h"

namespace wb::roles {

// Declared ahead of their bodies because the route table names them first.
Reply getRolePermissions(RequestContext& ctx);
Reply saveRolePermissions(RequestContext& ctx);
Reply createTenantRole(RequestContext& ctx);
Reply editTenantRole(RequestContext& ctx);
Reply removeTenantRole(RequestContext& ctx);
Reply reorderTenantRoles(RequestContext& ctx);
Reply listPlatformRoles(RequestContext& ctx);
Reply createPlatformRole(RequestContext& ctx);
Reply editPlatformRole(RequestContext& ctx);

// Reached through feature(), which binds these routes together with the scope routes. The access
// and permission given here decide who gets to a handler; limits that depend on the role or the
// keys sent are checked inside the handlers.
void bindRoleRoutes(Router& r) {
    const auto json = BodyKind::Json;
    // The employee editor and the organization page read role names and choices too.
    const auto readers = Permission::anyOf({"roles.manage", "departments.view", "departments.manage", "users.manage"});
    r.get("/role-permissions", {.access = Access::Tenant, .permission = readers}, getRolePermissions);
    r.put("/role-permissions", {.access = Access::Tenant, .permission = "roles.manage", .body = json}, saveRolePermissions);
    r.post("/role-permissions/roles", {.access = Access::Tenant, .permission = "roles.manage", .body = json}, createTenantRole);
    r.patch("/role-permissions/roles/{id}", {.access = Access::Tenant, .permission = "roles.manage", .body = json}, editTenantRole);
    r.del("/role-permissions/roles/{id}", {.access = Access::Tenant, .permission = "roles.manage"}, removeTenantRole);
    r.put("/role-permissions/order", {.access = Access::Tenant, .permission = "roles.manage", .body = json}, reorderTenantRoles);

    // Viewing and changing are separate keys, so a caller may see this list without being able to
    // save. The list therefore carries canCreate and a canEdit per role.
    r.get("/saas/platform-roles", {.access = Access::Platform, .permission = "platform.roles.view"}, listPlatformRoles);
    r.post("/saas/platform-roles", {.access = Access::Platform, .permission = "platform.roles.manage", .body = json},
           createPlatformRole);
    r.patch("/saas/platform-roles/{id}", {.access = Access::Platform, .permission = "platform.roles.manage", .body = json},
            editPlatformRole);
}

namespace {

// The limit is repeated in the message text and again in the default role editor of
// saveRoleDefaults, so the three change together.
const input::Text kTenantRoleName{.label = "角色名称", .maxChars = 40, .missing = "请填写角色名称", .tooLong = "角色名称最多 40 个字"};
const input::Text kPlatformRoleName{.label = "角色名称", .maxChars = 80, .missing = "请输入角色名称", .tooLong = "角色名称最多 80 个字"};
// An empty text is accepted, which is how an edit clears a description.
const input::Text kDescription{.label = "角色说明", .maxChars = 200, .allowEmpty = true, .tooLong = "角色说明最多 200 个字"};

// Reads at most 500 keys and collapses repeats: ["a", "b", "a"] becomes {a, b}. Keys are not
// compared with a catalogue here; the policy functions called afterwards work out what may be
// granted.
std::set<std::string> readKeys(const input::Value& v, const std::string& label) {
    auto keys = v.list({.label = label, .max = 500}, [](input::Value k) { return k.text({.label = "权限", .maxChars = 100}); });
    return {keys.begin(), keys.end()};
}

// Finds the wording a user sees for a key, as page title and item label. The tenant catalogue is
// searched first, so its wording wins for a key found in both.
std::string labelOf(const std::string& key) {
    for (auto& m : permissions::tenantCatalog())
        for (auto& p : m.pages)
            for (auto& i : p.items)
                if (i.id == key) return p.title + "：" + i.label;
    for (auto& p : permissions::platformCatalog())
        for (auto& i : p.items)
            if (i.id == key) return p.title + "：" + i.label;
    // A key in neither catalogue is shown as it is, so a refusal still names it.
    return key;
}

// Ends the request with one message listing every refused key by its label. bound is spliced into
// the middle of the sentence, so it has to be a phrase, not a sentence. Callers test that
// something was refused before calling.
[[noreturn]] void refuseGrant(const std::vector<std::string>& keys, const std::string& bound) {
    std::string names;
    for (auto& k : keys) names += (names.empty() ? "" : "、") + labelOf(k);
    throw ApiError(codes::forbidden, "不能授予超出" + bound + "的权限：" + names);
}

// Reserved ids stand for built-in identities. Edit and removal call this before touching storage,
// so they answer "built in" and not "not found".
void refuseBuiltIn(const std::string& id) {
    if (isReservedId(id)) throw ApiError(codes::roleBuiltIn);
}

// Maps role id to its key list, the same shape saveRolePermissions reads. Starting from an object
// makes a tenant without roles yield {} and not null.
nlohmann::json policiesOf(const std::vector<Role>& list) {
    auto out = nlohmann::json::object();
    for (auto& r : list) out[r.id] = keyList(r.permissions);
    return out;
}

// Keeps the order of the list, which is the display order when it comes from tenantRoles.
// Permissions are left out; the editor gets them from policiesOf.
nlohmann::json rolesOf(const std::vector<Role>& list) {
    auto out = nlohmann::json::array();
    for (auto& r : list) out.push_back(tenantRoleJson(r));
    return out;
}

// The lookup takes the tenant as well as the id, so a role id belonging to another tenant ends in
// the same "not found" as a deleted one.
Role tenantRoleOrNotFound(soci::session& sql, const std::string& tenantId, const std::string& id) {
    auto role = findTenantRole(sql, tenantId, id);
    if (!role) throw ApiError(codes::notFound, "角色不存在或已被删除");
    return *role;
}

}  // namespace

// --- tenant roles --------------------------------------------------------------------------------------------

Reply getRolePermissions(RequestContext& ctx) {
    const auto& who = ctx.who();
    // Drives the disabled marks in the catalogue. saveRolePermissions bounds its changes by the
    // same function, so what the editor offers and what a save accepts agree.
    auto grantable = grantableTenantKeys(who.permissions);
    return ctx.storage.read([&](soci::session& sql) {
        // One read feeds both policies and roles, so the two parts of the reply cover the same set
        // of roles.
        auto list = tenantRoles(sql, who.tenantId);
        return Reply(nlohmann::json{{"catalog", tenantCatalogJson(false, &grantable)},
                                    {"policies", policiesOf(list)},
                                    {"roles", rolesOf(list)}});
    });
}

// Works in two passes: every requested role is checked first, then the changed ones are written.
// Roles absent from the body are left as they are.
Reply saveRolePermissions(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto policies = in.object("policies", "角色权限");
    std::map<std::string, std::set<std::string>> requested;
    for (auto& id : policies.keys()) {
        if (isReservedId(id)) continue;  // the administrator holds the scope; nothing of it is stored
        requested[id] = readKeys(policies[id], "权限");
    }
    const auto& who = ctx.who();
    auto grantable = grantableTenantKeys(who.permissions);
    return change(ctx, "保存角色权限", [&](Change& c) {
        std::map<std::string, std::set<std::string>> saved;
        for (auto& [id, keys] : requested) {
            auto role = tenantRoleOrNotFound(c.sql, who.tenantId, id);
            // Takes the stored keys as well as the requested ones, since the outcome depends on
            // what the role holds already. It yields the keys to store and the ones refused.
            auto next = changeTenantPolicy(role.permissions, keys, grantable);
            if (!next.refused.empty()) refuseGrant(next.refused, "本租户授权范围或你自己拥有");
            // Roles whose keys come out unchanged are not written. If A and B are sent and only B
            // differs, saved holds B alone.
            if (next.keys != role.permissions) saved[id] = next.keys;
        }
        // Runs after the whole loop, so a refusal for a later role comes before any role has been
        // written.
        for (auto& [id, keys] : saved) setTenantRolePermissions(c.sql, who.tenantId, id, keys);
        // The change record can name one target, so it gets one just when a single role changed;
        // with none or several it stays without.
        if (saved.size() == 1) c.target(saved.begin()->first, tenantRoleOrNotFound(c.sql, who.tenantId, saved.begin()->first).name);
        // Read again from storage, so the reply covers the roles that were not sent too.
        return Reply(nlohmann::json{{"policies", policiesOf(tenantRoles(c.sql, who.tenantId))}});
    });
}

// A new role starts without permissions; they are given afterwards through saveRolePermissions.
Reply createTenantRole(RequestContext& ctx) {
    auto in = input::body(ctx);
    Role role;
    role.name = in.text("name", kTenantRoleName);
    role.description = in.optionalText("description", kDescription).value_or("");
    role.id = tools::newId();
    const auto& tenantId = ctx.who().tenantId;
    return change(ctx, "新增角色", [&](Change& c) {
        // Set before the insert, so that a clash of names there is answered with this text.
        c.onDuplicate("已有同名的角色");
        // Takes the position after the existing roles, read on the same session as the insert.
        insertTenantRole(c.sql, tenantId, role, nextTenantRoleOrder(c.sql, tenantId));
        c.target(role.id, role.name);
        return Reply(tenantRoleJson(role));
    });
}

// Every field is optional, and one that is missing keeps its stored value. A body with none of
// them writes nothing to the role and returns it as it stands.
Reply editTenantRole(RequestContext& ctx) {
    const auto& id = ctx.param("id");
    refuseBuiltIn(id);
    auto in = input::body(ctx);
    auto name = in.optional("name", [](input::Value v) { return v.text(kTenantRoleName); });
    auto description = in.optional("description", [](input::Value v) { return v.text(kDescription); });
    auto enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用角色"); });
    const auto& tenantId = ctx.who().tenantId;
    return change(ctx, "编辑角色", [&](Change& c) {
        c.onDuplicate("已有同名的角色");
        auto role = tenantRoleOrNotFound(c.sql, tenantId, id);
        // Name and description are stored by one call that needs both, so the missing one is
        // filled from the stored role. Sending only name "B" for a role ("A", "x") writes ("B",
        // "x").
        if (name || description) {
            role.name = name.value_or(role.name);
            role.description = description.value_or(role.description);
            updateTenantRoleInfo(c.sql, tenantId, id, role.name, role.description);
        }
        // Sending the state the role already has is not a change, so nothing is written for it.
        if (enabled && *enabled != role.enabled) {
            role.enabled = *enabled;
            setTenantRoleEnabled(c.sql, tenantId, id, role.enabled);
            // The record says "enabled" or "disabled" only when the switch was all that was sent;
            // together with a name or description it stays a general edit.
            if (!name && !description) c.summarise(role.enabled ? "启用角色" : "停用角色");
        }
        c.target(id, role.name);
        return Reply(tenantRoleJson(role));
    });
}

// A role is deleted only when no membership of the tenant names it, so no member is left pointing
// at a missing role. The caller has to unassign it first.
Reply removeTenantRole(RequestContext& ctx) {
    const auto& id = ctx.param("id");
    refuseBuiltIn(id);
    const auto& tenantId = ctx.who().tenantId;
    change(ctx, "删除角色", [&](Change& c) {
        auto role = tenantRoleOrNotFound(c.sql, tenantId, id);
        if (tenantRoleAssigned(c.sql, tenantId, id)) throw ApiError(codes::roleInUse);
        deleteTenantRole(c.sql, tenantId, id);
        // Uses the copy loaded before the delete; the name can no longer be read from storage
        // here.
        c.target(id, role.name);
    });
    return Reply::noContent();
}

// Expects the complete list of role ids in the new order, not just the moved ones.
Reply reorderTenantRoles(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto order = in.list("order", {.label = "角色顺序", .max = 1000}, [](input::Value v) { return v.id("角色"); });
    const auto& tenantId = ctx.who().tenantId;
    return change(ctx, "调整角色顺序", [&](Change& c) {
        auto current = tenantRoles(c.sql, tenantId);
        std::set<std::string> have, given(order.begin(), order.end());
        for (auto& r : current) have.insert(r.id);
        // The ids must be exactly the current roles, once each. With roles a, b, c, the order [a,
        // b] fails the set comparison, and [a, b, c, c] passes it but fails on size, 3 against 4.
        // Either way the caller was working from an outdated or malformed list, and positions
        // would be missing or doubled.
        if (given != have || given.size() != order.size())
            throw ApiError(codes::conflict, "角色列表已变化，请刷新后重新排序");
        setTenantRoleOrder(c.sql, tenantId, order);
        return Reply(nlohmann::json{{"roles", rolesOf(tenantRoles(c.sql, tenantId))}});
    });
}

// --- platform roles ------------------------------------------------------------------------------------------

Reply listPlatformRoles(RequestContext& ctx) {
    const auto& who = ctx.who();
    return ctx.storage.read([&](soci::session& sql) {
        auto items = nlohmann::json::array();
        // canEdit comes from the same check editPlatformRole applies, so the page offers editing
        // where a save would be let through.
        for (auto& r : platformRoles(sql)) items.push_back(platformRoleJson(r, canEditPlatformRole(who, r)));
        return Reply(nlohmann::json{
            {"catalog", platformCatalogJson()}, {"canCreate", canCreatePlatformRole(who)}, {"items", items}});
    });
}

Reply createPlatformRole(RequestContext& ctx) {
    auto in = input::body(ctx);
    Role role;
    role.name = in.text("name", kPlatformRoleName);
    role.enabled = in.boolean("enabled", true, "启用角色");
    // Leaving permissions out is the same as sending an empty list here; in editPlatformRole the
    // two differ.
    auto requested = in.optional("permissions", [](input::Value v) { return readKeys(v, "权限"); }).value_or(std::set<std::string>{});
    role.id = tools::newId();
    const auto& who = ctx.who();
    // A new role has no earlier keys to compare with, so the check needs no storage and a refusal
    // comes before the change begins.
    auto next = changePlatformPolicy({}, requested, grantablePlatformKeys(who));
    if (!next.refused.empty()) refuseGrant(next.refused, "你自己拥有");
    role.permissions = next.keys;
    return change(ctx, "新增平台角色", [&](Change& c) {
        c.onDuplicate("已有同名的角色");
        insertPlatformRole(c.sql, role, nextPlatformRoleOrder(c.sql));
        c.target(role.id, role.name);
        return Reply(platformRoleJson(role, canEditPlatformRole(who, role)));
    });
}

// Information and permissions can be sent together or apart; both are applied in the one change.
Reply editPlatformRole(RequestContext& ctx) {
    const auto& id = ctx.param("id");
    auto in = input::body(ctx);
    auto name = in.optional("name", [](input::Value v) { return v.text(kPlatformRoleName); });
    auto enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用角色"); });
    auto requested = in.optional("permissions", [](input::Value v) { return readKeys(v, "权限"); });
    const auto& who = ctx.who();
    // The summary is chosen before anything is read: as soon as permissions are sent, the record
    // speaks of permissions, even if the name changes too.
    return change(ctx, requested ? "保存平台角色权限" : "编辑平台角色", [&](Change& c) {
        c.onDuplicate("已有同名的角色");
        auto found = findPlatformRole(c.sql, id);
        if (!found) throw ApiError(codes::notFound, "角色不存在或已被删除");
        auto role = *found;
        // Judged on the role as stored, before any requested value is copied into it, so a request
        // cannot influence its own check.
        if (!canEditPlatformRole(who, role)) throw ApiError(codes::forbidden, "不能修改此角色");
        // Both values go into one update, so the one not sent is filled from the stored role.
        if (name || enabled) {
            role.name = name.value_or(role.name);
            role.enabled = enabled.value_or(role.enabled);
            updatePlatformRoleInfo(c.sql, id, role.name, role.enabled);
        }
        // Absent permissions leave the stored ones alone, whereas an empty list is a request to
        // take them away.
        if (requested) {
            auto next = changePlatformPolicy(role.permissions, *requested, grantablePlatformKeys(who));
            if (!next.refused.empty()) refuseGrant(next.refused, "你自己拥有");
            role.permissions = next.keys;
            setPlatformRolePermissions(c.sql, id, role.permissions);
        }
        c.target(id, role.name);
        // Recomputed on the role as changed, since the verdict takes the role as input.
        return Reply(platformRoleJson(role, canEditPlatformRole(who, role)));
    });
}

}  // namespace wb::roles
