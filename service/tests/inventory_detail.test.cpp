// The account detail's calls as scenario tables on both databases: the detail, the account actions in and out of
// the state they need, the password reveal, screenshots, the data sources and the public product. Each row runs
// on a fresh service with a small inventory; a refused call must leave every inventory table and the operation
// log as they were.
#include <gtest/gtest.h>

#include <fstream>

#include "app/key_store.h"
#include "auth/logins_repository.h"
#include "catalog/images.h"
#include "inventory_support.h"

namespace wb::test::inventory {
namespace {

// The leak tests search answers and whole tables for this text, so it must not occur in any other
// fixture value.
constexpr const char* kPassword = "Secret-pw-7731";

// The ids and accounts a row works with. The batch tests define a World, Row and build() of their
// own; the unnamed namespaces keep the two sets apart at link time.
struct World {
    // These are ids returned by the fixture helpers, not display texts: title is the id of the
    // attribute 称号, red and blue are option ids, shots is the image attribute.
    std::string game, server, skin, red, blue, level, title, shots;
    std::string clerk, viewer, revealer, otherClerk;  // login ids; otherClerk is tenant B's
    // build() reads these back at its end, so they match the database at that moment. A row whose
    // call changes an account first leaves its copy here unchanged, as the older state to compare
    // with.
    std::map<std::string, GameAccount> a;
    std::map<std::string, std::string> shot;  // screenshot ids by name
};

// One scenario. Unlike in the batch tests, an empty code, message or field is simply not compared,
// and the tables are checked for changes whenever the answer is 400 or above, whatever the row
// names.
struct Row {
    std::string name;
    std::function<Call(TestService&, World&)> call;
    int status;
    std::string code = {};
    std::string message = {};
    std::function<void(TestService&, World&, const Answer&)> check = nullptr;
    // Stands after check, so the many rows without it can leave it out; a row that needs it but
    // has no check passes nullptr in between.
    std::string field = {};  // a refusal names this member
};

// Besides the account tables this covers screenshots and the record of password reads, so a
// refused upload or reveal must leave no trace there either.
const std::vector<std::string>& watched() {
    static const std::vector<std::string> t = {"game_accounts",        "game_account_tags",
                                               "game_account_changes", "game_account_field_sources",
                                               "game_account_screenshots", "game_account_credential_reads",
                                               "operation_logs"};
    return t;
}

// A PNG of `size` bytes: a real signature and header, then padding nobody decodes.
std::string png(std::size_t size = 200) {
    // The explicit length 24 is needed because the literal contains zero bytes; without it the
    // string would end at the first one, after the 8 signature bytes.
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
    // Size counts the bytes before base64, which is what the 5 MiB rows rely on. A size under 24
    // would cut into the header.
    b.resize(size, '\0');
    return catalog::base64Encode(b);
}

// The vault of the service under test (its data folder's secret.key), so a reveal can open what the fixture sealed.
const wb::inventory::CredentialVault& serviceVault(TestService& s) {
    // Each vault is built on a box, so both are kept for the whole run. Function statics are
    // destroyed in reverse order, so the vaults go before their boxes.
    static std::map<std::string, std::unique_ptr<tools::SecretBox>> boxes;
    static std::map<std::string, std::unique_ptr<wb::inventory::CredentialVault>> vaults;
    // Rows run on services of their own, each with its own key, so the cache is kept per data
    // folder. One shared vault would seal passwords that the next service could not open.
    auto key = s.dataDir().string();
    if (!vaults.count(key)) {
        // Has to be the very file the service uses; a password sealed with any other key could be
        // stored but not revealed.
        boxes[key] = std::make_unique<tools::SecretBox>(loadOrCreateSecret((s.dataDir() / "secret.key").string()));
        vaults[key] = std::make_unique<wb::inventory::CredentialVault>(*boxes[key]);
    }
    return *vaults[key];
}

// The result is used without a test for a missing login, so the username must be one that exists.
std::string displayNameOf(TestService& s, const std::string& username) {
    return s.app().storage().read([&](soci::session& sql) { return repo::findLoginByUsername(sql, username)->displayName; });
}

// Creates an attribute with isPublic set, through the API as the platform administrator, and
// returns its id. The public product rows need such attributes next to 等级, which is made with
// makeAttribute and must not appear there.
std::string publicAttribute(TestService& s, const std::string& game, const std::string& label, const std::string& control,
                            const std::string& value, const std::string& code, const std::string& unit) {
    json body = {{"groupId", ""},      {"code", code},    {"label", label},      {"controlType", control},
                 {"valueType", value}, {"unit", unit},    {"helpText", ""},      {"rules", json::object()},
                 {"sortOrder", 0},     {"enabled", true}, {"requiredOnIntake", false}, {"requiredOnListing", false},
                 {"isPublic", true},   {"filterable", false}};
    return expectCall(s, postJson("/games/" + game + "/attribute-definitions", "platform_admin", body), 201).body.value("id", "");
}

// An account not yet saved, in a given sale status (待上架 waiting, 已上架 listed, 已售出 sold) and
// standing (正常 normal, 问题号 problem, 作废号 voided). It reads the game, server, attribute and option
// ids from the World, so those must be set first. Cost 6000 and price 10000 are cents and show as
// 60.00 and 100.00.
GameAccount draft(const World& w, const std::string& login, const std::string& flow = "待上架",
                  const std::string& standing = "正常") {
    GameAccount a;
    a.gameId = w.game;
    a.accountType = "QQ";
    a.serverId = w.server;
    a.loginAccount = login;
    a.status = flow;
    a.accountStatus = standing;
    a.costCents = 6000;
    a.priceCents = 10000;
    a.productTitle = "国服满皮肤";
    a.productDescription = "可换绑";
    // Pairs whose first part is a string become a JSON object, here keyed by attribute id. The
    // select attribute stores the option's id, the number a number, the text plain text.
    a.gameAttributes = {{w.skin, w.red}, {w.level, 30}, {w.title, "全英雄"}};
    // A problem or voided account gets the reason that belongs to its standing, so that the
    // restore rows can show it being cleared.
    if (standing == "问题号") a.problemReason = "密码被改";
    if (standing == "作废号") a.voidReason = "被找回";
    return a;
}

// Stores a screenshot without going through the upload route, which refuses some of what the
// fixture needs: a platform_profile image and an image on a voided account.
std::string addShot(TestService& s, const std::string& tenant, const std::string& accountId, const std::string& purpose,
                    std::int64_t order) {
    wb::inventory::Screenshot shot;
    shot.accountId = accountId;
    shot.purpose = purpose;
    shot.mimeType = "image/png";
    // Equals the default size of png(), whose content is stored below; the two have to be changed
    // together.
    shot.byteSize = 200;
    shot.sortOrder = order;
    asMember(s, tenant == s.tenantA ? "tenant_a_admin" : "tenant_b_admin", tenant,
             [&](Change& c) { wb::inventory::insertScreenshot(c, shot, png()); });
    return shot.id;
}

// Builds in order of dependency: logins, game and servers, attributes and options, dictionary
// items, accounts, screenshots. The last step reads the accounts back, because some were changed
// after they were put in the map.
World build(TestService& s) {
    World w;
    // Holds the key for mark-problem but not for restore, so it can show that one action's key
    // does not open another. It lacks account.credentials too, so logins are shown to it masked.
    w.clerk = addEmployee(s, s.tenantA, "detail_clerk",
                          {"account.view", "account.edit", "account.screenshots", "account.mark-problem"});
    w.viewer = addEmployee(s, s.tenantA, "detail_viewer", {"account.view"});
    w.revealer = addEmployee(s, s.tenantA, "detail_revealer", {"account.view", "account.credentials"});
    w.game = makeGame(s, "王者荣耀", {{"QQ", "安卓QQ"}});
    // The inner call runs first and makes the parent region; the server is created beneath it. The
    // detail shows the pair as 安卓区 / 一区.
    w.server = makeServer(s, w.game, "一区", makeServer(s, w.game, "安卓区"));
    w.skin = publicAttribute(s, w.game, "皮肤", "select", "option", "SKIN", "");
    w.red = makeOption(s, w.game, w.skin, "红色", "RED");
    w.blue = makeOption(s, w.game, w.skin, "蓝色", "BLUE");
    w.title = publicAttribute(s, w.game, "称号", "text", "string", "TITLE", "个");
    w.level = makeAttribute(s, w.game, "等级", "number", "number", "LEVEL");
    w.shots = makeAttribute(s, w.game, "战绩截图", "image", "image", "SHOTS", json::object(), false);
    w.otherClerk = addEmployee(s, s.tenantB, "detail_b_clerk", {"account.view"});
    makeDictionaryItem(s, "tenant_a_admin", "recovery_channel", "C1", "自营渠道");
    makeDictionaryItem(s, "tenant_a_admin", "recovery_channel", "C2", "闲鱼回收");
    makeDictionaryItem(s, "tenant_a_admin", "distribution_tag", "D1", "主力分发");
    makeDictionaryItem(s, "tenant_a_admin", "account_tag", "T1", "优质库存");
    // T8 is already disabled when the account below gets it. createAccount is called directly,
    // without the check the API makes on tags, which gives the same end state as a tag disabled
    // later.
    makeDictionaryItem(s, "tenant_a_admin", "account_tag", "T8", "停用的标签", false);
    // Belongs to tenant B. An edit by tenant A that names CB must be refused just as if it did not
    // exist.
    makeDictionaryItem(s, "tenant_b_admin", "recovery_channel", "CB", "乙方渠道");

    auto admin = [&](const std::string& name, GameAccount a) { w.a[name] = makeAccount(s, "tenant_a_admin", s.tenantA, a); };
    auto normal = draft(w, "p-normal");
    normal.recoveryChannelId = "C1";
    normal.distributionTagId = "D1";
    normal.tagIds = {"T1", "T8"};  // T8 was disabled after the account got it
    // The one account saved with a password, sealed with the service's own key. The others have
    // none, which the reveal row on "listed" uses.
    asMember(s, "tenant_a_admin", s.tenantA,
             [&](Change& c) { wb::inventory::createAccount(c, normal, {}, std::string(kPassword), &serviceVault(s)); });
    // Put in the map only after it was saved, and before "merged" is built, which needs its id.
    w.a["normal"] = normal;
    admin("listed", draft(w, "p-listed", "已上架"));
    // Listed and a problem at the same time: the actions change the standing, and the rows check
    // what happens to the sale status separately.
    admin("problem", draft(w, "p-problem", "已上架", "问题号"));
    admin("voided", draft(w, "p-voided", "已上架", "作废号"));
    auto returned = draft(w, "p-returned", "待上架", "作废号");
    // voidSource tells this void from one made by hand, which has an empty source. void-restore is
    // refused because of it.
    returned.voidSource = "recovery-return";
    returned.recoveryStatus = "已退还";
    admin("returned", returned);
    // This and "merged" are voided with no void source, like "voided", but each has one further
    // fact that forbids void-restore: sold, or merged into another account. Each refusal thus has
    // a reason of its own.
    admin("soldVoided", draft(w, "p-sold", "已售出", "作废号"));
    auto merged = draft(w, "p-merged", "待上架", "作废号");
    merged.mergedInto = w.a["normal"].id;
    admin("merged", merged);
    // Normal and with a recovery under way (回收中), the state that both recovery actions require.
    auto recovering = draft(w, "p-recovering");
    recovering.recoveryStatus = "回收中";
    admin("recovering", recovering);
    // Entered by the clerk, so this is the account an employee may edit and upload to; the others
    // of tenant A belong to the administrator.
    w.a["mine"] = makeAccount(s, "detail_clerk", s.tenantA, draft(w, "p-mine"));
    w.a["foreign"] = makeAccount(s, "tenant_b_admin", s.tenantB, draft(w, "p-foreign"));

    // A reference into a std::map stays valid when more accounts are inserted.
    const auto& n = w.a["normal"].id;
    // The five images have sort orders 0 to 4, which is the order the detail must list them in.
    // Cover and product_detail are product images; game and platform_profile must stay out of the
    // public product.
    w.shot["cover"] = addShot(s, s.tenantA, n, "cover", 0);
    w.shot["detail1"] = addShot(s, s.tenantA, n, "product_detail", 1);
    w.shot["detail2"] = addShot(s, s.tenantA, n, "product_detail", 2);
    w.shot["game"] = addShot(s, s.tenantA, n, "game", 3);
    w.shot["profile"] = addShot(s, s.tenantA, n, "platform_profile", 4);
    w.shot["mine"] = addShot(s, s.tenantA, w.a["mine"].id, "game", 0);
    w.shot["voided"] = addShot(s, s.tenantA, w.a["voided"].id, "game", 0);
    w.shot["foreign"] = addShot(s, s.tenantB, w.a["foreign"].id, "game", 0);
    // An account whose image attribute shows two of its attribute screenshots.
    w.a["pictured"] = makeAccount(s, "tenant_a_admin", s.tenantA, draft(w, "p-pictured"));
    // Done in three steps because each needs the one before: the account's id to store the images,
    // and the image ids to fill the attribute.
    w.shot["attr1"] = addShot(s, s.tenantA, w.a["pictured"].id, "attribute", 0);
    w.shot["attr2"] = addShot(s, s.tenantA, w.a["pictured"].id, "attribute", 1);
    asMember(s, "tenant_a_admin", s.tenantA, [&](Change& c) {
        auto after = w.a["pictured"];
        // Two plain strings in braces become a JSON array, unlike the pairs in draft(), which
        // become an object.
        after.gameAttributes[w.shots] = {w.shot["attr1"], w.shot["attr2"]};
        // This update leaves a change-log row, so the row that deletes an attribute image expects
        // two entries and not one.
        wb::inventory::updateAccount(c, w.a["pictured"], after);
    });
    // Brings each copy up to what is stored, above all the version of "pictured", which the update
    // above moved. The foreign account has to be read as tenant B.
    for (auto& [name, a] : w.a) a = stored(s, name == "foreign" ? s.tenantB : s.tenantA, a.id);
    return w;
}

std::string path(const GameAccount& a, const std::string& rest = "") { return "/game-accounts/" + a.id + rest; }

// All account actions share one route and differ in the last part of the path, so a name that is
// no action can be sent the same way.
Call action(const GameAccount& a, const std::string& name, json body, const std::string& as = "tenant_a_admin") {
    return postJson(path(a, "/actions/" + name), as, std::move(body));
}

// Keeps the order of the answer, since several rows compare the order and not just which images
// are there.
std::vector<std::string> shotIds(const Answer& detail) {
    std::vector<std::string> ids;
    for (const auto& s : detail.body["screenshots"]) ids.push_back(s["id"]);
    return ids;
}

Answer detailOf(TestService& s, const GameAccount& a, const std::string& as = "tenant_a_admin") {
    return expectCall(s, get(path(a), as), 200);
}

// The change-log rows of one account and field: "before → after · reason".
std::vector<std::string> history(TestService& s, const GameAccount& a, const std::string& field) {
    // Takes the tenant from the account itself, so the account must come from the World or from
    // stored(). An empty earlier value gives a line starting with " → ", and a change without a
    // reason ends in "· ".
    auto rows = s.app().storage().read([&](soci::session& sql) { return wb::inventory::changesOf(sql, a.tenantId, a.id); });
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (r.field == field) out.push_back(r.before + " → " + r.after + " · " + r.reason);
    return out;
}

using Strings = std::vector<std::string>;

// An action that went through: the new state, its change-log rows and its operation-log entry.
std::function<void(TestService&, World&, const Answer&)> moved(std::string name, std::string flow, std::string standing,
                                                              Strings statusHistory, std::string summary) {
    // Captures by value: the returned function runs after moved() has returned, when its
    // parameters are gone. The account is named, not passed, because it exists only once build()
    // has run.
    return [=](TestService& s, World& w, const Answer& answer) {
        auto now = stored(s, s.tenantA, w.a[name].id);
        EXPECT_EQ(now.status, flow);
        EXPECT_EQ(now.accountStatus, standing);
        // Exactly one step, even for an action that changes several fields: they must be saved
        // together in a single update.
        EXPECT_EQ(now.version, w.a[name].version + 1);
        EXPECT_EQ(answer.body["accountStatus"], standing) << "the answer is the account as it is now";
        // The whole history of the field is compared, so an unexpected extra row fails as well as
        // a missing one.
        EXPECT_EQ(history(s, w.a[name], "accountStatus"), statusHistory);
        // The entry must name the account both in its text, by number, and in target_id, and must
        // exist once.
        EXPECT_EQ(s.count("operation_logs", "summary = '" + summary + "「" + w.a[name].number + "」' AND target_id = '" +
                                                w.a[name].id + "'"),
                  1);
    };
}

// Each action from the state it needs and from states that forbid it. A state conflict answers 409
// with its own message, a missing reason 400, a missing key 403, and an unknown action or another
// tenant's account 404.
std::vector<Row> actionRows() {
    return {
        {"mark-problem on a normal account",
         [](TestService&, World& w) { return action(w.a["listed"], "mark-problem", {{"reason", "买家投诉找回"}}); }, 200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             // moved() returns a function, which is called at once with the check's own arguments;
             // the row then adds what is special to this action. The logged reason is the action's
             // label followed by the text that was entered.
             moved("listed", "已上架", "问题号", {"正常 → 问题号 · 标记问题号：买家投诉找回"}, "标记问题号")(s, w, a);
             EXPECT_EQ(stored(s, s.tenantA, w.a["listed"].id).problemReason, "买家投诉找回");
             // The reason is a field of its own, so marking a problem logs two rows: the standing
             // and the reason, both with the same explanation.
             EXPECT_EQ(history(s, w.a["listed"], "problemReason"), Strings{" → 买家投诉找回 · 标记问题号：买家投诉找回"});
         }},
        {"mark-problem on a problem account",
         [](TestService&, World& w) { return action(w.a["problem"], "mark-problem", {{"reason", "再标一次"}}); }, 409,
         "CONFLICT", "该账号已是问题号"},
        {"mark-problem on a voided account",
         [](TestService&, World& w) { return action(w.a["voided"], "mark-problem", {{"reason", "再标一次"}}); }, 409,
         "CONFLICT", "作废号不能标记问题号"},
        {"mark-problem without a reason",
         [](TestService&, World& w) { return action(w.a["listed"], "mark-problem", json::object()); }, 400,
         "VALIDATION_FAILED", "请填写问题号理由"},
        {"mark-problem with a reason over 500 characters",
         [](TestService&, World& w) { return action(w.a["listed"], "mark-problem", {{"reason", std::string(501, 'x')}}); },
         400, "VALIDATION_FAILED", "问题号理由最多 500 个字"},
        {"mark-problem by a member without the key",
         [](TestService&, World& w) { return action(w.a["listed"], "mark-problem", {{"reason", "x"}}, "detail_viewer"); },
         403, "FORBIDDEN"},
        {"restore a problem account",
         [](TestService&, World& w) { return action(w.a["problem"], "restore", {{"reason", "已改回密码"}}); }, 200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             moved("problem", "已上架", "正常", {"问题号 → 正常 · 恢复正常：已改回密码"}, "恢复正常")(s, w, a);
             // Restoring clears the reason along with the standing; the old text lives on in the
             // change log.
             EXPECT_EQ(stored(s, s.tenantA, w.a["problem"].id).problemReason, "");
         }},
        {"restore a normal account",
         [](TestService&, World& w) { return action(w.a["normal"], "restore", {{"reason", "x"}}); }, 409, "CONFLICT",
         "只有问题号才能恢复正常"},
        {"restore by a member holding another action's key",
         [](TestService&, World& w) { return action(w.a["problem"], "restore", {{"reason", "x"}}, "detail_clerk"); }, 403,
         "FORBIDDEN"},
        {"void a listed account",
         [](TestService&, World& w) { return action(w.a["listed"], "void", {{"reason", "账号被封"}}); }, 200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             // Voiding changes the standing and leaves the sale status at 已上架.
             moved("listed", "已上架", "作废号", {"正常 → 作废号 · 作废账号：账号被封"}, "作废账号")(s, w, a);
             auto now = stored(s, s.tenantA, w.a["listed"].id);
             EXPECT_EQ(now.voidReason, "账号被封");
             EXPECT_EQ(now.voidSource, "") << "voided by hand";
             // The stored status still says listed, but effective() gives the void precedence over
             // it.
             EXPECT_EQ(now.effective(), "作废号");
         }},
        {"void a voided account",
         [](TestService&, World& w) { return action(w.a["voided"], "void", {{"reason", "x"}}); }, 409, "CONFLICT",
         "该账号已作废"},
        {"void-restore a hand-voided account",
         [](TestService&, World& w) { return action(w.a["voided"], "void-restore", {{"reason", "误作废"}}); }, 200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             // Undoing a void does not bring back the listing: the status goes from 已上架 to 待上架, so
             // the account has to be listed again. That is a second logged field, checked below,
             // within the same version step.
             moved("voided", "待上架", "正常", {"作废号 → 正常 · 作废恢复：误作废"}, "作废恢复")(s, w, a);
             EXPECT_EQ(stored(s, s.tenantA, w.a["voided"].id).voidReason, "");
             EXPECT_EQ(history(s, w.a["voided"], "status"), Strings{"已上架 → 待上架 · 作废恢复：误作废"});
         }},
        {"void-restore an account voided by a return",
         [](TestService&, World& w) { return action(w.a["returned"], "void-restore", {{"reason", "x"}}); }, 409,
         "CONFLICT", "只能恢复手动作废的号，售后联动、退还号主的作废不能恢复"},
        {"void-restore a sold voided account",
         [](TestService&, World& w) { return action(w.a["soldVoided"], "void-restore", {{"reason", "x"}}); }, 409,
         "CONFLICT", "已售出的作废号不能恢复"},
        {"void-restore a merged account",
         [](TestService&, World& w) { return action(w.a["merged"], "void-restore", {{"reason", "x"}}); }, 409, "CONFLICT",
         "已合并到其他账号的作废号不能恢复"},
        {"void-restore without a reason",
         [](TestService&, World& w) { return action(w.a["voided"], "void-restore", {{"reason", "  "}}); }, 400,
         "VALIDATION_FAILED", "请填写恢复原因"},
        {"recovery-complete on a running recovery",
         [](TestService&, World& w) { return action(w.a["recovering"], "recovery-complete", json::object()); }, 200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             // Completing a recovery moves recoveryStatus and not the standing, so moved(), which
             // expects a change of standing, does not fit here.
             auto now = stored(s, s.tenantA, w.a["recovering"].id);
             EXPECT_EQ(now.recoveryStatus, "已完成");
             EXPECT_EQ(now.accountStatus, "正常");
             EXPECT_EQ(a.body["recoveryStatus"], "已完成");
             EXPECT_EQ(history(s, w.a["recovering"], "recoveryStatus"), Strings{"回收中 → 已完成 · 完成回收"});
             EXPECT_EQ(s.count("operation_logs", "summary = '完成回收「" + w.a["recovering"].number + "」'"), 1);
         }},
        {"recovery-complete without a recovery order",
         [](TestService&, World& w) { return action(w.a["normal"], "recovery-complete", json::object()); }, 409,
         "CONFLICT", "只有回收中的账号才能完成回收"},
        {"recovery-return on a running recovery",
         [](TestService&, World& w) { return action(w.a["recovering"], "recovery-return", {{"reason", "号主要回"}}); }, 200,
         "", "",
         [](TestService& s, World& w, const Answer& a) {
             moved("recovering", "待上架", "作废号", {"正常 → 作废号 · 退还号主：号主要回"}, "退还号主")(s, w, a);
             // Two texts are kept apart: the explanation entered goes into the change log, while
             // voidReason gets the fixed text 还号. The source recovery-return is what blocks a
             // later void-restore.
             auto now = stored(s, s.tenantA, w.a["recovering"].id);
             EXPECT_EQ(now.recoveryStatus, "已退还");
             EXPECT_EQ(now.voidReason, "还号");
             EXPECT_EQ(now.voidSource, "recovery-return");
             // The code's life ends here: the void cannot be undone.
             auto again = s.call(action(now, "void-restore", {{"reason", "想恢复"}}));
             EXPECT_EQ(again.status, 409);
         }},
        {"recovery-return with no explanation",
         [](TestService&, World& w) { return action(w.a["recovering"], "recovery-return", json::object()); }, 200, "", "",
         [](TestService& s, World& w, const Answer&) {
             // With no explanation the logged reason is the bare label, without a trailing colon.
             EXPECT_EQ(history(s, w.a["recovering"], "recoveryStatus"), Strings{"回收中 → 已退还 · 退还号主"});
         }},
        {"recovery-return without a recovery order",
         [](TestService&, World& w) { return action(w.a["returned"], "recovery-return", json::object()); }, 409,
         "CONFLICT", "只有回收中的账号才能退还号主"},
        {"an action on another tenant's account",
         [](TestService&, World& w) { return action(w.a["foreign"], "void", {{"reason", "x"}}); }, 404, "NOT_FOUND"},
        {"an action that is not one", [](TestService&, World& w) { return action(w.a["normal"], "explode", json::object()); },
         404, "NOT_FOUND"},
    };
}

