// The staff of a tenant and the logins of the service: departments, employees, the user management of the
// platform (also read by tenant administrators), password resets, and the organization group of quick search.
#pragma once

#include "core/feature.h"

namespace wb::organization {

// Setting a password hashes it, so the feature borrows the application's hasher.
Feature staffFeature(const tools::PasswordHasher& passwords);

// Route tables of the files behind the feature.
void bindDepartmentRoutes(Router& r);
void bindEmployeeRoutes(Router& r, const tools::PasswordHasher& passwords);
void bindUserRoutes(Router& r, const tools::PasswordHasher& passwords);

// "部门与员工": departments by name and people by name or login name.
std::optional<SearchGroup> organizationGroup(soci::session& sql, const Principal& who, const SearchQuery& q);

}  // namespace wb::organization
