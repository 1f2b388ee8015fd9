// The inventory list: the declared filters of GET /game-accounts (and of the export, which takes the same
// query), and the figures over the filtered accounts. The status filter is kept apart from the others so that
// the per-status counts can be taken over everything else the query selects.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/list_query.h"
#include "inventory/game_account.h"

namespace soci {
class session;
}
namespace wb {
struct Principal;
}

namespace wb::inventory {

// What the filters need from the catalogue and the caller, looked up before the query is read.
struct ListContext {
    bool seesCost = false;
    bool seesLogin = false;
    std::string actorId;     // the caller's login id
    std::string username;    // the administrator's "租户" entry may send it for createdBy
    std::int64_t now = 0;
    // attribute id → how its value compares (filterable attributes of the chosen game only)
    std::map<std::string, list::AttributeMatch> attributeKinds;
    // server id → itself and, for a region, its servers
    std::map<std::string, std::vector<std::string>> serverSpans;
    // vendor (trimmed) → its games
    std::map<std::string, std::vector<std::string>> vendorGames;
};
// Looks up what the query's gameId, serverId and vendor name in the catalogue.
ListContext listContext(soci::session& sql, const input::Object& query, const Principal& who, std::int64_t now);

list::Declaration accountList(const ListContext& context);

// The status filter: nothing when the query selects every status, else the chosen effective statuses (possibly
// none: "statuses=none", or a list naming no known status, selects nothing).
std::optional<std::vector<std::string>> chosenStatuses(const list::Request& request);
// The request with the status filter added, for the rows and the total.
list::Request withStatuses(list::Request request);

// Figures of one effective status over the filtered accounts.
struct StatusFigures {
    std::int64_t count = 0;
    std::int64_t costCents = 0;
    std::int64_t priceCents = 0;
    std::int64_t covered = 0;        // accounts with both prices
    std::int64_t profitCents = 0;    // Σ(price − cost) over those
    std::int64_t basisSeconds = 0;   // Σ stock basis, in seconds
};
// One aggregate over every account the filters (but the status filter) select, by effective status.
std::map<std::string, StatusFigures> figuresByStatus(soci::session& sql, const list::Declaration& d,
                                                     const list::Request& request, const std::string& tenantId);

// The same figures for every account of the tenant, as the database keeps them (game_account_figures): what the
// list uses when nothing but the status filter narrows it.
std::map<std::string, StatusFigures> storedFigures(soci::session& sql, const std::string& tenantId);

struct ListFigures {
    std::int64_t total = 0;
    nlohmann::json json;  // totalCost, totalSellingPrice, stats
};
// total, totalCost and totalSellingPrice (in-stock accounts among the chosen statuses), stats: avgStockDays,
// expectedProfit, profitCovered, statuses (all seven, regardless of the status filter), online. Cost figures
// only for callers who see costs.
ListFigures summarise(const std::map<std::string, StatusFigures>& byStatus,
                      const std::optional<std::vector<std::string>>& chosen, bool seesCost, std::int64_t now);

}  // namespace wb::inventory
