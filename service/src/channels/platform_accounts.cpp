// GET /saas/platform-accounts and the reset of one account. The accounts belong to the tenants; this view reads
// them across tenants for the platform's operators, and the reset writes to the account's own tenant.
#include "channels/platform_accounts.h"

#include <soci/soci.h>

#include <algorithm>
#include <set>

#include "catalog/image_store.h"
#include "core/change.h"
#include "core/input.h"
#include "core/list_query.h"
#include "core/router.h"
#include "inventory/account_wire.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::channels {

using json = nlohmann::json;
using storage::Row;
using storage::Sql;

namespace {

constexpr const char* kUnlisted = "待上架";
constexpr const char* kNormal = "正常";

std::map<std::string, std::int64_t> countByAccount(soci::session& sql, Sql query) {
    std::map<std::string, std::int64_t> out;
    storage::each(sql, query, [&](const Row& r) { out[r.text("account_id")] = r.integer("n"); });
    return out;
}

list::Filter statusFilter() {
    return list::custom({"status"}, [](const input::Object& q, storage::Dialect, Sql& where) {
        auto v = q["status"];
        if (!v.given()) return;
        auto status = v.text({.label = "状态", .maxChars = 10, .allowEmpty = true});
        if (status.empty()) return;
        const auto& allowed = platformAccountStatuses();
        if (std::find(allowed.begin(), allowed.end(), status) == allowed.end())
            v.fail("状态只能是待上架、已上架、出售中、已售出");
        where.text(" AND a.status = ").bind(status);
    });
}

const list::Declaration& platformAccountList() {
    static const list::Declaration d{
        .columns = "a.id AS id, a.tenant_id AS tenant_id, t.name AS tenant_name, a.number AS number, a.game_id AS game_id, "
                   "a.account_type AS account_type, a.server_id AS server_id, a.login_account AS login_account, "
                   "a.status AS status, a.account_status AS account_status, a.updated_at AS updated_at",
        .from = "game_accounts a JOIN tenants t ON t.id = a.tenant_id",
        .platformWide = true,
        .softDelete = "a.deleted_at",
        .where = "t.deleted_at IS NULL",
        .filters = {list::text("keyword", {"a.number", "a.login_account"}, "搜索账号"),
                    list::equals("tenantId", "a.tenant_id", "租户"), list::equals("gameId", "a.game_id", "游戏"),
                    statusFilter()},
        .sorts = {{"updatedAt", "a.updated_at"}, {"number", "a.number_seq"}},
        .defaultSort = "updatedAt",
        .tieBreaker = "a.id",
        .defaultPageSize = 20,
        .maxPageSize = 100,
    };
    return d;
}

struct AccountRow {
    std::string id, tenantId, tenantName, number, gameId, accountType, serverId, loginAccount, status, accountStatus;
    std::int64_t updatedAt = 0;
};

AccountRow rowOf(const Row& r) {
    return {r.text("id"),           r.text("tenant_id"), r.text("tenant_name"),   r.text("number"),
            r.text("game_id"),      r.text("account_type"), r.text("server_id"), r.text("login_account"),
            r.text("status"),       r.text("account_status"), r.integer("updated_at")};
}

std::map<std::string, std::string> gameIcons(soci::session& sql, const std::vector<std::string>& gameIds) {
    std::map<std::string, std::string> out;
    if (gameIds.empty()) return out;
    storage::each(sql, Sql("SELECT id, icon_image_id FROM games WHERE id IN ").bindList(gameIds),
                  [&](const Row& r) { out[r.text("id")] = catalog::imageAddress(r.text("icon_image_id")); });
    return out;
}

json choices(soci::session& sql, const char* statement) {
    auto out = json::array();
    storage::each(sql, Sql(statement), [&](const Row& r) { out.push_back({{"id", r.text("id")}, {"name", r.text("name")}}); });
    return out;
}

// The figures of each kind per account of the page, asked once per tenant on the page.
struct Figures {
    std::map<std::string, std::map<std::string, std::int64_t>> counts;  // kind → account → n
    std::map<std::string, std::int64_t> activeTasks;
};

Figures figuresFor(soci::session& sql, const std::vector<AccountTrace>& traces, const std::vector<AccountRow>& rows) {
    std::map<std::string, std::vector<std::string>> byTenant;
    for (const auto& r : rows) byTenant[r.tenantId].push_back(r.id);
    Figures f;
    for (const auto& [tenantId, ids] : byTenant) {
        for (const auto& t : traces) {
            for (const auto& [id, n] : t.count(sql, tenantId, ids)) f.counts[t.what][id] = n;
            if (t.active)
                for (const auto& [id, n] : t.active(sql, tenantId, ids)) f.activeTasks[id] += n;
        }
    }
    return f;
}

std::int64_t figure(const Figures& f, const char* what, const std::string& id) {
    auto kind = f.counts.find(what);
    if (kind == f.counts.end()) return 0;
    auto n = kind->second.find(id);
    return n == kind->second.end() ? 0 : n->second;
}

Reply listPlatformAccounts(RequestContext& ctx, const std::vector<AccountTrace>& traces) {
    auto request = list::read(input::query(ctx), platformAccountList(), ctx.storage.dialect());
    return ctx.storage.read([&](soci::session& sql) {
        auto page = list::run(sql, platformAccountList(), request, {}, rowOf);
        std::set<std::string> gameSet;
        for (const auto& r : page.items) gameSet.insert(r.gameId);
        std::vector<std::string> gameIds(gameSet.begin(), gameSet.end());
        auto names = inventory::catalogNames(sql, gameIds);
        auto icons = gameIcons(sql, gameIds);
        auto figures = figuresFor(sql, traces, page.items);

        auto items = json::array();
        for (const auto& r : page.items) {
            auto taskCount = figure(figures, "tasks", r.id);
            auto active = figures.activeTasks.count(r.id) ? figures.activeTasks.at(r.id) : 0;
            items.push_back({{"tenantId", r.tenantId},
                             {"tenantName", r.tenantName},
                             {"id", r.id},
                             {"number", r.number},
                             {"gameId", r.gameId},
                             {"gameName", names.game(r.gameId)},
                             {"gameIconUrl", icons.count(r.gameId) ? icons.at(r.gameId) : ""},
                             {"accountTypeName", r.accountType.empty() ? "" : names.accountType(r.gameId, r.accountType)},
                             {"serverName", r.serverId.empty() ? "" : names.server(r.serverId)},
                             {"loginAccount", r.loginAccount},
                             {"status", r.status},
                             {"accountStatus", r.accountStatus},
                             {"listingCount", figure(figures, "listings", r.id)},
                             {"taskCount", taskCount},
                             {"activeTaskCount", active},
                             {"profileScreenshotCount", figure(figures, "screenshots", r.id)},
                             {"updatedAt", tools::isoTime(r.updatedAt)}});
        }
        return Reply(json{{"items", std::move(items)},
                          {"total", page.total},
                          {"tenants", choices(sql, "SELECT id, name FROM tenants WHERE deleted_at IS NULL ORDER BY created_at, id")},
                          {"games", choices(sql, "SELECT id, name FROM games ORDER BY name, id")}});
    });
}

void logStatusChange(Change& c, const std::string& tenantId, const std::string& accountId, const char* field,
                     const std::string& before, const std::string& after) {
    if (before == after) return;
    storage::insert(c.sql, "game_account_changes",
                    {{"id", tools::newId()},
                     {"tenant_id", tenantId},
                     {"account_id", accountId},
                     {"field", std::string(field)},
                     {"before_value", before},
                     {"after_value", after},
                     {"source", std::string("platform")},
                     {"reason", std::string("平台复位")},
                     {"operator_id", c.loginId()},
                     {"created_at", c.now}});
}

Reply resetAccount(RequestContext& ctx, const std::vector<AccountTrace>& traces) {
    auto in = input::body(ctx);
    bool clearTasks = in.boolean("clearTasks", true, "同时清空任务");
    const auto tenantId = ctx.param("tenantId");
    const auto accountId = ctx.param("id");
    return change(ctx, "复位租户账号", [&](Change& c) {
        auto found = storage::one(c.sql,
                                  Sql("SELECT a.number AS number, a.status AS status, a.account_status AS account_status, "
                                      "t.name AS tenant_name FROM game_accounts a JOIN tenants t ON t.id = a.tenant_id "
                                      "WHERE a.tenant_id = ")
                                      .bind(tenantId)
                                      .text(" AND a.id = ")
                                      .bind(accountId)
                                      .text(" AND a.deleted_at IS NULL AND t.deleted_at IS NULL"),
                                  [](const Row& r) {
                                      return std::array<std::string, 4>{r.text("number"), r.text("status"),
                                                                        r.text("account_status"), r.text("tenant_name")};
                                  });
        if (!found) throw ApiError(codes::notFound, "账号不存在或已被删除");
        const auto& [number, status, accountStatus, tenantName] = *found;

        json answer = {{"listings", 0}, {"screenshots", 0}, {"clearTasks", clearTasks}, {"tasks", 0}};
        for (const auto& t : traces) {
            if (t.what == "tasks" && !clearTasks) continue;
            answer[t.what] = answer[t.what].get<std::int64_t>() + t.remove(c.sql, tenantId, accountId);
        }
        // The account, its password, attributes and history stay; what platform work and sales made of it goes.
        c.updateRecord("game_accounts", accountId,
                       {{"status", std::string(kUnlisted)},
                        {"account_status", std::string(kNormal)},
                        {"problem_reason", std::string()},
                        {"void_reason", std::string()},
                        {"void_source", std::string()},
                        {"listed_at", storage::Null{}},
                        {"sale_listing_id", std::string()},
                        {"recovery_status", storage::Null{}}},
                       std::nullopt, "tenant_id", tenantId);
        logStatusChange(c, tenantId, accountId, "status", status, kUnlisted);
        logStatusChange(c, tenantId, accountId, "accountStatus", accountStatus, kNormal);
        c.target(accountId, tenantName + " " + number);
        return Reply(answer);
    });
}

}  // namespace

