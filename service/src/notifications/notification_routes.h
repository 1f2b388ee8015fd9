// The notice inbox of both workspaces: /notifications (tenant) and /saas/notifications (platform).
#pragma once

#include "core/feature.h"

namespace wb::notices {
Feature feature();
}
