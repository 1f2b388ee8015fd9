// Games and their account types, and the icon and cover images they point to. Every workspace reads the
// catalogue; only the platform changes it.
#include <set>

#include "catalog/catalog_feature.h"
#include "catalog/catalog_wire.h"
#include "catalog/codes.h"
#include "catalog/games_repository.h"
#include "catalog/image_store.h"
#include "catalog/references.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "tools/crypto.h"

namespace wb::catalog {

// Declared ahead so that bindGameRoutes can name the handlers, whose definitions come after the
// helpers they use.
Reply listGames(RequestContext& ctx);
Reply createGame(RequestContext& ctx);
Reply updateGame(RequestContext& ctx);
Reply showImage(RequestContext& ctx);

// A game body may carry a new icon and a new cover as data URLs (2 MiB and 5 MiB in base64).
constexpr std::size_t kGameBodyLimit = 12 * 1024 * 1024;

void bindGameRoutes(Router& r) {
    // Either permission is enough to read, so a user who may create accounts sees the games and
    // their images without holding games.view.
    const auto readers = Permission::anyOf({"games.view", "account.create"});
    // Create and update share one set of rules. The limit has room for both images at once: 2 MiB
    // grows to about 2.67 MiB in base64 and 5 MiB to about 6.67 MiB, so some 9.33 MiB of the 12
    // can be images and the rest is left for the other members.
    const RouteRules write{
        .access = Access::Platform, .permission = "games.manage", .body = BodyKind::Json, .bodyLimit = kGameBodyLimit};
    r.get("/games", {.access = Access::Workspace, .permission = readers}, listGames);
    r.post("/games", write, createGame);
    r.patch("/games/{id}", write, updateGame);
    r.get("/catalog/images/{id}", {.access = Access::Workspace, .permission = readers}, showImage);
}

namespace {

// What a game body says; members it leaves out stay as they are (a new game takes the defaults).
struct GameInput {
    std::optional<std::string> name;
    std::optional<bool> enabled;
    std::optional<std::string> code;  // "" = generate (new game) or keep (stored game)
    std::optional<std::string> vendor;
    std::optional<std::string> iconUrl;
    std::optional<std::string> coverUrl;
    std::optional<FieldSettings> fieldSettings;
    std::optional<std::vector<AccountTypeRow>> accountTypes;
};

// Keys are taken as sent and compared with no list here; only the value under a key has to be a
// boolean.
PlatformFlags readFlags(input::Value v) {
    PlatformFlags out;
    auto o = v.object("平台设置");
    for (const auto& key : o.keys()) out[key] = o[key].boolean("平台设置");
    return out;
}

// Unlike the platform flags, a key here must name a fixed field or the body is refused. A setting
// that leaves out required or visible keeps that member unset, which is not the same as false.
FieldSettings readFieldSettings(input::Value v) {
    FieldSettings out;
    auto o = v.object("字段配置");
    for (const auto& key : o.keys()) {
        if (!findFixedField(key)) o[key].fail("字段配置中有未知的字段：" + key);
        auto entry = o[key].object("字段配置");
        FieldSetting s;
        s.required = entry.optional("required", [](input::Value b) { return b.boolean("入库必填"); });
        s.visible = entry.optional("visible", [](input::Value b) { return b.boolean("显示"); });
        out[key] = s;
    }
    return out;
}

AccountTypeRow readAccountType(input::Value v) {
    auto o = v.object("账号类型");
    AccountTypeRow row;
    row.name = o.text("name", {.label = "名称", .maxChars = 32, .missing = "请填写名称", .tooLong = "最多 32 个字"});
    const std::string badCode = "编码为 1～16 位大写字母或数字，留空自动生成";
    // A missing code and an empty one both become "", so the format check below runs only on a
    // code that was really sent.
    row.code = o.optionalText("code", {.label = "编码", .maxChars = kAccountTypeCodeMax, .allowEmpty = true, .tooLong = badCode})
                   .value_or("");
    if (!row.code.empty() && !isCatalogueCode(row.code, kAccountTypeCodeMax)) o["code"].fail(badCode);
    // A row that says nothing about enabled is enabled, whereas missing platforms stay unset and
    // so differ from an empty object.
    row.enabled = o.boolean("enabled", true, "启用");
    row.platforms = o.optional("platforms", readFlags);
    return row;
}

// Checks the shape of the body before a change is opened; what needs the database, such as whether
// a code is free, is left to the handlers. The creating flag decides one thing only, whether the
// name is required.
GameInput readGame(const input::Object& in, bool creating) {
    GameInput g;
    const input::Text name{.label = "名称", .maxChars = 100};
    // createGame dereferences the name without testing it and relies on the required form used
    // here for a new game.
    g.name = creating ? std::optional(in.text("name", name)) : in.optionalText("name", name);
    g.enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用"); });
    g.code = in.optionalText("code", {.label = "编码", .maxChars = kGameCodeMax, .allowEmpty = true});
    // The empty code is let through because it has a meaning of its own, so only a non-empty one
    // is held to the format.
    if (g.code && !g.code->empty() && !isCatalogueCode(*g.code, kGameCodeMax))
        in["code"].fail("编码为大写字母或数字，最多 32 位");
    g.vendor = in.optionalText("vendor", {.label = "所属厂商", .maxChars = 32, .allowEmpty = true});
    // Data URLs are long; the body limit bounds them, the image rules check them.
    const input::Text image{.label = "图片", .trim = false, .maxChars = kGameBodyLimit, .allowEmpty = true};
    g.iconUrl = in.optionalText("iconUrl", image);
    g.coverUrl = in.optionalText("coverUrl", image);
    g.fieldSettings = in.optional("fieldSettings", readFieldSettings);
    g.accountTypes = in.optional("accountTypes", [](input::Value v) {
        return v.list({.label = "账号类型", .max = kAccountTypesMax}, readAccountType);
    });
    return g;
}

// An image member of the body: the stored address keeps the image, "" removes it, a data URL replaces it.
void applyImage(Change& c, const std::optional<std::string>& sent, std::string& imageId, const ImageRule& rule,
                const char* field) {
    // A client may send back the address it was given, and that must not be parsed as a data URL.
    // An address of some other image does go on and is refused, as it lacks the data: prefix. With
    // no image stored, "" also goes on and ends as a no-op, because removeImage ignores an empty
    // id.
    if (!sent || (!imageId.empty() && *sent == imageAddress(imageId))) return;
    std::string previous = imageId;
    if (sent->empty()) {
        imageId.clear();
    } else {
        // The new image is accepted and stored before imageId changes, so a refusal leaves the
        // caller's game as it was. The new id exists only in memory until the caller writes the
        // game, which is why both handlers call this before insertGame or saveGame.
        auto accepted = acceptDataUrl(*sent, rule);
        if (auto* message = std::get_if<std::string>(&accepted)) throw ApiError(codes::invalid, *message, field);
        imageId = putImage(c.sql, std::get<AcceptedImage>(accepted), c.now);
    }
    removeImage(c.sql, previous);
}

// Used both by the lookups before writing and by onDuplicate, so a clash reads the same whichever
// of them reports it.
const char* kCodeTaken = "该编码已被其他游戏使用";

// A sent list replaces the whole stored one; a missing list touches nothing. Both callers write
// the game first, then come here. The settled types also go back into game, and the callback tells
// settleAccountTypes which codes accounts already use.
void applyAccountTypes(Change& c, Game& game, const std::optional<std::vector<AccountTypeRow>>& rows) {
    if (!rows) return;
    game.accountTypes = settleAccountTypes(*rows, game.accountTypes, [&](const AccountType& t) {
        return accountTypeInUse(c.sql, game.id, t.code);
    });
    replaceAccountTypes(c.sql, game.id, game.accountTypes);
}

}  // namespace

Reply listGames(RequestContext& ctx) {
    return ctx.storage.read([&](soci::session& sql) {
        auto items = nlohmann::json::array();
        for (const auto& g : allGames(sql)) items.push_back(toJson(g));
        // Taken before items is moved into the reply, since the moved-from array could no longer
        // be counted on for its size.
        auto total = items.size();
        return Reply(nlohmann::json{{"items", std::move(items)}, {"total", total}});
    });
}

Reply createGame(RequestContext& ctx) {
    auto in = readGame(input::body(ctx), true);
    return change(ctx, "新建游戏", [&](Change& c) {
        c.onDuplicate(kCodeTaken);
        Game g;
        g.id = tools::newId();
        g.name = *in.name;
        g.enabled = in.enabled.value_or(true);
        g.vendor = in.vendor.value_or("");
        g.fieldSettings = in.fieldSettings.value_or(FieldSettings{});
        // A code chosen by the user must be free or the request fails, while a generated one is
        // tried against the same lookup until uniqueCode settles on one.
        if (in.code && !in.code->empty()) {
            if (gameCodeTaken(c.sql, *in.code)) throw ApiError(codes::duplicate, kCodeTaken, "code");
            g.code = *in.code;
        } else {
            g.code = uniqueCode(g.name, kGameCodeMax, "GAME", [&](const std::string& code) { return gameCodeTaken(c.sql, code); });
        }
        applyImage(c, in.iconUrl, g.iconImageId, iconRule(), "iconUrl");
        applyImage(c, in.coverUrl, g.coverImageId, coverRule(), "coverUrl");
        insertGame(c, g);
        applyAccountTypes(c, g, in.accountTypes);
        c.target(g.id, g.name);
        // Read back rather than built from g, so the reply shows the row as stored, including
        // columns that insertGame or the database fills in.
        return Reply(toJson(*findGame(c.sql, g.id)), 201);
    });
}

Reply updateGame(RequestContext& ctx) {
    auto in = readGame(input::body(ctx), false);
    // True when account types are the only member sent; it merely picks the name under which the
    // change is recorded, and the steps below are the same either way.
    bool onlyTypes = in.accountTypes && !in.name && !in.enabled && !in.code && !in.vendor && !in.iconUrl && !in.coverUrl &&
                     !in.fieldSettings;
    return change(ctx, onlyTypes ? "保存账号类型" : "修改游戏", [&](Change& c) {
        c.onDuplicate(kCodeTaken);
        auto stored = findGame(c.sql, ctx.param("id"));
        if (!stored) throw ApiError(codes::notFound, "游戏不存在或已被删除");
        Game g = *stored;
        // Starts from the stored game and overlays the members that were sent, so saveGame can
        // write the full set of columns without losing the others.
        if (in.name) g.name = *in.name;
        if (in.enabled) g.enabled = *in.enabled;
        if (in.vendor) g.vendor = *in.vendor;
        if (in.fieldSettings) g.fieldSettings = *in.fieldSettings;
        // An empty code keeps the stored one: the game has had a code since it was made.
        if (in.code && !in.code->empty() && *in.code != g.code) {
            // Reached only when the code really differs, so a form that sends the current code
            // back still saves for a game with accounts. The lookup after it leaves out this
            // game's own row.
            if (gameInUse(c.sql, g.id)) throw ApiError(codes::inUse, "已有账号使用该游戏，编码不能修改", "code");
            if (gameCodeTaken(c.sql, *in.code, g.id)) throw ApiError(codes::duplicate, kCodeTaken, "code");
            g.code = *in.code;
        }
        applyImage(c, in.iconUrl, g.iconImageId, iconRule(), "iconUrl");
        applyImage(c, in.coverUrl, g.coverImageId, coverRule(), "coverUrl");
        // Runs even when only account types were sent, so the game's version moves on for them
        // too.
        saveGame(c, g);
        applyAccountTypes(c, g, in.accountTypes);
        c.target(g.id, g.name);
        return Reply(toJson(*findGame(c.sql, g.id)));
    });
}

Reply showImage(RequestContext& ctx) {
    // The lookup only reports absence; the 404 is raised once the read has returned.
    auto image = ctx.storage.read([&](soci::session& sql) { return findImage(sql, ctx.param("id")); });
    if (!image) throw ApiError(codes::notFound, "图片不存在或已被删除");
    // A new image gets a new address, so what is at one never changes.
    return Reply::file(std::move(image->bytes), image->mediaType, "private, max-age=31536000, immutable");
}

}  // namespace wb::catalog