const std::vector<std::string>& platformAccountStatuses() {
    static const std::vector<std::string> v = {"待上架", "已上架", "出售中", "已售出"};
    return v;
}

AccountTrace profileScreenshots() {
    auto live = " AND purpose = 'platform_profile' AND superseded_at IS NULL AND deleted_at IS NULL";
    return {.what = "screenshots",
            .count = [live](soci::session& sql, const std::string& tenantId, const std::vector<std::string>& ids) {
                return countByAccount(sql, Sql("SELECT account_id, COUNT(*) AS n FROM game_account_screenshots WHERE tenant_id = ")
                                               .bind(tenantId)
                                               .text(" AND account_id IN ")
                                               .bindList(ids)
                                               .text(live)
                                               .text(" GROUP BY account_id"));
            },
            .remove = [](soci::session& sql, const std::string& tenantId, const std::string& accountId) {
                // Superseded and removed ones of the purpose go too: nothing of the platform profile stays.
                return static_cast<std::int64_t>(storage::exec(
                    sql, Sql("DELETE FROM game_account_screenshots WHERE tenant_id = ")
                             .bind(tenantId)
                             .text(" AND account_id = ")
                             .bind(accountId)
                             .text(" AND purpose = 'platform_profile'")));
            }};
}

void bindPlatformAccountRoutes(Router& r, std::vector<AccountTrace> traces) {
    auto shared = std::make_shared<const std::vector<AccountTrace>>(std::move(traces));
    r.get("/saas/platform-accounts", {.access = Access::Platform, .permission = "platform.accounts.view"},
          [shared](RequestContext& ctx) { return listPlatformAccounts(ctx, *shared); });
    r.post("/saas/platform-accounts/{tenantId}/{id}/actions/reset",
           {.access = Access::Platform, .permission = "platform.accounts.manage", .body = BodyKind::Json},
           [shared](RequestContext& ctx) { return resetAccount(ctx, *shared); });
}

