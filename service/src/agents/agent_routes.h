// Login machines: the status the header of both workspaces shows, and the interface the machines themselves
// call (docs/agent.md).
#pragma once

#include <memory>

#include "agents/work_queue.h"
#include "core/context.h"
#include "core/feature.h"

namespace wb::agents {

// The header that carries the token a machine got when it registered.
inline constexpr const char* kTokenHeader = "X-Agent-Token";

Feature feature(std::shared_ptr<Hub> hub);

// The routes the machines call (machine_routes.cpp).
void bindMachineRoutes(Router& r, const std::shared_ptr<Hub>& hub);

// The registered machine a request comes from: the one holding its token in the session's workspace. 409
// AGENT_NOT_REGISTERED when there is none, so the machine registers again.
Agent requireMachine(const RequestContext& ctx, soci::session& sql);

}  // namespace wb::agents
