// The game-account record of a tenant's inventory and the rules that need no storage: the two status machines'
// vocabularies and the effective status, the number format, derived dates and day counts, the edit rule and the
// price arithmetic of batch edits.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb {
struct Principal;
}

namespace wb::inventory {

// Flow statuses (流转状态), in canonical order.
namespace flow {
inline constexpr std::string_view unlisted = "待上架";
inline constexpr std::string_view listed = "已上架";
inline constexpr std::string_view selling = "出售中";
inline constexpr std::string_view sold = "已售出";
inline constexpr std::string_view afterSale = "售后中";
}  // namespace flow
// Account statuses (账号状态).
namespace standing {
inline constexpr std::string_view normal = "正常";
inline constexpr std::string_view problem = "问题号";
inline constexpr std::string_view voided = "作废号";
}  // namespace standing

const std::vector<std::string>& flowStatuses();       // the five flow statuses
const std::vector<std::string>& accountStatuses();    // 正常, 问题号, 作废号
const std::vector<std::string>& statusVocabulary();   // the seven values of the status filter, canonical order
const std::vector<std::string>& realNameStatuses();   // 可二次, 不可二次, 包人脸
const std::vector<std::string>& recoveryStatuses();   // 回收中, 已完成, 已退还
const std::vector<std::string>& dataSources();        // manual, sync, cs

// The status the status filter and the status counts use: the account status when it is 问题号 or 作废号, else
// the flow status. The database keeps the same rule as a generated column (effective_status).
std::string effectiveStatus(std::string_view flowStatus, std::string_view accountStatus);
// Accounts in stock for the inventory figures: neither sold nor voided.
bool inStock(std::string_view effective);

// The number shown everywhere as the account's name: "A" and the tenant's sequence value, at least five digits
// ("A00001", …, "A99999", "A100000"). Numbers are handed out once and never reused.
std::string formatNumber(std::int64_t sequence);

struct GameAccount {
    std::string id;
    std::string tenantId;
    std::string number;
    std::int64_t numberSeq = 0;
    std::int64_t version = 1;

    std::string gameId;
    std::string accountType;  // the type's code within the game; "" = none
    std::string serverId;     // "" = none
    std::string loginAccount;
    std::optional<std::string> passwordSealed;  // never leaves the repository but to the credential vault
    std::string uid;
    std::string realNameStatus;  // "" = not recorded
    std::string boundPhone;
    std::string sellerPhone;
    std::optional<std::string> rebindAt;  // YYYY-MM-DD

    std::string status{flow::unlisted};
    std::string accountStatus{standing::normal};
    std::string problemReason;
    std::string voidReason;
    std::string voidSource;  // "" = voided by hand; after-sale, recovery-return, merge when a process voided it
    std::string mergedInto;

    std::optional<std::int64_t> costCents;   // 回收价; nothing = unknown, 0 = confirmed 0
    std::optional<std::int64_t> priceCents;  // 报价
    bool negotiable = true;

    std::string recoveryEmployeeId;
    std::string recoveryChannelId;
    std::optional<std::int64_t> recoveryPaidAt;
    std::optional<std::string> recoveryStatus;  // nothing = no open recovery order (已完成)

    std::string distributionTagId;
    std::vector<std::string> tagIds;  // sorted

    std::string productTitle;
    std::string productDescription;
    std::string notes;
    nlohmann::json gameAttributes = nlohmann::json::object();

    std::optional<std::int64_t> acquiredAt;
    std::optional<std::int64_t> stockedAt;
    std::optional<std::int64_t> listedAt;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::string createdBy;
    std::string updatedBy;

    std::string dataSource = "manual";
    std::string syncSource;
    std::string sourceNumber;  // number in the source an import came from
    std::string saleListingId;

    // Read with the record, not stored on it.
    std::string coverScreenshotId;

    bool hasPassword() const { return passwordSealed.has_value(); }
    std::string effective() const { return effectiveStatus(status, accountStatus); }
};

// The rebind cooldown: the phone can be rebound again 31 days after the last rebind.
inline constexpr int kRebindCooldownDays = 31;
struct RebindCooldown {
    std::string until;    // YYYY-MM-DD
    std::int64_t daysLeft = 0;  // until − today, never negative
};
std::optional<RebindCooldown> rebindCooldown(const std::optional<std::string>& rebindAt, std::int64_t now);

// Whole days an account has been in stock at `now`: since acquiredAt, else stockedAt, else createdAt; never
// negative. The stock basis is the moment counted from.
std::int64_t stockBasis(const GameAccount& a);
std::int64_t wholeDaysSince(std::int64_t since, std::int64_t now);

// The edit rule: the caller holds the permission and is an administrator or the record's creator.
bool mayEdit(const Principal& who, const GameAccount& a, std::string_view permission = "account.edit");

// A batch price change as the dialog sends it: set to a value, add a signed amount, or a signed percentage.
struct PriceChange {
    enum class Mode { Set, Add, Percent } mode = Mode::Set;
    std::int64_t cents = 0;        // Set, Add
    std::int64_t basisPoints = 0;  // Percent, in hundredths of a percent ("12.5" → 1250)
};
// The new asking price in cents, or the Chinese reason it cannot be applied to this one. Percentages round to
// the cent, halves away from zero; a result below zero is refused.
struct PriceOutcome {
    std::optional<std::int64_t> cents;
    std::string refusal;
};
PriceOutcome applyPriceChange(const PriceChange& change, const std::optional<std::int64_t>& current);

}  // namespace wb::inventory
