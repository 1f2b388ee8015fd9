// Employees as the staff page and the reference lists see them: a tenant's logins of kind employee with their
// roles and department.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "auth/records.h"

namespace soci {
class session;
}

namespace wb::organization {

struct Employee {
    Login login;
    std::vector<std::string> roleIds;
    std::string departmentId;
};

// Every employee of the tenant, oldest first.
std::vector<Employee> employeesOf(soci::session& sql, const std::string& tenantId);
std::optional<Employee> findEmployee(soci::session& sql, const std::string& tenantId, const std::string& id);

nlohmann::json toJson(const Employee& e);

}  // namespace wb::organization
