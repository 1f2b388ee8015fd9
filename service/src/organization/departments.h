// Departments of a tenant and the rules of their tree. Pure functions: no storage, no JSON.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace wb::organization {

struct Department {
    std::string id;
    std::string name;
    std::string parentId;  // "" for a top department
    bool enabled = true;
    std::int64_t sortOrder = 0;
};

// The department and every department below it. Stored data may hold a loop or a missing parent; the walk
// visits each department once either way.
std::set<std::string> subtreeOf(const std::vector<Department>& all, const std::string& id);

// Whether putting `id` under `parentId` would hang it inside its own subtree (itself included).
bool wouldLoop(const std::vector<Department>& all, const std::string& id, const std::string& parentId);

// A new department goes after its siblings: one more than the largest sort order among them (0 when alone).
std::int64_t nextSortOrder(const std::vector<Department>& all, const std::string& parentId);

// The names from the top down to the department's parent ("总部 / 销售中心"), "" for a top department.
std::string parentPath(const std::vector<Department>& all, const std::string& id);

const Department* findDepartment(const std::vector<Department>& all, const std::string& id);

}  // namespace wb::organization
