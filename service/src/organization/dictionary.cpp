/*
 * Holds the fixed set of dictionary types and reads a tenant's items of those types. A
 * DictionaryIndex loads the items once when built and answers from memory afterwards, with usable
 * and label both resting on find. Items changed later are not seen until a new index is built.
 */
#include "organization/dictionary.h"

#include "storage/sql.h"

namespace wb::organization {

const std::vector<DictionaryType>& dictionaryTypes() {
    // Items are stored under these ids, so changing one cuts existing items off from their type;
    // labels can change freely.
    static const std::vector<DictionaryType> types = {
        {"recovery_channel", "收号渠道"}, {"distribution_tag", "分发标签"},  {"guarantee", "包赔配置"},
        {"sales_type", "销售类型"},       {"account_tag", "账号标签"},       {"after_sale_reason", "售后原因"},
        {"sale_cancel_reason", "取消出售原因"},
    };
    return types;
}

std::vector<std::string> dictionaryTypeIds() {
    std::vector<std::string> out;
    for (const auto& t : dictionaryTypes()) out.emplace_back(t.id);
    return out;
}

// An unknown type comes back as its own label instead of failing.
std::string dictionaryTypeLabel(const std::string& type) {
    for (const auto& t : dictionaryTypes())
        if (type == t.id) return t.label;
    return type;
}

bool isValidDictionaryId(const std::string& id) {
    // The size counts bytes, which equals characters here because the loop admits ASCII only.
    // Spelled-out ranges keep the result independent of the locale: "tag_1" passes, "tag.1" does
    // not.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

std::vector<DictionaryItem> dictionaryItemsOf(soci::session& sql, const std::string& tenantId) {
    return storage::all(sql,
                        storage::Sql("SELECT id, type, label, enabled, deleted_at FROM dictionary_items WHERE tenant_id = ")
                            .bind(tenantId).text(" ORDER BY type, id"),
                        [](const storage::Row& r) {
                            // Deletion has no flag of its own: an item counts as deleted once
                            // deleted_at is set.
                            return DictionaryItem{r.text("id"), r.text("type"), r.text("label"), r.flag("enabled"),
                                                  !r.isNull("deleted_at")};
                        });
}

DictionaryIndex::DictionaryIndex(soci::session& sql, const std::string& tenantId) {
    for (auto& item : dictionaryItemsOf(sql, tenantId)) {
        // The key is copied out before the item is moved; building it afterwards would read
        // strings already moved from.
        auto key = std::make_pair(item.type, item.id);
        items_.emplace(std::move(key), std::move(item));
    }
}

// The type is part of the key, so an id is found only under its own type. The pointer is valid
// only while the index lives.
const DictionaryItem* DictionaryIndex::find(const std::string& type, const std::string& id) const {
    auto it = items_.find({type, id});
    return it == items_.end() ? nullptr : &it->second;
}

// Stricter than find: a disabled or deleted item still has a label for old records but is refused
// for new use.
bool DictionaryIndex::usable(const std::string& type, const std::string& id) const {
    const auto* item = find(type, id);
    return item && item->enabled && !item->deleted;
}

std::string DictionaryIndex::label(const std::string& type, const std::string& id) const {
    const auto* item = find(type, id);
    return item ? item->label : id;
}

}  // namespace wb::organization