// The reading calls. The fixture's "normal" account has a value for each thing to be shown or
// hidden: a cost, a login, a password, public and private attributes, and images of four purposes.
std::vector<Row> readRows() {
    return {
        {"the detail for an administrator",
         [](TestService&, World& w) { return get(path(w.a["normal"]), "tenant_a_admin"); }, 200, "", "",
         [](TestService&, World& w, const Answer& a) {
             const auto& acc = a.body["account"];
             EXPECT_EQ(acc["id"], w.a["normal"].id);
             EXPECT_EQ(acc["number"], w.a["normal"].number);
             EXPECT_EQ(acc["costPrice"], "60.00");
             EXPECT_EQ(acc["loginAccount"], "p-normal");
             EXPECT_EQ(acc["hasPassword"], true);
             EXPECT_EQ(acc["serverName"], "安卓区 / 一区");
             EXPECT_EQ(acc["coverScreenshotId"], w.shot["cover"]);
             EXPECT_EQ(a.body["listings"], json::array());
             // Follows the sort orders 0 to 4 from build(); the platform profile image is
             // therefore at index 4 in the next check.
             EXPECT_EQ(shotIds(a), (Strings{w.shot["cover"], w.shot["detail1"], w.shot["detail2"], w.shot["game"],
                                            w.shot["profile"]}));
             EXPECT_EQ(a.body["screenshots"][4]["purpose"], "platform_profile");
             // Searches the raw text of the answer, so the password would be found in any member,
             // including ones this test does not know.
             EXPECT_EQ(a.response.body.find(kPassword), std::string::npos);
         }},
        {"the detail for a member without cost or credential keys",
         [](TestService&, World& w) { return get(path(w.a["normal"]), "detail_viewer"); }, 200, "", "",
         [](TestService&, World&, const Answer& a) {
             // The cost is left out of the answer entirely, while the login stays as a member with
             // a mask. The selling price needs no special key.
             EXPECT_FALSE(a.body["account"].contains("costPrice"));
             EXPECT_EQ(a.body["account"]["loginAccount"], "***");
             EXPECT_EQ(a.body["account"]["sellingPrice"], "100.00");
         }},
        {"the detail of another tenant's account",
         [](TestService&, World& w) { return get(path(w.a["foreign"]), "tenant_a_admin"); }, 404, "NOT_FOUND"},
        {"a screenshot's image", [](TestService&, World& w) { return get(path(w.a["normal"], "/screenshots/" + w.shot["game"]), "detail_viewer"); },
         200, "", "",
         [](TestService&, World&, const Answer& a) {
             EXPECT_EQ(a.body["mimeType"], "image/png");
             // The image comes back as the same base64 text that the fixture stored.
             EXPECT_EQ(a.body["data"], png());
         }},
        {"another account's screenshot under this account",
         [](TestService&, World& w) { return get(path(w.a["normal"], "/screenshots/" + w.shot["mine"]), "tenant_a_admin"); },
         404, "NOT_FOUND"},
        {"the public product: public attributes with option labels and the product images",
         [](TestService&, World& w) { return get(path(w.a["normal"], "/public-product"), "detail_viewer"); }, 200, "", "",
         [](TestService&, World& w, const Answer& a) {
             EXPECT_EQ(a.body["productTitle"], "国服满皮肤");
             EXPECT_EQ(a.body["productDescription"], "可换绑");
             std::map<std::string, json> byLabel;
             for (const auto& attr : a.body["attributes"]) byLabel[attr["label"]] = attr;
             // Three attributes have values, two of them public. The map is keyed by label, which
             // works because the labels differ.
             EXPECT_EQ(byLabel.size(), 2u) << "等级 is not public: " << a.body["attributes"].dump();
             EXPECT_EQ(byLabel["皮肤"]["displayValue"], "红色");
             EXPECT_EQ(byLabel["称号"]["displayValue"], "全英雄");
             EXPECT_EQ(byLabel["称号"]["unit"], "个");
             // The cover and the two detail images. The count shows that the game and profile
             // images were left out.
             ASSERT_EQ(a.body["screenshots"].size(), 3u);
             // Compares the whole object, so any further member on a public screenshot would fail
             // the test.
             EXPECT_EQ(a.body["screenshots"][0], (json{{"id", w.shot["cover"]}, {"purpose", "cover"}}));
             EXPECT_EQ(a.body["screenshots"][2]["id"], w.shot["detail2"]);
         }},
        {"data sources after an edit and an action: labels, names and option labels",
         [](TestService& s, World& w) {
             // Makes two changes before the request: an edit of an attribute, the cost and the
             // price, then an action. They run inside the call function because the answer under
             // test is the one that reports them.
             asMember(s, "tenant_a_admin", s.tenantA, [&](Change& c) {
                 auto after = w.a["normal"];
                 after.gameAttributes[w.skin] = w.blue;
                 after.costCents = 7000;
                 after.priceCents = 12000;
                 wb::inventory::updateAccount(c, w.a["normal"], after);
             });
             expectCall(s, action(stored(s, s.tenantA, w.a["normal"].id), "mark-problem", {{"reason", "改密"}}), 200);
             return get(path(w.a["normal"], "/data-sources"), "tenant_a_admin");
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             // Keyed by field for easy lookup. The list is newest first, so if a field had been
             // changed twice the older change would overwrite the newer one here; in this row each
             // field changes once.
             std::map<std::string, json> change, field;
             for (const auto& c : a.body["changes"]) change[c["field"]] = c;
             for (const auto& f : a.body["fields"]) field[f["field"]] = f;
             auto skin = "gameAttributes." + w.skin;
             EXPECT_EQ(change[skin]["label"], "皮肤");
             EXPECT_EQ(change[skin]["before"], "红色");
             EXPECT_EQ(change[skin]["after"], "蓝色");
             EXPECT_EQ(change["sellingPrice"]["label"], "报价");
             EXPECT_EQ(change["sellingPrice"]["before"], "100.00");
             EXPECT_EQ(change["sellingPrice"]["after"], "120.00");
             EXPECT_EQ(change["costPrice"]["after"], "70.00");
             EXPECT_EQ(change["accountStatus"]["reason"], "标记问题号：改密");
             EXPECT_EQ(change["accountStatus"]["operator"], displayNameOf(s, "tenant_a_admin"));
             // Marking a problem logs the standing and the problem reason with the same
             // explanation, so the reason is compared and not the field, whichever of the two
             // comes first.
             EXPECT_EQ(a.body["changes"][0]["reason"], "标记问题号：改密") << "newest first: " << a.body["changes"].dump();
             EXPECT_EQ(field["sellingPrice"]["value"], "120.00");
             EXPECT_EQ(field["sellingPrice"]["source"], "manual");
             EXPECT_TRUE(field["sellingPrice"]["at"].is_string());
             EXPECT_EQ(field["gameId"]["value"], "王者荣耀");
             EXPECT_EQ(field["serverId"]["value"], "安卓区 / 一区");
             EXPECT_EQ(field["password"]["value"], "已设置") << "never the password itself";
             EXPECT_EQ(field[skin]["value"], "蓝色");
             // uid is empty and still listed, with a null source; rebindAt, checked below, is
             // empty too but must be missing altogether.
             EXPECT_EQ(field["uid"]["value"], "");
             EXPECT_TRUE(field["uid"]["source"].is_null()) << "nothing recorded for an empty field";
             EXPECT_FALSE(field.count("rebindAt")) << "hidden by default and empty";
             EXPECT_EQ(a.body["entry"]["source"], "manual");
             EXPECT_EQ(a.body["entry"]["createdBy"], displayNameOf(s, "tenant_a_admin"));
             EXPECT_EQ(a.body["issues"], json::array());
         }},
        {"data sources show dictionary labels for the account's items, the stored ids of unknown ones",
         [](TestService& s, World& w) {
             // Saves through updateAccount and not the API, which would refuse the unknown tag
             // "gone". So an account can be set up that refers to an item the dictionary lacks.
             asMember(s, "tenant_a_admin", s.tenantA, [&](Change& c) {
                 auto after = w.a["normal"];
                 after.recoveryChannelId = "C2";
                 after.distributionTagId = "";
                 after.tagIds = {"T1", "gone"};
                 wb::inventory::updateAccount(c, w.a["normal"], after);
             });
             return get(path(w.a["normal"], "/data-sources"), "detail_viewer");
         },
         200, "", "",
         [](TestService&, World&, const Answer& a) {
             std::map<std::string, json> change, field;
             for (const auto& c : a.body["changes"]) change[c["field"]] = c;
             for (const auto& f : a.body["fields"]) field[f["field"]] = f;
             EXPECT_EQ(field["recoveryChannelId"]["value"], "闲鱼回收");
             // Labels are joined with 、. An id without a dictionary item is shown as it is, so the
             // reader still sees that something is set.
             EXPECT_EQ(field["tagIds"]["value"], "优质库存、gone");
             EXPECT_EQ(field["distributionTagId"]["value"], "");
             EXPECT_EQ(change["recoveryChannelId"]["before"], "自营渠道");
             EXPECT_EQ(change["recoveryChannelId"]["after"], "闲鱼回收");
             EXPECT_EQ(change["distributionTagId"]["before"], "主力分发");
             EXPECT_EQ(change["distributionTagId"]["after"], "");
             // T8 is disabled, yet its label is still found: old changes must stay readable after
             // a tag is switched off.
             EXPECT_EQ(change["tagIds"]["before"], "优质库存、停用的标签");
             EXPECT_EQ(change["tagIds"]["after"], "优质库存、gone");
         }},
        {"data sources for a member without the cost key",
         [](TestService& s, World& w) {
             // Changes the cost and the login, so that the hidden values also stand in the change
             // log, before and after, and not just among the current fields.
             asMember(s, "tenant_a_admin", s.tenantA, [&](Change& c) {
                 auto after = w.a["normal"];
                 after.costCents = 7000;
                 after.loginAccount = "p-normal-2";
                 wb::inventory::updateAccount(c, w.a["normal"], after);
             });
             return get(path(w.a["normal"], "/data-sources"), "detail_viewer");
         },
         200, "", "",
         [](TestService&, World&, const Answer& a) {
             auto text = a.response.body;
             EXPECT_EQ(text.find("60.00"), std::string::npos) << text;
             EXPECT_EQ(text.find("70.00"), std::string::npos) << text;
             // "p-normal" is also the beginning of "p-normal-2", so one search covers the old
             // login and the new one.
             EXPECT_EQ(text.find("p-normal"), std::string::npos) << "the login account stays masked: " << text;
             for (const auto& f : a.body["fields"]) EXPECT_NE(f["field"], "costPrice");
         }},
    };
}

