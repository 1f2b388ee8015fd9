/*
 * Builds the JSON answers that show one account: its detail, the origin and history of its fields,
 * and the product data for a public page. Stored ids and codes are turned into names and labels
 * through lookups gathered in one Context, which the field grid and the change log share. In those
 * two, what the viewer may not see is decided as values are read: a cost is left out, a login is
 * masked, and the grid reduces a password to whether one is set. The public answer takes no
 * viewer, so it picks its fields one by one and skips attributes not marked public.
 */
#include "inventory/account_detail.h"

#include <algorithm>
#include <map>
#include <set>

#include "auth/logins_repository.h"
#include "catalog/attributes.h"
#include "catalog/attributes_repository.h"
#include "catalog/games.h"
#include "catalog/games_repository.h"
#include "organization/dictionary.h"
#include "tools/amounts.h"
#include "tools/crypto.h"

namespace wb::inventory {

using json = nlohmann::json;

namespace {

std::string cents(const std::optional<std::int64_t>& c) { return c ? tools::formatCents(*c) : ""; }

// The game's attribute schema, indexed for turning stored values into what people read.
struct Attributes {
    // The maps below hold pointers into this form, so it must stay unchanged after construction,
    // and a copied Attributes would still point into the original's form.
    catalog::AttributeForm form;
    std::map<std::string, const catalog::AttributeDefinition*> definitions;
    std::map<std::string, const catalog::AttributeOption*> options;
    std::map<std::string, std::int64_t> groupOrder;
    std::set<std::string> disabledGroups;

    explicit Attributes(catalog::AttributeForm f) : form(std::move(f)) {
        for (const auto& d : form.definitions) definitions[d.id] = &d;
        for (const auto& o : form.options) options[o.id] = &o;
        for (const auto& g : form.groups) {
            groupOrder[g.id] = g.sortOrder;
            // Groups are kept by their disabled ids, so a definition whose group is missing from
            // the form counts as enabled in live().
            if (!g.enabled) disabledGroups.insert(g.id);
        }
    }
    const catalog::AttributeDefinition* definition(const std::string& id) const {
        auto it = definitions.find(id);
        return it == definitions.end() ? nullptr : it->second;
    }
    std::string optionLabel(const std::string& id) const {
        auto it = options.find(id);
        // An unknown id is shown as it stands, so a value whose option is gone is still visible.
        if (it == options.end()) return id;
        const auto& o = *it->second;
        return o.category.empty() ? o.label : o.category + " / " + o.label;
    }
    bool live(const catalog::AttributeDefinition& d) const {
        return d.enabled && (d.groupId.empty() || !disabledGroups.count(d.groupId));
    }
    // Definitions in the order the form shows them: ungrouped first, then by group, each by its own order.
    std::vector<const catalog::AttributeDefinition*> ordered() const {
        std::vector<const catalog::AttributeDefinition*> out;
        for (const auto& d : form.definitions) out.push_back(&d);
        // Groups rank by sortOrder; no group, or one missing from the form, gives -1, ahead of
        // groups ordered from 0 up.
        auto rank = [&](const catalog::AttributeDefinition* d) {
            if (d->groupId.empty()) return std::int64_t{-1};
            auto it = groupOrder.find(d->groupId);
            return it == groupOrder.end() ? std::int64_t{-1} : it->second;
        };
        // Stability matters: attributes of equal rank keep the order in which the form lists them,
        // and nothing here sorts within a group.
        std::stable_sort(out.begin(), out.end(), [&](auto* a, auto* b) { return rank(a) < rank(b); });
        return out;
    }
};

// "2026-11-25T14:30:00+08:00" as "2026-11-25 14:30": the local minute the value was entered in.
std::string localMinute(const std::string& iso) {
    // Anything too short or without a T at position 10 is returned unchanged. The offset is cut
    // off, not converted, so the clock time stays as entered.
    if (iso.size() < 16 || iso[10] != 'T') return iso;
    auto out = iso.substr(0, 16);
    out[10] = ' ';
    return out;
}

// false, 0 and an empty list count as values; callers use this to decide whether a row is left
// out.
bool emptyValue(const json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()); }

// A stored attribute value as the answer shows it to people: option labels for option ids (a list stays a
// list), the local minute of a time, numbers, texts and booleans as they are.
json attributeDisplay(const catalog::AttributeDefinition* d, const json& v, const Attributes& attrs) {
    // An attribute whose definition is gone has no type to go by, so its stored value passes
    // through raw.
    if (!d || v.is_null()) return v;
    if (d->valueType == "option") return v.is_string() ? json(attrs.optionLabel(v.get<std::string>())) : v;
    if (d->valueType == "option_list" && v.is_array()) {
        auto out = json::array();
        for (const auto& id : v) out.push_back(id.is_string() ? json(attrs.optionLabel(id.get<std::string>())) : id);
        return out;
    }
    if (d->valueType == "datetime" && v.is_string()) return localMinute(v.get<std::string>());
    return v;
}

// Flattens a value to one line of text, calling itself for list items: ["a", true] becomes a、是.
// Numbers reach the last line and print as JSON.
std::string displayText(const json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "是" : "否";
    if (v.is_array()) {
        std::string out;
        for (const auto& item : v) out += (out.empty() ? "" : "、") + displayText(item);
        return out;
    }
    return v.dump();
}

// The change log keeps attribute values as text: an option id as it is, other values as their JSON.
json storedAttributeValue(const std::string& text) {
    if (text.empty()) return json();
    // The false argument makes bad JSON come back as a discarded value instead of an exception. So
    // abc stays text, while ["a","b"] becomes a list and 12 a number. An object is kept as text
    // too.
    auto parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || parsed.is_object()) return text;
    return parsed;
}

