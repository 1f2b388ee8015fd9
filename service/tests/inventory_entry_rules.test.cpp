// The account body's check without storage: a small catalogue built by hand, and the same body settled as a
// create and as an edit of a stored account. Edits are partial (absent members stay as stored), keep the
// account's own disabled type, server and option, never require the intake attributes, keep a stored password
// when "" is sent, and drop the old game's attributes when the game changes.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "inventory/account_input.h"

namespace wb::inventory {
namespace {

using nlohmann::json;

// Builds one attribute of g1 from its four varying parts. The optional adjust callback carries the
// rest (rules, group, intake flag, enabled), so each entry in firstGame spells out only what makes
// it special.
catalog::AttributeDefinition definition(std::string id, std::string label, std::string control, std::string value,
                                        std::function<void(catalog::AttributeDefinition&)> adjust = nullptr) {
    catalog::AttributeDefinition d;
    d.id = std::move(id);
    d.gameId = "g1";
    d.label = std::move(label);
    d.controlType = std::move(control);
    d.valueType = std::move(value);
    // Runs after the basic members are set, so a callback can add to them or override them. The
    // default nullptr makes an empty std::function, which tests false and is skipped rather than
    // called.
    if (adjust) adjust(d);
    return d;
}

// The attribute id ties an option to one definition: h1 belongs to heroes, so sending it for rank
// is refused as invalid, not as disabled.
catalog::AttributeOption option(std::string id, std::string attribute, std::string label, bool enabled = true) {
    catalog::AttributeOption o;
    o.id = std::move(id);
    o.attributeId = std::move(attribute);
    o.label = std::move(label);
    o.enabled = enabled;
    return o;
}

// An empty parent makes the entry a region; otherwise it is a server below the region with that
// id.
catalog::GameServer server(std::string id, std::string game, std::string parent, bool enabled = true) {
    catalog::GameServer s;
    s.id = std::move(id);
    s.gameId = std::move(game);
    s.parentId = std::move(parent);
    // Reads s.id because the parameter id has already been moved from.
    s.name = s.id;
    s.enabled = enabled;
    return s;
}

// Pairs an enabled with a disabled entry for types, servers and rank options, so a case can pick
// either by id. It returns a fresh catalogue on each call, so cases cannot influence each other
// through it. Changing an id, label or flag here changes what the expected messages in the cases
// must say.
AccountCatalogue firstGame() {
    AccountCatalogue c;
    catalog::Game g;
    g.id = "g1";
    g.name = "王者荣耀";
    g.accountTypes = {{"QQ", "安卓QQ", true, 0, {}}, {"OLD", "旧渠道", false, 1, {}}};
    c.game = g;
    // r1 has the children s1 (enabled) and s2 (disabled), while r2 has none. That is why serverId
    // r2 is accepted on create but r1 is refused.
    c.servers = {server("r1", "g1", ""), server("s1", "g1", "r1"), server("s2", "g1", "r1", false), server("r2", "g1", "")};
    // The group is switched off while the attribute "grouped" is not switched off itself, so the
    // refusal of "grouped" has to come from its group.
    c.form.groups = {{"grp", "g1", "往期", 0, false}};
    c.form.definitions = {
        definition("level", "等级", "number", "number", [](auto& d) {
            // The bounds alone would let 2.5 through, since it lies between 1 and 150. The case
            // sending 2.5 therefore fails on the integer rule only.
            d.rules.integer = true;
            d.rules.min = "1";
            d.rules.max = "150";
        }),
        definition("rank", "段位", "select", "option"),
        definition("heroes", "英雄", "multi_select", "option_list"),
        definition("skin", "皮肤描述", "text", "string", [](auto& d) { d.rules.maxLength = 4; }),
        definition("noble", "贵族", "switch", "boolean"),
        definition("registered", "注册时间", "datetime", "datetime"),
        definition("shots", "战绩截图", "image", "image"),
        definition("zone", "区服名", "text", "string", [](auto& d) { d.requiredOnIntake = true; }),
        definition("retired", "旧属性", "text", "string", [](auto& d) { d.enabled = false; }),
        definition("grouped", "往期皮肤", "text", "string", [](auto& d) { d.groupId = "grp"; }),
    };
    c.form.options = {option("o1", "rank", "王者"), option("o2", "rank", "荣耀王者", false), option("h1", "heroes", "李白"),
                      option("h2", "heroes", "韩信")};
    return c;
}

// Has no account types and no servers, and shares no attribute id with g1. Moving an account here
// shows that an empty type and server are accepted, while OLD is refused as not belonging to this
// game.
AccountCatalogue secondGame() {
    AccountCatalogue c;
    catalog::Game g;
    g.id = "g2";
    g.name = "原神";
    g.fieldSettings = {{"password", {.required = false}}};
    c.game = g;
    c.form.definitions = {definition("world", "世界等级", "number", "number")};
    return c;
}

// Holds values that a create would refuse: type OLD, server s2, option o2, a value for the
// disabled "retired" and a skin text of six characters where four are allowed. It also lacks
// "zone", which intake requires. An edit that passes with this account shows that stored values
// are not measured again by the create rules.
GameAccount storedAccount() {
    GameAccount a;
    a.id = "acc1";
    a.tenantId = "t1";
    a.gameId = "g1";
    a.accountType = "OLD";
    a.serverId = "s2";
    a.loginAccount = "player";
    a.passwordSealed = "sealed";
    a.realNameStatus = "可二次";
    a.costCents = 6000;
    a.priceCents = 10000;
    a.notes = "旧备注";
    a.gameAttributes = {{"level", 30}, {"rank", "o2"}, {"retired", "旧值"}, {"skin", "很长的旧描述"}};
    return a;
}

// A body that create accepts but that still needs normalising: spaces round the login and
// password, repeated tags and heroes, empty strings and a null attribute. The refusal cases start
// from it and change one member, so that only the change can cause the refusal.
json createBody() {
    return {{"gameId", "g1"},        {"accountType", "QQ"},      {"serverId", "s1"},       {"loginAccount", " player "},
            {"password", " pw 1 "},  {"realNameStatus", "可二次"}, {"costPrice", "60"},      {"sellingPrice", ""},
            {"tagIds", {"t2", "t1", "t2"}}, {"rebindAt", ""},   {"recoveryPaidAt", "2026-12-21T10:30:00+08:00"},
            {"gameAttributes", {{"zone", "Q区"}, {"level", 30}, {"heroes", {"h2", "h1", "h2"}}, {"noble", nullptr}}}};
}

// Takes the base by value and replaces whole top-level members, with no deep merge. A case that
// changes gameAttributes loses all of createBody's attributes, so it must send "zone" again or it
// would be refused for that instead.
json with(json base, const json& changes) {
    for (const auto& [k, v] : changes.items()) base[k] = v;
    return base;
}

// The cases fill this by position and leave the tail to the defaults. A new member belongs at the
// end with a default; inserted earlier, it would shift the values of existing cases.
struct Case {
    std::string name;
    json body;
    AccountWriteMode mode = AccountWriteMode::Create;
    std::string field = {};    // expected refusal; empty = accepted
    std::string message = {};
    // Called only when the body is accepted. Left null, the case asserts acceptance alone.
    std::function<void(const SettledAccount&)> check = nullptr;
    bool secondGame = false;   // the body's game is g2
    // Switched off, a sent cost is ignored without a refusal: "1.00" leaves the stored 6000 cents,
    // not 100.
    bool seesCost = true;
    // Image ids that count as the account's own: with img1 listed, img1 passes and img2 is
    // refused. The ten-image case leaves the set empty yet expects the message about the limit of
    // nine, so the count has to be judged before ownership.
    std::set<std::string> images = {};
};

// Runs both stages, reading the body and then settling it against the catalogue. Either may throw
// the ApiError that a refusal case expects. The stored account is passed only for an edit; a
// create gets a null pointer.
SettledAccount settle(const Case& c, const GameAccount& stored) {
    input::Object in(c.body);
    auto body = readAccountBody(in);
    return settleAccount(body, c.secondGame ? secondGame() : firstGame(),
                         {.mode = c.mode, .stored = c.mode == AccountWriteMode::Edit ? &stored : nullptr, .seesCost = c.seesCost},
                         c.images);
}

void run(const std::vector<Case>& cases) {
    // One stored account serves all cases. It is const, so no case can change what the next one
    // starts from.
    const auto stored = storedAccount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.field.empty()) {
            // Declared outside the try so that the check runs after it. An ApiError raised inside
            // a check is then not reported as a refusal of the body.
            SettledAccount out;
            try {
                out = settle(c, stored);
            } catch (const ApiError& e) {
                ADD_FAILURE() << "refused: " << e.field << " " << e.message;
                // Skips the check, since out is still default-constructed, and goes on with the
                // remaining cases.
                continue;
            }
            if (c.check) c.check(out);
            continue;
        }
        try {
            settle(c, stored);
            // Reached only when settle returned without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const ApiError& e) {
            EXPECT_EQ(e.code, "VALIDATION_FAILED");
            EXPECT_EQ(e.field, c.field);
            EXPECT_EQ(e.message, c.message);
        }
    }
}

