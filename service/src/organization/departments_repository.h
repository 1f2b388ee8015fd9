// Storage of departments and of the department each employee sits in. Every function takes the caller's
// tenant and keeps to it.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "organization/departments.h"

namespace soci {
class session;
}
namespace wb {
class Change;
}

namespace wb::organization {

// The tenant's departments in sort order. With lock set the rows stay locked until the transaction ends (on
// PostgreSQL), so two moves running at once cannot build a loop between them.
std::vector<Department> departmentsOf(soci::session& sql, const std::string& tenantId, bool lock = false);
void insertDepartment(Change& c, const Department& d);
void updateDepartment(Change& c, const Department& d);

// Login id → department id, for the tenant's employees that sit in one.
std::map<std::string, std::string> placementsOf(soci::session& sql, const std::string& tenantId);
void placeEmployee(Change& c, const std::string& tenantId, const std::string& loginId, const std::string& departmentId);

nlohmann::json toJson(const Department& d);

}  // namespace wb::organization
