// GET /saas/platform-accounts and the reset of one account. The accounts belong to the tenants; this view reads
// them across tenants for the platform's operators, and the reset writes to the account's own tenant. The accounts,
// tenants and games are read through their owners' functions (inventory, auth, catalogue).
#include "channels/platform_accounts.h"

#include <soci/soci.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "auth/logins_repository.h"
#include "catalog/games_repository.h"
#include "catalog/image_store.h"
#include "core/change.h"
#include "core/input.h"
#include "core/list_query.h"
#include "core/router.h"
#include "inventory/account_wire.h"
#include "inventory/accounts_repository.h"
#include "inventory/across_tenants_repository.h"
#include "inventory/screenshots_repository.h"
#include "tools/crypto.h"

namespace wb::channels {

using json = nlohmann::json;

namespace {

// The live tenants, whose accounts the page shows, with their names.
struct Tenants {
    // Looked up for each row, while choices fills the page's tenant filter in the order the
    // tenants were listed.
    std::map<std::string, std::string> names;
    json choices = json::array();
};

Tenants liveTenants(soci::session& sql) {
    Tenants t;
    for (const auto& tenant : repo::listTenants(sql)) {
        t.names[tenant.id] = tenant.name;
        t.choices.push_back({{"id", tenant.id}, {"name", tenant.name}});
    }
    return t;
}

// The figures of each kind per account of the page, asked once per tenant on the page.
struct Figures {
    std::map<std::string, std::map<std::string, std::int64_t>> counts;  // kind → account → n
    // Keyed by account id and filled only by traces that supply an active function.
    std::map<std::string, std::int64_t> activeTasks;
};

// Groups the rows by tenant first, so the cost grows with tenants and traces and not with
// accounts: 50 rows from 3 tenants with 4 traces make 12 count calls.
Figures figuresFor(soci::session& sql, const std::vector<AccountTrace>& traces,
                   const std::vector<inventory::GameAccount>& rows) {
    std::map<std::string, std::vector<std::string>> byTenant;
    for (const auto& r : rows) byTenant[r.tenantId].push_back(r.id);
    Figures f;
    for (const auto& [tenantId, ids] : byTenant) {
        for (const auto& t : traces) {
            // The tenant is not part of the key, so this relies on account ids not repeating
            // between tenants.
            for (const auto& [id, n] : t.count(sql, tenantId, ids)) f.counts[t.what][id] = n;
            // The active function is optional, and the screenshots trace has none. Figures of
            // several traces add up.
            if (t.active)
                for (const auto& [id, n] : t.active(sql, tenantId, ids)) f.activeTasks[id] += n;
        }
    }
    return f;
}

// A missing kind or account reads as 0, so a trace may leave out accounts it has nothing for.
std::int64_t figure(const Figures& f, const char* what, const std::string& id) {
    auto kind = f.counts.find(what);
    if (kind == f.counts.end()) return 0;
    auto n = kind->second.find(id);
    return n == kind->second.end() ? 0 : n->second;
}

Reply listPlatformAccounts(RequestContext& ctx, const std::vector<AccountTrace>& traces) {
    // The query is read before the storage is opened, so a bad one is turned down without touching
    // the accounts.
    auto request = list::read(input::query(ctx), inventory::acrossTenantsList(), ctx.storage.dialect());
    return ctx.storage.read([&](soci::session& sql) {
        auto tenants = liveTenants(sql);
        // The tenant restriction goes into the account query itself, so paging and total leave out
        // accounts of other tenants.
        auto page = inventory::accountsAcrossTenants(sql, request, repo::liveTenantIds());
        // The set drops repeats, so each game is asked for once however many rows share it.
        std::set<std::string> gameSet;
        for (const auto& a : page.items) gameSet.insert(a.gameId);
        auto names = inventory::catalogNames(sql, std::vector<std::string>(gameSet.begin(), gameSet.end()));
        auto games = catalog::allGames(sql);
        std::map<std::string, std::string> icons;
        for (const auto& g : games) icons[g.id] = catalog::imageAddress(g.iconImageId);
        // The id breaks ties, so games of the same name keep a fixed order in the filter. The
        // icons are keyed by id and unaffected by the sort.
        std::sort(games.begin(), games.end(),
                  [](const auto& x, const auto& y) { return std::tie(x.name, x.id) < std::tie(y.name, y.id); });
        auto gameChoices = json::array();
        for (const auto& g : games) gameChoices.push_back({{"id", g.id}, {"name", g.name}});
        auto figures = figuresFor(sql, traces, page.items);

        auto items = json::array();
        for (const auto& a : page.items) {
            auto active = figures.activeTasks.count(a.id) ? figures.activeTasks.at(a.id) : 0;
            // An empty account type or server id gives an empty name without a lookup, and a game
            // no longer in the catalogue gets an empty icon address.
            items.push_back({{"tenantId", a.tenantId},
                             {"tenantName", tenants.names[a.tenantId]},
                             {"id", a.id},
                             {"number", a.number},
                             {"gameId", a.gameId},
                             {"gameName", names.game(a.gameId)},
                             {"gameIconUrl", icons.count(a.gameId) ? icons.at(a.gameId) : ""},
                             {"accountTypeName", a.accountType.empty() ? "" : names.accountType(a.gameId, a.accountType)},
                             {"serverName", a.serverId.empty() ? "" : names.server(a.serverId)},
                             {"loginAccount", a.loginAccount},
                             {"status", a.status},
                             {"accountStatus", a.accountStatus},
                             {"listingCount", figure(figures, "listings", a.id)},
                             {"taskCount", figure(figures, "tasks", a.id)},
                             {"activeTaskCount", active},
                             {"profileScreenshotCount", figure(figures, "screenshots", a.id)},
                             {"updatedAt", tools::isoTime(a.updatedAt)}});
        }
        // The tenants and games are the full choices for the filters, not just those on this page.
        return Reply(json{{"items", std::move(items)},
                          {"total", page.total},
                          {"tenants", std::move(tenants.choices)},
                          {"games", std::move(gameChoices)}});
    });
}

// Clears one account through the same traces that supply its figures on the page, then resets the
// account itself, all within one change. The answer tells how many records of each kind were
// removed.
Reply resetAccount(RequestContext& ctx, const std::vector<AccountTrace>& traces) {
    auto in = input::body(ctx);
    bool clearTasks = in.boolean("clearTasks", true, "同时清空任务");
    const auto tenantId = ctx.param("tenantId");
    const auto accountId = ctx.param("id");
    return change(ctx, "复位租户账号", [&](Change& c) {
        auto tenant = repo::findTenant(c.sql, tenantId);
        // An unknown tenant leaves account empty, so a wrong tenant and a wrong account end in the
        // same not-found answer.
        auto account = tenant ? inventory::findAccount(c.sql, tenantId, accountId) : std::nullopt;
        if (!account) throw ApiError(codes::notFound, "账号不存在或已被删除");

        // The zeros are needed, not just cosmetic: the loop reads the old number before adding,
        // and reading a number from a null JSON value throws. A trace of a new kind needs its key
        // here first.
        json answer = {{"listings", 0}, {"screenshots", 0}, {"clearTasks", clearTasks}, {"tasks", 0}};
        for (const auto& t : traces) {
            // Only the trace named "tasks" can be left out; listings and screenshots go on every
            // reset.
            if (t.what == "tasks" && !clearTasks) continue;
            // Adds instead of assigning, so two traces of one kind report their sum: 2 and 3
            // removed give 5.
            answer[t.what] = answer[t.what].get<std::int64_t>() + t.remove(c.sql, tenantId, accountId);
        }
        // The account, its password, attributes and history stay; what platform work and sales made of it goes.
        inventory::resetTestAccount(c, *account);
        // tenant can be read here because account is only ever set when the tenant was found.
        c.target(accountId, tenant->name + " " + account->number);
        return Reply(answer);
    });
}

}  // namespace

// Sets no active function, so figuresFor asks this trace for counts only.
AccountTrace profileScreenshots() {
    // Removing takes superseded and removed ones of the purpose too: nothing of the platform profile stays.
    return {.what = "screenshots",
            .count = inventory::countProfileScreenshots,
            .remove = inventory::removeProfileScreenshots};
}

void bindPlatformAccountRoutes(Router& r, std::vector<AccountTrace> traces) {
    // Both handlers share one read-only list, which lives on in them after this function returns.
    auto shared = std::make_shared<const std::vector<AccountTrace>>(std::move(traces));
    r.get("/saas/platform-accounts", {.access = Access::Platform, .permission = "platform.accounts.view"},
          [shared](RequestContext& ctx) { return listPlatformAccounts(ctx, *shared); });
    // Resetting needs the manage permission; holding the view permission is not enough.
    r.post("/saas/platform-accounts/{tenantId}/{id}/actions/reset",
           {.access = Access::Platform, .permission = "platform.accounts.manage", .body = BodyKind::Json},
           [shared](RequestContext& ctx) { return resetAccount(ctx, *shared); });
}

std::optional<SearchGroup> platformAccountsGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    // Without the permission there is no group at all, whereas a search without hits returns a
    // group with no items.
    if (!who.holds("platform.accounts.view")) return std::nullopt;
    SearchGroup g{"accounts", "租户账号"};
    auto tenants = liveTenants(sql);
    std::map<std::string, std::string> gameNames;
    inventory::searchAcrossTenants(sql, repo::liveTenantIds(), q, g, [&](const inventory::GameAccount& a) {
        // The game names are loaded at the first hit, so a search that finds nothing does not read
        // the catalogue.
        if (gameNames.empty())
            for (const auto& game : catalog::allGames(sql)) gameNames[game.id] = game.name;
        std::string description = tenants.names[a.tenantId];
        // A game that is unknown or has no name is left out, so the description goes straight from
        // tenant to status.
        if (auto game = gameNames.find(a.gameId); game != gameNames.end() && !game->second.empty())
            description += " · " + game->second;
        description += " · " + a.status;
        // When the number itself contains every search term the hit explains itself and match
        // stays empty; otherwise a snippet of the login account is passed along.
        auto match =
            quick_search::containsAll(a.number, q.terms) ? std::string() : quick_search::snippet(a.loginAccount, q.terms);
        // Numbers are "A" and digits and ids are ours, so the path needs no escaping.
        g.items.push_back(quick_search::item(a.id, a.number, description, match,
                                             "/platform-accounts?keyword=" + a.number + "&tenantId=" + a.tenantId));
    });
    return g;
}

}  // namespace wb::channels