std::optional<SearchGroup> platformAccountsGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    if (!who.holds("platform.accounts.view")) return std::nullopt;
    SearchGroup g{"accounts", "租户账号"};
    Sql from(" FROM game_accounts a JOIN tenants t ON t.id = a.tenant_id LEFT JOIN games gm ON gm.id = a.game_id "
             "WHERE a.deleted_at IS NULL AND t.deleted_at IS NULL");
    from.append(quick_search::everyTermIn(storage::dialectOf(sql), {"a.number", "a.login_account"}, q.terms));
    quick_search::fill(sql, g,
                       "a.id AS id, a.number AS number, a.login_account AS login_account, a.status AS status, "
                       "a.tenant_id AS tenant_id, t.name AS tenant_name, COALESCE(gm.name, '') AS game_name",
                       from, {"a.number", "a.login_account"}, "a.updated_at DESC, a.id", q, [&](const Row& r) {
        auto number = r.text("number"), login = r.text("login_account"), tenantId = r.text("tenant_id");
        std::string description = r.text("tenant_name");
        if (auto game = r.text("game_name"); !game.empty()) description += " · " + game;
        description += " · " + r.text("status");
        auto match = quick_search::containsAll(number, q.terms) ? std::string() : quick_search::snippet(login, q.terms);
        // Numbers are "A" and digits and ids are ours, so the path needs no escaping.
        g.items.push_back(quick_search::item(r.text("id"), number, description, match,
                                             "/platform-accounts?keyword=" + number + "&tenantId=" + tenantId));
    });
    return g;
}

}  // namespace wb::channels
