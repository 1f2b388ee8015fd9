// The business dictionary: a tenant's own lists (recovery channels, tags, reasons, ...) that records keep by
// id. Deleting an item only marks it, so every record naming it still finds its label.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace wb::organization {

struct DictionaryType {
    const char* id;
    const char* label;
};
// In tab order.
const std::vector<DictionaryType>& dictionaryTypes();
std::vector<std::string> dictionaryTypeIds();
std::string dictionaryTypeLabel(const std::string& type);

// 1 to 64 letters, digits, "_" and "-".
bool isValidDictionaryId(const std::string& id);

struct DictionaryItem {
    std::string id;
    std::string type;
    std::string label;
    bool enabled = true;
    bool deleted = false;
};

// Every item of the tenant, deleted ones included (records that name them keep their labels), by type and id.
std::vector<DictionaryItem> dictionaryItemsOf(soci::session& sql, const std::string& tenantId);

// The tenant's items read once, by type and id: for checking the ids a record is given and for showing labels.
class DictionaryIndex {
public:
    DictionaryIndex(soci::session& sql, const std::string& tenantId);
    // The item, deleted ones included; nothing when the tenant never had it.
    const DictionaryItem* find(const std::string& type, const std::string& id) const;
    // What a record may be given now: an item of the type that is enabled and not deleted.
    bool usable(const std::string& type, const std::string& id) const;
    // Its label (deleted items keep theirs), or the id itself when the tenant never had it.
    std::string label(const std::string& type, const std::string& id) const;

private:
    std::map<std::pair<std::string, std::string>, DictionaryItem> items_;
};

}  // namespace wb::organization
