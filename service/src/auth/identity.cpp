/*
 * Works out what a login is and may do in one workspace, and shapes the answer for requests. An
 * empty tenant id stands for the platform throughout. standingIn reads the memberships once and
 * hands them to platformStanding or tenantStanding; principalFor copies that standing into the
 * Principal, and identityRecord turns the Principal into JSON, going back to the database for the
 * workspace count and the company. Nothing is kept between calls.
 */
#include "auth/identity.h"

#include <soci/soci.h>

#include <algorithm>

#include "auth/logins_repository.h"
#include "platform/permissions.h"
#include "platform/settings_repository.h"

namespace wb::identity {

namespace {

// The separator goes in only once out holds text, so {"a", "b"} gives "a、b" and an empty list
// gives "". Callers test for an empty list first to use a fallback label.
std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : "、") + n;
    return out;
}

// Returns a pointer into the caller's vector, valid only while that vector lives unchanged. The
// first match wins, and null means no membership there.
const Membership* membershipFor(const std::vector<Membership>& memberships, const std::string& tenantId) {
    for (auto& m : memberships)
        if (m.tenantId == tenantId) return &m;
    return nullptr;
}

// A platform login stays valid here even without a membership or roles; it then gets what
// platformEffective grants for an empty key set.
Standing platformStanding(soci::session& sql, const Login& login, const std::vector<Membership>& memberships) {
    Standing s;
    if (!isPlatformKind(login.kind)) return s;
    s.valid = true;
    // A super administrator's standing is fixed: memberships and role rows are not consulted, so
    // no stored role can narrow it.
    if (login.kind == loginKind::superAdmin) {
        s.isAdmin = s.isSuperAdmin = true;
        s.roleIds = {"super_admin"};
        s.roleNames = {"超级管理员"};
        s.permissions = permissions::platformEffective(true, {});
        return s;
    }
    std::set<std::string> keys;
    // The membership with an empty tenant id carries the platform roles.
    if (auto* m = membershipFor(memberships, "")) {
        auto roles = repo::platformRoles(sql);
        // The membership's order of roles is kept. An id with no matching role row drops out.
        for (auto& id : m->roleIds)
            for (auto& r : roles)
                if (r.id == id) {
                    s.roleIds.push_back(r.id);
                    s.roleNames.push_back(r.name);
                    // A disabled role still shows in the ids and names but adds no permission
                    // keys.
                    if (r.enabled) keys.insert(r.permissions.begin(), r.permissions.end());
                }
    }
    s.permissions = permissions::platformEffective(false, keys);
    return s;
}

// Settles first whether the login belongs in the tenant and as what, then turns that into roles
// and permissions. Refusals return before s.tenant is set, so callers can tell "no such place for
// this login" (no tenant) from "tenant disabled" (tenant set, valid false).
Standing tenantStanding(soci::session& sql, const Login& login, const std::vector<Membership>& memberships,
                        const std::string& tenantId) {
    Standing s;
    auto tenant = repo::findTenant(sql, tenantId);
    if (!tenant) return s;
    const Membership* m = membershipFor(memberships, tenantId);
    bool admin = false;
    std::vector<std::string> roleIds;
    if (isPlatformKind(login.kind)) {
        // A membership takes precedence over platform.tenant.enter: staff holding both get the
        // membership's roles, not automatic administrator rights.
        if (m) {
            admin = m->isAdmin;
            for (auto& r : m->roleIds) {
                // "tenant_admin" is a marker rather than a stored role: it raises the admin flag
                // and is kept out of the role lookup.
                if (r == "tenant_admin") admin = true;
                else roleIds.push_back(r);
            }
        } else if (platformStanding(sql, login, memberships).permissions.count("platform.tenant.enter")) {
            // Platform staff entering a tenant to support it act as its administrator.
            admin = true;
        } else {
            return s;
        }
    } else {
        // A tenant login is confined to its home tenant; a membership elsewhere does not let it
        // in.
        if (login.tenantId != tenantId) return s;
        admin = login.kind == loginKind::tenantAdmin || (m && m->isAdmin);
        if (m) roleIds = m->roleIds;
    }
    s.tenant = tenant;
    // For a disabled tenant the roles and permissions below are still filled in. Anyone using this
    // standing must check valid before granting them, as principalFor does.
    s.valid = tenant->enabled;
    s.isAdmin = admin;
    std::set<std::string> roleKeys;
    // Administrator replaces the other roles instead of joining them, so no role rows are read.
    if (admin) {
        s.roleIds = {"tenant_admin"};
        s.roleNames = {"管理员"};
    } else if (!roleIds.empty()) {
        auto roles = repo::tenantRoles(sql, tenantId);
        for (auto& id : roleIds)
            for (auto& r : roles)
                if (r.id == id) {
                    s.roleIds.push_back(r.id);
                    s.roleNames.push_back(r.name);
                    if (r.enabled) roleKeys.insert(r.permissions.begin(), r.permissions.end());
                }
    }
    // A tenant with no stored set gets the full tenantScopeKeys(). A stored but empty set counts
    // as present and is used as it is.
    const auto& scope = tenant->permissions ? *tenant->permissions : permissions::tenantScopeKeys();
    s.permissions = permissions::tenantEffective(scope, admin, roleKeys);
    return s;
}

}  // namespace

