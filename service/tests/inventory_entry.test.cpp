// Account entry as scenario tables on both databases: POST /game-accounts (every refusal names its field with
// its Chinese message and writes nothing), the duplicate rule with history and purchase cycles, repeated saves
// under one Idempotency-Key, the sealed password, GET /game-accounts/intake-check and the screenshot upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/key_store.h"
#include "catalog/images.h"
#include "inventory/account_input.h"
#include "inventory/entry_intake.h"
#include "inventory_support.h"

namespace wb::test::inventory {
namespace {

using namespace wb::inventory;

// Searched for as plain text in the table dumps, so no other fixture value may contain it. The
// Chinese characters make sealing and revealing carry bytes outside ASCII.
const std::string kPassword = "Pw-秘密-9527";

// What build() created, for the scenarios to refer to. The ids exist only once the service has
// answered, so the scenario tables hold functions that take a World instead of finished requests.
struct World {
    std::string game, plainGame, darkGame, stoppedGame;
    std::string region, server, closedServer, darkRegion;
    std::string clerk, leaver, otherClerk;    // employee login ids: entry_clerk, a disabled one, one of tenant B
    std::map<std::string, std::string> attr;  // by code
    std::map<std::string, std::string> opt;   // by code
    std::map<std::string, GameAccount> a;     // by name
};

// Posts a complete definition whose defaults are an enabled attribute that is required nowhere and
// has no rules. It returns the whole answer, from which callers take the id.
json defineAttribute(TestService& s, const std::string& game, const std::string& label, const std::string& control,
                     const std::string& value, const std::string& code, json extra = json::object()) {
    json body = {{"groupId", ""},          {"code", code},         {"label", label},       {"controlType", control},
                 {"valueType", value},     {"unit", ""},           {"helpText", ""},       {"rules", json::object()},
                 {"sortOrder", 0},         {"enabled", true},      {"requiredOnIntake", false},
                 {"requiredOnListing", false}, {"isPublic", false}, {"filterable", false}};
    // Replaces whole members and merges nothing: a given rules object takes the place of the empty
    // one, and enabled = false makes the attribute disabled from the start.
    for (const auto& [k, v] : extra.items()) body[k] = v;
    return expectCall(s, postJson("/games/" + game + "/attribute-definitions", "platform_admin", body), 201).body;
}

// attribute is the id of the definition, not its code. The returned option id is what an entry
// sends as the value; the label appears only in messages.
std::string defineOption(TestService& s, const std::string& game, const std::string& attribute, const std::string& label,
                         const std::string& code, bool enabled = true) {
    json body = {{"attributeId", attribute}, {"code", code}, {"label", label}, {"category", ""}, {"enabled", enabled}, {"sortOrder", 0}};
    return expectCall(s, postJson("/games/" + game + "/attribute-options", "platform_admin", body), 201).body.value("id", "");
}

void disableServer(TestService& s, const std::string& id) {
    expectCall(s, patchJson("/game-servers/" + id, "platform_admin", {{"enabled", false}}), 200);
}

// The defaults describe an account in stock, 待上架 and 正常. With 已售出 or 作废号 the same login counts as
// history and no longer blocks a new entry.
GameAccount existing(const std::string& game, const std::string& login, const std::string& status = "待上架",
                     const std::string& standing = "正常") {
    GameAccount a;
    a.gameId = game;
    a.loginAccount = login;
    a.status = status;
    a.accountStatus = standing;
    return a;
}

// Needs the seeded cast, because it acts as the platform and tenant admins. The order in which
// tenant A's accounts are made is part of the fixture: they take A00001 to A00005, messages quote
// those numbers, and the next entry expects A00006. A further account of tenant A made here would
// shift that.
World build(TestService& s) {
    World w;
    // This employee may enter accounts and upload screenshots. entry_viewer below can only view,
    // which is what the FORBIDDEN rows rely on.
    w.clerk = addEmployee(s, s.tenantA, "entry_clerk", {"account.create", "account.view", "account.screenshots"});
    addEmployee(s, s.tenantA, "entry_viewer", {"account.view"});
    w.leaver = addEmployee(s, s.tenantA, "entry_leaver", {"account.view"});
    // The login is switched off after the employee was added, so it remains a real employee of
    // tenant A and can be refused only for being disabled.
    s.app().storage().write([&](soci::session& sql) { repo::setLoginEnabled(sql, w.leaver, false); });
    w.otherClerk = addEmployee(s, s.tenantB, "entry_b_clerk", {"account.create"});
    // The dictionary: ids are the tenant's own, so tenant B's differ from A's only by being B's.
    makeDictionaryItem(s, "tenant_a_admin", "recovery_channel", "C1", "自营渠道");
    // Also sent once as a recovery channel: it is the tenant's own and enabled, so only its kind
    // is wrong there.
    makeDictionaryItem(s, "tenant_a_admin", "distribution_tag", "D1", "主力分发");
    makeDictionaryItem(s, "tenant_a_admin", "account_tag", "T1", "优质库存");
    // The last argument disables the tag. T9 is otherwise as valid as T1.
    makeDictionaryItem(s, "tenant_a_admin", "account_tag", "T9", "停用的标签", false);
    makeDictionaryItem(s, "tenant_b_admin", "recovery_channel", "CB", "乙方渠道");
    makeDictionaryItem(s, "tenant_b_admin", "account_tag", "TB", "乙方标签");
    w.game = expectCall(s, postJson("/games", "platform_admin",
                                    {{"name", "王者荣耀"},
                                     {"accountTypes", {{{"code", "QQ"}, {"name", "安卓QQ"}}, {{"code", "OLD"}, {"name", "旧渠道"}, {"enabled", false}}}}}),
                        201).body.value("id", "");
    // Turns two settings round against the main game: an empty password is accepted and a selling
    // price is required. Without types and servers, an entry here may leave out accountType and
    // serverId.
    w.plainGame = expectCall(s, postJson("/games", "platform_admin",
                                         {{"name", "单机游戏"},
                                          {"fieldSettings", {{"password", {{"required", false}}}, {"sellingPrice", {{"required", true}}}}}}),
                             201).body.value("id", "");
    // Its type PC doubles as an existing type that does not belong to the main game.
    w.darkGame = makeGame(s, "全停服游戏", {{"PC", "端游"}});
    w.stoppedGame = expectCall(s, postJson("/games", "platform_admin", {{"name", "停运游戏"}, {"enabled", false}}), 201)
                        .body.value("id", "");
    // The region is a parent only: once it has servers below it, an entry must name one of those
    // and not the region.
    w.region = makeServer(s, w.game, "安卓区");
    w.server = makeServer(s, w.game, "一区", w.region);
    // Shares its region with the open 一区, so the main game still has a server to choose and
    // refusing this one depends on its own state.
    w.closedServer = makeServer(s, w.game, "停服区", w.region);
    disableServer(s, w.closedServer);
    // The only server of this game. Disabling it leaves nothing to choose, and then an entry with
    // an empty serverId is accepted.
    w.darkRegion = makeServer(s, w.darkGame, "旧大区");
    disableServer(s, w.darkRegion);

    // The only attribute created as required on intake, so entry() has to fill it and a row that
    // empties it is refused.
    w.attr["zone"] = defineAttribute(s, w.game, "区服名", "text", "string", "zone", {{"requiredOnIntake", true}})["id"];
    w.attr["level"] = defineAttribute(s, w.game, "等级", "number", "number", "level",
                                      {{"rules", {{"integer", true}, {"min", 1}, {"max", 150}}}})["id"];
    w.attr["rank"] = defineAttribute(s, w.game, "段位", "select", "option", "rank")["id"];
    w.opt["king"] = defineOption(s, w.game, w.attr["rank"], "王者", "king");
    // The final false creates the option disabled, next to an enabled one of the same attribute.
    w.opt["glory"] = defineOption(s, w.game, w.attr["rank"], "荣耀王者", "glory", false);
    w.attr["heroes"] = defineAttribute(s, w.game, "英雄", "multi_select", "option_list", "heroes")["id"];
    // An enabled option of heroes. Sent as a value of rank it is wrong only because it belongs to
    // another attribute.
    w.opt["libai"] = defineOption(s, w.game, w.attr["heroes"], "李白", "libai");
    w.attr["skin"] = defineAttribute(s, w.game, "皮肤描述", "text", "string", "skin", {{"rules", {{"maxLength", 20}}}})["id"];
    w.attr["noble"] = defineAttribute(s, w.game, "贵族", "switch", "boolean", "noble")["id"];
    w.attr["registered"] = defineAttribute(s, w.game, "注册时间", "datetime", "datetime", "registered")["id"];
    // Optional here. One scenario sets its required flag directly in the table.
    w.attr["shots"] = defineAttribute(s, w.game, "战绩截图", "image", "image", "shots")["id"];
    w.attr["retired"] = defineAttribute(s, w.game, "旧属性", "text", "string", "retired", {{"enabled", false}})["id"];

    // Makes the account as tenant_a_admin and keeps it under a short name. That creator matters:
    // entry_clerk may not add screenshots to these accounts.
    auto admin = [&](const std::string& name, GameAccount a) { w.a[name] = makeAccount(s, "tenant_a_admin", s.tenantA, a); };
    admin("active", existing(w.game, "player-001"));                       // A00001
    // Has the same login as the voided account on the next line. Neither is in stock, so together
    // they are two earlier intakes, and a new entry of returning-01 is cycle 3.
    admin("sold", existing(w.game, "returning-01", "已售出"));                // A00002
    admin("voided", existing(w.game, "returning-01", "待上架", "作废号"));   // A00003
    admin("problem", existing(w.game, "flagged-01", "已上架", "问题号"));     // A00004, still in stock
    // Made by the clerk, who therefore counts as the one who entered it and may upload to it.
    w.a["clerks"] = makeAccount(s, "entry_clerk", s.tenantA, existing(w.game, "clerk-01"));  // A00005
    // Uses up no number of tenant A, where the next entry is still A00006.
    w.a["foreign"] = makeAccount(s, "tenant_b_admin", s.tenantB, existing(w.game, "tenant-b-01"));
    return w;
}

// A complete, valid entry of the main game, as the entry dialog sends it.
json entry(const World& w, const std::string& login = "new-001") {
    // Empty texts are fields left blank, which are accepted where the game does not require them.
    // The three attributes include zone, the required one. Codes are looked up with at(), so a
    // misspelt code throws instead of sending an empty id.
    return {{"gameId", w.game},
            {"accountType", "QQ"},
            {"serverId", w.server},
            {"loginAccount", login},
            {"uid", "U-778899"},
            {"password", kPassword},
            {"realNameStatus", "可二次"},
            {"costPrice", "60.00"},
            {"sellingPrice", "128.50"},
            {"negotiable", false},
            {"recoveryEmployeeId", w.clerk},
            {"recoveryChannelId", "C1"},
            {"recoveryPaidAt", "2026-12-21T10:30:00+08:00"},
            {"distributionTagId", "D1"},
            {"tagIds", json::array({"T1"})},
            {"boundPhone", "13800001111"},
            {"rebindAt", ""},
            {"sellerPhone", ""},
            {"notes", "老客户转卖"},
            {"productTitle", "V8 王者 60 皮肤"},
            {"productDescription", ""},
            {"gameAttributes", {{w.attr.at("zone"), "安卓Q区"}, {w.attr.at("level"), 30}, {w.attr.at("rank"), w.opt.at("king")}}}};
}

// Replaces members at the top level only. Changing gameAttributes this way would drop the required
// zone as well; withAttributes is for that.
json with(json body, const json& changes) {
    for (const auto& [k, v] : changes.items()) body[k] = v;
    return body;
}
// Works one level deeper than with(): the valid zone, level and rank stay in place unless they are
// named, so a refusal can come only from the attribute under test. A null value overwrites the old
// one and does not remove the member.
json withAttributes(const World& w, json attributes) {
    auto body = entry(w);
    for (const auto& [k, v] : attributes.items()) body["gameAttributes"][k] = v;
    return body;
}

// The body goes into encrypted because the endpoint answers a clear one with 415
// ENCRYPTION_REQUIRED. An empty key sends no Idempotency-Key header at all, which is different
// from sending an empty one.
Call create(const std::string& as, json body, const std::string& key = "") {
    Call c;
    c.method = "POST";
    c.path = "/game-accounts";
    c.as = as;
    c.encrypted = std::move(body);
    if (!key.empty()) c.headers["Idempotency-Key"] = key;
    return c;
}

// The tables that must be unchanged after a refusal, the operation log included. If an entry comes
// to write another table, that table has to be added here to be covered.
const std::vector<std::string>& watched() {
    static const std::vector<std::string> t = {"game_accounts", "game_account_tags", "game_account_field_sources",
                                               "game_account_changes", "game_account_cycles", "game_account_numbers",
                                               "game_account_screenshots", "operation_logs"};
    return t;
}

// One scenario: a request and the answer expected for it. runRow reads the members, and those left
// at their defaults switch off the matching checks.
struct Row {
    std::string name;
    // May first change the service, for instance with an earlier upload. The snapshots are taken
    // after it returns, so this preparation does not count as a change made by the request.
    std::function<Call(TestService&, World&)> call;
    int status;
    // Empty for an accepted request. Field, message and the unchanged tables are then not looked
    // at.
    std::string code = {};
    std::string field = {};
    // Compared only when it is not empty, so a row can leave the wording open.
    std::string message = {};
    // Runs after the status has matched, with the answer of the request.
    std::function<void(TestService&, World&, const Answer&)> check = nullptr;
    std::string attribute = {};  // the refusal names gameAttributes.{id} of this attribute (by code)
};

// A row for a body that tenant_a_admin may send but that fails validation. The body is a function
// because its ids come from a World that does not exist yet when the table is built.
Row refused(std::string name, std::function<json(const World&)> body, std::string field, std::string message) {
    return {std::move(name),
            [body](TestService&, World& w) { return create("tenant_a_admin", body(w)); },
            400, "VALIDATION_FAILED", std::move(field), std::move(message)};
}

// The field name the service gives for an attribute contains its generated id, such as
// gameAttributes.{id of zone}, so it can be formed only after build().
std::string attrPath(const World& w, const std::string& code) { return "gameAttributes." + w.attr.at(code); }

// An entry whose one attribute (by code) holds the value, refused on that attribute with the message.
Row refusedAttribute(std::string name, std::string code, std::function<json(const World&)> value, std::string message) {
    Row row{std::move(name),
            [code, value](TestService&, World& w) { return create("tenant_a_admin", withAttributes(w, {{w.attr.at(code), value(w)}})); },
            400, "VALIDATION_FAILED", "", std::move(message)};
    // The code stands in for the field, which stays empty above; runRow turns it into the path
    // with attrPath once the id is known.
    row.attribute = code;
    return row;
}

// Gives 0 for an account without a recorded cycle. An account's first intake is cycle 1, so the
// two cannot be confused.
std::int64_t cycleOfAccount(TestService& s, const std::string& id) {
    return s.app().storage().read([&](soci::session& sql) { return cycleOf(sql, s.tenantA, id).value_or(0); });
}

// The service's own vault, from the data folder's key: what the reveal call opens with.
std::optional<std::string> reveal(TestService& s, const GameAccount& a) {
    tools::SecretBox box(loadOrCreateSecret((s.dataDir() / "secret.key").string()));
    CredentialVault vault(box);
    // An account without a sealed password gives nullopt, so a comparison with kPassword fails as
    // a normal expectation instead of reading an empty optional.
    if (!a.passwordSealed) return std::nullopt;
    return vault.open(a.tenantId, a.id, *a.passwordSealed);
}

// The accepted entries and those refused for stock, encryption or permission come first, then
// bodies with a single fault. Row names become test names, so they must still differ after
// paramName has reduced them to letters, digits and underscores.
std::vector<Row> createRows() {
    std::vector<Row> r;
    r.push_back({"records the account: number, cycle, every value, provenance, a sealed password that reveals back",
                 [](TestService&, World& w) { return create("tenant_a_admin", entry(w)); }, 201, "", "", "",
                 [](TestService& s, World& w, const Answer& ans) {
                     // build() left five accounts in tenant A, so this is the sixth.
                     EXPECT_EQ(ans.body["number"], "A00006");
                     EXPECT_EQ(ans.body["cycle"], 1);
                     // Read back from storage, so the checks below are about what was written and
                     // not about what the answer claims.
                     auto a = stored(s, s.tenantA, ans.body["id"]);
                     EXPECT_EQ(a.number, "A00006");
                     EXPECT_EQ(a.version, 1);
                     EXPECT_EQ(a.createdBy, loginIdOf(s, "tenant_a_admin"));
                     EXPECT_EQ(a.dataSource, "manual");
                     EXPECT_TRUE(a.stockedAt);
                     EXPECT_EQ(a.status, "待上架");
                     EXPECT_EQ(a.accountStatus, "正常");
                     EXPECT_FALSE(a.recoveryStatus) << "no recovery order is opened by entry";
                     EXPECT_EQ(a.accountType, "QQ");
                     EXPECT_EQ(a.serverId, w.server);
                     EXPECT_EQ(a.uid, "U-778899");
                     // Prices arrive as decimal text and are kept as whole cents: "60.00" becomes
                     // 6000 and "128.50" becomes 12850.
                     EXPECT_EQ(a.costCents, 6000);
                     EXPECT_EQ(a.priceCents, 12850);
                     EXPECT_FALSE(a.negotiable);
                     // The entry sent 10:30 with the offset +08:00, which must be the same instant
                     // as 10:30 in Shanghai.
                     EXPECT_EQ(a.recoveryPaidAt, shanghai("2026-12-21T10:30"));
                     EXPECT_EQ(a.tagIds, std::vector<std::string>{"T1"});
                     EXPECT_EQ(a.recoveryEmployeeId, w.clerk);
                     EXPECT_EQ(a.recoveryChannelId, "C1");
                     EXPECT_EQ(a.distributionTagId, "D1");
                     EXPECT_EQ(a.gameAttributes[w.attr["level"]], 30);
                     // zone, level and rank, as sent. Attributes the entry left out are not stored
                     // as empty members.
                     EXPECT_EQ(a.gameAttributes.size(), 3u);
                     EXPECT_EQ(reveal(s, a), kPassword);
                     // Goes through s.tables() and not watched(), so the search is not limited to
                     // the tables an entry is known to write.
                     for (const auto& table : s.tables())
                         EXPECT_EQ(s.snapshot(table).find(kPassword), std::string::npos) << "plain password in " << table;
                     auto sources = s.app().storage().read([&](soci::session& sql) { return fieldSourcesOf(sql, s.tenantA, a.id); });
                     for (const char* f : {"gameId", "accountType", "serverId", "loginAccount", "uid", "password", "realNameStatus",
                                           "costPrice", "sellingPrice", "recoveryEmployeeId", "recoveryChannelId",
                                           "recoveryPaidAt", "distributionTagId", "tagIds", "boundPhone", "notes", "productTitle"})
                         EXPECT_EQ(sources[f].source, "manual") << f;
                     EXPECT_EQ(sources["gameAttributes." + w.attr["rank"]].source, "manual");
                     // Asks with count() because the [] used above would itself add an entry for a
                     // missing field.
                     EXPECT_FALSE(sources.count("sellerPhone")) << "an empty field has no provenance";
                     EXPECT_EQ(s.count("operation_logs", "summary = '录入账号「A00006」'"), 1);
                 }});
    r.push_back({"an employee's entry is theirs; a game without types or servers and its own settings",
                 [](TestService&, World& w) {
                     // Leaves out accountType and serverId, which this game does not have, and
                     // gives the selling price that its settings require. The empty password is
                     // allowed by the same settings.
                     return create("entry_clerk", {{"gameId", w.plainGame}, {"loginAccount", "solo-01"}, {"realNameStatus", "包人脸"},
                                                   {"sellingPrice", "9.90"}, {"password", ""}, {"tagIds", json::array()}});
                 },
                 201, "", "", "",
                 [](TestService& s, World&, const Answer& ans) {
                     auto a = stored(s, s.tenantA, ans.body["id"]);
                     EXPECT_EQ(a.createdBy, loginIdOf(s, "entry_clerk"));
                     EXPECT_FALSE(a.hasPassword()) << "the game does not require a password";
                     EXPECT_EQ(a.accountType, "");
                     // negotiable was not sent, so this is the default. The first scenario sent
                     // false.
                     EXPECT_TRUE(a.negotiable);
                 }});
    r.push_back({"a game whose servers are all disabled asks for none",
                 [](TestService&, World& w) {
                     // The type is still required, since PC is enabled. Only the server may stay
                     // empty, because this game's single one is disabled.
                     return create("tenant_a_admin", {{"gameId", w.darkGame}, {"accountType", "PC"}, {"serverId", ""},
                                                      {"loginAccount", "dark-01"}, {"password", "x1"}, {"realNameStatus", "不可二次"}});
                 },
                 201});
    r.push_back({"an image attribute stored as required on intake, as the designer once allowed, asks for nothing yet",
                 [](TestService& s, World& w) {
                     // Sets the flag in the table itself, past the definition API, to get the
                     // stored state the row is about. The entry sent afterwards has no value for
                     // this attribute and must still be accepted.
                     s.app().storage().write([&](soci::session& sql) {
                         storage::exec(sql, storage::Sql("UPDATE attribute_definitions SET required_on_intake = 1 WHERE id = ")
                                                .bind(w.attr.at("shots")));
                     });
                     return create("tenant_a_admin", entry(w));
                 },
                 201, "", "", "",
                 [](TestService& s, World& w, const Answer& ans) {
                     EXPECT_FALSE(stored(s, s.tenantA, ans.body["id"]).gameAttributes.contains(w.attr.at("shots")));
                 }});
    r.push_back({"a login bought before, sold and voided since: the next cycle",
                 [](TestService&, World& w) { return create("tenant_a_admin", entry(w, "returning-01")); }, 201, "", "", "",
                 [](TestService& s, World&, const Answer& ans) {
                     // The sold A00002 and the voided A00003 count as cycles 1 and 2, so the new
                     // account gets 3.
                     EXPECT_EQ(ans.body["cycle"], 3) << "two earlier intakes, though recorded before cycles were kept";
                     EXPECT_EQ(cycleOfAccount(s, ans.body["id"]), 3);
                 }});
    r.push_back({"the same login in another tenant, or in other letter case, is another account",
                 [](TestService& s, World& w) {
                     // Covers the tenant half: this login is in stock in tenant B and is still
                     // accepted here. The returned request covers the letter case, with player-001
                     // already in stock in this tenant.
                     expectCall(s, create("tenant_a_admin", entry(w, "tenant-b-01")), 201);
                     return create("tenant_a_admin", entry(w, "PLAYER-001"));
                 },
                 201});
    // The spaces around the login are trimmed before the lookup; otherwise the padded text would
    // pass as a new account. For a 正常 account the brackets show its flow, 待上架.
    r.push_back({"in stock already: refused with the number and status",
                 [](TestService&, World& w) { return create("tenant_a_admin", entry(w, " player-001 ")); }, 409,
                 "ACCOUNT_DUPLICATE", "loginAccount", "该游戏账号已在库，编码 A00001（待上架），不能重复录入"});
    // This account's flow is 已上架, but the brackets show 问题号: a standing other than 正常 takes the
    // place of the flow in the message.
    r.push_back({"a problem account is still in stock",
                 [](TestService&, World& w) { return create("entry_clerk", entry(w, "flagged-01")); }, 409, "ACCOUNT_DUPLICATE",
                 "loginAccount", "该游戏账号已在库，编码 A00004（问题号），不能重复录入"});
    // The body is the same valid entry, so only the missing encryption can be the cause. No field
    // is named, and runRow expects an empty one.
    r.push_back({"sent in the clear",
                 [](TestService&, World& w) { return postJson("/game-accounts", "tenant_a_admin", entry(w)); }, 415,
                 "ENCRYPTION_REQUIRED"});
    r.push_back({"without account.create",
                 [](TestService&, World& w) { return create("entry_viewer", entry(w)); }, 403, "FORBIDDEN"});

    // From here each row spoils one part of an entry that would otherwise be accepted, so the
    // field and message can be traced to that part.
    r.push_back(refused("no game", [](const World& w) { return with(entry(w), {{"gameId", ""}}); }, "gameId", "请选择游戏"));
    r.push_back(refused("a game that does not exist", [](const World& w) { return with(entry(w), {{"gameId", "no-such-game"}}); },
                        "gameId", "游戏不存在或已被删除"));
    // The entry still names the type and server of the main game, which do not belong to this one.
    // The refusal is on gameId all the same, so the game is judged before them.
    r.push_back(refused("a disabled game", [](const World& w) { return with(entry(w), {{"gameId", w.stoppedGame}}); }, "gameId",
                        "该游戏已停用，不能选择"));
    r.push_back(refused("no account type where the game has one", [](const World& w) { return with(entry(w), {{"accountType", ""}}); },
                        "accountType", "请选择账号类型"));
    // PC exists, but in another game. A type has to be looked up within the chosen game.
    r.push_back(refused("a type of another game", [](const World& w) { return with(entry(w), {{"accountType", "PC"}}); }, "accountType",
                        "账号类型不属于该游戏"));
    r.push_back(refused("a disabled type", [](const World& w) { return with(entry(w), {{"accountType", "OLD"}}); }, "accountType",
                        "该账号类型已停用"));
    r.push_back(refused("no server where the game has one", [](const World& w) { return with(entry(w), {{"serverId", ""}}); },
                        "serverId", "请选择区服"));
    // This server is both foreign and disabled. The message speaks of the game, so belonging is
    // checked before the enabled state.
    r.push_back(refused("a server of another game", [](const World& w) { return with(entry(w), {{"serverId", w.darkRegion}}); },
                        "serverId", "区服不属于该游戏"));
    r.push_back(refused("a disabled server", [](const World& w) { return with(entry(w), {{"serverId", w.closedServer}}); },
                        "serverId", "该区服已停用或不可录号"));
    // The region itself is enabled. It is refused because it has servers below it, with the same
    // message as a disabled server.
    r.push_back(refused("a region that has servers", [](const World& w) { return with(entry(w), {{"serverId", w.region}}); },
                        "serverId", "该区服已停用或不可录号"));
    // Trimming comes before the check for an empty value, so spaces alone count as nothing.
    r.push_back(refused("no login account", [](const World& w) { return with(entry(w), {{"loginAccount", "   "}}); }, "loginAccount",
                        "请填写游戏账号"));
    // One character over the limit of 64.
    r.push_back(refused("a UID over 64 characters", [](const World& w) { return with(entry(w), {{"uid", std::string(65, '9')}}); },
                        "uid", "UID 最多 64 个字符"));
    r.push_back(refused("notes over 1000 characters",
                        [](const World& w) {
                            std::string notes;
                            // Appended in a loop because the fill constructor of std::string
                            // repeats a single byte, and this character takes three in UTF-8. The
                            // text has 1001 characters in 3003 bytes.
                            for (int i = 0; i < 1001; ++i) notes += "备";
                            return with(entry(w), {{"notes", notes}});
                        },
                        "notes", "账号备注最多 1000 个字"));
    // The main game was created without field settings, so the defaults apply. The game with its
    // own settings accepts the same empty password.
    r.push_back(refused("no password, required by default", [](const World& w) { return with(entry(w), {{"password", ""}}); },
                        "password", "请填写游戏密码"));
    r.push_back(refused("no real-name status, required by default",
                        [](const World& w) { return with(entry(w), {{"realNameStatus", ""}}); }, "realNameStatus", "请填写实名状态"));
    r.push_back(refused("a price the game's settings require",
                        [](const World& w) {
                            // Written out in full for the other game. The password is left out,
                            // which that game allows, so only the price is at fault.
                            return json{{"gameId", w.plainGame}, {"loginAccount", "solo-02"}, {"realNameStatus", "可二次"}, {"sellingPrice", ""}};
                        },
                        "sellingPrice", "请填写报价"));
    // A third decimal is refused and not rounded to a cent.
    r.push_back(refused("a cost with three decimals", [](const World& w) { return with(entry(w), {{"costPrice", "60.005"}}); },
                        "costPrice", "回收价应为金额，最多两位小数"));
    r.push_back(refused("an unknown real-name status", [](const World& w) { return with(entry(w), {{"realNameStatus", "已实名"}}); },
                        "realNameStatus", "实名状态的取值无效"));
    // Unknown members are an error and are not silently dropped, so a caller cannot believe it has
    // set the status of the new account.
    r.push_back(refused("a member the body does not have", [](const World& w) { return with(entry(w), {{"status", "已售出"}}); },
                        "status", "不支持的字段"));
    // What the account names outside the catalogue must be the tenant's and in use.
    r.push_back(refused("a recovery employee of another tenant",
                        [](const World& w) { return with(entry(w), {{"recoveryEmployeeId", w.otherClerk}}); },
                        "recoveryEmployeeId", "回收客服不存在或已停用"));
    r.push_back(refused("a recovery employee nobody has",
                        [](const World& w) { return with(entry(w), {{"recoveryEmployeeId", "no-such-login"}}); },
                        "recoveryEmployeeId", "回收客服不存在或已停用"));
    r.push_back(refused("a recovery employee who was disabled",
                        [](const World& w) { return with(entry(w), {{"recoveryEmployeeId", w.leaver}}); },
                        "recoveryEmployeeId", "回收客服不存在或已停用"));
    // CB exists only in tenant B's dictionary, so the lookup must be limited to the tenant.
    r.push_back(refused("a recovery channel of another tenant",
                        [](const World& w) { return with(entry(w), {{"recoveryChannelId", "CB"}}); }, "recoveryChannelId",
                        "收号渠道不存在或已停用"));
    // D1 is enabled and belongs to the tenant; the lookup must also match the kind of dictionary
    // item.
    r.push_back(refused("a distribution tag given as the recovery channel",
                        [](const World& w) { return with(entry(w), {{"recoveryChannelId", "D1"}}); }, "recoveryChannelId",
                        "收号渠道不存在或已停用"));
    r.push_back(refused("a distribution tag nobody has",
                        [](const World& w) { return with(entry(w), {{"distributionTagId", "no-such-tag"}}); },
                        "distributionTagId", "分发标签不存在或已停用"));
    // One bad tag refuses the whole list, and the message names only that one: T1 is valid, TB is
    // not.
    r.push_back(refused("an account tag of another tenant among the tenant's own",
                        [](const World& w) { return with(entry(w), {{"tagIds", {"T1", "TB"}}}); }, "tagIds",
                        "账号标签不存在或已停用：TB"));
    r.push_back(refused("a disabled account tag", [](const World& w) { return with(entry(w), {{"tagIds", {"T9"}}}); },
                        "tagIds", "账号标签不存在或已停用：T9"));
    // A null overwrites the value entry() had filled in and counts as not given.
    r.push_back(refusedAttribute("the intake attribute left empty", "zone", [](const World&) { return json(); }, "请填写区服名"));
    // The rules allow whole numbers from 1 to 150, so 151 is the first one above.
    r.push_back(refusedAttribute("a level above its range", "level", [](const World&) { return json(151); },
                                 "等级：请输入符合范围要求的数字"));
    // 21 characters against a maxLength of 20.
    r.push_back(refusedAttribute("a text over its length", "skin", [](const World&) { return json(std::string(21, 's')); },
                                 "皮肤描述：请输入符合长度要求的内容"));
    // libai is an enabled option, but of heroes, so the option must be looked up under its own
    // attribute.
    r.push_back(refusedAttribute("an option of another attribute", "rank", [](const World& w) { return json(w.opt.at("libai")); },
                                 "段位的选项无效"));
    r.push_back(refusedAttribute("a disabled option", "rank", [](const World& w) { return json(w.opt.at("glory")); },
                                 "段位的选项「荣耀王者」已停用"));
    // The option id itself is valid for heroes. It is refused because it is a single text and not
    // an array of ids.
    r.push_back(refusedAttribute("a multiple choice that is no list", "heroes", [](const World& w) { return json(w.opt.at("libai")); },
                                 "英雄的选项无效"));
    r.push_back(refusedAttribute("a switch given as text", "noble", [](const World&) { return json("是"); }, "贵族应为是或否"));
    // The format and offset are the same as those of recoveryPaidAt, which is accepted; only the
    // 45 seconds are too much.
    r.push_back(refusedAttribute("a date-time with seconds", "registered", [](const World&) { return json("2026-12-21T10:30:45+08:00"); },
                                 "注册时间应为精确到分钟的日期时间"));
    // Screenshots belong to an existing account, so while one is being created no id can be its
    // own.
    r.push_back(refusedAttribute("images before the account exists", "shots", [](const World&) { return json::array({"some-screenshot"}); },
                                 "战绩截图的图片不属于该账号，请重新上传"));
    r.push_back(refusedAttribute("a disabled attribute", "retired", [](const World&) { return json("x"); }, "旧属性已停用，不能填写"));
    // There is no definition to look up by code, so the row gives the field path literally.
    r.push_back(refused("an attribute the game does not have", [](const World& w) { return withAttributes(w, {{"no-such-attribute", 1}}); },
                        "gameAttributes.no-such-attribute", "游戏资料中没有该属性，请刷新后重试"));
    return r;
}

// row is an index into a scenario table and not the Row itself; the test body finds the Row in its
// own copy of that table.
struct Param {
    Backend backend;
    std::size_t row;
};
// The rows on Sqlite come first and then the same rows on Postgres, so n rows make 2n tests.
std::vector<Param> params(std::size_t n) {
    std::vector<Param> out;
    for (auto b : {Backend::Sqlite, Backend::Postgres})
        for (std::size_t i = 0; i < n; ++i) out.push_back({b, i});
    return out;
}
// "Sqlite_in_stock_already_refused_with_the_number_and_status"
std::string paramName(const Param& p, const std::string& rowName) {
    std::string name = backendName(p.backend) == "SQLite" ? "Sqlite" : "Postgres";
    // Starts as true so that an underscore follows the backend name. A run of other characters
    // yields one underscore, written only when the next letter or digit comes: "already: refused"
    // becomes already_refused, and a trailing sign adds nothing.
    bool gap = true;
    for (char ch : rowName) {
        // The cast is needed because isalnum is undefined for negative values, which a char can
        // have for bytes outside ASCII.
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            if (gap) name += '_';
            name += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// Runs one scenario on a service of its own, so rows do not see each other's accounts or numbers.
// The order matters: the cast, the world, the row's own preparation, the snapshots, and only then
// the request.
void runRow(const Row& row, Backend backend) {
    WB_SERVICE_OR_SKIP(service, backend);
    auto& s = *service;
    s.seedCast();
    auto world = build(s);
    SCOPED_TRACE(row.name);
    auto call = row.call(s, world);
    std::map<std::string, std::string> before;
    for (const auto& t : watched()) before[t] = s.snapshot(t);
    auto a = s.call(call);
    // Stops here when the status is wrong, so that check does not read ids from an error answer.
    ASSERT_EQ(a.status, row.status) << a.response.body;
    if (!row.code.empty()) {
        EXPECT_EQ(a.body.value("code", ""), row.code);
        // Compared even when the row names no field; the answer must then name none either.
        EXPECT_EQ(a.body.value("field", ""), row.attribute.empty() ? row.field : attrPath(world, row.attribute));
        if (!row.message.empty()) EXPECT_EQ(a.body.value("message", ""), row.message);
        // Compares the whole table, so a change to any other account is noticed as well as a new
        // row.
        for (const auto& t : watched()) EXPECT_EQ(s.snapshot(t), before[t]) << "a refused request changed " << t;
    }
    if (row.check) row.check(s, world, a);
}

class AccountCreate : public ::testing::TestWithParam<Param> {};
TEST_P(AccountCreate, Row) {
    // Built once and shared by all tests of the suite. That works because rows hold no service
    // state: the service and the World are handed in when a row runs.
    static const auto table = createRows();
    runRow(table[GetParam().row], GetParam().backend);
}
// The table is built here only for its size, so a new row becomes a test on both backends without
// a change at this place.
INSTANTIATE_TEST_SUITE_P(Scenarios, AccountCreate, ::testing::ValuesIn(params(createRows().size())),
                         [](const auto& info) {
                             static const auto table = createRows();
                             return paramName(info.param, table[info.param.row].name);
                         });


// --- repeated saves ----------------------------------------------------------------------------------------

class AccountCreateRepeated : public ::testing::TestWithParam<Backend> {
protected:
    // Skipping in SetUp also skips the test body, so the tests can dereference service without
    // asking whether there is one.
    void SetUp() override {
        service = serviceOrSkip(GetParam());
        if (!service) GTEST_SKIP() << skipReason();
        service->seedCast();
        world = build(*service);
    }
    // Counts over all tenants. The login is put into the condition as it stands, so it must not
    // contain a quote.
    long long accountsWith(const std::string& login) {
        return service->count("game_accounts", "login_account = '" + login + "'");
    }
    std::unique_ptr<TestService> service;
    World world;
};

TEST_P(AccountCreateRepeated, TheSameKeyAndBodyAnswerTheFirstAccountAgain) {
    auto& s = *service;
    const std::string key = "3f1c2a9e-6b7d-4c1e-9a55-0d2f7e8b1c40";
    auto first = expectCall(s, create("tenant_a_admin", entry(world), key), 201);
    // The answer was lost on the way (the browser's network went down); the dialog sends the same entry again,
    // encrypted afresh (a new jti), under the same key.
    auto again = expectCall(s, create("tenant_a_admin", entry(world), key), 201);
    EXPECT_EQ(again.body["id"], first.body["id"]);
    EXPECT_EQ(again.body["number"], first.body["number"]);
    // The header tells a repeated answer from a new save, since both have status 201.
    EXPECT_EQ(again.header("Idempotency-Replayed"), "true");
    EXPECT_EQ(accountsWith("new-001"), 1);
    // The repeat must not open a second purchase cycle either.
    EXPECT_EQ(s.count("game_account_cycles", "login_account = 'new-001'"), 1);

    auto before = s.snapshot("game_accounts") + s.snapshot("operation_logs");
    // The same key with another price is neither a repeat nor a new save, so it is refused instead
    // of getting the first answer.
    auto other = expectCall(s, create("tenant_a_admin", with(entry(world), {{"sellingPrice", "1.00"}}), key), 409);
    EXPECT_EQ(other.body["code"], "IDEMPOTENCY_KEY_REUSED");
    EXPECT_EQ(s.snapshot("game_accounts") + s.snapshot("operation_logs"), before);

    // Without a key a repeat is a new save, which the duplicate rule refuses.
    auto unkeyed = expectCall(s, create("tenant_a_admin", entry(world)), 409);
    EXPECT_EQ(unkeyed.body["code"], "ACCOUNT_DUPLICATE");
}

TEST_P(AccountCreateRepeated, ARefusedSaveLeavesItsKeyFreeForTheCorrectedEntry) {
    auto& s = *service;
    const std::string key = "5a0e7c11-2d3b-4f6a-8e90-112233445566";
    // Fails in validation, before anything is saved.
    auto refusedAnswer = expectCall(s, create("tenant_a_admin", with(entry(world), {{"loginAccount", ""}}), key), 400);
    EXPECT_EQ(refusedAnswer.body["field"], "loginAccount");
    // The same key now comes with a different body. Had the refusal been remembered under it, this
    // would be IDEMPOTENCY_KEY_REUSED.
    auto fixed = expectCall(s, create("tenant_a_admin", entry(world, "fixed-001"), key), 201);
    EXPECT_EQ(accountsWith("fixed-001"), 1);
    EXPECT_EQ(fixed.header("Idempotency-Replayed"), "");
}

// The requests carry no key, so only the duplicate rule can hold the others back, even while none
// of the entries has been saved yet.
TEST_P(AccountCreateRepeated, ConcurrentEntriesOfOneLoginMakeOneAccount) {
    auto& s = *service;
    constexpr int kWriters = 6;
    // Has its full size before the threads start. Each thread writes only its own element, so no
    // lock is needed, and the values are read after all have joined.
    std::vector<int> statuses(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] { statuses[i] = s.call(create("tenant_a_admin", entry(world, "race-01"))).status; });
    for (auto& t : writers) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
    // Each of the other five must get an orderly 409. A database conflict that came out as another
    // status would fail here.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), kWriters - 1);
    EXPECT_EQ(accountsWith("race-01"), 1);
}

TEST_P(AccountCreateRepeated, AnEditMayNotTurnAnAccountIntoADuplicate) {
    auto& s = *service;
    // Calls checkAccountBody directly, in edit mode and inside a change of tenant A, so the rule
    // is tested without the rest of an edit request. An ApiError reaches the caller.
    auto edit = [&](const GameAccount& stored, json body) {
        asMember(s, "tenant_a_admin", s.tenantA, [&](Change& c) {
            input::Object in(body);
            // stored tells the check which account is being edited, so it can leave that account
            // out when it looks for duplicates.
            checkAccountBody(c.sql, c.tenantId(), in, {.mode = AccountWriteMode::Edit, .stored = &stored});
        });
    };
    auto clerks = stored(s, s.tenantA, world.a["clerks"].id);
    try {
        edit(clerks, {{"loginAccount", "player-001"}});
        // Reached only when the edit did not throw.
        ADD_FAILURE() << "accepted";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code, "ACCOUNT_DUPLICATE");
        EXPECT_EQ(e.message, "该游戏账号已在库，编码 A00001（待上架），不能重复录入");
    }
    EXPECT_NO_THROW(edit(clerks, {{"loginAccount", "clerk-01"}, {"notes", "不改账号"}})) << "its own login is no duplicate";
    // player-001 is in stock, yet the edit passes: the rule compares accounts in stock, and the
    // edited one is 已售出.
    EXPECT_NO_THROW(edit(stored(s, s.tenantA, world.a["sold"].id), {{"loginAccount", "player-001"}}))
        << "a sold account is not in stock";
}

// Covers all tests of this fixture, including the one on attribute images at the end, which is
// defined after this line.
INSTANTIATE_TEST_SUITE_P(Backends, AccountCreateRepeated, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

// --- the intake check --------------------------------------------------------------------------------------

Call intakeCheck(const std::string& as, const std::vector<std::pair<std::string, std::string>>& query) {
    return get("/game-accounts/intake-check" + queryString(query), as);
}

// The answer has a history array in all cases, possibly empty, and a member active only when the
// login is in stock in the caller's tenant.
std::vector<Row> intakeRows() {
    return {
        {"history only: sold and voided, newest first",
         [](TestService&, World& w) { return intakeCheck("entry_clerk", {{"gameId", w.game}, {"loginAccount", " returning-01 "}}); },
         200, "", "", "",
         [](TestService&, World& w, const Answer& a) {
             // Without an account in stock the member is missing altogether, not null.
             EXPECT_FALSE(a.body.contains("active"));
             ASSERT_EQ(a.body["history"].size(), 2u);
             // The later A00003 comes before A00002. Comparing whole objects also fails when an
             // entry tells more than these four members.
             EXPECT_EQ(a.body["history"][0],
                       json({{"id", w.a["voided"].id}, {"number", "A00003"}, {"status", "待上架"}, {"accountStatus", "作废号"}}));
             EXPECT_EQ(a.body["history"][1],
                       json({{"id", w.a["sold"].id}, {"number", "A00002"}, {"status", "已售出"}, {"accountStatus", "正常"}}));
         }},
        {"in stock, with the history of an earlier cycle",
         [](TestService& s, World& w) {
             // Puts the login in stock as A00006. The two earlier accounts then remain as history,
             // and the new one is not listed there.
             expectCall(s, create("tenant_a_admin", entry(w, "returning-01")), 201);
             return intakeCheck("entry_clerk", {{"gameId", w.game}, {"loginAccount", "returning-01"}});
         },
         200, "", "", "",
         [](TestService&, World&, const Answer& a) {
             EXPECT_EQ(a.body["active"], json({{"number", "A00006"}, {"status", "待上架"}}));
             EXPECT_EQ(a.body["history"].size(), 2u);
         }},
        {"a problem account is in stock under its account status",
         [](TestService&, World& w) { return intakeCheck("tenant_a_admin", {{"gameId", w.game}, {"loginAccount", "flagged-01"}}); },
         200, "", "", "",
         [](TestService&, World&, const Answer& a) { EXPECT_EQ(a.body["active"], json({{"number", "A00004"}, {"status", "问题号"}})); }},
        {"nothing known",
         [](TestService&, World& w) { return intakeCheck("tenant_a_admin", {{"gameId", w.game}, {"loginAccount", "never-seen"}}); },
         200, "", "", "",
         [](TestService&, World&, const Answer& a) { EXPECT_EQ(a.body, json({{"history", json::array()}})); }},
        {"another tenant's accounts are not told",
         [](TestService&, World& w) { return intakeCheck("tenant_b_admin", {{"gameId", w.game}, {"loginAccount", "player-001"}}); },
         200, "", "", "",
         [](TestService&, World&, const Answer& a) { EXPECT_EQ(a.body, json({{"history", json::array()}})); }},
        {"without a game",
         [](TestService&, World&) { return intakeCheck("tenant_a_admin", {{"loginAccount", "player-001"}}); }, 400,
         "VALIDATION_FAILED", "gameId", "请选择游戏"},
        {"without account.create",
         [](TestService&, World& w) { return intakeCheck("entry_viewer", {{"gameId", w.game}, {"loginAccount", "player-001"}}); },
         403, "FORBIDDEN"},
    };
}

class IntakeCheckCall : public ::testing::TestWithParam<Param> {};
TEST_P(IntakeCheckCall, Row) {
    static const auto table = intakeRows();
    runRow(table[GetParam().row], GetParam().backend);
}
INSTANTIATE_TEST_SUITE_P(Scenarios, IntakeCheckCall, ::testing::ValuesIn(params(intakeRows().size())), [](const auto& info) {
    static const auto table = intakeRows();
    return paramName(info.param, table[info.param.row].name);
});

// --- screenshots -------------------------------------------------------------------------------------------

// A PNG of 320 × 240 pixels by its header, padded to the given size; the service reads no further than the header.
std::string pngOfSize(std::size_t bytes) {
    // The length is given because the literal contains zero bytes, at the first of which the
    // constructor without a length would stop.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x40\0\0\0\xf0\x08\x02\0\0\0", 29);
    // Never cuts the header: a size below 29 still gives 29 bytes.
    png.resize(std::max(bytes, png.size()), '\0');
    return png;
}

// Sent in the clear, unlike an entry. The bytes travel as base64 in the JSON body, but the size
// limit in the rows below applies to the decoded image.
Call upload(const std::string& as, const std::string& accountId, const std::string& purpose, const std::string& bytes,
            const std::string& mimeType = "image/png") {
    return postJson("/game-accounts/" + accountId + "/screenshots", as,
                    {{"purpose", purpose}, {"mimeType", mimeType}, {"data", catalog::base64Encode(bytes)}});
}

std::vector<Row> screenshotRows() {
    // Makes a row that uploads to the active account as its own creator, so neither permission nor
    // the account's state can be the cause of the refusal. The lambda copies its values because
    // the row outlives this call.
    auto refusedUpload = [](std::string name, std::string purpose, std::string bytes, std::string mime, std::string field,
                            std::string message) {
        return Row{std::move(name),
                   [=](TestService&, World& w) { return upload("tenant_a_admin", w.a["active"].id, purpose, bytes, mime); },
                   400, "VALIDATION_FAILED", std::move(field), std::move(message)};
    };
    std::vector<Row> r;
    r.push_back({"an image goes last in the account's order, stored as sent",
                 [](TestService& s, World& w) {
                     expectCall(s, upload("tenant_a_admin", w.a["active"].id, "game", pngOfSize(100)), 201);
                     // 5'242'880 is 5 × 1024 × 1024, the largest size accepted. The game image
                     // sent before has position 0, so this one gets 1.
                     return upload("tenant_a_admin", w.a["active"].id, "product_detail", pngOfSize(5'242'880));
                 },
                 201, "", "", "",
                 [](TestService& s, World& w, const Answer& a) {
                     EXPECT_EQ(a.body["purpose"], "product_detail");
                     EXPECT_EQ(a.body["sortOrder"], 1);
                     // Reads the stored image itself. It is kept as base64, so it is decoded
                     // before the comparison with the bytes sent.
                     auto data = s.app().storage().read([&](soci::session& sql) {
                         return screenshotData(sql, s.tenantA, w.a["active"].id, a.body["id"]);
                     });
                     ASSERT_TRUE(data);
                     EXPECT_EQ(data->mimeType, "image/png");
                     EXPECT_EQ(catalog::base64Decode(data->data), pngOfSize(5'242'880)) << "exactly 5 MiB is taken";
                 }});
    r.push_back({"a single-image purpose supersedes the image before; several-image purposes keep theirs",
                 [](TestService& s, World& w) {
                     // The four uploads differ in size, so no two have the same content.
                     expectCall(s, upload("tenant_a_admin", w.a["active"].id, "cover", pngOfSize(40)), 201);
                     expectCall(s, upload("tenant_a_admin", w.a["active"].id, "game", pngOfSize(41)), 201);
                     expectCall(s, upload("tenant_a_admin", w.a["active"].id, "game", pngOfSize(42)), 201);
                     return upload("tenant_a_admin", w.a["active"].id, "cover", pngOfSize(43));
                 },
                 201, "", "", "",
                 [](TestService& s, World& w, const Answer& a) {
                     // Returns only the images still in use: of the two covers one is left, while
                     // both game images remain.
                     auto live = s.app().storage().read([&](soci::session& sql) { return screenshotsOf(sql, s.tenantA, w.a["active"].id); });
                     std::map<std::string, int> byPurpose;
                     for (const auto& shot : live) ++byPurpose[shot.purpose];
                     EXPECT_EQ(byPurpose["cover"], 1);
                     EXPECT_EQ(byPurpose["game"], 2);
                     // The account must point to the new cover and not to the one it replaced.
                     EXPECT_EQ(stored(s, s.tenantA, w.a["active"].id).coverScreenshotId, a.body["id"]);
                     // The replaced cover is not deleted; its row stays and carries superseded_at.
                     EXPECT_EQ(s.count("game_account_screenshots", "superseded_at IS NOT NULL"), 1);
                 }});
    r.push_back({"an employee adds to the account they entered",
                 [](TestService&, World& w) { return upload("entry_clerk", w.a["clerks"].id, "attribute", pngOfSize(64)); }, 201});
    // The clerk has the permission for screenshots, so it is the account's creator,
    // tenant_a_admin, that makes the difference.
    r.push_back({"but not to someone else's",
                 [](TestService&, World& w) { return upload("entry_clerk", w.a["active"].id, "game", pngOfSize(64)); }, 403, "FORBIDDEN",
                 "", "只能修改自己录入的账号"});
    r.push_back({"nor to a voided account",
                 [](TestService&, World& w) { return upload("tenant_a_admin", w.a["voided"].id, "game", pngOfSize(64)); }, 409,
                 "CONFLICT", "", "作废号不能修改"});
    // Answers 404 and not 403, so that the caller does not learn that the account exists.
    r.push_back({"another tenant's account is not found",
                 [](TestService&, World& w) { return upload("tenant_a_admin", w.a["foreign"].id, "game", pngOfSize(64)); }, 404,
                 "NOT_FOUND"});
    r.push_back(refusedUpload("one byte over 5 MiB", "game", pngOfSize(5'242'881), "image/png", "data", "图片超过5MiB，无法上传"));
    // The content is a PNG and the declared type is one the service accepts, so the two have to be
    // compared with each other.
    r.push_back(refusedUpload("a PNG sent as JPEG", "game", pngOfSize(64), "image/jpeg", "data",
                              "图片内容与类型不符，请上传 PNG、JPEG 或 WebP 图片"));
    r.push_back(refusedUpload("bytes that are no image", "game", std::string(64, 'x'), "image/png", "data",
                              "图片内容与类型不符，请上传 PNG、JPEG 或 WebP 图片"));
    // The content does not match this type either, but the refusal names mimeType: the list of
    // types is checked before the content.
    r.push_back(refusedUpload("a type the service does not keep", "game", pngOfSize(64), "image/heic", "mimeType",
                              "图片类型的取值无效"));
    // sale_receipt is one of the purposes for which writtenByProcess is true. It exists, but
    // cannot be uploaded by hand.
    r.push_back(refusedUpload("a purpose only processes write", "sale_receipt", pngOfSize(64), "image/png", "purpose",
                              "截图用途的取值无效"));
    // Builds the request itself because upload() would encode "***" into valid base64.
    r.push_back({"data that is no base64",
                 [](TestService&, World& w) {
                     return postJson("/game-accounts/" + w.a["active"].id + "/screenshots", "tenant_a_admin",
                                     {{"purpose", "game"}, {"mimeType", "image/png"}, {"data", "***"}});
                 },
                 400, "VALIDATION_FAILED", "data", "图片数据无法读取"});
    return r;
}

class ScreenshotUpload : public ::testing::TestWithParam<Param> {};
TEST_P(ScreenshotUpload, Row) {
    static const auto table = screenshotRows();
    runRow(table[GetParam().row], GetParam().backend);
}
INSTANTIATE_TEST_SUITE_P(Scenarios, ScreenshotUpload, ::testing::ValuesIn(params(screenshotRows().size())), [](const auto& info) {
    static const auto table = screenshotRows();
    return paramName(info.param, table[info.param.row].name);
});

// Attribute images name screenshots of the account itself.
TEST_P(AccountCreateRepeated, AttributeImagesAreTheAccountsOwnLiveScreenshots) {
    auto& s = *service;
    // One image that may be used and two that are wrong in a single respect: cover belongs to this
    // account but has another purpose, theirs has the right purpose but belongs to another
    // account.
    auto mine = expectCall(s, upload("tenant_a_admin", world.a["active"].id, "attribute", pngOfSize(80)), 201).body["id"];
    auto cover = expectCall(s, upload("tenant_a_admin", world.a["active"].id, "cover", pngOfSize(80)), 201).body["id"];
    auto theirs = expectCall(s, upload("tenant_a_admin", world.a["problem"].id, "attribute", pngOfSize(80)), 201).body["id"];
    // Reads the account afresh for each call and returns the attributes the edit would leave it
    // with, so an accepted list can be compared.
    auto check = [&](json ids) {
        auto account = stored(s, s.tenantA, world.a["active"].id);
        return asMember(s, "tenant_a_admin", s.tenantA, [&](Change& c) {
            json body = {{"gameAttributes", {{world.attr["shots"], ids}}}};
            input::Object in(body);
            return checkAccountBody(c.sql, c.tenantId(), in, {.mode = AccountWriteMode::Edit, .stored = &account}).account.gameAttributes;
        });
    };
    EXPECT_EQ(check({mine})[world.attr["shots"]], json({mine}));
    for (const auto& wrong : {json::array({theirs}), json::array({cover})}) {
        try {
            check(wrong);
            ADD_FAILURE() << "accepted " << wrong;
        } catch (const ApiError& e) {
            // The path contains the attribute's id, so the refusal points to this one attribute
            // and not to gameAttributes as a whole.
            EXPECT_EQ(e.field, attrPath(world, "shots"));
        }
    }
}

}  // namespace
}  // namespace wb::test::inventory