std::vector<Row> revealRows() {
    return {
        {"reveal by a member holding account.credentials",
         [](TestService&, World& w) { return postJson(path(w.a["normal"], "/credentials/reveal"), "detail_revealer", json::object()); },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             EXPECT_EQ(a.body["password"], kPassword);
             // The read is tied to this very call: the request id from the answer's header must be
             // the one recorded, next to the account and the member who looked.
             EXPECT_EQ(s.count("game_account_credential_reads", "account_id = '" + w.a["normal"].id + "' AND login_id = '" +
                                                                  w.revealer + "' AND request_id = '" +
                                                                  a.header("X-Request-Id") + "'"),
                       1);
             EXPECT_EQ(s.count("operation_logs", "summary = '查看账号密码「" + w.a["normal"].number + "」'"), 1);
             // Looks through every table the service reports, not just the watched ones, so a copy
             // kept by some other mechanism would be found too.
             for (const auto& table : s.tables())
                 EXPECT_EQ(s.snapshot(table).find(kPassword), std::string::npos) << "the password is in " << table;
         }},
        {"reveal by a member without account.credentials",
         [](TestService&, World& w) { return postJson(path(w.a["normal"], "/credentials/reveal"), "detail_viewer", json::object()); },
         403, "FORBIDDEN"},
        {"reveal with an idempotency key, whose stored answer would keep the password",
         [](TestService&, World& w) {
             auto c = postJson(path(w.a["normal"], "/credentials/reveal"), "detail_revealer", json::object());
             // Any key will do, since the call is refused for carrying one. idempotency_records is
             // not among the watched tables, so the check below counts its rows itself.
             c.headers["Idempotency-Key"] = "0b7c3c52-62a4-4b1f-9f55-3b0f3f7a9d11";
             return c;
         },
         400, "VALIDATION_FAILED", "查看密码的请求不能带幂等键",
         [](TestService& s, World&, const Answer&) { EXPECT_EQ(s.count("idempotency_records"), 0); }},
        {"reveal of an account without a stored password",
         [](TestService&, World& w) { return postJson(path(w.a["listed"], "/credentials/reveal"), "detail_revealer", json::object()); },
         409, "CONFLICT", "该账号未保存游戏密码"},
        {"reveal of another tenant's account",
         [](TestService&, World& w) { return postJson(path(w.a["foreign"], "/credentials/reveal"), "tenant_a_admin", json::object()); },
         404, "NOT_FOUND"},
    };
}