// An image attribute as people read it: how many images, never their ids.
std::string imageCount(const json& v) {
    auto count = v.is_array() ? v.size() : 0;
    // No images and a value that is not a list both give an empty string.
    return count ? std::to_string(count) + " 张" : "";
}

// Login display names, looked up once per id.
class Names {
public:
    explicit Names(soci::session& sql) : sql_(sql) {}
    std::string of(const std::string& loginId) {
        if (loginId.empty()) return "";
        auto it = cache_.find(loginId);
        if (it != cache_.end()) return it->second;
        auto login = repo::findLoginById(sql_, loginId);
        // Falls back from display name to username, and to the id itself when no login is found.
        // That last result is cached too, so a missing login is queried once.
        auto name = !login ? loginId : !login->displayName.empty() ? login->displayName : login->username;
        return cache_[loginId] = name;
    }

private:
    soci::session& sql_;
    std::map<std::string, std::string> cache_;
};

// Labels of the record's own fields that the field settings do not list.
const std::map<std::string, std::string>& recordLabels() {
    static const std::map<std::string, std::string> m = {
        {"gameId", "游戏"},         {"accountType", "账号类型"},   {"serverId", "区服"},
        {"loginAccount", "游戏账号"}, {"status", "流转状态"},       {"accountStatus", "账号状态"},
        {"problemReason", "问题原因"}, {"voidReason", "作废原因"},   {"voidSource", "作废来源"},
        {"mergedInto", "合并到"},    {"recoveryStatus", "回收状态"}, {"acquiredAt", "真实入库时间"},
        {"stockedAt", "入库时间"},    {"listedAt", "上架时间"},      {"dataSource", "数据来源"},
        {"syncSource", "同步来源"},   {"sourceNumber", "来源编号"},  {"saleListingId", "当前销售"},
    };
    return m;
}

constexpr std::string_view kAttributePrefix = "gameAttributes.";

