// Games of the shared catalogue: the record, its account types and the settings of the fixed account fields,
// with the rules that need no storage.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::catalog {

// A game's setting of one fixed account field; an unset member falls back to the field's default.
struct FieldSetting {
    std::optional<bool> required;
    std::optional<bool> visible;
};
using FieldSettings = std::map<std::string, FieldSetting>;

// The fixed fields of every account, in the order the account form shows them.
struct FixedField {
    std::string_view key;
    std::string_view label;
    bool requiredByDefault = false;
    bool hiddenByDefault = false;
    bool mayBeRequired = true;
};
const std::vector<FixedField>& fixedFields();
const FixedField* findFixedField(std::string_view key);

// Whether a fixed field is required on intake and shown, for a game with these settings. A key outside the
// fixed fields is shown and never required.
struct FieldRule {
    bool required = false;
    bool shown = true;
};
FieldRule effectiveField(const FieldSettings& settings, std::string_view key);

// Platform code → false where the type or server is not offered there.
using PlatformFlags = std::map<std::string, bool>;

struct AccountType {
    std::string code;
    std::string name;
    bool enabled = true;
    std::int64_t sortOrder = 0;
    PlatformFlags platforms;
};

struct Game {
    std::string id;
    std::string name;
    std::string code;
    bool enabled = true;
    std::string vendor;
    std::string iconImageId;   // "" = no icon
    std::string coverImageId;  // "" = no cover (the icon stands in)
    FieldSettings fieldSettings;
    std::vector<AccountType> accountTypes;  // by sortOrder
    std::int64_t version = 1;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

inline constexpr std::size_t kGameCodeMax = 32;
inline constexpr std::size_t kAccountTypeCodeMax = 16;
inline constexpr std::size_t kAccountTypesMax = 100;

// One row of the account-type editor as it arrives: name trimmed, code trimmed ("" = generate), platforms
// absent for rows the editor made.
struct AccountTypeRow {
    std::string code;
    std::string name;
    bool enabled = true;
    std::optional<PlatformFlags> platforms;
};

// The game's new list of account types from the editor's rows, in their order: names and codes distinct, empty
// codes generated from the names, sortOrder the position, platforms kept from the stored type of the same code
// when a row brings none. Throws ApiError naming accountTypes[i].name / .code for a repeated name or code, and
// IN_USE when a stored type that `used` reports is missing from the rows.
std::vector<AccountType> settleAccountTypes(const std::vector<AccountTypeRow>& rows, const std::vector<AccountType>& stored,
                                            const std::function<bool(const AccountType&)>& used);

}  // namespace wb::catalog