constexpr auto Edit = AccountWriteMode::Edit;

TEST(AccountBody, CreateTakesTheWholeBodyNormalised) {
    run({
        {"trimmed login, exact password, cents, sorted distinct tags and options in the given order", createBody(),
         AccountWriteMode::Create, "", "",
         [](const SettledAccount& out) {
             const auto& a = out.account;
             EXPECT_EQ(a.loginAccount, "player");
             EXPECT_EQ(out.password, " pw 1 ") << "a password is kept exactly as typed";
             EXPECT_EQ(a.costCents, 6000);
             EXPECT_FALSE(a.priceCents) << "an empty price is unknown, not 0";
             EXPECT_EQ(a.tagIds, (std::vector<std::string>{"t1", "t2"}));
             EXPECT_FALSE(a.rebindAt);
             EXPECT_TRUE(a.recoveryPaidAt);
             EXPECT_TRUE(a.negotiable) << "negotiable defaults to on";
             // Compares the whole object, so it also proves that nothing extra was stored: "noble"
             // is absent rather than false, and the second h2 is dropped while h2 stays ahead of
             // h1.
             EXPECT_EQ(a.gameAttributes, json({{"zone", "Q区"}, {"level", 30}, {"heroes", {"h2", "h1"}}}))
                 << "a null attribute is left out";
         }},
        {"a region without servers is recorded itself", with(createBody(), {{"serverId", "r2"}})},
        {"a region with servers is not", with(createBody(), {{"serverId", "r1"}}), AccountWriteMode::Create, "serverId",
         "该区服已停用或不可录号"},
        {"a disabled server", with(createBody(), {{"serverId", "s2"}}), AccountWriteMode::Create, "serverId",
         "该区服已停用或不可录号"},
        {"a disabled type", with(createBody(), {{"accountType", "OLD"}}), AccountWriteMode::Create, "accountType",
         "该账号类型已停用"},
        {"a disabled option", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"rank", "o2"}}}}),
         AccountWriteMode::Create, "gameAttributes.rank", "段位的选项「荣耀王者」已停用"},
        {"an option of another attribute", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"rank", "h1"}}}}),
         AccountWriteMode::Create, "gameAttributes.rank", "段位的选项无效"},
        {"a whitespace-only intake attribute is missing", with(createBody(), {{"gameAttributes", {{"zone", "  "}}}}),
         AccountWriteMode::Create, "gameAttributes.zone", "请填写区服名"},
        {"an attribute of a disabled group", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"grouped", "x"}}}}),
         AccountWriteMode::Create, "gameAttributes.grouped", "往期皮肤已停用，不能填写"},
        {"ten images", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"shots", json::array({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})}}}}),
         AccountWriteMode::Create, "gameAttributes.shots", "战绩截图最多 9 张图片"},
        {"a date-time with seconds", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"registered", "2026-12-21T10:30:15+08:00"}}}}),
         AccountWriteMode::Create, "gameAttributes.registered", "注册时间应为精确到分钟的日期时间"},
        {"a date-time to the minute", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"registered", "2026-12-21T10:30:00+08:00"}}}})},
        {"lengths count characters, not bytes", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"skin", "四个汉字"}}}})},
        {"one character too many", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"skin", "五个汉字了"}}}}),
         AccountWriteMode::Create, "gameAttributes.skin", "皮肤描述：请输入符合长度要求的内容"},
        {"a whole number rule", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"level", 2.5}}}}),
         AccountWriteMode::Create, "gameAttributes.level", "等级：请输入符合范围要求的数字"},
        {"numbers are numbers", with(createBody(), {{"gameAttributes", {{"zone", "Q"}, {"level", "30"}}}}),
         AccountWriteMode::Create, "gameAttributes.level", "等级应为数字"},
    });
}

