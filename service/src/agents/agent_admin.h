// "workbench-service admin set-agent / clear-agent": records or removes a workspace's login machine without a
// machine reporting in (demonstrations, browser tests of the header).
#pragma once

#include "core/feature.h"

namespace wb::agents {

AdminVerb setAgentVerb();
AdminVerb clearAgentVerb();

}  // namespace wb::agents
