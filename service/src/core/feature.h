// A feature as the application sees it: one row with everything it adds (routes, quick-search groups, to-dos,
// operator verbs). app/features.cpp lists the rows and hands each the services it declares; nothing else in
// the application names a feature.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/quick_search.h"

namespace soci {
class session;
}
namespace wb::storage {
class Storage;
}
namespace wb::tools {
class PasswordHasher;
}

namespace wb {

class Router;
struct Principal;

// Workbench to-dos a feature counts for the caller: {key, label, count, path, ...}.
using TodoSource = std::function<std::vector<nlohmann::json>(soci::session&, const Principal&)>;

// "workbench-service admin <verb> ...": positional arguments after the verb and --options.
struct AdminCall {
    storage::Storage& storage;
    const tools::PasswordHasher& passwords;
    std::vector<std::string> args;  // args[0] is the verb
    std::map<std::string, std::string> options;
    std::string usage;  // of the verb being run
    // Throws std::invalid_argument("参数不正确，用法：...") unless exactly n arguments follow the verb.
    void need(std::size_t n) const;
    std::string option(const std::string& name, const std::string& fallback = {}) const;
};
struct AdminVerb {
    std::string name;
    std::string usage;  // one line: "create-tenant 公司名 管理员用户名 管理员密码 [...]  新建租户及其管理员"
    // Prints nothing itself: returns the JSON line, or throws std::invalid_argument / ApiError with a reason.
    std::function<nlohmann::json(AdminCall&)> run;
};

struct Feature {
    std::string name;
    std::function<void(Router&)> routes;
    std::vector<SearchSource> tenantSearch;    // groups of /search, in the order the client shows them
    std::vector<SearchSource> platformSearch;  // groups of /saas/search
    std::vector<TodoSource> todos;
    std::vector<AdminVerb> adminVerbs;
};

}  // namespace wb