std::string labelOf(const std::string& field, const Attributes& attrs) {
    // rfind with position 0 tests for the prefix without searching further. The rest of the field
    // name is the attribute's id.
    if (field.rfind(kAttributePrefix, 0) == 0) {
        const auto* d = attrs.definition(field.substr(kAttributePrefix.size()));
        return d ? d->label : "已删除的属性";
    }
    if (const auto* f = catalog::findFixedField(field)) return std::string(f->label);
    auto it = recordLabels().find(field);
    return it == recordLabels().end() ? field : it->second;
}

// What the detail's readers need besides the record.
struct Context {
    // The account and the viewer are held by reference, so a Context must not outlive the call
    // that built it.
    const GameAccount& a;
    const Viewer& viewer;
    CatalogNames names;
    Attributes attrs;
    Names people;
    organization::DictionaryIndex dictionary;
};

// The dictionary type of a record field that keeps item ids.
const char* dictionaryTypeOf(const std::string& field) {
    if (field == "recoveryChannelId") return "recovery_channel";
    if (field == "distributionTagId") return "distribution_tag";
    if (field == "tagIds") return "account_tag";
    return nullptr;
}

// Item labels of a field's ids, joined as lists are shown; an id the tenant never had stays as it is.
std::string dictionaryLabels(const char* type, const std::vector<std::string>& ids, const Context& x) {
    auto labels = json::array();
    for (const auto& id : ids) labels.push_back(x.dictionary.label(type, id));
    return displayText(labels);
}

