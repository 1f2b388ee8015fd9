/*
 * Implements the account rules that work on plain values, without storage. Functions that return a
 * word list build it once and hand out a reference to it. Status questions go through
 * effectiveStatus first, whose result is what inStock expects. Time rules get the current moment
 * as an argument, so the same input gives the same answer. Refusals of a price change come back as
 * text in the outcome and are not thrown.
 */
#include "inventory/game_account.h"

#include <cstdio>

#include "core/context.h"
#include "tools/business_time.h"

namespace wb::inventory {

const std::vector<std::string>& flowStatuses() {
    static const std::vector<std::string> v = {std::string(flow::unlisted), std::string(flow::listed),
                                               std::string(flow::selling), std::string(flow::sold),
                                               std::string(flow::afterSale)};
    return v;
}

const std::vector<std::string>& accountStatuses() {
    static const std::vector<std::string> v = {std::string(standing::normal), std::string(standing::problem),
                                               std::string(standing::voided)};
    return v;
}

const std::vector<std::string>& statusVocabulary() {
    static const std::vector<std::string> v = [] {
        // Five flow statuses plus two account statuses make the seven. 正常 is left out because
        // effectiveStatus answers with the flow status in that case.
        auto out = flowStatuses();
        out.emplace_back(standing::problem);
        out.emplace_back(standing::voided);
        return out;
    }();
    return v;
}

const std::vector<std::string>& realNameStatuses() {
    static const std::vector<std::string> v = {"可二次", "不可二次", "包人脸"};
    return v;
}

const std::vector<std::string>& recoveryStatuses() {
    static const std::vector<std::string> v = {"回收中", "已完成", "已退还"};
    return v;
}

const std::vector<std::string>& dataSources() {
    static const std::vector<std::string> v = {"manual", "sync", "cs"};
    return v;
}

std::string effectiveStatus(std::string_view flowStatus, std::string_view accountStatus) {
    // 已售出 with 正常 stays 已售出; 已售出 with 问题号 becomes 问题号.
    return std::string(accountStatus == standing::normal ? flowStatus : accountStatus);
}

// 售后中 and 问题号 both count as in stock. Pass the effective status: a flow status alone would not
// show that the account is voided.
bool inStock(std::string_view effective) { return effective != flow::sold && effective != standing::voided; }

std::string formatNumber(std::int64_t sequence) {
    char buffer[32];
    // The 5 is a minimum width, so longer sequences are not cut. Even the longest 64-bit value
    // fits the 32 bytes.
    std::snprintf(buffer, sizeof buffer, "A%05lld", static_cast<long long>(sequence));
    return buffer;
}

std::optional<RebindCooldown> rebindCooldown(const std::optional<std::string>& rebindAt, std::int64_t now) {
    if (!rebindAt) return std::nullopt;
    // A text that does not parse as a date is treated like a missing one: no cooldown.
    auto day = tools::parseDate(*rebindAt);
    if (!day) return std::nullopt;
    // Counting in day numbers takes care of month ends: a rebind on 2024-01-10 gives 2024-02-10,
    // and on 2024-02-01 there are 9 days left. From the until date on, the answer is 0.
    auto until = tools::daysFromCivil(*day) + kRebindCooldownDays;
    auto today = tools::daysFromCivil(tools::businessDateOf(now));
    return RebindCooldown{tools::formatDate(tools::civilFromDays(until)), until > today ? until - today : 0};
}

std::int64_t stockBasis(const GameAccount& a) {
    if (a.acquiredAt) return *a.acquiredAt;
    if (a.stockedAt) return *a.stockedAt;
    return a.createdAt;
}

std::int64_t wholeDaysSince(std::int64_t since, std::int64_t now) {
    // The division drops the started day, so one and a half days count as 1. A start in the future
    // gives 0.
    return now > since ? (now - since) / tools::kDayMillis : 0;
}

bool mayEdit(const Principal& who, const GameAccount& a, std::string_view permission) {
    // The empty check keeps a record without a creator from matching a caller whose loginId is
    // empty; such a record is left to administrators, who need the permission too.
    return who.holds(permission) && (who.isAdmin || (!a.createdBy.empty() && a.createdBy == who.loginId));
}

PriceOutcome applyPriceChange(const PriceChange& change, const std::optional<std::int64_t>& current) {
    std::int64_t result = 0;
    switch (change.mode) {
        case PriceChange::Mode::Set:
            result = change.cents;
            break;
        case PriceChange::Mode::Add:
            if (!current) return {std::nullopt, "该账号还没有报价，不能按金额调整"};
            result = *current + change.cents;
            break;
        case PriceChange::Mode::Percent: {
            if (!current) return {std::nullopt, "该账号还没有报价，不能按百分比调整"};
            // cents × (10000 + bp) / 10000, rounded half away from zero; prices stay below 10^13 cents and
            // percentages within ±10^6 basis points, so the product fits in 64 bits.
            auto product = *current * (10000 + change.basisPoints);
            // Division truncates toward zero and the remainder takes the product's sign, hence the
            // two branches below. 999 cents at +1250 basis points: 11,238,750 gives quotient 1123
            // and remainder 8750, so 1124.
            auto quotient = product / 10000, remainder = product % 10000;
            if (remainder >= 5000) ++quotient;
            else if (remainder <= -5000) --quotient;
            result = quotient;
            break;
        }
    }
    // Checked after every mode, Set included. 300 cents minus 500 is refused, while minus 100%
    // gives 0 and passes.
    if (result < 0) return {std::nullopt, "调整后的报价不能小于 0"};
    return {result, ""};
}

}  // namespace wb::inventory
