// The server trees of the games, and how the trading platforms name their types and servers.
#include "catalog/catalog_feature.h"
#include "catalog/catalog_wire.h"
#include "catalog/codes.h"
#include "catalog/games_repository.h"
#include "catalog/references.h"
#include "catalog/servers_repository.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "tools/crypto.h"

namespace wb::catalog {

Reply listServers(RequestContext& ctx);
Reply listPlatformValues(RequestContext& ctx);
Reply createServer(RequestContext& ctx);
Reply updateServer(RequestContext& ctx);
Reply deleteServerEntry(RequestContext& ctx);

// Reading the trees is open to workspace users who may view servers or create accounts, while
// changing them needs the platform's own access.
void bindServerRoutes(Router& r) {
    const RouteRules write{.access = Access::Platform, .permission = "game-servers.manage", .body = BodyKind::Json};
    r.get("/game-servers", {.access = Access::Workspace, .permission = Permission::anyOf({"game-servers.view", "account.create"})},
          listServers);
    r.get("/game-servers/platform-values", {.access = Access::Platform, .permission = "platform.catalog.view"},
          listPlatformValues);
    r.post("/game-servers", write, createServer);
    r.patch("/game-servers/{id}", write, updateServer);
    r.del("/game-servers/{id}", {.access = Access::Platform, .permission = "game-servers.manage"}, deleteServerEntry);
}

namespace {

// An empty optional means the field was not sent: a new entry then takes its default, a stored one
// keeps its value.
struct ServerInput {
    std::optional<std::string> name;
    std::optional<bool> enabled;
    std::optional<std::string> code;  // "" = generate (new entry) or keep (stored entry)
    std::optional<std::string> gameId;
    std::optional<std::string> parentId;  // "" = a region
    std::optional<bool> selectable;
};

// With creating set, name and gameId are required and reading fails without them, which is why
// createServer may dereference both unchecked. For an update every field is optional.
ServerInput readServer(const input::Object& in, bool creating) {
    ServerInput s;
    const input::Text name{.label = "名称", .maxChars = 64};
    s.name = creating ? std::optional(in.text("name", name)) : in.optionalText("name", name);
    s.enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用"); });
    s.code = in.optionalText("code", {.label = "编码", .maxChars = kServerCodeMax, .allowEmpty = true});
    // An empty code skips the format check because it asks for no particular code.
    if (s.code && !s.code->empty() && !isCatalogueCode(*s.code, kServerCodeMax))
        in["code"].fail("编码为大写字母或数字，最多 32 位");
    s.gameId = creating ? std::optional(in.id("gameId", "所属游戏"))
                        : in.optional("gameId", [](input::Value v) { return v.id("所属游戏"); });
    s.parentId = in.optionalText("parentId", {.label = "所属大区", .maxChars = 100, .allowEmpty = true});
    s.selectable = in.optional("selectable", [](input::Value v) { return v.boolean("可录号"); });
    return s;
}

const char* kCodeTaken = "同一游戏内已有该编码的区服";

}  // namespace

Reply listServers(RequestContext& ctx) {
    return ctx.storage.read([&](soci::session& sql) {
        auto items = nlohmann::json::array();
        for (const auto& s : allServers(sql)) items.push_back(toJson(s));
        // Taken before items is moved into the answer, after which its size could not be relied
        // on.
        auto total = items.size();
        return Reply(nlohmann::json{{"items", std::move(items)}, {"total", total}});
    });
}

// How each trading platform names the game's account types and servers comes from the platforms' configuration
// snapshots, which the trading-platform subsystem keeps; until it reports any, no platform has value sets.
Reply listPlatformValues(RequestContext& ctx) {
    auto gameId = input::query(ctx).id("gameId", "游戏");
    return ctx.storage.read([&](soci::session& sql) {
        // An unknown game is an error, so that it is not mistaken for a game without value sets.
        if (!findGame(sql, gameId)) throw ApiError(codes::notFound, "游戏不存在或已被删除");
        return Reply(nlohmann::json{{"items", nlohmann::json::array()}});
    });
}

Reply createServer(RequestContext& ctx) {
    auto in = readServer(input::body(ctx), true);
    return change(ctx, "新建区服", [&](Change& c) {
        // The code is also checked below, but another request may take it between that check and
        // the insert; this is the message for a duplicate met by the write itself.
        c.onDuplicate(kCodeTaken);
        if (!findGame(c.sql, *in.gameId)) throw ApiError(codes::invalid, "所属游戏不存在", "gameId");
        GameServer s;
        s.id = tools::newId();
        s.gameId = *in.gameId;
        s.parentId = in.parentId.value_or("");
        s.name = *in.name;
        s.enabled = in.enabled.value_or(true);
        s.selectable = in.selectable.value_or(true);
        // Only entries of the same game are passed, so a region of another game is reported as not
        // existing. The empty id stands for the new entry.
        if (auto problem = parentProblem("", s.parentId, serversOf(c.sql, s.gameId)))
            throw ApiError(codes::invalid, *problem, "parentId");
        // Used both to refuse a code that was sent and to steer the generated one, so the two
        // follow the same rule: unique within the game among entries that are not deleted.
        auto taken = [&](const std::string& code) { return serverCodeTaken(c.sql, s.gameId, code); };
        if (in.code && !in.code->empty()) {
            if (taken(*in.code)) throw ApiError(codes::duplicate, kCodeTaken, "code");
            s.code = *in.code;
        } else {
            s.code = uniqueCode(s.name, kServerCodeMax, "SERVER", taken);
        }
        // Needs the final parentId, since the entry goes last among its siblings.
        s.sortOrder = nextServerSortOrder(c.sql, s.gameId, s.parentId);
        insertServer(c, s);
        c.target(s.id, s.name);
        return Reply(toJson(*findServer(c.sql, s.id)), 201);
    });
}

Reply updateServer(RequestContext& ctx) {
    auto in = readServer(input::body(ctx), false);
    return change(ctx, "修改区服", [&](Change& c) {
        c.onDuplicate(kCodeTaken);
        auto stored = findServer(c.sql, ctx.param("id"));
        if (!stored) throw ApiError(codes::notFound, "区服不存在或已被删除");
        // Starts from the stored entry, because saveServer writes all its columns; fields that
        // were not sent must carry their old values.
        GameServer s = *stored;
        // Sending the current game is accepted, so a client may post the whole entry back. Another
        // game is refused, since the parent and the code are only valid within this one.
        if (in.gameId && *in.gameId != s.gameId) throw ApiError(codes::invalid, "区服不能改到其他游戏", "gameId");
        if (in.name) s.name = *in.name;
        if (in.enabled) s.enabled = *in.enabled;
        if (in.selectable) s.selectable = *in.selectable;
        // The rules apply to a new place in the tree; an entry may stay under a region that was disabled since.
        if (in.parentId && *in.parentId != s.parentId) {
            if (auto problem = parentProblem(s.id, *in.parentId, serversOf(c.sql, s.gameId)))
                throw ApiError(codes::invalid, *problem, "parentId");
            s.parentId = *in.parentId;
            // Runs after parentId is set so that the entry goes to the end of its new group; its
            // old position means nothing there. An entry that stays put keeps its order.
            s.sortOrder = nextServerSortOrder(c.sql, s.gameId, s.parentId);
        }
        // Sending the unchanged code passes even when accounts use the entry; only a real change
        // is refused. An empty code keeps the stored one.
        if (in.code && !in.code->empty() && *in.code != s.code) {
            if (serverInUse(c.sql, s.id)) throw ApiError(codes::inUse, "已有账号使用该区服，编码不能修改", "code");
            if (serverCodeTaken(c.sql, s.gameId, *in.code, s.id)) throw ApiError(codes::duplicate, kCodeTaken, "code");
            s.code = *in.code;
        }
        saveServer(c, s);
        c.target(s.id, s.name);
        return Reply(toJson(*findServer(c.sql, s.id)));
    });
}

Reply deleteServerEntry(RequestContext& ctx) {
    change(ctx, "删除区服", [&](Change& c) {
        auto stored = findServer(c.sql, ctx.param("id"));
        if (!stored) throw ApiError(codes::notFound, "区服不存在或已被删除");
        // Deleting a region first would leave its servers with a parentId that no longer finds an
        // entry. Disabled servers count as well.
        for (const auto& e : serversOf(c.sql, stored->gameId))
            if (e.parentId == stored->id) throw ApiError(codes::conflict, "该大区下还有服务器，请先删除其下的服务器");
        // Accounts of any tenant block the deletion, and the message points to disabling the entry
        // instead.
        if (serverInUse(c.sql, stored->id)) throw ApiError(codes::inUse, "已有账号使用的区服不能删除，请改为停用");
        deleteServer(c, stored->id);
        c.target(stored->id, stored->name);
    });
    // Reached only when the deletion went through, as each refusal above leaves by an exception.
    return Reply::noContent();
}

}  // namespace wb::catalog