// The data must already be base64, as png() returns it. The declared type is separate from the
// content, so a row can send a pair that is not accepted.
Call upload(const GameAccount& a, const std::string& purpose, const std::string& data, const std::string& as = "tenant_a_admin",
            const std::string& type = "image/png") {
    return postJson(path(a, "/screenshots"), as, {{"data", data}, {"mimeType", type}, {"purpose", purpose}});
}
// Sends the complete list of ids in the wanted order; the service refuses a partial one.
Call order(const GameAccount& a, Strings ids, const std::string& as = "tenant_a_admin") {
    return postJson(path(a, "/screenshots/order"), as, {{"ids", ids}});
}
// Borrows the path and login handling of get() and changes the method afterwards, since a delete
// has no body.
Call remove(const GameAccount& a, const std::string& id, const std::string& as = "tenant_a_admin") {
    Call c = get(path(a, "/screenshots/" + id), as);
    c.method = "DELETE";
    return c;
}

// Uploads, deletes and reorders. Where the result is a list, the checks fetch the detail again, so
// they see what a reader would see and not just the database rows.
std::vector<Row> screenshotRows() {
    return {
        {"a detail image goes after every other", [](TestService&, World& w) { return upload(w.a["normal"], "product_detail", png()); },
         201, "", "",
         [](TestService& s, World& w, const Answer& a) {
             // Five images from build() and the new one, which must come last whatever its
             // purpose.
             auto ids = shotIds(detailOf(s, w.a["normal"]));
             ASSERT_EQ(ids.size(), 6u);
             EXPECT_EQ(ids.back(), a.body["id"]);
             EXPECT_EQ(a.body["purpose"], "product_detail");
             EXPECT_EQ(stored(s, s.tenantA, w.a["normal"].id).version, w.a["normal"].version)
                 << "screenshots do not move the record's version, so an open edit still saves";
         }},
        {"a new cover supersedes the old one and becomes the cover",
         [](TestService&, World& w) { return upload(w.a["normal"], "cover", png(300)); }, 201, "", "",
         [](TestService& s, World& w, const Answer& a) {
             auto detail = detailOf(s, w.a["normal"]);
             auto ids = shotIds(detail);
             // Still five: the new cover came in and the old one left. The old image also answers
             // 404 when asked for directly, but its row stays in the table, marked with
             // superseded_at.
             ASSERT_EQ(ids.size(), 5u);
             EXPECT_EQ(std::count(ids.begin(), ids.end(), w.shot["cover"]), 0);
             EXPECT_EQ(detail.body["account"]["coverScreenshotId"], a.body["id"]);
             expectCall(s, get(path(w.a["normal"], "/screenshots/" + w.shot["cover"]), "tenant_a_admin"), 404);
             EXPECT_EQ(s.count("game_account_screenshots", "id = '" + w.shot["cover"] + "' AND superseded_at IS NOT NULL"), 1);
         }},
        {"a PNG one byte over 5 MiB",
         [](TestService&, World& w) { return upload(w.a["normal"], "game", png(5'242'881)); }, 400, "VALIDATION_FAILED",
         "图片超过5MiB，无法上传"},
        {"a PNG of exactly 5 MiB", [](TestService&, World& w) { return upload(w.a["normal"], "game", png(5'242'880)); }, 201},
        {"a file that is not an image",
         [](TestService&, World& w) { return upload(w.a["normal"], "game", catalog::base64Encode("%PDF-1.7 not a picture")); },
         400, "VALIDATION_FAILED", "图片内容与类型不符，请上传 PNG、JPEG 或 WebP 图片"},
        {"a GIF", [](TestService&, World& w) { return upload(w.a["normal"], "game", catalog::base64Encode("GIF89a...."), "tenant_a_admin", "image/gif"); },
         400, "VALIDATION_FAILED"},
        {"an upload to a purpose the business writes",
         [](TestService&, World& w) { return upload(w.a["normal"], "platform_profile", png()); }, 400, "VALIDATION_FAILED"},
        {"an upload to a voided account", [](TestService&, World& w) { return upload(w.a["voided"], "game", png()); }, 409,
         "CONFLICT", "作废号不能修改"},
        {"an employee's upload to an account someone else entered",
         [](TestService&, World& w) { return upload(w.a["normal"], "game", png(), "detail_clerk"); }, 403, "FORBIDDEN",
         "只能修改自己录入的账号"},
        {"an employee's upload to an account of their own",
         [](TestService&, World& w) { return upload(w.a["mine"], "game", png(), "detail_clerk"); }, 201},
        {"delete a detail image", [](TestService&, World& w) { return remove(w.a["normal"], w.shot["detail1"]); }, 204, "", "",
         [](TestService& s, World& w, const Answer&) {
             // The remaining images close up and keep their order.
             EXPECT_EQ(shotIds(detailOf(s, w.a["normal"])),
                       (Strings{w.shot["cover"], w.shot["detail2"], w.shot["game"], w.shot["profile"]}));
         }},
        {"delete an attribute image: it leaves the attribute's value in the same change",
         [](TestService&, World& w) { return remove(w.a["pictured"], w.shot["attr1"]); }, 204, "", "",
         [](TestService& s, World& w, const Answer&) {
             auto now = stored(s, s.tenantA, w.a["pictured"].id);
             // Compared with a one-element array: the value stays a list even when a single image
             // is left.
             EXPECT_EQ(now.gameAttributes[w.shots], json({w.shot["attr2"]}));
             EXPECT_EQ(now.version, w.a["pictured"].version + 1) << "the record changed, so an open edit must reload";
             auto logged = history(s, w.a["pictured"], "gameAttributes." + w.shots);
             ASSERT_EQ(logged.size(), 2u) << "the fixture's edit and the delete";
             auto data = expectCall(s, get(path(w.a["pictured"], "/data-sources"), "tenant_a_admin"), 200);
             // The delete is the newest change, so it is first; the fixture's own edit of the
             // attribute follows it.
             const auto& change = data.body["changes"][0];
             EXPECT_EQ(change["field"], "gameAttributes." + w.shots);
             EXPECT_EQ(change["before"], "2 张") << "images are counted, never listed by id";
             EXPECT_EQ(change["after"], "1 张");
             EXPECT_EQ(change["reason"], "删除属性图片");
             // The last image takes the attribute with it, as an emptied value is dropped.
             expectCall(s, remove(now, w.shot["attr2"]), 204);
             // An attribute without images is removed as a key, not kept as an empty list, and the
             // detail then shows no screenshots at all.
             EXPECT_FALSE(stored(s, s.tenantA, w.a["pictured"].id).gameAttributes.contains(w.shots));
             EXPECT_TRUE(shotIds(detailOf(s, w.a["pictured"])).empty());
         }},
        {"delete a platform profile image",
         [](TestService&, World& w) { return remove(w.a["normal"], w.shot["profile"]); }, 409, "CONFLICT",
         "业务流程生成的截图不可删除"},
        {"delete another account's image under this account",
         [](TestService&, World& w) { return remove(w.a["normal"], w.shot["mine"]); }, 404, "NOT_FOUND"},
        {"delete on a voided account", [](TestService&, World& w) { return remove(w.a["voided"], w.shot["voided"]); }, 409,
         "CONFLICT", "作废号不能修改"},
        {"a new order of every screenshot",
         [](TestService&, World& w) {
             // All five ids, each once, in an order unlike the stored one, with the cover in
             // fourth place: its purpose does not force it to the front.
             return order(w.a["normal"], {w.shot["game"], w.shot["profile"], w.shot["detail2"], w.shot["cover"], w.shot["detail1"]});
         },
         204, "", "",
         [](TestService& s, World& w, const Answer&) {
             EXPECT_EQ(shotIds(detailOf(s, w.a["normal"])),
                       (Strings{w.shot["game"], w.shot["profile"], w.shot["detail2"], w.shot["cover"], w.shot["detail1"]}));
             EXPECT_EQ(s.count("operation_logs", "summary = '调整截图顺序「" + w.a["normal"].number + "」'"), 1);
         }},
        {"an order missing one screenshot",
         [](TestService&, World& w) { return order(w.a["normal"], {w.shot["game"], w.shot["detail2"], w.shot["cover"], w.shot["detail1"]}); },
         409, "CONFLICT", "排序必须包含该账号的全部截图，请刷新后重试"},
        {"an order with another account's screenshot in place of one",
         [](TestService&, World& w) {
             // Five ids as expected, with "mine" in place of "profile". A check that merely
             // counted the ids would accept this.
             return order(w.a["normal"], {w.shot["game"], w.shot["mine"], w.shot["detail2"], w.shot["cover"], w.shot["detail1"]});
         },
         409, "CONFLICT", "排序中包含不属于该账号的截图，请刷新后重试"},
        {"an order with another tenant's screenshot added",
         [](TestService&, World& w) {
             // Here all five of the account's images are present, with one too many, so a check
             // for missing images alone would accept it.
             return order(w.a["normal"], {w.shot["game"], w.shot["profile"], w.shot["detail2"], w.shot["cover"],
                                          w.shot["detail1"], w.shot["foreign"]});
         },
         409, "CONFLICT", "排序中包含不属于该账号的截图，请刷新后重试"},
        {"an order naming one screenshot twice",
         [](TestService&, World& w) {
             // "game" stands twice and "profile" is missing. The answer must name the repetition,
             // not the missing image.
             return order(w.a["normal"], {w.shot["game"], w.shot["game"], w.shot["detail2"], w.shot["cover"], w.shot["detail1"]});
         },
         409, "CONFLICT", "排序中有重复的截图"},
    };
}

