/*
 * Rules on screenshots as plain functions over ids and JSON: they touch no database, so the caller
 * loads the stored ids first and saves the returned attributes itself.
 */
#include "inventory/account_screenshots.h"

#include <set>

namespace wb::inventory {

bool writtenByProcess(std::string_view purpose) { return purpose == "platform_profile" || purpose == "sale_receipt"; }

std::optional<std::string> orderProblem(const std::vector<std::string>& stored, const std::vector<std::string>& ids) {
    std::set<std::string> known(stored.begin(), stored.end()), seen;
    for (const auto& id : ids) {
        if (!known.count(id)) return "排序中包含不属于该账号的截图，请刷新后重试";
        if (!seen.insert(id).second) return "排序中有重复的截图";
    }
    // Every id is known and unique by now, so equal sizes mean that none was left out.
    if (seen.size() != known.size()) return "排序必须包含该账号的全部截图，请刷新后重试";
    return std::nullopt;
}

nlohmann::json withoutAttributeImage(const nlohmann::json& gameAttributes, const std::set<std::string>& imageAttributes,
                                     const std::string& screenshotId) {
    auto out = gameAttributes;
    for (const auto& id : imageAttributes) {
        // Missing or non-list values stay untouched. Taking x from [x, y] leaves [y].
        auto it = out.find(id);
        if (it == out.end() || !it->is_array()) continue;
        auto kept = nlohmann::json::array();
        for (const auto& item : *it)
            if (item != screenshotId) kept.push_back(item);
        if (kept.empty()) out.erase(id);
        else *it = kept;
    }
    return out;
}

}  // namespace wb::inventory
