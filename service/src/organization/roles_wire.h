// The permission catalogue and the roles as the editors receive them.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "auth/records.h"

namespace wb::roles {

// The tenant catalogue: modules [{title, pages: [{id, title, groupId?, groupTitle?, items: [{id, label,
// disabled?}]}]}]. forScope leaves out users.manage and roles.manage (no scope holds them) and the pages and
// modules left empty. With grantable, items outside it are marked disabled.
nlohmann::json tenantCatalogJson(bool forScope, const std::set<std::string>* grantable = nullptr);
// The platform catalogue: a flat list of pages [{id, title, items: [{id, label, superOnly?}]}].
nlohmann::json platformCatalogJson();

// {id, name, description, enabled}.
nlohmann::json tenantRoleJson(const Role& role);
// {id, name, description, enabled, permissions}.
nlohmann::json defaultRoleJson(const Role& role);
// {id, name, enabled, permissions, canEdit, systemRole?}.
nlohmann::json platformRoleJson(const Role& role, bool canEdit);

nlohmann::json keyList(const std::set<std::string>& keys);

}  // namespace wb::roles
