/*
 * Turns permission catalogues and role records into the JSON the editors work with. Both
 * catalogues share pageJson and differ in the marks their items carry; the role shapes build on
 * keyList, and defaultRoleJson extends tenantRoleJson. Everything is computed from the arguments
 * and the static catalogue, without storage.
 */
#include "organization/roles_wire.h"

#include "platform/permissions.h"

namespace wb::roles {

using nlohmann::json;

// A std::set iterates in sorted order, so equal sets give equal lists. No keys gives [], not null.
nlohmann::json keyList(const std::set<std::string>& keys) {
    auto out = json::array();
    for (auto& k : keys) out.push_back(k);
    return out;
}

namespace {
json pageJson(const permissions::Page& p, json items) {
    json page = {{"id", p.id}, {"title", p.title}};
    // Group fields are left out when empty, so a reader has to treat them as optional.
    if (!p.groupId.empty()) page["groupId"] = p.groupId;
    if (!p.groupTitle.empty()) page["groupTitle"] = p.groupTitle;
    page["items"] = std::move(items);
    return page;
}
}  // namespace

nlohmann::json tenantCatalogJson(bool forScope, const std::set<std::string>* grantable) {
    auto modules = json::array();
    for (auto& m : permissions::tenantCatalog()) {
        auto pages = json::array();
        for (auto& p : m.pages) {
            auto items = json::array();
            for (auto& i : p.items) {
                // Skipped before the emptiness checks below, so a page holding nothing but such
                // items disappears as well.
                if (forScope && permissions::isAdministratorAbility(i.id)) continue;
                json item = {{"id", i.id}, {"label", i.label}};
                // The mark is present only when true; without a grantable set nothing is marked.
                if (grantable && !grantable->count(i.id)) item["disabled"] = true;
                items.push_back(std::move(item));
            }
            if (!items.empty()) pages.push_back(pageJson(p, std::move(items)));
        }
        if (!pages.empty()) modules.push_back({{"title", m.title}, {"pages", pages}});
    }
    return modules;
}

nlohmann::json platformCatalogJson() {
    auto pages = json::array();
    for (auto& p : permissions::platformCatalog()) {
        auto items = json::array();
        for (auto& i : p.items) {
            json item = {{"id", i.id}, {"label", i.label}};
            if (i.superOnly) item["superOnly"] = true;
            items.push_back(std::move(item));
        }
        // Pages are added even without items here, unlike in the tenant catalogue.
        pages.push_back(pageJson(p, std::move(items)));
    }
    return pages;
}

nlohmann::json tenantRoleJson(const Role& r) {
    return {{"id", r.id}, {"name", r.name}, {"description", r.description}, {"enabled", r.enabled}};
}

nlohmann::json defaultRoleJson(const Role& r) {
    auto out = tenantRoleJson(r);
    out["permissions"] = keyList(r.permissions);
    return out;
}

nlohmann::json platformRoleJson(const Role& r, bool canEdit) {
    json out = {{"id", r.id}, {"name", r.name}, {"enabled", r.enabled}, {"permissions", keyList(r.permissions)},
                {"canEdit", canEdit}};
    if (!r.systemRole.empty()) out["systemRole"] = r.systemRole;
    return out;
}

}  // namespace wb::roles
