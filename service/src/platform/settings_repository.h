// Platform-wide settings, each a JSON value under a name, and the typed views the core needs.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "auth/records.h"

namespace soci {
class session;
}

namespace wb::settings {

std::optional<nlohmann::json> get(soci::session& sql, const std::string& name);
void put(soci::session& sql, const std::string& name, const nlohmann::json& value);
// Stores value only when no value exists yet; true when it was stored.
bool putIfAbsent(soci::session& sql, const std::string& name, const nlohmann::json& value);

struct PlatformProfile {
    std::string name = "澄星号商工作台";
    std::string phone, wechat, email, hours, icp;
    bool registrationOpen = false;
};
nlohmann::json toJson(const PlatformProfile& p);
PlatformProfile platformProfile(soci::session& sql);
void savePlatformProfile(soci::session& sql, const PlatformProfile& p);

// The scope given to new tenants' administrators; nullopt = the whole catalogue.
std::optional<std::set<std::string>> tenantAdminDefaults(soci::session& sql);
// The roles created in every new tenant.
std::vector<Role> tenantRoleDefaults(soci::session& sql);

// The catalogue lock: while set, no identity holds a key that changes the shared game catalogue.
bool catalogLocked(soci::session& sql);
void setCatalogLocked(soci::session& sql, bool locked);

// Writes the defaults of a fresh installation; leaves existing values alone.
void seedDefaults(soci::session& sql);

}  // namespace wb::settings