TEST(AccountBody, EditsArePartialAndKeepWhatTheAccountAlreadyHolds) {
    run({
        {"a note alone changes the note and nothing else", {{"notes", "新备注"}}, Edit, "", "",
         [](const SettledAccount& out) {
             auto expected = storedAccount();
             expected.notes = "新备注";
             EXPECT_EQ(out.account.accountType, "OLD");
             EXPECT_EQ(out.account.serverId, "s2");
             // All four stored attributes must survive, including the disabled option, the
             // disabled attribute and the overlong text, although the body sends no
             // gameAttributes.
             EXPECT_EQ(out.account.gameAttributes, expected.gameAttributes) << "the intake attribute is not required";
             EXPECT_EQ(out.account.costCents, 6000);
             EXPECT_FALSE(out.password);
         }},
        {"the account's own disabled type and server stay", {{"gameId", "g1"}, {"accountType", "OLD"}, {"serverId", "s2"}},
         Edit},
        {"another enabled type and server may be chosen", {{"serverId", "s1"}, {"accountType", "QQ"}}, Edit, "", "",
         [](const SettledAccount& out) { EXPECT_EQ(out.account.accountType, "QQ"); }},
        {"an empty password keeps the stored one", {{"password", ""}}, Edit, "", "",
         [](const SettledAccount& out) { EXPECT_FALSE(out.password); }},
        {"a new password is handed on", {{"password", "new-pass"}}, Edit, "", "",
         [](const SettledAccount& out) { EXPECT_EQ(out.password, "new-pass"); }},
        {"a required field cleared on edit", {{"realNameStatus", ""}}, Edit, "realNameStatus", "请填写实名状态"},
        {"the cost is ignored from a caller who may not see it", {{"costPrice", "1.00"}}, Edit, "", "",
         [](const SettledAccount& out) { EXPECT_EQ(out.account.costCents, 6000); }, false, false},
        {"an unchanged disabled option and an unchanged too-long text are kept",
         {{"gameAttributes", {{"rank", "o2"}, {"skin", "很长的旧描述"}}}}, Edit},
        {"a disabled attribute is cleared but not set", {{"gameAttributes", {{"retired", nullptr}}}}, Edit, "", "",
         [](const SettledAccount& out) { EXPECT_FALSE(out.account.gameAttributes.contains("retired")); }},
        {"a disabled attribute is not given a new value", {{"gameAttributes", {{"retired", "新值"}}}}, Edit,
         "gameAttributes.retired", "旧属性已停用，不能填写"},
        {"images of this account", {{"gameAttributes", {{"shots", {"img1"}}}}}, Edit, "", "",
         [](const SettledAccount& out) { EXPECT_EQ(out.account.gameAttributes["shots"], json({"img1"})); }, false, true,
         {"img1"}},
        {"an image of another account", {{"gameAttributes", {{"shots", {"img2"}}}}}, Edit, "gameAttributes.shots",
         "战绩截图的图片不属于该账号，请重新上传", nullptr, false, true, {"img1"}},
        {"another game: the old attributes go, type and server are checked against it",
         {{"gameId", "g2"}, {"accountType", ""}, {"serverId", ""}, {"gameAttributes", {{"world", 8}}}}, Edit, "", "",
         [](const SettledAccount& out) {
             // Whole-object equality: level, rank, retired and skin must all be gone, leaving only
             // the value sent for g2.
             EXPECT_EQ(out.account.gameAttributes, json({{"world", 8}}));
             EXPECT_EQ(out.account.accountType, "");
         },
         true},
        {"another game keeps no type it does not have", {{"gameId", "g2"}, {"accountType", "OLD"}}, Edit, "accountType",
         "账号类型不属于该游戏", nullptr, true},
    });
}

