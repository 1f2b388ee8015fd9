// The 螃蟹 game list of the platform's catalogue page and its synced-game picker: the list with the state of the
// last sync, the sync through the platform's login machine, 盼之 matches by name, and the enable, 盼之 and
// adapt actions that link a platform game to the shared catalogue.
#include <soci/soci.h>

#include "catalog/catalog_feature.h"
#include "catalog/codes.h"
#include "catalog/games_repository.h"
#include "catalog/image_store.h"
#include "catalog/platform_games.h"
#include "core/change.h"
#include "core/input.h"
#include "core/list_query.h"
#include "core/router.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::catalog {

using json = nlohmann::json;
using storage::Sql;

namespace {

// Declared ahead because bindPlatformGameRoutes stands outside the unnamed namespace and names
// these handlers before their definitions.
Reply listPlatformGames(RequestContext& ctx, const agents::Hub& hub);
Reply syncPlatformGames(RequestContext& ctx, agents::Hub& hub);
Reply panzhiMatches(RequestContext& ctx);
Reply actOnPlatformGame(RequestContext& ctx);

}  // namespace

// The lambdas hold the hub by shared_ptr, so it lives as long as the routes that use it. The sync
// path has four segments and the action path five, so a POST to one cannot match the other.
void bindPlatformGameRoutes(Router& r, std::shared_ptr<agents::Hub> hub) {
    const RouteRules read{.access = Access::Platform, .permission = "games.manage"};
    const RouteRules write{.access = Access::Platform, .permission = "games.manage", .body = BodyKind::Json};
    r.get("/saas/platform-games", read, [hub](RequestContext& ctx) { return listPlatformGames(ctx, *hub); });
    r.post("/saas/platform-games/actions/sync", write, [hub](RequestContext& ctx) { return syncPlatformGames(ctx, *hub); });
    r.get("/saas/platform-games/{id}/panzhi-matches", read, panzhiMatches);
    r.post("/saas/platform-games/{id}/actions/{action}", write, actOnPlatformGame);
}

