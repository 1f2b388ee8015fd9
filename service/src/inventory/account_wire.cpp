/*
 * Builds the JSON object a client receives for one game account, with catalogue ids resolved to
 * names and some fields withheld according to the caller's rights. A Viewer is derived from the
 * principal and a CatalogNames is loaded for the accounts at hand, then both go to toJson with
 * each account. toJson runs no queries itself, so the names must be loaded beforehand; an id that
 * was not loaded comes out as an empty name, not as an error.
 */
#include "inventory/account_wire.h"

#include <set>

#include "catalog/games_repository.h"
#include "catalog/servers_repository.h"
#include "core/context.h"
#include "tools/amounts.h"
#include "tools/crypto.h"
#include "tools/encoding.h"

namespace wb::inventory {

namespace {

std::string lookup(const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

// No amount becomes JSON null, which keeps an unset price apart from a price of zero.
nlohmann::json amount(const std::optional<std::int64_t>& cents) {
    return cents ? nlohmann::json(tools::formatCents(*cents)) : nlohmann::json();
}

nlohmann::json time(const std::optional<std::int64_t>& t) { return t ? nlohmann::json(tools::isoTime(*t)) : nlohmann::json(); }

}  // namespace

Viewer viewerOf(const Principal& who, std::int64_t now) {
    // The values fill Viewer by position; the first two are both bool, so swapping them would
    // compile and grant the wrong right.
    return {who.holds("account.cost"), who.holds("account.credentials"), now};
}

std::string CatalogNames::game(const std::string& id) const { return lookup(games, id); }
// Type names are kept per game, so the key joins both parts: game g1 with code std reads "g1/std",
// the form catalogNames stores.
std::string CatalogNames::accountType(const std::string& gameId, const std::string& code) const {
    return code.empty() ? std::string() : lookup(accountTypes, gameId + "/" + code);
}
std::string CatalogNames::server(const std::string& id) const { return id.empty() ? std::string() : lookup(servers, id); }

CatalogNames catalogNames(soci::session& sql, const std::vector<std::string>& gameIds) {
    CatalogNames n;
    for (const auto& g : catalog::allGames(sql)) {
        n.games[g.id] = g.name;
        n.vendors[g.id] = tools::trim(g.vendor);
        for (const auto& t : g.accountTypes) n.accountTypes[g.id + "/" + t.code] = t.name;
    }
    // Several accounts can share a game, so duplicates are dropped first: g1, g2, g1 loads the
    // servers of two games, not three times.
    std::set<std::string> distinct(gameIds.begin(), gameIds.end());
    for (const auto& gameId : distinct) {
        auto entries = catalog::serversOf(sql, gameId);
        for (const auto& e : entries) n.servers[e.id] = catalog::displayPath(e, entries);
    }
    return n;
}

// Accounts without a server need no server names, so their games are left out; game and type names
// are loaded for every game regardless.
CatalogNames catalogNamesFor(soci::session& sql, const std::vector<GameAccount>& accounts) {
    std::vector<std::string> games;
    for (const auto& a : accounts)
        if (!a.serverId.empty()) games.push_back(a.gameId);
    return catalogNames(sql, games);
}

nlohmann::json toJson(const GameAccount& a, const Viewer& viewer, const CatalogNames& names) {
    // Counts from the viewer's moment instead of reading the clock, so accounts serialised with
    // one viewer agree on their days. Without a cooldown the days read 0 and the end reads null.
    auto cooldown = rebindCooldown(a.rebindAt, viewer.now);
    nlohmann::json j = {
        {"id", a.id},
        {"version", a.version},
        {"number", a.number},
        {"gameId", a.gameId},
        {"gameName", names.game(a.gameId)},
        {"accountType", a.accountType},
        {"accountTypeName", names.accountType(a.gameId, a.accountType)},
        {"serverId", a.serverId},
        {"serverName", names.server(a.serverId)},
        {"loginAccount", viewer.seesLogin ? a.loginAccount : std::string(kMaskedLogin)},
        {"hasPassword", a.hasPassword()},
        {"uid", a.uid},
        {"realNameStatus", a.realNameStatus},
        {"boundPhone", a.boundPhone},
        {"sellerPhone", a.sellerPhone},
        {"rebindAt", a.rebindAt ? nlohmann::json(*a.rebindAt) : nlohmann::json()},
        {"rebindCooldownDays", cooldown ? cooldown->daysLeft : 0},
        {"rebindCooldownUntil", cooldown ? nlohmann::json(cooldown->until) : nlohmann::json()},
        {"status", a.status},
        {"accountStatus", a.accountStatus},
        {"problemReason", a.problemReason},
        {"voidReason", a.voidReason},
        {"sellingPrice", amount(a.priceCents)},
        {"negotiable", a.negotiable},
        {"recoveryEmployeeId", a.recoveryEmployeeId},
        {"recoveryChannelId", a.recoveryChannelId},
        {"recoveryPaidAt", time(a.recoveryPaidAt)},
        {"distributionTagId", a.distributionTagId},
        {"tagIds", a.tagIds},
        {"productTitle", a.productTitle},
        {"productDescription", a.productDescription},
        {"notes", a.notes},
        {"gameAttributes", a.gameAttributes},
        {"coverScreenshotId", a.coverScreenshotId},
        {"acquiredAt", time(a.acquiredAt)},
        {"stockedAt", time(a.stockedAt)},
        {"listedAt", time(a.listedAt)},
        {"createdAt", tools::isoTime(a.createdAt)},
        {"updatedAt", tools::isoTime(a.updatedAt)},
        {"createdBy", a.createdBy},
        {"dataSource", a.dataSource},
        // Listings, sales, after-sale orders and account issues fill these once they exist.
        {"organizeTypes", nlohmann::json::array()},
        {"channelStates", nlohmann::json::array()},
        {"listingChannelIds", nlohmann::json::array()},
        {"pendingDelistChannelIds", nlohmann::json::array()},
    };
    // The key is missing for callers without the right, while null tells those who have it that no
    // cost is recorded.
    if (viewer.seesCost) j["costPrice"] = amount(a.costCents);
    // From here on a key appears only when its value is set, unlike the keys in the literal above.
    if (a.recoveryStatus) j["recoveryStatus"] = *a.recoveryStatus;
    if (!a.voidSource.empty()) j["voidSource"] = a.voidSource;
    if (!a.mergedInto.empty()) j["mergedInto"] = a.mergedInto;
    if (!a.syncSource.empty()) j["syncSource"] = a.syncSource;
    if (!a.saleListingId.empty()) j["saleListingId"] = a.saleListingId;
    return j;
}

}  // namespace wb::inventory
