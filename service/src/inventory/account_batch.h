// PATCH /game-accounts/batch: one change (asking price, account tags or distribution tag) over the ticked
// accounts, or a price change over every listable account of chosen distribution tags. Each account is checked
// on its own (found in the tenant, same version, editable under account.batch, not voided, a valid price), so
// the good ones change and the others come back with their reason; the change stays in this system (nothing
// is pushed to trading platforms).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/input.h"
#include "inventory/game_account.h"

namespace wb {
class RequestContext;
struct Reply;
}  // namespace wb

namespace wb::inventory {

struct BatchEdit {
    struct Item {
        std::string id;
        std::int64_t version = 0;
    };
    std::vector<Item> items;                    // ticked-rows scope
    std::vector<std::string> distributionTagIds;  // tag scope (price only)

    std::optional<PriceChange> price;
    enum class TagMode { Add, Remove, Set };
    std::optional<TagMode> tagMode;
    std::vector<std::string> tagIds;
    std::optional<std::string> distributionTagId;  // "" clears
};
BatchEdit readBatchEdit(const input::Object& in);

// The account with the batch's change applied (tags, distribution tag), or the price outcome's refusal.
struct BatchOutcome {
    GameAccount after;
    std::string refusal;
};
BatchOutcome applyBatchEdit(const BatchEdit& edit, const GameAccount& before);

Reply batchEditAccounts(RequestContext& ctx);

}  // namespace wb::inventory
