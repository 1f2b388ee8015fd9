/*
 * Turns a list of saved views from JSON into the reduced form that is stored, under one set of
 * rules for both directions. A request body and a stored list both pass through readView, which
 * builds a new object from known members, so unknown ones are dropped. The two entry points differ
 * in how they treat a faulty view: on the way in the first fault refuses the whole list, on the
 * way back just that view is skipped.
 */
#include "navigation/account_views.h"

#include <set>
#include <string>
#include <utility>

#include "core/errors.h"

namespace wb::navigation {

namespace {

constexpr std::size_t kMaxFilterEntries = 100;
constexpr std::size_t kMaxFilterKeyChars = 100;
constexpr std::size_t kMaxFilterValueChars = 2000;
constexpr std::size_t kMaxColumns = 100;
constexpr std::size_t kMaxColumnKeyChars = 100;

// The filters as the client keeps them: a flat object of text values.
nlohmann::json viewFilters(const input::Object& view) {
    auto filters = view.object("filters", "筛选条件");
    auto keys = filters.keys();
    if (keys.size() > kMaxFilterEntries) filters["filters"].fail("筛选条件最多 100 项");
    nlohmann::json out = nlohmann::json::object();
    for (const auto& key : keys) {
        // The key limit is counted in bytes: 400, the room 100 characters of four UTF-8 bytes each
        // need. A key in plain ASCII may therefore be up to 400 characters long.
        if (key.empty() || input::textProblem(key) || key.size() > kMaxFilterKeyChars * 4)
            view["filters"].fail("筛选条件的名称无效");
        out[key] = filters.text(key, {.label = "筛选条件的值", .trim = false, .maxChars = kMaxFilterValueChars, .allowEmpty = true});
    }
    return out;
}

// Absent or null: the view keeps no columns. Repeats are dropped, order kept.
std::optional<nlohmann::json> viewColumns(const input::Object& view) {
    return view.optional("columns", [](input::Value v) {
        std::set<std::string> seen;
        nlohmann::json out = nlohmann::json::array();
        v.list({.label = "表头列", .max = kMaxColumns}, [&](input::Value column) {
            auto key = column.text({.label = "表头列", .maxChars = kMaxColumnKeyChars});
            // Only the first occurrence is kept: name, level, name becomes name, level.
            if (seen.insert(key).second) out.push_back(key);
        });
        return out;
    });
}

nlohmann::json readView(const input::Object& view) {
    auto id = view.id("id", "编号");
    nlohmann::json out = {{"id", id},
                          {"name", view.text("name", {.label = "名称", .maxChars = kMaxViewNameChars, .tooLong = "最多 20 个字"})},
                          {"tab", view.text("tab", {.label = "所属页签", .trim = false, .maxChars = 50})},
                          {"filters", viewFilters(view)}};
    // The member is left out when no columns were given, whereas an empty list is stored as [], so
    // the two stay distinguishable.
    if (auto columns = viewColumns(view)) out["columns"] = std::move(*columns);
    return out;
}

// Where a view sits, in the message the client shows next to it.
std::string ordinal(const std::string& path) {
    // Turns the zero-based index of the field into a position for people: "views[2].name" gives 2,
    // shown as 3. Without brackets the prefix is empty.
    auto open = path.find('['), close = path.find(']');
    if (open == std::string::npos || close == std::string::npos) return {};
    return "第 " + std::to_string(std::stoul(path.substr(open + 1, close - open - 1)) + 1) + " 个常用筛选：";
}

}  // namespace

nlohmann::json readAccountViews(const input::Object& body) {
    nlohmann::json out = nlohmann::json::array();
    std::set<std::string> ids;
    // Names need to be unique only within a tab; the same name may appear again under another one.
    std::set<std::pair<std::string, std::string>> names;  // (tab, name)
    try {
        body.list("views", {.label = "常用筛选列表", .max = kMaxAccountViews}, [&](input::Value item) {
            auto view = readView(item.object("常用筛选"));
            auto viewObject = item.object();
            if (!ids.insert(view["id"].get<std::string>()).second) viewObject["id"].fail("编号与其他常用筛选重复");
            if (!names.insert({view["tab"].get<std::string>(), view["name"].get<std::string>()}).second)
                viewObject["name"].fail("已有同名的常用筛选");
            out.push_back(std::move(view));
        });
    } catch (ApiError& e) {
        // Name the view in the message as well as in the field.
        if (e.field.rfind("views[", 0) == 0) e.message = ordinal(e.field) + e.message;
        // The error was caught by reference, so a plain throw passes on the same object with the
        // extended message.
        throw;
    }
    return out;
}

// Anything but an array gives an empty list. Of views sharing an id the first readable one wins.
// Unlike readAccountViews this checks neither repeated names nor the number of views.
nlohmann::json storedAccountViews(const nlohmann::json& stored) {
    nlohmann::json out = nlohmann::json::array();
    if (!stored.is_array()) return out;
    std::set<std::string> ids;
    for (const auto& view : stored) {
        try {
            auto read = readView(input::Object(view));
            if (ids.insert(read["id"].get<std::string>()).second) out.push_back(std::move(read));
        } catch (const ApiError&) {
            // Written by an older rule set; leave it out.
        }
    }
    return out;
}

}  // namespace wb::navigation