Standing standingIn(soci::session& sql, const Login& login, const std::string& tenantId) {
    auto memberships = repo::membershipsOf(sql, login.id);
    if (tenantId.empty()) return platformStanding(sql, login, memberships);
    return tenantStanding(sql, login, memberships, tenantId);
}

std::vector<WorkspaceEntry> workspacesOf(soci::session& sql, const Login& login) {
    std::vector<WorkspaceEntry> out;
    auto memberships = repo::membershipsOf(sql, login.id);
    auto tenantEntry = [&](const Tenant& t, const Standing& s) {
        return WorkspaceEntry{"tenant", t.id, t.name, s.roleNames.empty() ? "普通用户" : joinNames(s.roleNames), t.name,
                              t.enabled ? "normal" : "maintenance"};
    };
    // A tenant login gets at most one entry, and none when its tenant is deleted.
    if (!isPlatformKind(login.kind)) {
        auto s = tenantStanding(sql, login, memberships, login.tenantId);
        if (s.tenant) out.push_back(tenantEntry(*s.tenant, s));
        return out;
    }
    auto platform = platformStanding(sql, login, memberships);
    out.push_back({"platform", "", "", platform.roleNames.empty() ? "平台用户" : joinNames(platform.roleNames),
                   "平台后台", "normal"});
    std::vector<std::string> tenantIds;
    // listTenants includes disabled tenants, which end up here as maintenance entries.
    if (platform.permissions.count("platform.tenant.enter")) {
        for (auto& t : repo::listTenants(sql)) tenantIds.push_back(t.id);
    }
    // Adds membership tenants not yet listed. With T1 and T2 listed and memberships in "", T2 and
    // T3, the result is T1, T2, T3.
    for (auto& m : memberships)
        if (!m.tenantId.empty() && std::find(tenantIds.begin(), tenantIds.end(), m.tenantId) == tenantIds.end())
            tenantIds.push_back(m.tenantId);
    for (auto& id : tenantIds) {
        auto s = tenantStanding(sql, login, memberships, id);
        // A membership may point to a tenant deleted since; findTenant then returns nothing and
        // the entry is left out.
        if (s.tenant) out.push_back(tenantEntry(*s.tenant, s));
    }
    return out;
}

nlohmann::json toJson(const WorkspaceEntry& e) {
    return {{"workspace", e.workspace}, {"tenantId", e.tenantId}, {"tenantName", e.tenantName},
            {"roleName", e.roleName},   {"label", e.label},       {"mode", e.mode}};
}

