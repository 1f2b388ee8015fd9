// The tenant workbench's calls.
#pragma once

#include <vector>

#include "core/feature.h"

namespace wb::workbench {
// todoSources: every feature's to-dos, in the order the workbench lists them.
Feature feature(std::vector<TodoSource> todoSources);
}
