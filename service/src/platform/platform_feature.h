// The platform's public profile (/public/platform-profile) and the operator verb that opens registration.
#pragma once

#include "core/feature.h"

namespace wb::platform {
Feature feature();
}