Principal principalFor(soci::session& sql, const SessionWithLogin& sl) {
    Principal p;
    p.sessionId = sl.session.id;
    p.loginId = sl.login.id;
    p.username = sl.login.username;
    p.kind = sl.login.kind;
    p.displayName = sl.login.displayName;
    p.avatar = sl.login.avatar;
    p.homeTenantId = sl.login.tenantId;
    p.mustChangeCredentials = sl.login.mustChangeCredentials;
    p.tenantId = sl.session.tenantId;
    p.workspace = p.tenantId.empty() ? "platform" : "tenant";
    // Recomputed for the session's current tenant, which may differ from homeTenantId.
    auto s = standingIn(sql, sl.login, p.tenantId);
    p.workspaceValid = s.valid;
    p.isAdmin = s.isAdmin;
    p.isSuperAdmin = s.isSuperAdmin;
    p.roleIds = std::move(s.roleIds);
    p.roleNames = std::move(s.roleNames);
    // Filled for a disabled tenant too, so its name can still be shown while workspaceValid is
    // false.
    if (s.tenant) {
        p.tenantName = s.tenant->name;
        p.tenantCode = s.tenant->code;
        p.tenantScope =
            permissions::normaliseTenantScope(s.tenant->permissions ? *s.tenant->permissions : permissions::tenantScopeKeys());
    }
    // Permissions pass only for a valid workspace; the role and admin fields above are copied
    // either way, so they alone do not prove access.
    if (s.valid) p.permissions = std::move(s.permissions);
    p.catalogLocked = settings::catalogLocked(sql);
    // Must follow the assignment of permissions. The lock takes these keys from everyone, super
    // administrators included.
    if (p.catalogLocked) std::erase_if(p.permissions, [](const std::string& k) { return access::isCatalogueManagingKey(k); });
    return p;
}

// passwordHash and enabled are not carried by the principal and keep their defaults, so the result
// serves for working out workspaces, not for writing back.
Login loginOf(const Principal& p) {
    Login l;
    l.id = p.loginId;
    l.username = p.username;
    l.displayName = p.displayName;
    l.avatar = p.avatar;
    l.kind = p.kind;
    l.tenantId = p.homeTenantId;
    l.mustChangeCredentials = p.mustChangeCredentials;
    return l;
}

int usableWorkspaceCount(soci::session& sql, const Login& login) {
    if (!isPlatformKind(login.kind)) return 1;
    auto memberships = repo::membershipsOf(sql, login.id);
    auto platform = platformStanding(sql, login, memberships);
    // Starts at 1 for the platform itself.
    int count = 1;
    if (platform.permissions.count("platform.tenant.enter")) {
        // Holders of this key can enter every enabled tenant, so adding memberships would count
        // some twice. Three enabled tenants give 4.
        return count + static_cast<int>(repo::countEnabledTenants(sql));
    }
    for (auto& m : memberships) {
        // The platform membership is already in the initial 1. Memberships in "", an enabled T1
        // and a disabled T2 give 2.
        if (m.tenantId.empty()) continue;
        auto t = repo::findTenant(sql, m.tenantId);
        if (t && t->enabled) ++count;
    }
    return count;
}

nlohmann::json identityRecord(soci::session& sql, const Principal& p) {
    // Counted afresh from the database, since the principal describes only the current workspace.
    int usable = usableWorkspaceCount(sql, loginOf(p));
    bool platform = p.workspace == "platform";
    nlohmann::json me = {
        {"username", p.username},
        {"displayName", p.displayName.empty() ? p.username : p.displayName},
        {"avatar", p.avatar},
        {"isAdmin", p.isAdmin},
        {"isSuperAdmin", platform && p.isSuperAdmin},
        {"catalogLocked", p.catalogLocked},
        {"roles", p.roleIds},
        {"roleNames", p.roleNames},
        {"permissions", std::vector<std::string>(p.permissions.begin(), p.permissions.end())},
        {"workspace", p.workspace},
        {"canSwitchWorkspace", usable > 1},
        {"hasWorkspaceChoice", usable > 1},
        {"mustChangeCredentials", p.mustChangeCredentials},
        {"actorId", p.loginId},
        {"userId", p.loginId},
        {"userRole", p.kind},
    };
    if (!platform) {
        me["tenantId"] = p.tenantId;
        me["tenantName"] = p.tenantName;
        me["tenantCode"] = p.tenantCode;
        me["tenantPermissions"] = std::vector<std::string>(p.tenantScope.begin(), p.tenantScope.end());
        // Without a company row an empty Company stands in, so the name falls back to the tenant's
        // and the members are still present.
        auto c = repo::findCompany(sql, p.tenantId).value_or(Company{});
        me["company"] = {{"name", c.name.empty() ? p.tenantName : c.name},
                         {"shortName", c.shortName},
                         {"logo", c.logo},
                         {"contact", c.contact},
                         {"phone", c.phone},
                         {"address", c.address},
                         {"intro", c.intro}};
    }
    return me;
}

std::string defaultWorkspace(const Login& login) { return isPlatformKind(login.kind) ? "" : login.tenantId; }

}  // namespace wb::identity
