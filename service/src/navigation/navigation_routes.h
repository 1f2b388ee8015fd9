// Recent pages (/navigation/recent), their platform-wide limit and the saved account-list views.
#pragma once

#include "core/feature.h"

namespace wb::navigation {
Feature feature();
}
