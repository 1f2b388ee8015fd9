// The permission catalogue (tenant and platform keys with their labels) and the rules that turn roles and
// scopes into the effective keys of a workspace. Pure functions: no storage.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wb::permissions {

struct Item {
    std::string id;
    std::string label;
};
struct Page {
    std::string id;
    std::string title;
    std::vector<Item> items;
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

// The catalogue in its wire form: modules [{title, pages: [{id, title, items: [{id, label}]}]}]; the scope form
// leaves out users.manage and roles.manage and pages left empty.
nlohmann::json tenantCatalogJson(bool forScope);
nlohmann::json platformCatalogJson();

// Keeps only keys of the tenant scope catalogue and applies the tenant dependency rule (dashboard.view brings
// account.view).
std::set<std::string> normaliseTenantScope(const std::set<std::string>& keys);

// Effective keys in a tenant workspace. scope: the tenant's permissions (nullopt-like "all" passed as
// tenantScopeKeys()). Administrators hold the scope plus users.manage and roles.manage; others the union of
// their enabled roles' keys within that. account.view brings the catalogue view keys.
std::set<std::string> tenantEffective(const std::set<std::string>& scope, bool isAdmin,
                                      const std::set<std::string>& roleKeys);

// Effective keys in the platform workspace.
std::set<std::string> platformEffective(bool isSuperAdmin, const std::set<std::string>& roleKeys);

// Every key a route may name: the two catalogues and the derived catalogue families.
bool isKnownKey(std::string_view key);

}  // namespace wb::permissions
