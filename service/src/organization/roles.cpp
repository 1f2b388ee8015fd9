/*
 * Decides which permission keys an editor may grant and what a saved set becomes. The tenant and
 * platform entry points differ only in their key catalogue and dependency rule; both hand over to
 * change. Callers work out the grantable set first, pass it in with the stored and requested keys,
 * and must look at refused before storing keys.
 */
#include "organization/roles.h"

#include <algorithm>

#include "core/context.h"
#include "platform/permissions.h"

namespace wb::roles {

namespace {

// An editor changes only what it may grant: the keys it may not grant stay as stored, whatever the request
// says about them, and the request may not add any.
PolicyChange change(const std::set<std::string>& stored, const std::set<std::string>& requested,
                    const std::set<std::string>& grantable, std::set<std::string> (*dependencies)(std::set<std::string>)) {
    // With a and b grantable, a and x stored, and b, x and y requested: b enters as grantable, x
    // stays as stored, a is dropped because the editor may grant it and left it out, and y is
    // refused.
    std::set<std::string> keys;
    for (auto& k : requested)
        if (grantable.count(k) || stored.count(k)) keys.insert(k);
    for (auto& k : stored)
        if (!grantable.count(k)) keys.insert(k);
    PolicyChange out;
    for (auto& k : requested)
        if (!grantable.count(k) && !stored.count(k)) out.refused.push_back(k);
    out.keys = dependencies(std::move(keys));
    // Dependencies can pull in keys nobody asked for, so the result is checked again. The search
    // in refused keeps a key from being listed twice when it was both requested and pulled in.
    for (auto& k : out.keys)
        if (!grantable.count(k) && !stored.count(k) && std::find(out.refused.begin(), out.refused.end(), k) == out.refused.end())
            out.refused.push_back(k);
    return out;
}

}  // namespace

bool isReservedId(std::string_view id) { return id == "admin" || id == "tenant_admin" || id == "super_admin"; }

std::set<std::string> grantableTenantKeys(const std::set<std::string>& editorKeys) {
    std::set<std::string> out;
    for (auto& k : permissions::tenantKeys())
        if (editorKeys.count(k)) out.insert(k);
    return out;
}

PolicyChange changeTenantPolicy(const std::set<std::string>& stored, const std::set<std::string>& requested,
                                const std::set<std::string>& grantable) {
    return change(stored, requested, grantable, permissions::withTenantDependencies);
}

// Super-only keys are left out even for the super administrator.
std::set<std::string> grantablePlatformKeys(const Principal& editor) {
    std::set<std::string> out;
    for (auto& k : permissions::platformKeys())
        if (!permissions::superOnlyKeys().count(k) && (editor.isSuperAdmin || editor.permissions.count(k))) out.insert(k);
    return out;
}

PolicyChange changePlatformPolicy(const std::set<std::string>& stored, const std::set<std::string>& requested,
                                  const std::set<std::string>& grantable) {
    return change(stored, requested, grantable, permissions::withPlatformDependencies);
}

bool canCreatePlatformRole(const Principal& editor) {
    return editor.isSuperAdmin || editor.permissions.count("platform.roles.manage") > 0;
}

bool canEditPlatformRole(const Principal& editor, const Role& role) {
    if (editor.isSuperAdmin) return true;
    if (!editor.permissions.count("platform.roles.manage") || !role.systemRole.empty()) return false;
    // Applies even when the role holds nothing beyond the editor's keys.
    if (std::find(editor.roleIds.begin(), editor.roleIds.end(), role.id) != editor.roleIds.end()) return false;
    // Only keys that grant something count: unknown and super-only keys held by the role grant nothing.
    for (auto& k : role.permissions)
        if (permissions::platformKeys().count(k) && !permissions::superOnlyKeys().count(k) && !editor.permissions.count(k))
            return false;
    return true;
}

}  // namespace wb::roles
