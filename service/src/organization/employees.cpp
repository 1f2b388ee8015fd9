/*
 * Builds employees by joining three sources in memory: the login, the roles of its membership in
 * the tenant, and its department placement. An employee without a membership or a placement still
 * appears, with no roles or an empty department id.
 */
#include "organization/employees.h"

#include "auth/logins_repository.h"
#include "organization/departments_repository.h"

namespace wb::organization {

namespace {
std::vector<std::string> rolesIn(const std::vector<Membership>& memberships, const std::string& loginId) {
    for (const auto& m : memberships)
        if (m.loginId == loginId) return m.roleIds;
    return {};
}
}  // namespace

std::vector<Employee> employeesOf(soci::session& sql, const std::string& tenantId) {
    auto memberships = repo::membershipsIn(sql, tenantId);
    auto placements = placementsOf(sql, tenantId);
    std::vector<Employee> out;
    // Memberships and placements are loaded once for the whole tenant, not per login. The id is
    // used for both lookups before the login is moved away.
    for (auto& l : repo::tenantLogins(sql, tenantId)) {
        if (l.kind != loginKind::employee) continue;
        Employee e;
        e.roleIds = rolesIn(memberships, l.id);
        if (auto it = placements.find(l.id); it != placements.end()) e.departmentId = it->second;
        e.login = std::move(l);
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<Employee> findEmployee(soci::session& sql, const std::string& tenantId, const std::string& id) {
    auto login = repo::findLoginById(sql, id);
    // A login of another kind or tenant counts as not found, like an unknown id.
    if (!login || login->kind != loginKind::employee || login->tenantId != tenantId) return std::nullopt;
    Employee e;
    for (const auto& m : repo::membershipsOf(sql, id))
        if (m.tenantId == tenantId) e.roleIds = m.roleIds;
    auto placements = placementsOf(sql, tenantId);
    if (auto it = placements.find(id); it != placements.end()) e.departmentId = it->second;
    e.login = std::move(*login);
    return e;
}

nlohmann::json toJson(const Employee& e) {
    const auto& l = e.login;
    // Without a display name the username stands in, under both name keys.
    auto name = l.displayName.empty() ? l.username : l.displayName;
    return {{"id", l.id},         {"name", name},   {"displayName", name}, {"username", l.username},
            {"departmentId", e.departmentId}, {"roles", e.roleIds}, {"enabled", l.enabled}, {"avatar", l.avatar}};
}

}  // namespace wb::organization
