// The business dictionary: a tenant's own lists (recovery channels, tags, reasons, ...) that records keep by
// id. Deleting an item only marks it, so every record naming it still finds its label.
#pragma once

#include <cstdint>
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

}  // namespace wb::organization
