// Login-machine status for the header of both workspaces.
#pragma once

#include "core/feature.h"

namespace wb::agents {
Feature feature();
}
