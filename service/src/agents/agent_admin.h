// "workbench-service admin set-agent / clear-agent": records or removes a workspace's login machine, for
// demonstrations and browser tests until login machines report in themselves.
#pragma once

#include "core/feature.h"

namespace wb::agents {

AdminVerb setAgentVerb();
AdminVerb clearAgentVerb();

}  // namespace wb::agents
