// "workbench-service admin set-agent / clear-agent": records or removes a workspace's login machine, for
// demonstrations and browser tests until login machines report in themselves.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace wb::storage {
class Storage;
}

namespace wb::agents {

extern const char* const kSetAgentUsage;
extern const char* const kClearAgentUsage;

// args: "set-agent", tenant (id, code or "platform"). Throws std::invalid_argument with a Chinese reason.
nlohmann::json adminSetAgent(storage::Storage& storage, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& options);
// args: "clear-agent", tenant.
nlohmann::json adminClearAgent(storage::Storage& storage, const std::vector<std::string>& args);

}  // namespace wb::agents