// Edits are sent encrypted; a row below shows that the same request in the clear is refused with
// 415. The version is up to the row, and several leave it out.
Call edit(const GameAccount& a, json body, const std::string& as = "tenant_a_admin") {
    return patchEncrypted(path(a), as, std::move(body));
}

std::vector<Row> editRows() {
    return {
        {"an edit of two attributes and the price, from the version it was read at",
         [](TestService&, World& w) {
             // Uses the version read at the end of build(), which is the current one. The
             // attributes are keyed by id and name two of the account's three.
             return edit(w.a["normal"], {{"version", w.a["normal"].version},
                                         {"sellingPrice", "128.50"},
                                         {"gameAttributes", {{w.skin, w.blue}, {w.level, 45}}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             auto now = stored(s, s.tenantA, w.a["normal"].id);
             EXPECT_EQ(now.version, w.a["normal"].version + 1);
             // The text 128.50 is stored as 12850 cents and comes back in the answer as the same
             // text.
             EXPECT_EQ(now.priceCents, 12850);
             EXPECT_EQ(now.gameAttributes[w.skin], w.blue);
             EXPECT_EQ(now.gameAttributes[w.level], 45);
             EXPECT_EQ(now.gameAttributes[w.title], "全英雄") << "an attribute the body leaves out stays";
             EXPECT_EQ(a.body["sellingPrice"], "128.50");
             // Nothing follows the last dot because an edit has no reason, unlike the account
             // actions.
             EXPECT_EQ(history(s, w.a["normal"], "sellingPrice"), Strings{"100.00 → 128.50 · "});
             auto data = expectCall(s, get(path(w.a["normal"], "/data-sources"), "tenant_a_admin"), 200);
             std::map<std::string, json> change;
             for (const auto& c : data.body["changes"]) change[c["field"]] = c;
             EXPECT_EQ(change["gameAttributes." + w.skin]["before"], "红色");
             EXPECT_EQ(change["gameAttributes." + w.skin]["after"], "蓝色");
             EXPECT_EQ(change["gameAttributes." + w.level]["before"], "30");
             EXPECT_EQ(change["gameAttributes." + w.level]["after"], "45");
             EXPECT_EQ(change["sellingPrice"]["source"], "manual");
             EXPECT_EQ(s.count("operation_logs", "summary = '修改账号资料「" + w.a["normal"].number + "」'"), 1);
         }},
        {"an edit from a version someone else has moved on from",
         [](TestService& s, World& w) {
             // The other person's change is made before the snapshots are taken, so they contain
             // it. The refused edit must then leave that change, including its log row, exactly as
             // it is.
             asMember(s, "tenant_a_admin", s.tenantA, [&](Change& c) {
                 auto after = w.a["normal"];
                 after.notes = "别人刚改过";
                 wb::inventory::updateAccount(c, w.a["normal"], after);
             });
             // The copy in w.a was not touched by the update above, so its version is now one
             // behind the stored one.
             return edit(w.a["normal"], {{"version", w.a["normal"].version}, {"sellingPrice", "1.00"}});
         },
         409, "VERSION_CONFLICT", "数据已被其他人修改，请刷新后重试"},
        {"a new password is sealed, logged without its value and revealed as it is now",
         [](TestService&, World& w) { return edit(w.a["normal"], {{"version", w.a["normal"].version}, {"password", "New-pw-2026"}}); },
         200, "", "",
         [](TestService& s, World& w, const Answer&) {
             // The log says that a password was set (已设置) and then changed (已修改), with no trace of
             // either value.
             EXPECT_EQ(history(s, w.a["normal"], "password"), Strings{"已设置 → 已修改 · "});
             // Revealed through the API, so the new password is shown to be sealed in a form the
             // service can open again.
             auto revealed = expectCall(s, postJson(path(w.a["normal"], "/credentials/reveal"), "tenant_a_admin", json::object()), 200);
             EXPECT_EQ(revealed.body["password"], "New-pw-2026");
             for (const auto& table : s.tables())
                 EXPECT_EQ(s.snapshot(table).find("New-pw-2026"), std::string::npos) << "the password is in " << table;
         }},
        {"an attribute value the attribute does not take",
         [](TestService&, World& w) { return edit(w.a["normal"], {{"gameAttributes", {{w.skin, "no-such-option"}}}}); }, 400,
         "VALIDATION_FAILED"},
        {"an employee's edit of an account someone else entered",
         [](TestService&, World& w) { return edit(w.a["normal"], {{"notes", "x"}}, "detail_clerk"); }, 403, "FORBIDDEN",
         "只能修改自己录入的账号"},
        {"an employee's edit of an account of their own",
         [](TestService&, World& w) { return edit(w.a["mine"], {{"notes", "自己的"}, {"version", w.a["mine"].version}}, "detail_clerk"); },
         200},
        {"an editor who is shown the login masked sends the mask back: the login stays, the rest is saved",
         [](TestService&, World& w) {
             // The clerk has no account.credentials and is shown "***" for the login. A form sends
             // back what it was shown, so the mask must be read as unchanged and not saved as the
             // new login.
             return edit(w.a["mine"], {{"version", w.a["mine"].version}, {"loginAccount", "***"}, {"notes", "改了备注"}},
                         "detail_clerk");
         },
         200, "", "",
         [](TestService& s, World& w, const Answer&) {
             auto now = stored(s, s.tenantA, w.a["mine"].id);
             EXPECT_EQ(now.loginAccount, "p-mine");
             EXPECT_EQ(now.notes, "改了备注");
             // Not even a log row: the masked value must not count as a change.
             EXPECT_TRUE(history(s, w.a["mine"], "loginAccount").empty());
         }},
        {"an edit of a voided account", [](TestService&, World& w) { return edit(w.a["voided"], {{"notes", "x"}}); }, 409,
         "CONFLICT", "作废号不能修改"},
        {"an edit naming the tenant's employee, channel and tags keeps a tag disabled since it was given",
         [](TestService&, World& w) {
             // T8 is disabled, but the account already has it, so sending it again is accepted.
             // The row that adds the unknown "tag-1" to the same two tags shows that new ones are
             // checked.
             return edit(w.a["normal"], {{"version", w.a["normal"].version},
                                         {"recoveryEmployeeId", w.clerk},
                                         {"recoveryChannelId", "C2"},
                                         {"distributionTagId", "D1"},
                                         {"tagIds", {"T8", "T1"}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer&) {
             auto now = stored(s, s.tenantA, w.a["normal"].id);
             EXPECT_EQ(now.recoveryEmployeeId, w.clerk);
             EXPECT_EQ(now.recoveryChannelId, "C2");
             // Sent as T8, T1 and read back as T1, T8: the order of the request is not kept.
             EXPECT_EQ(now.tagIds, (Strings{"T1", "T8"}));
         }},
        {"an edit naming another tenant's employee as the recovery employee",
         [](TestService&, World& w) { return edit(w.a["normal"], {{"recoveryEmployeeId", w.otherClerk}}); }, 400,
         "VALIDATION_FAILED", "回收客服不存在或已停用", nullptr, "recoveryEmployeeId"},
        {"an edit giving another tenant's recovery channel",
         [](TestService&, World& w) { return edit(w.a["normal"], {{"recoveryChannelId", "CB"}}); }, 400, "VALIDATION_FAILED",
         "收号渠道不存在或已停用", nullptr, "recoveryChannelId"},
        {"an edit giving a distribution tag nobody has",
         [](TestService&, World& w) { return edit(w.a["normal"], {{"distributionTagId", "D404"}}); }, 400,
         "VALIDATION_FAILED", "分发标签不存在或已停用", nullptr, "distributionTagId"},
        {"an edit adding an account tag nobody has to the ones the account keeps",
         [](TestService&, World& w) { return edit(w.a["normal"], {{"tagIds", {"T1", "T8", "tag-1"}}}); }, 400,
         "VALIDATION_FAILED", "账号标签不存在或已停用：tag-1", nullptr, "tagIds"},
        {"an edit sent in the clear",
         [](TestService&, World& w) { return patchJson(path(w.a["normal"]), "tenant_a_admin", {{"notes", "x"}}); }, 415,
         "ENCRYPTION_REQUIRED"},
        {"one edit session repeats its key: the first answer, no second change; another body is refused",
         [](TestService& s, World& w) {
             // The first edit is carried out here, before the snapshots, so the request this row
             // finally returns is judged on its own: it must be refused and change nothing more.
             auto first = edit(w.a["normal"], {{"version", w.a["normal"].version}, {"notes", "第一次"}});
             first.headers["Idempotency-Key"] = "5b0c2f1e-8f55-4c7e-9f00-2b1f8d2b6a10";
             expectCall(s, first, 200);
             auto again = edit(w.a["normal"], {{"version", w.a["normal"].version}, {"notes", "第一次"}});
             // Same key and same content. The body still carries the old version, so if the edit
             // really ran again it would end in a version conflict; a 200 shows that the stored
             // answer was used.
             again.headers = first.headers;
             auto replay = expectCall(s, again, 200);
             EXPECT_EQ(replay.header("Idempotency-Replayed"), "true");
             EXPECT_EQ(stored(s, s.tenantA, w.a["normal"].id).version, w.a["normal"].version + 1);
             // Same key with other notes. Answering it from the first result would hide that this
             // edit was not saved, so it is refused.
             auto other = edit(w.a["normal"], {{"version", w.a["normal"].version}, {"notes", "另一次"}});
             other.headers = first.headers;
             return other;
         },
         409, "IDEMPOTENCY_KEY_REUSED"},
    };
}

class InventoryDetail : public ::testing::TestWithParam<Backend> {
protected:
    // Goes through a table within a single test. Each row gets a service and inventory of its own,
    // so rows cannot influence each other and their order does not matter.
    void run(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            // The rows of a table share one test name, so this is what tells which scenario a
            // failure belongs to.
            SCOPED_TRACE(row.name);
            auto s = serviceOrSkip(GetParam());
            // GTEST_SKIP returns from the current function, which therefore has to return void. It
            // leaves the loop too, so the remaining rows do not run on a database that is not
            // available.
            if (!s) GTEST_SKIP() << skipReason();
            s->seedCast();
            auto w = build(*s);
            // Runs before the snapshots, so edits a row makes as preparation are part of the state
            // that a refusal must preserve.
            auto call = row.call(*s, w);
            std::map<std::string, std::string> before;
            for (const auto& t : watched()) before[t] = s->snapshot(t);
            auto a = s->call(call);
            // Does not stop at a wrong status, so the other rows of the table still run. The body
            // is cut to 2000 characters to keep the message readable.
            EXPECT_EQ(a.status, row.status) << a.response.body.substr(0, 2000);
            if (!row.code.empty()) {
                EXPECT_EQ(a.body.value("code", ""), row.code);
            }
            if (!row.message.empty()) {
                EXPECT_EQ(a.body.value("message", ""), row.message);
            }
            if (!row.field.empty()) {
                EXPECT_EQ(a.body.value("field", ""), row.field);
            }
            // Goes by the actual answer, not by the expected one, so a call that is refused
            // unexpectedly is checked for leftovers as well.
            if (a.status >= 400) {
                for (const auto& t : watched()) EXPECT_EQ(s->snapshot(t), before[t]) << "a refused call changed " << t;
            }
            // As a wrong status does not end the row, the check is skipped in that case; it would
            // read members that the other kind of answer does not have.
            if (row.check && a.status == row.status) row.check(*s, w, a);
        }
    }
};

TEST_P(InventoryDetail, AccountActions) { run(actionRows()); }
TEST_P(InventoryDetail, DetailDataSourcesAndPublicProduct) { run(readRows()); }
TEST_P(InventoryDetail, PasswordReveal) { run(revealRows()); }
TEST_P(InventoryDetail, Screenshots) { run(screenshotRows()); }
TEST_P(InventoryDetail, Edit) { run(editRows()); }

// The database is the only parameter, so each of the five tests exists twice, and the suffix tells
// on which one a table failed.
INSTANTIATE_TEST_SUITE_P(Backends, InventoryDetail, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::inventory
