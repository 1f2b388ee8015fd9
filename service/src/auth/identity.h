// Who the signed-in login is in its current workspace: the workspaces it may use, its effective permissions,
// and the identity record of GET /auth/me. Computed from the stored records on every request.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "auth/records.h"
#include "auth/sessions.h"
#include "core/context.h"

namespace soci {
class session;
}

namespace wb::identity {

struct WorkspaceEntry {
    std::string workspace;  // platform | tenant
    std::string tenantId;
    std::string tenantName;
    std::string roleName;
    std::string label;
    std::string mode;  // normal | maintenance (tenant disabled)
};

// What a login is in one workspace.
struct Standing {
    bool valid = false;  // the login may be in this workspace now
    bool isAdmin = false;
    bool isSuperAdmin = false;
    std::vector<std::string> roleIds;
    std::vector<std::string> roleNames;
    std::set<std::string> permissions;
    std::optional<Tenant> tenant;  // tenant workspace
};

// The login's standing in the platform workspace (tenantId "") or in a tenant.
Standing standingIn(soci::session& sql, const Login& login, const std::string& tenantId);

// The workspaces the login may choose from, platform first. Disabled tenants appear with mode "maintenance".
std::vector<WorkspaceEntry> workspacesOf(soci::session& sql, const Login& login);
nlohmann::json toJson(const WorkspaceEntry& entry);

// The principal of a request for the session's current workspace.
Principal principalFor(soci::session& sql, const SessionWithLogin& s);

// The identity record (GET /auth/me). Never emits null members.
nlohmann::json identityRecord(soci::session& sql, const Principal& principal);

// How many workspaces the login can enter now (maintenance ones not counted).
int usableWorkspaceCount(soci::session& sql, const Login& login);

// The login record as the principal carries it.
Login loginOf(const Principal& principal);

// Where a login lands after sign-in: its tenant, or the platform.
std::string defaultWorkspace(const Login& login);

}  // namespace wb::identity
