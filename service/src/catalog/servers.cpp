/*
 * Keeps a game's server tree at two levels by checking a proposed parent against the game's
 * entries, and builds the path shown for an entry.
 */
#include "catalog/servers.h"

namespace wb::catalog {

std::optional<std::string> parentProblem(const std::string& entryId, const std::string& parentId,
                                         const std::vector<GameServer>& entries) {
    if (parentId.empty()) return std::nullopt;
    if (parentId == entryId) return "所属大区不能是自己";
    const GameServer* parent = nullptr;
    for (const auto& e : entries)
        if (e.id == parentId) parent = &e;
    if (!parent) return "所属大区不存在";
    if (!parent->parentId.empty()) return "只能选择大区作为所属大区";
    if (!parent->enabled) return "所属大区已停用";
    // An entry with children would become a middle level. New entries must skip this test, since
    // their empty id equals the empty parentId of every region.
    if (!entryId.empty())
        for (const auto& e : entries)
            if (e.parentId == entryId) return "该大区下已有服务器，不能再设置所属大区";
    return std::nullopt;
}

std::string displayPath(const GameServer& entry, const std::vector<GameServer>& entries) {
    for (const auto& e : entries)
        if (e.id == entry.parentId) return e.name + " / " + entry.name;
    return entry.name;
}

}  // namespace wb::catalog
