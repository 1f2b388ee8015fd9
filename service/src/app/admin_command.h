// "workbench-service admin ...": operator commands against the same data folder or database as the server,
// safe to run while it serves.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace wb {

int runAdminCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace wb
