// The rules of the role editors: what an editor may grant, how a saved permission set is formed, and who may
// change a platform role. Pure functions over keys; no storage, no JSON.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "auth/records.h"

namespace wb {
struct Principal;
}

namespace wb::roles {

// Ids that name the fixed identities (the tenant administrator, the super administrator); never stored as roles.
bool isReservedId(std::string_view id);

// A permission set as an editor asked to save it.
struct PolicyChange {
    std::set<std::string> keys;       // what is stored
    std::vector<std::string> refused;  // keys it would add that the editor may not grant (nothing is stored then)
};

// Tenant keys the editor may put into a tenant role: catalogue keys the editor holds. The editor's keys are
// already bounded by the tenant's scope (tenant administrators hold the scope plus users.manage and
// roles.manage), so nobody grants beyond their own keys or the scope.
std::set<std::string> grantableTenantKeys(const std::set<std::string>& editorKeys);

// The new set of a tenant role. Keys the role already has are kept even where the request leaves out keys the
// catalogue does not list (a newer catalogue may know them again) or where the scope no longer reaches (widening
// the scope restores them); keys it adds must be grantable. The dependency rule applies.
PolicyChange changeTenantPolicy(const std::set<std::string>& stored, const std::set<std::string>& requested,
                                const std::set<std::string>& grantable);

// Platform keys the editor may put into a platform role: catalogue keys that are not super-only, and, unless the
// editor is the super administrator, that the editor holds.
std::set<std::string> grantablePlatformKeys(const Principal& editor);
PolicyChange changePlatformPolicy(const std::set<std::string>& stored, const std::set<std::string>& requested,
                                  const std::set<std::string>& grantable);

// The super administrator, or a holder of platform.roles.manage.
bool canCreatePlatformRole(const Principal& editor);
// The super administrator may change every role. A holder of platform.roles.manage may change a role that is no
// system role, is not one of the editor's own roles (nobody widens their own rights) and holds nothing beyond
// the editor's keys.
bool canEditPlatformRole(const Principal& editor, const Role& role);

}  // namespace wb::roles
