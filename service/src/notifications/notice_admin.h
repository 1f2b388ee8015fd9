// "workbench-service admin notify ...": puts notices into a login's inbox, for demonstrations and browser tests
// until report sending delivers real ones.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace wb::storage {
class Storage;
}

namespace wb::notices {

extern const char* const kNotifyUsage;

// args: "notify", user name, title; options as parsed by the admin command. Returns the JSON result line
// ({ok, noticeIds}). Throws std::invalid_argument with a Chinese reason.
nlohmann::json adminNotify(storage::Storage& storage, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& options);

}  // namespace wb::notices
