// The platform's tenant page: the tenant list, creating tenants with their first administrator, editing,
// deleting and purging them.
#pragma once

#include "core/feature.h"

namespace wb::tenants {
Feature feature(const tools::PasswordHasher& passwords);
}
