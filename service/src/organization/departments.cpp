/*
 * Answers questions about the department tree from a flat list linked by parentId. Callers pass
 * the tenant's whole list, since a missing entry cuts off the branch below it and the path above
 * it. Moves are judged by wouldLoop, which rests on the walk in subtreeOf.
 */
#include "organization/departments.h"

#include <algorithm>
#include <map>

namespace wb::organization {

// The pointer leads into the caller's vector and lasts only as long as that stays unchanged.
const Department* findDepartment(const std::vector<Department>& all, const std::string& id) {
    for (const auto& d : all)
        if (d.id == id) return &d;
    return nullptr;
}

std::set<std::string> subtreeOf(const std::vector<Department>& all, const std::string& id) {
    std::multimap<std::string, const Department*> children;
    for (const auto& d : all) children.emplace(d.parentId, &d);
    std::set<std::string> out{id};
    std::vector<std::string> pending{id};
    while (!pending.empty()) {
        auto current = pending.back();
        pending.pop_back();
        auto [from, to] = children.equal_range(current);
        for (auto it = from; it != to; ++it)
            if (out.insert(it->second->id).second) pending.push_back(it->second->id);
    }
    return out;
}

bool wouldLoop(const std::vector<Department>& all, const std::string& id, const std::string& parentId) {
    if (parentId.empty()) return false;
    // With A above B above C, the subtree of A is {A, B, C}: A cannot go under C, but C can go
    // under A.
    return subtreeOf(all, id).count(parentId) > 0;
}

std::int64_t nextSortOrder(const std::vector<Department>& all, const std::string& parentId) {
    bool any = false;
    std::int64_t top = 0;
    for (const auto& d : all)
        if (d.parentId == parentId) {
            // The first sibling sets the start instead of 0, so orders -5 and -3 give -2, not 1.
            top = any ? std::max(top, d.sortOrder) : d.sortOrder;
            any = true;
        }
    return any ? top + 1 : 0;
}

std::string parentPath(const std::vector<Department>& all, const std::string& id) {
    std::vector<std::string> names;
    std::set<std::string> seen{id};
    const auto* d = findDepartment(all, id);
    // The climb ends at a top department, at a parent that is missing, or at an id already seen,
    // which stops a stored loop.
    while (d && !d->parentId.empty() && seen.insert(d->parentId).second) {
        d = findDepartment(all, d->parentId);
        if (d) names.push_back(d->name);
    }
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) out += (out.empty() ? "" : " / ") + *it;
    return out;
}

}  // namespace wb::organization
