// The permission catalogue (tenant and platform keys with their labels) and the rules that turn roles and
// scopes into the effective keys of a workspace. Pure functions: no storage. The catalogue's wire forms live
// with the role editors (organization/roles_wire.h).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wb::permissions {

struct Item {
    std::string id;
    std::string label;
    // Held by the super administrator only: no platform role can carry it, so no editor offers it.
    bool superOnly = false;
};
struct Page {
    std::string id;
    std::string title;
    std::vector<Item> items;
    // Pages of one module may be gathered under a group of their own in the editors.
    std::string groupId;
    std::string groupTitle;
};
struct Module {
    std::string title;
    std::vector<Page> pages;
};

const std::vector<Module>& tenantCatalog();
const std::vector<Page>& platformCatalog();

// Every key of the tenant catalogue, and the same without users.manage and roles.manage (the abilities every
// tenant administrator has, which are never part of a scope).
const std::set<std::string>& tenantKeys();
const std::set<std::string>& tenantScopeKeys();
const std::set<std::string>& platformKeys();
// The platform keys only the super administrator holds.
const std::set<std::string>& superOnlyKeys();
bool isAdministratorAbility(std::string_view key);  // users.manage, roles.manage

// The tenant dependency rule: dashboard.view brings account.view.
std::set<std::string> withTenantDependencies(std::set<std::string> keys);
// The platform dependency rule: a key brings its view key when that key can be granted at all (in the
// catalogue, not super-only): platform.tenant.enter and platform.tenants.delete bring platform.tenants.view,
// platform.users.reset-password brings platform.users.view, any *.manage brings *.view.
std::set<std::string> withPlatformDependencies(std::set<std::string> keys);

// A scope as stored: keys of the scope catalogue only, then the tenant dependency rule.
std::set<std::string> normaliseTenantScope(const std::set<std::string>& keys);
// A tenant role's set as stored: the dependency rule applied, every other key kept as given (keys the
// catalogue does not list survive, so a later catalogue may know them again).
std::set<std::string> normaliseTenantRole(const std::set<std::string>& keys);

// Effective keys in a tenant workspace. scope: the tenant's permissions (tenantScopeKeys() when it has none
// stored). Administrators hold the scope plus users.manage and roles.manage; others the union of their enabled
// roles' keys within that. A dashboard without account.view is dropped; account.view brings the catalogue view
// keys.
std::set<std::string> tenantEffective(const std::set<std::string>& scope, bool isAdmin,
                                      const std::set<std::string>& roleKeys);

// Effective keys in the platform workspace: everything for the super administrator; for anyone else the
// platform keys of their enabled roles but the super-only ones, with the dependency rule.
std::set<std::string> platformEffective(bool isSuperAdmin, const std::set<std::string>& roleKeys);

// Every key a route may name: the two catalogues and the derived catalogue families.
bool isKnownKey(std::string_view key);

}  // namespace wb::permissions
