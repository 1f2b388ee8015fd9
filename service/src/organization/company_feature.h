// Company-wide settings of a tenant: the company profile with its logo, the business settings, and the
// business dictionary that account records refer to.
#pragma once

#include "core/feature.h"

namespace wb::organization {

Feature companyFeature();

// Route tables of the files behind the feature.
void bindCompanyRoutes(Router& r);
void bindDictionaryRoutes(Router& r);

}  // namespace wb::organization
