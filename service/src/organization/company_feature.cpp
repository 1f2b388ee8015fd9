/*
 * Joins the company routes and the dictionary routes into one feature named company.
 */
#include "organization/company_feature.h"

namespace wb::organization {

Feature companyFeature() {
    return {.name = "company", .routes = [](Router& r) {
                bindCompanyRoutes(r);
                bindDictionaryRoutes(r);
            }};
}

}  // namespace wb::organization