namespace {

// Built once, on the first call, and shared by the code that reads a request and the code that
// runs it, so both work from the same filters and sorts. The fixed condition matters because
// platform_games also holds the 盼之 rows. Names can repeat, so the id breaks ties and keeps the
// paging steady.
const list::Declaration& platformGameList() {
    static const list::Declaration d{
        .columns = "p.*",
        .from = "platform_games p",
        .platformWide = true,
        .where = "p.channel_code = 'pangxie'",
        .filters = {list::text("keyword", {"p.name", "p.platform_game_id"}, "搜索游戏"),
                    list::oneOf("status", "p.status", "状态"),
                    list::flag("opened", "p.opened = 1", "", "商家开通"),
                    list::flag("batchImport", "p.batch_import = 1", "", "批量导入")},
        .sorts = {{"name", "p.name"}},
        .defaultSort = "name",
        .defaultOrder = list::Order::Asc,
        .tieBreaker = "p.id",
        .defaultPageSize = 20,
        .maxPageSize = 100,
    };
    return d;
}

// The catalogue game a platform game is linked to, or (before it is enabled) the one of the same name.
std::optional<Game> catalogueGameOf(soci::session& sql, const PlatformGame& p) {
    // A stored link is final: when findGame has nothing for it the answer is empty, with no
    // fallback to a game of the same name. The adapt action relies on this to report that the
    // linked game is gone.
    if (!p.gameId.empty()) return findGame(sql, p.gameId);
    // Several catalogue games may share a name. Taking the oldest, then the lowest id, makes the
    // choice repeatable, so the game the list shows before enabling is the one that enabling
    // links, as long as the catalogue has not changed.
    auto id = storage::one(sql, Sql("SELECT id FROM games WHERE deleted_at IS NULL AND name = ").bind(p.name)
                                    .text(" ORDER BY created_at, id"),
                           [](const storage::Row& r) { return r.text("id"); });
    if (!id) return std::nullopt;
    return findGame(sql, *id);
}

// How far the catalogue game is filled in. Only enabled account types count, so three types with
// one disabled give 2, while servers and attributes count whether enabled or not as long as they
// are not deleted.
json readiness(soci::session& sql, const Game& g) {
    std::int64_t types = 0;
    for (const auto& t : g.accountTypes) types += t.enabled ? 1 : 0;
    auto servers = storage::scalar(
        sql, Sql("SELECT COUNT(*) AS n FROM game_servers WHERE deleted_at IS NULL AND game_id = ").bind(g.id));
    auto attributes = storage::scalar(
        sql, Sql("SELECT COUNT(*) AS n FROM attribute_definitions WHERE deleted_at IS NULL AND game_id = ").bind(g.id));
    // Publishing configurations come from the platforms' configuration snapshots, which are not read yet.
    return {{"accountTypes", types}, {"servers", servers}, {"attributes", attributes}, {"configs", json::array()}};
}

// Each game costs further queries here (盼之 name, catalogue game, two counts), so the work grows
// with the page size, which the declaration caps at 100. Before enabling, gameId is merely the
// candidate of the same name; clients must look at status to know whether a link is stored.
json toJson(soci::session& sql, const PlatformGame& p) {
    json out{{"id", p.id},
             {"name", p.name},
             {"iconUrl", p.iconImageId.empty() ? p.iconUrl : imageAddress(p.iconImageId)},
             {"platformGameId", p.platformGameId},
             {"opened", p.opened},
             {"batchImport", p.batchImport ? json(*p.batchImport) : json(nullptr)},
             {"templateUrl", p.templateUrl},
             {"templateUpdatedAt", p.templateUpdatedAt},
             {"panzhiGameId", p.panzhiGameId},
             {"panzhiGameName", ""},
             {"status", p.status},
             {"gameId", ""},
             {"gameName", ""},
             {"error", p.error}};
    // The 盼之 name stays empty when the stored id is not among the synced 盼之 games, which can
    // happen because readPanzhiId checks only the form of an id.
    if (!p.panzhiGameId.empty()) {
        auto name = storage::one(sql, Sql("SELECT name FROM platform_games WHERE channel_code = 'panzhi' AND platform_game_id = ")
                                          .bind(p.panzhiGameId),
                                 [](const storage::Row& r) { return r.text("name"); });
        if (name) out["panzhiGameName"] = *name;
    }
    if (auto g = catalogueGameOf(sql, p)) {
        out["gameId"] = g->id;
        out["gameName"] = g->name;
        // The readiness key is left out altogether for a disabled game and for one without a
        // catalogue game, so a reader has to test for it.
        if (p.status != platform_game_status::disabled) out["readiness"] = readiness(sql, *g);
    }
    return out;
}

// Whether a sync is being done (a machine holds it) or waits for a machine that is not online.
struct SyncProgress {
    bool syncing = false;
    bool queued = false;
};
// An item waiting for a machine that is online sets neither flag: queued is reported only when
// there is no machine or its last contact falls outside the hub's online window. Both flags can be
// true if one item is leased while another waits.
SyncProgress syncProgress(soci::session& sql, const agents::Hub& hub, std::int64_t now) {
    SyncProgress out;
    bool waiting = false;
    for (const auto& item : agents::openFor(sql, "", kSyncPlatformGames, kPangxie)) {
        if (item.status == "leased") out.syncing = true;
        if (item.status == "queued") waiting = true;
    }
    // The machine is looked up only when something waits, since nothing else depends on it.
    if (waiting) {
        auto machine = agents::current(sql, "");
        out.queued = !machine || !agents::online(*machine, now, hub.policy().onlineWindow);
    }
    return out;
}

// The answer of both the list and the sync route, so the page can redraw from either. It reads
// through the caller's session; inside a change it therefore sees the item that was just enqueued.
json listAnswer(soci::session& sql, const agents::Hub& hub, const list::Request& request) {
    auto now = tools::nowMillis();
    auto page = list::run(sql, platformGameList(), request, {}, platformGameFromRow);
    auto items = json::array();
    for (const auto& g : page.items) items.push_back(toJson(sql, g));
    auto progress = syncProgress(sql, hub, now);
    // These counts ignore the request's filters and page: a keyword that finds 3 games still
    // leaves the enabled and adapted counts at their figures for the whole 螃蟹 list.
    auto counts = [&](const char* status) {
        return storage::scalar(sql, Sql("SELECT COUNT(*) AS n FROM platform_games WHERE channel_code = 'pangxie' AND status = ")
                                        .bind(status));
    };
    // Stays an empty object until a sync has been recorded, so clients get {} and not null.
    json pangxie = json::object();
    storage::each(sql, Sql("SELECT * FROM platform_game_syncs WHERE channel_code = 'pangxie'"), [&](const storage::Row& r) {
        pangxie = {{"checkedAt", tools::isoTime(r.integer("checked_at"))},
                   {"count", r.integer("game_count")},
                   {"opened", r.integer("opened_count")},
                   {"error", r.text("error")},
                   {"warning", r.text("warning")}};
    });
    return {{"items", std::move(items)},
            {"total", page.total},
            {"syncing", progress.syncing},
            {"queued", progress.queued},
            {"counts", {{"enabled", counts(platform_game_status::enabled)}, {"adapted", counts(platform_game_status::adapted)}}},
            {"sync", {{"pangxie", pangxie}}}};
}

Reply listPlatformGames(RequestContext& ctx, const agents::Hub& hub) {
    // The query is read before the database read begins, so an invalid one is refused without
    // running any list query.
    auto request = list::read(input::query(ctx), platformGameList(), ctx.storage.dialect());
    return ctx.storage.read([&](soci::session& sql) { return Reply(listAnswer(sql, hub, request)); });
}

Reply syncPlatformGames(RequestContext& ctx, agents::Hub& hub) {
    auto reply = change(ctx, "同步螃蟹游戏目录", [&](Change& c) {
        // Pressing again while one waits or runs leaves that one.
        agents::enqueue(c.sql,
                        {.tenantId = "", .kind = kSyncPlatformGames, .subjectId = kPangxie,
                         .expiresAt = c.now + 24LL * 3'600'000, .createdBy = ctx.who().loginId, .single = true},
                        c.now);
        c.target(kPangxie, "螃蟹游戏目录");
        // This request carries no list parameters, so the declaration's defaults apply: the first
        // 20 games by name, whatever filter the page had set.
        auto first = list::read(input::Object::query({}), platformGameList(), ctx.storage.dialect());
        return Reply(listAnswer(c.sql, hub, first));
    });
    // Must follow the change: a machine woken from inside it could look for work before the item
    // is stored. If the change throws, nobody is woken.
    hub.notify("");
    return reply;
}

Reply panzhiMatches(RequestContext& ctx) {
    return ctx.storage.read([&](soci::session& sql) {
        auto p = findPlatformGame(sql, ctx.param("id"));
        if (!p) throw ApiError(codes::notFound, "螃蟹游戏不存在");
        // Lets the dialog tell "no game matches" from "no 盼之 sync has been recorded yet"; both
        // give an empty items list.
        bool ready = storage::exists(sql, Sql("SELECT 1 FROM platform_game_syncs WHERE channel_code = 'panzhi'"));
        auto items = json::array();
        // Same name first, then names that contain the other; a handful is all the dialog offers.
        auto pattern = storage::containsPattern(p->name);
        // For the name "Star Rail" this finds "Star Rail", "Star Rail CN" (contains it) and "Rail"
        // (contained in it). The CASE puts the equal name first with 0; the others share 1 and
        // follow by name. The limit applies after that order, so an equal name is not pushed out
        // by partial ones.
        storage::each(sql,
                      Sql("SELECT platform_game_id, name FROM platform_games WHERE channel_code = 'panzhi' AND (name = ")
                          .bind(p->name)
                          .text(" OR name LIKE ")
                          .bind(pattern)
                          .text(" ESCAPE '\\' OR ")
                          .bind(p->name)
                          .text(" LIKE '%' || name || '%') ORDER BY CASE WHEN name = ")
                          .bind(p->name)
                          .text(" THEN 0 ELSE 1 END, name, platform_game_id LIMIT 10"),
                      [&](const storage::Row& r) {
                          // The id given out is the platform's own game id, not the row's id,
                          // because that is what the enable and panzhi actions take as
                          // panzhiGameId.
                          items.push_back({{"id", r.text("platform_game_id")},
                                           {"name", r.text("name")},
                                           {"exact", r.text("name") == p->name}});
                      });
        return Reply(json{{"items", std::move(items)}, {"ready", ready}});
    });
}

// A missing field and an empty one both give "", which the caller stores as no 盼之 game; this is
// how a link is cleared. The id stays text, so "0071" keeps its zeros.
std::string readPanzhiId(const input::Object& in) {
    auto id = in.optionalText("panzhiGameId", {.label = "盼之游戏 ID", .maxChars = 32, .allowEmpty = true}).value_or("");
    // Compares bytes, so full-width digits fail too: their UTF-8 bytes lie outside '0' to '9'.
    for (char ch : id)
        if (ch < '0' || ch > '9') in["panzhiGameId"].fail("盼之游戏 ID 只能是数字");
    return id;
}

// A new catalogue game from a platform game: its name, a code from the name, and its icon when we hold one.
Game createCatalogueGame(Change& c, const PlatformGame& p) {
    Game g;
    g.id = tools::newId();
    g.name = p.name;
    g.code = uniqueCode(g.name, kGameCodeMax, "GAME", [&](const std::string& code) { return gameCodeTaken(c.sql, code); });
    if (!p.iconImageId.empty()) {
        // The game gets its own copy: replacing its icon later must not take the platform list's.
        if (auto stored = findImage(c.sql, p.iconImageId)) {
            // The icon is optional: if the stored image is gone or its bytes are not recognised,
            // the game is created without one and enabling still succeeds.
            if (auto info = inspectImage(stored->bytes)) g.iconImageId = putImage(c.sql, {*info, stored->bytes}, c.now);
        }
    }
    insertGame(c, g);
    return g;
}

// The status moves from disabled to enabled to adapted, and no action here moves it back. The
// panzhi action works in both later states and leaves the status alone. Each branch only checks
// and collects columns; one update at the end writes them.
Reply actOnPlatformGame(RequestContext& ctx) {
    const auto& action = ctx.param("action");
    // The route accepts any word as action, so unknown ones stop here. The last branch below
    // depends on it, as it takes whatever is neither enable nor panzhi to be adapt.
    if (action != "enable" && action != "panzhi" && action != "adapt") throw ApiError(codes::notFound, "不支持的操作");
    auto in = input::body(ctx);
    std::string panzhiId;
    if (action != "adapt") panzhiId = readPanzhiId(in);
    const char* summary = action == "enable" ? "启用螃蟹游戏" : action == "panzhi" ? "设置盼之游戏" : "标记螃蟹游戏已适配";
    return change(ctx, summary, [&](Change& c) {
        auto p = findPlatformGame(c.sql, ctx.param("id"));
        if (!p) throw ApiError(codes::notFound, "螃蟹游戏不存在");
        c.target(p->id, p->name);
        // Every successful action also clears the error kept on the platform game.
        storage::Columns columns{{"updated_at", c.now}, {"error", ""}};
        if (action == "enable") {
            if (p->status != platform_game_status::disabled) throw ApiError(codes::conflict, "该游戏已启用");
            // An existing game of the same name is linked instead of creating a second one. When
            // there is none, the new game and the link to it are written in the same change.
            auto linked = catalogueGameOf(c.sql, *p);
            auto game = linked ? *linked : createCatalogueGame(c, *p);
            columns.push_back({"game_id", game.id});
            columns.push_back({"status", platform_game_status::enabled});
            columns.push_back({"panzhi_game_id", panzhiId});
        } else if (action == "panzhi") {
            if (p->status == platform_game_status::disabled) throw ApiError(codes::conflict, "请先启用该游戏");
            columns.push_back({"panzhi_game_id", panzhiId});
        } else {
            if (p->status != platform_game_status::enabled) throw ApiError(codes::conflict, p->status == platform_game_status::adapted
                                                                                                 ? "该游戏已标记已适配"
                                                                                                 : "请先启用该游戏");
            // Looked up again because the catalogue game may have been removed since the platform
            // game was enabled.
            auto game = catalogueGameOf(c.sql, *p);
            if (!game) throw ApiError(codes::conflict, "关联的游戏已不在游戏目录中");
            bool anyType = false;
            for (const auto& t : game->accountTypes) anyType = anyType || t.enabled;
            if (!anyType) throw ApiError(codes::conflict, "游戏需至少一个启用的账号类型才能标记已适配");
            columns.push_back({"status", platform_game_status::adapted});
        }
        storage::update(c.sql, "platform_games", columns, Sql("id = ").bind(p->id));
        // Read back because p still holds the values from before the update.
        return Reply(toJson(c.sql, *findPlatformGame(c.sql, p->id)));
    });
}

}  // namespace

}  // namespace wb::catalog
