#include "navigation/account_views.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/errors.h"
#include "tools/encoding.h"

namespace wb::navigation {

namespace {

constexpr std::size_t kMaxIdChars = 64;
constexpr std::size_t kMaxTabChars = 50;
constexpr std::size_t kMaxFilterEntries = 100;
constexpr std::size_t kMaxFilterKeyChars = 100;
constexpr std::size_t kMaxFilterValueChars = 2000;
constexpr std::size_t kMaxColumns = 100;
constexpr std::size_t kMaxColumnKeyChars = 100;

struct Where {
    std::size_t index;
    std::string field(const std::string& member) const {
        return "views[" + std::to_string(index) + "]" + (member.empty() ? "" : "." + member);
    }
    ApiError fault(const std::string& member, const std::string& message) const {
        return errors::validation(field(member), "第 " + std::to_string(index + 1) + " 个常用筛选：" + message);
    }
};

bool isText(const nlohmann::json& v) { return v.is_string() && tools::isValidUtf8(v.get_ref<const std::string&>()); }

std::size_t chars(const nlohmann::json& v) { return tools::utf8Length(v.get_ref<const std::string&>()); }

bool idCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

std::string viewId(const nlohmann::json& view, const Where& at) {
    auto it = view.find("id");
    if (it == view.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw at.fault("id", "缺少编号");
    const auto& id = it->get_ref<const std::string&>();
    if (id.size() > kMaxIdChars) throw at.fault("id", "编号过长");
    for (char c : id)
        if (!idCharacter(c)) throw at.fault("id", "编号只能包含字母、数字、- 和 _");
    return id;
}

std::string viewName(const nlohmann::json& view, const Where& at) {
    auto it = view.find("name");
    if (it == view.end() || it->is_null()) throw at.fault("name", "请填写名称");
    if (!isText(*it)) throw at.fault("name", "名称必须是文本");
    auto name = tools::trim(it->get_ref<const std::string&>());
    if (name.empty()) throw at.fault("name", "请填写名称");
    if (tools::utf8Length(name) > kMaxViewNameChars) throw at.fault("name", "最多 20 个字");
    return name;
}

std::string viewTab(const nlohmann::json& view, const Where& at) {
    auto it = view.find("tab");
    if (it == view.end() || !isText(*it) || it->get_ref<const std::string&>().empty())
        throw at.fault("tab", "缺少所属页签");
    if (chars(*it) > kMaxTabChars) throw at.fault("tab", "页签名称过长");
    return it->get<std::string>();
}

nlohmann::json viewFilters(const nlohmann::json& view, const Where& at) {
    auto it = view.find("filters");
    if (it == view.end() || !it->is_object()) throw at.fault("filters", "筛选条件必须是对象");
    if (it->size() > kMaxFilterEntries) throw at.fault("filters", "筛选条件最多 100 项");
    for (auto& [key, value] : it->items()) {
        if (key.empty() || !tools::isValidUtf8(key) || tools::utf8Length(key) > kMaxFilterKeyChars)
            throw at.fault("filters", "筛选条件的名称无效");
        if (!isText(value)) throw at.fault("filters." + key, "筛选条件的值必须是文本");
        if (chars(value) > kMaxFilterValueChars) throw at.fault("filters." + key, "筛选条件的值过长");
    }
    return *it;
}

// Absent or null: the view keeps no columns. Repeats are dropped, order kept.
std::optional<nlohmann::json> viewColumns(const nlohmann::json& view, const Where& at) {
    auto it = view.find("columns");
    if (it == view.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) throw at.fault("columns", "表头列必须是列表");
    if (it->size() > kMaxColumns) throw at.fault("columns", "表头列最多 100 个");
    nlohmann::json out = nlohmann::json::array();
    std::set<std::string> seen;
    for (auto& column : *it) {
        if (!isText(column) || column.get_ref<const std::string&>().empty() || chars(column) > kMaxColumnKeyChars)
            throw at.fault("columns", "表头列必须是列名文本");
        if (seen.insert(column.get<std::string>()).second) out.push_back(column);
    }
    return out;
}

nlohmann::json normaliseView(const nlohmann::json& view, const Where& at) {
    if (!view.is_object()) throw at.fault("", "格式无效");
    nlohmann::json out = {{"id", viewId(view, at)},
                          {"name", viewName(view, at)},
                          {"tab", viewTab(view, at)},
                          {"filters", viewFilters(view, at)}};
    if (auto columns = viewColumns(view, at)) out["columns"] = std::move(*columns);
    return out;
}

}  // namespace

nlohmann::json normaliseAccountViews(const nlohmann::json& body) {
    if (!body.is_object()) throw errors::validation("", "请求内容必须是 JSON 对象");
    auto it = body.find("views");
    if (it == body.end() || !it->is_array()) throw errors::validation("views", "请提供常用筛选列表");
    if (it->size() > kMaxAccountViews) throw errors::validation("views", "常用筛选最多 100 个");
    nlohmann::json out = nlohmann::json::array();
    std::set<std::string> ids;
    std::set<std::pair<std::string, std::string>> names;  // (tab, name)
    for (std::size_t i = 0; i < it->size(); ++i) {
        Where at{i};
        auto view = normaliseView((*it)[i], at);
        if (!ids.insert(view["id"].get<std::string>()).second) throw at.fault("id", "编号与其他常用筛选重复");
        if (!names.insert({view["tab"].get<std::string>(), view["name"].get<std::string>()}).second)
            throw at.fault("name", "已有同名的常用筛选");
        out.push_back(std::move(view));
    }
    return out;
}

nlohmann::json storedAccountViews(const nlohmann::json& stored) {
    nlohmann::json out = nlohmann::json::array();
    if (!stored.is_array()) return out;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        try {
            auto view = normaliseView(stored[i], Where{i});
            if (ids.insert(view["id"].get<std::string>()).second) out.push_back(std::move(view));
        } catch (const ApiError&) {
            // Written by an older rule set; leave it out.
        }
    }
    return out;
}

}  // namespace wb::navigation
