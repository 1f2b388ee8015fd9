// PATCH /game-accounts/batch and the inline note PATCH, as scenario tables on both databases. Each row runs on a
// fresh service with a small inventory; a refused request must leave the inventory tables and the operation log
// as they were, and in a batch only the good accounts change.
#include <gtest/gtest.h>

#include "inventory_support.h"

namespace wb::test::inventory {
namespace {

// What build() made, handed first to a row's call and then to its check. The account copies are
// not reloaded after the call, so they keep the ids, numbers and versions from before it; a check
// reads the present state with stored() or priceOf() and compares it with these.
struct World {
    std::string employee;  // login id of batch_clerk (account.view, account.batch, account.edit; not an administrator)
    // Rows look accounts up with operator[], which adds a default account for a name it does not
    // know. A misspelt name therefore compiles and sends a request for an account nobody made.
    std::map<std::string, GameAccount> a;  // by name
};

// One scenario: call builds the request, status is the HTTP status expected, and check looks at
// the answer and the database. A non-empty code marks a refusal and also turns on the comparison
// of the watched tables, so a row expecting a 4xx must name its code or unchanged data goes
// untested.
struct Row {
    std::string name;
    // Gets the service as well, so a row can prepare extra data before its request. The test runs
    // it before taking the table snapshots, so such preparation does not count as a change made by
    // the request.
    std::function<Call(TestService&, World&)> call;
    int status;
    std::string code = {};
    // Compared whenever code is set, even when left empty: a refusal row without a field expects
    // an answer whose field is absent or empty.
    std::string field = {};
    std::function<void(TestService&, World&, const Answer&)> check = nullptr;
};

// The tables a refused request may not touch. The test takes a snapshot of each before the call
// and compares it after; a new table written by these calls has to be added here to be covered.
const std::vector<std::string>& watched() {
    static const std::vector<std::string> t = {"game_accounts", "game_account_tags", "game_account_changes",
                                               "game_account_field_sources", "operation_logs"};
    return t;
}

// Status and standing are separate: status is the step of the sale (待上架 waiting to be listed, 已上架
// listed, 已售出 sold), standing the condition of the account (正常 normal, 问题号 problem, 作废号 voided).
// Prices are in cents, so 12345 is 123.45, and nullopt is an account without a price. Each account
// starts with tag T1, which the tag rows count on.
GameAccount accountOf(const std::string& gameId, const std::string& login, std::optional<std::int64_t> price,
                      const std::string& distribution = "", const std::string& status = "待上架",
                      const std::string& standing = "正常") {
    GameAccount a;
    a.gameId = gameId;
    a.loginAccount = login;
    a.priceCents = price;
    a.distributionTagId = distribution;
    a.status = status;
    a.accountStatus = standing;
    a.tagIds = {"T1"};
    return a;
}

// Expects seedCast() to have run, as it acts as the tenants' administrators. The employee, the
// game and the dictionary items come first because the accounts refer to them.
World build(TestService& s) {
    World w;
    w.employee = addEmployee(s, s.tenantA, "batch_clerk", {"account.view", "account.batch", "account.edit"});
    auto game = makeGame(s, "王者荣耀");
    for (const char* tag : {"T1", "T2"}) makeDictionaryItem(s, "tenant_a_admin", "account_tag", tag, std::string("标签") + tag);
    // The last argument makes T9 a disabled tag: it exists in the dictionary, so it can be told
    // apart from TX, which is never created.
    makeDictionaryItem(s, "tenant_a_admin", "account_tag", "T9", "停用的标签", false);
    // D9 is created but put on no account, for the row whose tag scope is valid and still finds
    // nothing.
    for (const char* tag : {"D1", "D2", "D9"}) makeDictionaryItem(s, "tenant_a_admin", "distribution_tag", tag, std::string("分发") + tag);
    // The two helpers differ in the login that enters the account. That is what the employee rows
    // test: batch_clerk may change what own() made and not what admin() made.
    auto admin = [&](const std::string& name, GameAccount a) { w.a[name] = makeAccount(s, "tenant_a_admin", s.tenantA, a); };
    auto own = [&](const std::string& name, GameAccount a) { w.a[name] = makeAccount(s, "batch_clerk", s.tenantA, a); };
    admin("good1", accountOf(game, "g1", 10000, "D1"));
    admin("good2", accountOf(game, "g2", 12345, "D1", "已上架"));
    admin("stale", accountOf(game, "st", 5000));
    // Carries D1 and is listed, like good2, so its standing is the one thing that can keep it out
    // of the tag scope.
    admin("voided", accountOf(game, "vd", 5000, "D1", "已上架", "作废号"));
    admin("unpriced", accountOf(game, "np", std::nullopt));
    own("mine1", accountOf(game, "m1", 10000, "D1"));
    own("mine2", accountOf(game, "m2", 20000, "D1", "已上架"));
    // This account and the next two each miss the tag scope for one reason: a problem standing, a
    // sold status, another distribution tag. They share the price 20000, so one loop can check
    // that they were left alone.
    own("mineProblem", accountOf(game, "m3", 20000, "D1", "待上架", "问题号"));
    own("mineSold", accountOf(game, "m4", 20000, "D1", "已售出"));
    own("mineOtherTag", accountOf(game, "m5", 20000, "D2"));
    // Uses the same distribution tag id as tenant A's accounts, so a tag scope that forgot to
    // filter by tenant would change its price.
    w.a["foreign"] = makeAccount(s, "tenant_b_admin", s.tenantB, accountOf(game, "f1", 10000, "D1"));
    // Someone else saved the stale account after the caller loaded it.
    asMember(s, "tenant_a_admin", s.tenantA, [&](Change& c) {
        // The change is saved from a copy, so the stored version moves on while w.a["stale"] keeps
        // the old one. A request built from the map then sends an outdated version.
        auto after = w.a["stale"];
        after.notes = "刚改过";
        wb::inventory::updateAccount(c, w.a["stale"], after);
    });
    return w;
}

// One ticked account as the request names it: the id and the version the caller last saw, which is
// how the service notices a change made in between.
json item(const GameAccount& a) { return {{"id", a.id}, {"version", a.version}}; }

// Indexes the results by account id so checks need not know positions. The order is lost here, so
// a check on order must read a.body["items"] itself.
std::map<std::string, json> byId(const Answer& a) {
    std::map<std::string, json> out;
    for (const auto& i : a.body["items"]) out[i["id"]] = i;
    return out;
}

std::optional<std::int64_t> priceOf(TestService& s, const std::string& tenant, const GameAccount& a) {
    return stored(s, tenant, a.id).priceCents;
}

// Tests are named by position in this list, so a row put in the middle renumbers those after it.
// Building the table touches no service; whatever needs one sits inside the lambdas, which is why
// params() can call this while tests are being registered.
std::vector<Row> rows() {
    return {
        {"ticked price set: a stale and a foreign account among good ones",
         [](TestService&, World& w) {
             // Good accounts stand first and last, with the two failing ones between them, so the
             // batch is shown to go on after a failure. The whole call still answers 200; success
             // or failure is told per item.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"]), item(w.a["stale"]), item(w.a["foreign"]), item(w.a["good2"])}},
                               {"priceChange", {{"mode", "set"}, {"value", "88.8"}}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             auto r = byId(a);
             ASSERT_EQ(a.body["items"].size(), 4u);
             EXPECT_EQ(a.body["items"][1]["id"], w.a["stale"].id) << "results keep the request's order";
             EXPECT_TRUE(r[w.a["good1"].id]["success"].get<bool>());
             EXPECT_EQ(r[w.a["good1"].id]["number"], w.a["good1"].number);
             EXPECT_TRUE(r[w.a["good2"].id]["success"].get<bool>());
             EXPECT_FALSE(r[w.a["stale"].id]["success"].get<bool>());
             EXPECT_EQ(r[w.a["stale"].id]["reason"], "数据已被其他人修改，请刷新后重试");
             EXPECT_FALSE(r[w.a["foreign"].id]["success"].get<bool>());
             EXPECT_EQ(r[w.a["foreign"].id]["reason"], "账号不存在或已被删除");
             EXPECT_EQ(r[w.a["foreign"].id]["number"], "") << "nothing of another tenant's account is told";
             // The value is sent as text in yuan with one decimal, and 88.8 must be stored as 8880
             // cents.
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["good1"]), 8880);
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["good2"]), 8880);
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["stale"]), 5000);
             EXPECT_EQ(priceOf(s, s.tenantB, w.a["foreign"]), 10000);
             EXPECT_EQ(stored(s, s.tenantA, w.a["good1"].id).version, 2);
             // Two change rows for the two accounts that changed, none for the failed ones. The
             // operation log below has a single entry for the whole batch, with the success and
             // failure counts in its summary.
             EXPECT_EQ(s.count("game_account_changes", "field = 'sellingPrice' AND reason = '批量改价'"), 2);
             EXPECT_EQ(s.count("operation_logs", "summary = '批量改价（成功 2 个，失败 2 个）'"), 1);
         }},
        {"ticked percent and amount: each item on its own",
         [](TestService&, World& w) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good2"]), item(w.a["unpriced"]), item(w.a["voided"])}},
                               {"priceChange", {{"mode", "percent"}, {"value", "-5"}}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             auto r = byId(a);
             EXPECT_TRUE(r[w.a["good2"].id]["success"].get<bool>());
             // In cents 12345 × 0.95 is 11727.75. Cutting off the fraction would give 11727, so
             // this value also tells rounding from truncation.
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["good2"]), 11728) << "123.45 × 0.95 = 117.2775 → 117.28";
             EXPECT_EQ(r[w.a["unpriced"].id]["reason"], "该账号还没有报价，不能按百分比调整");
             EXPECT_EQ(r[w.a["voided"].id]["reason"], "作废号不能修改");
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["voided"]), 5000);
         }},
        {"ticked amount below zero is refused for that account only",
         [](TestService&, World& w) {
             // Minus 110 yuan is minus 11000 cents: good1 would end at 10000 - 11000 = -1000 and
             // is refused, while good2 ends at 12345 - 11000 = 1345 and is saved.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"]), item(w.a["good2"])}},
                               {"priceChange", {{"mode", "add"}, {"value", "-110"}}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             auto r = byId(a);
             EXPECT_EQ(r[w.a["good1"].id]["reason"], "调整后的报价不能小于 0");
             EXPECT_TRUE(r[w.a["good2"].id]["success"].get<bool>());
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["good1"]), 10000);
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["good2"]), 1345);
         }},
        {"an employee may change only what they entered",
         [](TestService&, World& w) {
             // In a batch an account entered by someone else is a failed item inside a 200 answer.
             // The inline note on the same kind of account, further down, answers 403 instead. For
             // mine1, 10000 + 5000 gives 15000.
             return patchJson("/game-accounts/batch", "batch_clerk",
                              {{"items", {item(w.a["good1"]), item(w.a["mine1"])}}, {"priceChange", {{"mode", "add"}, {"value", "50"}}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             auto r = byId(a);
             EXPECT_EQ(r[w.a["good1"].id]["reason"], "只能修改自己录入的账号");
             EXPECT_TRUE(r[w.a["mine1"].id]["success"].get<bool>());
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["mine1"]), 15000);
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["good1"]), 10000);
         }},
        {"tag scope by an employee: own listable accounts of the tag only",
         [](TestService&, World&) {
             // A tag scope sends neither ids nor versions; the service picks the accounts itself.
             // The two that match go from 10000 to 9000 and from 20000 to 18000.
             return patchJson("/game-accounts/batch", "batch_clerk",
                              {{"distributionTagIds", {"D1"}}, {"priceChange", {{"mode", "percent"}, {"value", "-10"}}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             auto r = byId(a);
             // Accounts outside the scope are left out of the answer altogether, not reported as
             // failures, so the number of results matters as much as their content.
             EXPECT_EQ(r.size(), 2u) << a.body.dump();
             EXPECT_TRUE(r[w.a["mine1"].id]["success"].get<bool>());
             EXPECT_TRUE(r[w.a["mine2"].id]["success"].get<bool>());
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["mine1"]), 9000);
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["mine2"]), 18000);
             for (const char* untouched : {"mineProblem", "mineSold", "mineOtherTag"})
                 EXPECT_EQ(priceOf(s, s.tenantA, w.a[untouched]), 20000) << untouched;
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["good1"]), 10000) << "the administrator's account";
             EXPECT_EQ(priceOf(s, s.tenantB, w.a["foreign"]), 10000);
         }},
        {"tag scope by the administrator takes everyone's listable accounts, never the voided",
         [](TestService&, World&) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"distributionTagIds", {"D1"}}, {"priceChange", {{"mode", "set"}, {"value", "1"}}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             std::set<std::string> changed;
             for (const auto& i : a.body["items"]) changed.insert(i["id"]);
             // A set, because the order of a tag scope's results is not part of this test. Being
             // an exact match, it also rules out the voided, problem, sold and foreign accounts
             // that carry D1.
             EXPECT_EQ(changed, (std::set<std::string>{w.a["good1"].id, w.a["good2"].id, w.a["mine1"].id, w.a["mine2"].id}));
             EXPECT_EQ(priceOf(s, s.tenantA, w.a["voided"]), 5000);
         }},
        {"tag scope without any account",
         [](TestService&, World&) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"distributionTagIds", {"D9"}}, {"priceChange", {{"mode", "set"}, {"value", "1"}}}});
         },
         200, "", "",
         [](TestService& s, World&, const Answer& a) {
             EXPECT_EQ(a.body["items"], json::array());
             EXPECT_EQ(s.count("operation_logs", "summary LIKE '批量改价%'"), 0) << "nothing changed, nothing logged";
         }},
        {"tags: add, then the same call again changes nothing",
         [](TestService&, World& w) {
             // T1 is already on the account and the tags are sent in reverse. The result must hold
             // T1 once and come back as T1, T2.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"tagMode", "add"}, {"tagIds", {"T2", "T1"}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer&) {
             EXPECT_EQ(stored(s, s.tenantA, w.a["good1"].id).tagIds, (std::vector<std::string>{"T1", "T2"}));
             EXPECT_EQ(s.count("game_account_changes", "field = 'tagIds' AND after_value = 'T1,T2'"), 1);
             // The first call moved the version, so the repeat needs a fresh copy; built from w.a
             // it would fail as outdated and prove nothing about repeated tags.
             auto again = stored(s, s.tenantA, w.a["good1"].id);
             expectCall(s,
                        patchJson("/game-accounts/batch", "tenant_a_admin",
                                  {{"items", {item(again)}}, {"tagMode", "add"}, {"tagIds", {"T2", "T1"}}}),
                        200);
             EXPECT_EQ(stored(s, s.tenantA, w.a["good1"].id).tagIds, (std::vector<std::string>{"T1", "T2"}));
             // Counted without the after_value condition used above, so a second row with any
             // content would be noticed.
             EXPECT_EQ(s.count("game_account_changes", "field = 'tagIds'"), 1);
         }},
        {"tags: a disabled tag can still be taken off the accounts that carry it",
         [](TestService& s, World& w) {
             // Writes the tag row directly, because the API refuses to give a disabled tag, as a
             // later row shows. The account record itself is not updated, so the version in w.a is
             // still the current one.
             s.app().storage().write([&](soci::session& sql) {
                 storage::insert(sql, "game_account_tags", {{"tenant_id", s.tenantA}, {"account_id", w.a["good1"].id}, {"tag_id", "T9"}});
             });
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"tagMode", "remove"}, {"tagIds", {"T9"}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer&) {
             EXPECT_EQ(stored(s, s.tenantA, w.a["good1"].id).tagIds, (std::vector<std::string>{"T1"}));
         }},
        {"refused: removing a tag the tenant never had",
         [](TestService&, World& w) {
             // TX is not in the dictionary at all, so the whole request is refused, whereas the
             // disabled T9 in the row above may be removed.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"tagMode", "remove"}, {"tagIds", {"TX"}}});
         },
         400, "VALIDATION_FAILED", "tagIds"},
        {"tags: remove",
         [](TestService&, World& w) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"tagMode", "remove"}, {"tagIds", {"T1"}}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer&) { EXPECT_TRUE(stored(s, s.tenantA, w.a["good1"].id).tagIds.empty()); }},
        {"tags: set with none clears them",
         [](TestService&, World& w) {
             // An empty list is a valid value for set, where it means no tags. With add it would
             // do nothing, and a row below expects that to be refused.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"]), item(w.a["good2"])}}, {"tagMode", "set"}, {"tagIds", json::array()}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer&) {
             EXPECT_TRUE(stored(s, s.tenantA, w.a["good1"].id).tagIds.empty());
             EXPECT_TRUE(stored(s, s.tenantA, w.a["good2"].id).tagIds.empty());
         }},
        {"distribution tag: set, and an empty one clears",
         [](TestService&, World& w) {
             // The empty string is a value here: the member is present, so the request does name a
             // change, namely to no distribution tag.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"]), item(w.a["good2"])}}, {"distributionTagId", ""}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer&) {
             EXPECT_EQ(stored(s, s.tenantA, w.a["good1"].id).distributionTagId, "");
             EXPECT_EQ(stored(s, s.tenantA, w.a["good2"].id).distributionTagId, "");
             EXPECT_EQ(s.count("operation_logs", "summary = '批量修改分发标签（成功 2 个，失败 0 个）'"), 1);
         }},
        {"distribution tag: set",
         [](TestService&, World& w) {
             return patchJson("/game-accounts/batch", "tenant_a_admin", {{"items", {item(w.a["good1"])}}, {"distributionTagId", "D2"}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer&) { EXPECT_EQ(stored(s, s.tenantA, w.a["good1"].id).distributionTagId, "D2"); }},
        {"refused: both scopes",
         [](TestService&, World& w) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"distributionTagIds", {"D1"}}, {"priceChange", {{"mode", "set"}, {"value", "1"}}}});
         },
         400, "VALIDATION_FAILED", "items"},
        {"refused: tag scope for anything but the price",
         [](TestService&, World&) {
             // Two members one letter apart: distributionTagIds chooses which accounts are meant,
             // distributionTagId is the new value to give them. Choosing by tag is accepted for
             // price changes alone.
             return patchJson("/game-accounts/batch", "tenant_a_admin", {{"distributionTagIds", {"D1"}}, {"distributionTagId", "D2"}});
         },
         400, "VALIDATION_FAILED", "distributionTagIds"},
        {"refused: two changes at once",
         [](TestService&, World& w) {
             // No field is named in this row, so the answer must not blame a single member.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"distributionTagId", "D2"}, {"priceChange", {{"mode", "set"}, {"value", "1"}}}});
         },
         400, "VALIDATION_FAILED"},
        {"refused: a percentage that is not a number",
         [](TestService&, World& w) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"priceChange", {{"mode", "percent"}, {"value", "十"}}}});
         },
         400, "VALIDATION_FAILED", "priceChange.value"},
        {"refused: a negative price to set",
         [](TestService&, World& w) {
             // A negative target price is wrong for every account, so the request fails as a
             // whole. A negative add depends on each account's price and is judged per item, as in
             // the row that subtracts 110.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"priceChange", {{"mode", "set"}, {"value", "-1"}}}});
         },
         400, "VALIDATION_FAILED", "priceChange.value"},
        {"refused: adding no tags",
         [](TestService&, World& w) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"tagMode", "add"}, {"tagIds", json::array()}});
         },
         400, "VALIDATION_FAILED", "tagIds"},
        {"refused: an account tag the tenant does not have",
         [](TestService&, World& w) {
             // T2 is valid and TX is not; one bad tag refuses the request, and T2 must not be
             // added on its own.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"tagMode", "add"}, {"tagIds", {"T2", "TX"}}});
         },
         400, "VALIDATION_FAILED", "tagIds"},
        {"refused: a disabled account tag",
         [](TestService&, World& w) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", {item(w.a["good1"])}}, {"tagMode", "set"}, {"tagIds", {"T9"}}});
         },
         400, "VALIDATION_FAILED", "tagIds"},
        {"refused: a distribution tag of the wrong kind",
         [](TestService&, World& w) {
             // T1 does exist, but as an account_tag, so looking up the id without its kind would
             // let it through.
             return patchJson("/game-accounts/batch", "tenant_a_admin", {{"items", {item(w.a["good1"])}}, {"distributionTagId", "T1"}});
         },
         400, "VALIDATION_FAILED", "distributionTagId"},
        {"refused: tag scope over an unknown tag",
         [](TestService&, World&) {
             // One known and one unknown tag: the request is refused instead of running for D1
             // alone. D9 above is known but unused and gives an empty 200.
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"distributionTagIds", {"D1", "DX"}}, {"priceChange", {{"mode", "set"}, {"value", "1"}}}});
         },
         400, "VALIDATION_FAILED", "distributionTagIds"},
        {"refused: no account ticked",
         [](TestService&, World&) {
             return patchJson("/game-accounts/batch", "tenant_a_admin",
                              {{"items", json::array()}, {"priceChange", {{"mode", "set"}, {"value", "1"}}}});
         },
         400, "VALIDATION_FAILED", "items"},
        {"refused: without account.batch",
         [](TestService&, World& w) {
             return patchJson("/game-accounts/batch", "tenant_a_clerk",
                              {{"items", {item(w.a["good1"])}}, {"priceChange", {{"mode", "set"}, {"value", "1"}}}});
         },
         403, "FORBIDDEN"},

        // The inline note.
        {"note: saved trimmed, the version moves and the change is logged",
         [](TestService&, World& w) {
             // The body holds no version, so the inline note is saved without the check for
             // changes made in between.
             return patchEncrypted("/game-accounts/" + w.a["good1"].id, "tenant_a_admin", {{"notes", "  客户要求周五前出  "}});
         },
         200, "", "",
         [](TestService& s, World& w, const Answer& a) {
             EXPECT_EQ(a.body["notes"], "客户要求周五前出");
             // The version moves once for the note, from 1 to 2.
             EXPECT_EQ(a.body["version"], 2);
             auto now = stored(s, s.tenantA, w.a["good1"].id);
             EXPECT_EQ(now.notes, "客户要求周五前出");
             EXPECT_EQ(s.count("game_account_changes", "field = 'notes' AND after_value = '客户要求周五前出'"), 1);
             EXPECT_EQ(s.count("operation_logs", "summary = '修改账号备注「" + w.a["good1"].number + "」'"), 1);
         }},
        {"note: an employee on their own account",
         [](TestService&, World& w) { return patchEncrypted("/game-accounts/" + w.a["mine1"].id, "batch_clerk", {{"notes", ""}}); },
         200},
        {"note: an employee on someone else's account",
         [](TestService&, World& w) { return patchEncrypted("/game-accounts/" + w.a["good1"].id, "batch_clerk", {{"notes", "x"}}); },
         403, "FORBIDDEN"},
        {"note: a voided account",
         [](TestService&, World& w) { return patchEncrypted("/game-accounts/" + w.a["voided"].id, "tenant_a_admin", {{"notes", "x"}}); },
         409, "CONFLICT"},
        {"note: too long",
         [](TestService&, World& w) {
             // 3003 one-byte characters, well past the limit; the row does not pin down where
             // exactly the limit lies.
             return patchEncrypted("/game-accounts/" + w.a["good1"].id, "tenant_a_admin", {{"notes", std::string(1001 * 3, 'a')}});
         },
         400, "VALIDATION_FAILED", "notes"},
        {"note: a member this call does not take",
         [](TestService&, World& w) {
             // An unknown member is refused by name, not ignored, so a caller cannot believe that
             // it was saved.
             return patchEncrypted("/game-accounts/" + w.a["good1"].id, "tenant_a_admin", {{"passwordSealed", "x"}});
         },
         400, "VALIDATION_FAILED", "passwordSealed"},
        {"note: sent in the clear",
         [](TestService&, World& w) { return patchJson("/game-accounts/" + w.a["good1"].id, "tenant_a_admin", {{"notes", "x"}}); },
         415, "ENCRYPTION_REQUIRED"},
        {"note: another tenant's account",
         [](TestService&, World& w) { return patchEncrypted("/game-accounts/" + w.a["foreign"].id, "tenant_a_admin", {{"notes", "x"}}); },
         404, "NOT_FOUND"},
    };
}

