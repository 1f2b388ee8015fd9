// Quick search of both workspaces: /search (tenant) and /saas/search (platform). The groups come from the
// features that own the records; search itself knows none of their tables.
#pragma once

#include <vector>

#include "core/feature.h"

namespace wb::search {
// tenantSources/platformSources: every feature's groups, in the order the client shows them.
Feature feature(std::vector<SearchSource> tenantSources, std::vector<SearchSource> platformSources);
}
