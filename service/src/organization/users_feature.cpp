/*
 * Bundles department, employee and user routes with the organization search group; the route
 * callback keeps a reference to passwords, which must outlive it.
 */
#include "organization/users_feature.h"

#include "core/router.h"

namespace wb::organization {

Feature staffFeature(const tools::PasswordHasher& passwords) {
    return {.name = "staff",
            .routes = [&passwords](Router& r) {
                bindDepartmentRoutes(r);
                bindEmployeeRoutes(r, passwords);
                bindUserRoutes(r, passwords);
            },
            .tenantSearch = {organizationGroup}};
}

}  // namespace wb::organization