// Empty pieces are dropped: "a,,b," gives a and b. A last piece without a comma after it is taken
// up to the end, and from then becomes size + 1, which ends the loop.
std::vector<std::string> splitIds(const std::string& joined) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= joined.size()) {
        auto comma = joined.find(',', from);
        if (comma == std::string::npos) comma = joined.size();
        if (comma > from) out.push_back(joined.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

// A change-log value as people read it: names for catalogue and login ids, labels for options.
std::string shownChangeValue(const std::string& field, const std::string& value, Context& x) {
    // Returning early keeps an empty value empty instead of sending it through the lookups below,
    // whose fallbacks are meant for unknown ids.
    if (value.empty()) return value;
    if (field == "gameId") {
        auto n = x.names.game(value);
        return n.empty() ? value : n;
    }
    if (field == "accountType") {
        // The type's name is looked up under the account's present game, also for older entries;
        // when no name is found the code is shown as stored.
        auto n = x.names.accountType(x.a.gameId, value);
        return n.empty() ? value : n;
    }
    if (field == "serverId") {
        auto n = x.names.server(value);
        return n.empty() ? value : n;
    }
    if (field == "recoveryEmployeeId") return x.people.of(value);
    // The change log keeps tag lists joined with ",".
    if (const char* type = dictionaryTypeOf(field)) return dictionaryLabels(type, splitIds(value), x);
    if (field.rfind(kAttributePrefix, 0) == 0) {
        const auto* d = x.attrs.definition(field.substr(kAttributePrefix.size()));
        auto stored = storedAttributeValue(value);
        if (d && d->valueType == "image") return imageCount(stored);
        return displayText(attributeDisplay(d, stored, x.attrs));
    }
    return value;
}

// The field grid's value of one of the record's own fields.
std::optional<std::string> recordValue(const std::string& key, Context& x) {
    const auto& a = x.a;
    if (key == "gameId") return x.names.game(a.gameId);
    if (key == "accountType") return x.names.accountType(a.gameId, a.accountType);
    if (key == "serverId") return x.names.server(a.serverId);
    if (key == "loginAccount") return x.viewer.seesLogin ? a.loginAccount : std::string(kMaskedLogin);
    if (key == "uid") return a.uid;
    // The answer tells whether a password is stored and does not carry the password.
    if (key == "password") return std::string(a.hasPassword() ? "已设置" : "");
    if (key == "realNameStatus") return a.realNameStatus;
    if (key == "boundPhone") return a.boundPhone;
    if (key == "sellerPhone") return a.sellerPhone;
    // Hidden outright, where the login above is masked: the grid has no cost row for a viewer
    // without that right.
    if (key == "costPrice") return x.viewer.seesCost ? std::optional(cents(a.costCents)) : std::nullopt;
    if (key == "sellingPrice") return cents(a.priceCents);
    if (key == "negotiable") return std::string(a.negotiable ? "是" : "否");
    if (key == "recoveryEmployeeId") return x.people.of(a.recoveryEmployeeId);
    if (key == "recoveryChannelId") return x.dictionary.label("recovery_channel", a.recoveryChannelId);
    if (key == "recoveryPaidAt") return a.recoveryPaidAt ? tools::isoTime(*a.recoveryPaidAt) : "";
    if (key == "rebindAt") return a.rebindAt.value_or("");
    if (key == "distributionTagId") return x.dictionary.label("distribution_tag", a.distributionTagId);
    if (key == "tagIds") return dictionaryLabels("account_tag", a.tagIds, x);
    if (key == "productTitle") return a.productTitle;
    if (key == "productDescription") return a.productDescription;
    if (key == "notes") return a.notes;
    if (key == "acquiredAt") return a.acquiredAt ? tools::isoTime(*a.acquiredAt) : "";
    if (key == "stockedAt") return a.stockedAt ? tools::isoTime(*a.stockedAt) : "";
    return std::nullopt;
}

json fieldRow(const std::string& field, const std::string& label, const std::string& value,
              const std::map<std::string, FieldSource>& sources) {
    json row = {{"field", field}, {"label", label}, {"value", value}, {"source", nullptr}, {"at", nullptr}};
    auto it = sources.find(field);
    if (it != sources.end()) {
        row["source"] = it->second.source;
        row["at"] = tools::isoTime(it->second.at);
    }
    return row;
}

json fieldsOf(soci::session& sql, Context& x) {
    auto sources = fieldSourcesOf(sql, x.a.tenantId, x.a.id);
    auto game = catalog::findGame(sql, x.a.gameId);
    // With no game found, default settings decide which empty fields are shown.
    catalog::FieldSettings settings = game ? game->fieldSettings : catalog::FieldSettings{};
    auto rows = json::array();
    auto add = [&](const std::string& key, const std::string& label, bool always) {
        auto value = recordValue(key, x);
        if (!value) return;  // hidden from this caller
        // A field switched off in the game's settings still appears while the account holds a
        // value in it, so stored data does not vanish from view.
        if (!always && value->empty() && !catalog::effectiveField(settings, key).shown) return;
        rows.push_back(fieldRow(key, label, *value, sources));
    };
    for (const char* key : {"gameId", "accountType", "serverId", "loginAccount"}) add(key, labelOf(key, x.attrs), true);
    for (const auto& f : catalog::fixedFields()) add(std::string(f.key), std::string(f.label), false);
    add("acquiredAt", labelOf("acquiredAt", x.attrs), true);
    add("stockedAt", labelOf("stockedAt", x.attrs), true);
    for (const auto* d : x.attrs.ordered()) {
        auto value = x.a.gameAttributes.value(d->id, json());
        // A retired attribute stays listed as long as the account has a value for it; a live one
        // is listed even when empty.
        if (!x.attrs.live(*d) && emptyValue(value)) continue;
        if (d->valueType == "image") {
            rows.push_back(fieldRow(std::string(kAttributePrefix) + d->id, d->label, imageCount(value), sources));
            continue;
        }
        rows.push_back(fieldRow(std::string(kAttributePrefix) + d->id, d->label,
                                displayText(attributeDisplay(d, value, x.attrs)), sources));
    }
    return rows;
}

json changesOfAccount(soci::session& sql, Context& x) {
    auto out = json::array();
    for (const auto& e : changesOf(sql, x.a.tenantId, x.a.id)) {
        // The whole entry is dropped, since its before and after are the costs themselves.
        if (e.field == "costPrice" && !x.viewer.seesCost) continue;
        // The entry stays, so the viewer sees that the login changed and when, with the mask in
        // place of both values.
        bool masked = e.field == "loginAccount" && !x.viewer.seesLogin;
        out.push_back({{"id", e.id},
                       {"field", e.field},
                       {"label", labelOf(e.field, x.attrs)},
                       {"before", masked ? std::string(kMaskedLogin) : shownChangeValue(e.field, e.before, x)},
                       {"after", masked ? std::string(kMaskedLogin) : shownChangeValue(e.field, e.after, x)},
                       {"source", e.source},
                       {"reason", e.reason},
                       {"operator", x.people.of(e.operatorId)},
                       {"createdAt", tools::isoTime(e.createdAt)}});
    }
    return out;
}

}  // namespace

json screenshotJson(const Screenshot& s) {
    return {{"id", s.id},
            {"purpose", s.purpose},
            {"listingId", s.listingId},
            {"mimeType", s.mimeType},
            {"byteSize", s.byteSize},
            {"createdAt", tools::isoTime(s.createdAt)}};
}

json detailJson(soci::session& sql, const GameAccount& a, const Viewer& viewer) {
    auto screenshots = json::array();
    for (const auto& s : screenshotsOf(sql, a.tenantId, a.id)) screenshots.push_back(screenshotJson(s));
    // Listings come with the store distribution; until then an account has none.
    return {{"account", toJson(a, viewer, catalogNamesFor(sql, {a}))},
            {"listings", json::array()},
            {"screenshots", std::move(screenshots)}};
}

json dataSourcesJson(soci::session& sql, const GameAccount& a, const Viewer& viewer) {
    // One Context serves both the grid and the change log. Its name cache carries over, so a login
    // already resolved for one of them is not queried again for the other.
    Context x{a, viewer, catalogNamesFor(sql, {a}), Attributes(catalog::formOf(sql, a.gameId)), Names(sql),
              organization::DictionaryIndex(sql, a.tenantId)};
    json entry = {{"source", a.dataSource},   {"channelName", ""},  {"productCode", ""},
                  {"productId", ""},          {"syncedAt", nullptr}, {"createdBy", x.people.of(a.createdBy)},
                  {"createdAt", tools::isoTime(a.createdAt)}};
    return {{"entry", std::move(entry)},
            {"fields", fieldsOf(sql, x)},
            {"listings", json::array()},
            {"changes", changesOfAccount(sql, x)},
            {"issues", json::array()}};
}

json publicProductJson(soci::session& sql, const GameAccount& a) {
    Attributes attrs(catalog::formOf(sql, a.gameId));
    auto attributes = json::array();
    for (const auto* d : attrs.ordered()) {
        // Unlike the grid, a disabled attribute is left out here even if the account has a value
        // for it.
        if (!d->isPublic || !attrs.live(*d) || d->valueType == "image") continue;
        auto value = a.gameAttributes.value(d->id, json());
        if (emptyValue(value)) continue;
        // A list of options stays a JSON list here instead of being joined into one text as in the
        // grid.
        attributes.push_back({{"label", d->label}, {"displayValue", attributeDisplay(d, value, attrs)}, {"unit", d->unit}});
    }
    auto screenshots = json::array();
    // Screenshots of other purposes are left out, and the entries that remain carry just id and
    // purpose.
    for (const auto& s : screenshotsOf(sql, a.tenantId, a.id))
        if (s.purpose == "cover" || s.purpose == "product_detail") screenshots.push_back({{"id", s.id}, {"purpose", s.purpose}});
    return {{"productTitle", a.productTitle},
            {"productDescription", a.productDescription},
            {"attributes", std::move(attributes)},
            {"screenshots", std::move(screenshots)}};
}

}  // namespace wb::inventory
