/*
 * Answers whether an identity holds a key along two separate paths, one for tenant workspaces and
 * one for the platform. The order of the tests is the rule itself: refusals stand before the
 * grants they must override, and the first test that decides ends the search. For platform
 * identities, catalogue and attribute keys are derived from platform.* keys, so a "games.view" in
 * their list counts for nothing.
 */
#include "core/access_rule.h"

#include <map>

namespace wb::access {

namespace {
bool startsWith(std::string_view s, std::string_view p) { return s.starts_with(p); }
bool endsWith(std::string_view s, std::string_view p) { return s.ends_with(p); }
}  // namespace

bool isAttributeKey(std::string_view key) {
    return startsWith(key, "attributes.") || startsWith(key, "attribute-groups.") || startsWith(key, "attribute-options.");
}

bool isDerivedCatalogueKey(std::string_view key) {
    // Narrower than isAttributeKey: "attributes.edit" belongs to the family but is not derived.
    if (isAttributeKey(key)) return endsWith(key, ".view") || endsWith(key, ".manage");
    for (std::string_view k : {"games.view", "games.manage", "game-servers.view", "game-servers.manage", "platforms.view"})
        if (key == k) return true;
    return false;
}

bool isCatalogueManagingKey(std::string_view key) {
    if (key == "games.manage" || key == "game-servers.manage" || key == "platform.catalog.manage" ||
        key == "platform.attributes.manage")
        return true;
    // Any suffix other than .view counts as managing, so a new attribute action falls under the
    // catalogue lock without being listed here.
    return isAttributeKey(key) && !endsWith(key, ".view");
}

bool holds(const IdentityView& id, std::string_view key) {
    if (!id.platform) {
        // Stands before list, admin flag and roles, so no tenant identity can gain these keys
        // through them.
        if (key == "games.manage" || key == "game-servers.manage") return false;
        // The inner call asks for a key outside this condition, so it recurses once only. A false
        // answer falls through, and the key can still be granted directly.
        if (key == "games.view" || key == "game-servers.view" || key == "attributes.view")
            if (holds(id, "account.view")) return true;
        // A list, even an empty one, is final: the admin flag, roles and presets below are not
        // consulted.
        if (id.permissions) return id.permissions->count(std::string(key)) > 0;
        if (id.isAdmin) return true;
        // A role may itself be spelled as a permission key.
        for (auto& r : id.roles)
            if (r == key) return true;
        if (!id.signedIn) return false;
        if (key == "account.view" || key == "dashboard.view") return true;
        static const std::map<std::string, std::set<std::string>> presets = {
            {"recovery", {"account.create", "account.edit", "account.batch", "account.screenshots"}},
            {"sales", {"account.listing-create", "account.listing-review", "account.listing-withdraw"}},
            {"warehouse", {"account.mark-problem", "account.restore", "account.void"}},
            {"credentials", {"account.credentials"}},
        };
        for (auto& r : id.roles) {
            auto it = presets.find(r);
            if (it != presets.end() && it->second.count(std::string(key))) return true;
        }
        return false;
    }
    // Must precede the super administrator branch, which would otherwise grant these keys.
    if (id.catalogLocked && isCatalogueManagingKey(key)) return false;
    if (id.isSuperAdmin) {
        if (key == "games.manage" || key == "game-servers.manage" || startsWith(key, "platform.") ||
            key == "users.manage" || key == "roles.manage")
            return true;
        auto dot = key.find('.');
        auto first = key.substr(0, dot);
        bool family = first == "games" || first == "game-servers" || first == "platforms" || first == "attributes" ||
                      first == "attribute-groups" || first == "attribute-options";
        // For the remaining keys, "games.view" and "attributes.manage" pass, while "games.export"
        // and "account.view" do not.
        return family && dot != std::string_view::npos && (endsWith(key, ".view") || isAttributeKey(key));
    }
    static const std::set<std::string> none;
    const auto& p = id.permissions ? *id.permissions : none;
    auto has = [&](const char* k) { return p.count(k) > 0; };
    if (startsWith(key, "platform.")) return p.count(std::string(key)) > 0;
    if (key == "games.manage" || key == "game-servers.manage") return has("platform.catalog.manage");
    // Managing does not imply viewing: each needs its own platform key.
    if (isAttributeKey(key))
        return endsWith(key, ".view") ? has("platform.attributes.view") : has("platform.attributes.manage");
    if (key == "games.view" || key == "game-servers.view")
        return has("platform.catalog.view") || has("platform.attributes.view");
    if (key == "platforms.view") return has("platform.catalog.view");
    return false;
}

}  // namespace wb::access