// Holds an index, not the row itself; the test body looks the row up in its own copy of the table.
// The index is valid because both come from rows().
struct Param {
    Backend backend;
    std::size_t row;
};
std::vector<Param> params() {
    std::vector<Param> out;
    // Each row once per database: the whole table for SQLite first, then again for PostgreSQL.
    for (auto b : {Backend::Sqlite, Backend::Postgres})
        for (std::size_t i = 0; i < rows().size(); ++i) out.push_back({b, i});
    return out;
}

class InventoryBatch : public ::testing::TestWithParam<Param> {};

// Runs one row from start to end: service, cast, inventory, request, snapshots, call, comparison.
// The order matters, since build() needs the cast and the snapshots must come after whatever the
// row's call function prepares.
TEST_P(InventoryBatch, Row) {
    static const auto table = rows();
    const auto& row = table[GetParam().row];
    WB_SERVICE_OR_SKIP(service, GetParam().backend);
    auto& s = *service;
    s.seedCast();
    auto world = build(s);
    auto call = row.call(s, world);
    std::map<std::string, std::string> before;
    for (const auto& t : watched()) before[t] = s.snapshot(t);
    auto a = s.call(call);
    // An assertion that ends the test, so a check never reads members of an answer of another
    // kind.
    ASSERT_EQ(a.status, row.status) << a.response.body;
    // Applies to refusals only; a successful row is expected to change these tables and uses its
    // check to say how.
    if (!row.code.empty()) {
        EXPECT_EQ(a.body.value("code", ""), row.code);
        EXPECT_EQ(a.body.value("field", ""), row.field);
        for (const auto& t : watched()) EXPECT_EQ(s.snapshot(t), before[t]) << "a refused request changed " << t;
    }
    if (row.check) row.check(s, world, a);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, InventoryBatch, ::testing::ValuesIn(params()), [](const auto& info) {
    static const auto table = rows();
    // GoogleTest wants unique names made of letters, digits and underscores. The scenario names
    // contain spaces and colons, so the index is used: row 3 on SQLite becomes Sqlite_3.
    std::string name = backendName(info.param.backend) == "SQLite" ? "Sqlite_" : "Postgres_";
    name += std::to_string(info.param.row);
    return name;
});

}  // namespace
}  // namespace wb::test::inventory
