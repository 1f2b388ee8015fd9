// Records of logins, tenants and their roles, as the repositories return them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wb {

namespace loginKind {
inline constexpr const char* superAdmin = "super_admin";
inline constexpr const char* platformUser = "platform_user";
inline constexpr const char* tenantAdmin = "tenant_admin";
inline constexpr const char* employee = "employee";
}  // namespace loginKind

inline bool isPlatformKind(const std::string& kind) {
    return kind == loginKind::superAdmin || kind == loginKind::platformUser;
}

struct Login {
    std::string id;
    std::string username;
    std::string passwordHash;
    std::string displayName;
    std::string avatar;
    std::string kind;
    std::string tenantId;  // tenant logins only
    bool enabled = true;
    bool mustChangeCredentials = false;
    std::int64_t updatedAt = 0;
};

struct Tenant {
    std::string id;
    std::string name;
    std::string code;
    bool enabled = true;
    std::optional<std::set<std::string>> permissions;  // nullopt: the whole catalogue
};

struct Company {
    std::string name, shortName, logo, contact, phone, address, intro;
};

struct Membership {
    std::string loginId;
    std::string tenantId;  // "" = platform
    bool isAdmin = false;
    std::vector<std::string> roleIds;
};

struct Role {
    std::string id;
    std::string name;
    std::string description;
    bool enabled = true;
    std::set<std::string> permissions;
    std::string systemRole;       // platform roles: set on roles nobody but the super administrator may edit
    std::string sourceDefaultId;  // tenant roles: the default role it was copied from, if any
};

}  // namespace wb