// Exercises readAccountBody alone, with no catalogue or stored account. Each body has a single
// member, so the refusal can only concern that member. Required fields are not demanded at this
// stage, as the last body, which has only a version and a note, is accepted.
TEST(AccountBody, ReadingRefusesWhatNoFieldTakes) {
    struct Refusal {
        const char* name;
        json body;
        const char* field;
        const char* message;
    };
    // Limits are tested one step beyond: 65 characters against 64, 1001 against 1000, three
    // decimals against two. The list {1, 2} becomes a JSON array, because its elements are not
    // pairs with a string key, and so is no map.
    const Refusal cases[] = {
        {"unknown member", {{"colour", "red"}}, "colour", "不支持的字段"},
        {"uid over 64", {{"uid", std::string(65, 'u')}}, "uid", "UID 最多 64 个字符"},
        {"notes over 1000 characters", {{"notes", std::string(1001, 'n')}}, "notes", "账号备注最多 1000 个字"},
        {"three decimals", {{"costPrice", "1.005"}}, "costPrice", "回收价应为金额，最多两位小数"},
        {"a negative price", {{"sellingPrice", "-1"}}, "sellingPrice", "报价不能为负数"},
        {"an unknown real-name status", {{"realNameStatus", "已实名"}}, "realNameStatus", "实名状态的取值无效"},
        {"a rebind date that is no day", {{"rebindAt", "2026-02-30"}}, "rebindAt", "换绑时间应为有效日期（年-月-日）"},
        {"a payment time without offset", {{"recoveryPaidAt", "昨天"}}, "recoveryPaidAt", "收号付款时间应为有效时间"},
        {"tags that are no list", {{"tagIds", "t1"}}, "tagIds", "账号标签应为列表"},
        {"attributes that are no map", {{"gameAttributes", {1, 2}}}, "gameAttributes", "游戏资料格式不正确"},
        {"negotiable as text", {{"negotiable", "yes"}}, "negotiable", "接受议价应为是或否"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input::Object in(c.body);
        try {
            readAccountBody(in);
            ADD_FAILURE() << "accepted";
        } catch (const ApiError& e) {
            EXPECT_EQ(e.field, c.field);
            EXPECT_EQ(e.message, c.message);
        }
    }
    // "version" is no field of the account body. Naming it in the second argument lets it pass,
    // where "colour" above, which is not named, is refused as unknown.
    const json versioned = {{"version", 3}, {"notes", "x"}};
    input::Object extra(versioned);
    EXPECT_NO_THROW(readAccountBody(extra, {"version"})) << "a member the caller reads itself";
}

}  // namespace
}  // namespace wb::inventory
