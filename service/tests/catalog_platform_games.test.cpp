// Scenario tables for the 螃蟹 game list: syncs that wait for the platform's login machine and what its answer
// does to the list, the list's filters, 盼之 matches, and the enable, 盼之 and adapt actions that tie a platform
// game to the shared catalogue. The login machine is driven through its own interface.
#include "catalog_table.h"
#include "channels_support.h"

namespace wb::test::catalog {
namespace {

using stores::Machine;
using stores::registerMachine;

const std::string kList = "/saas/platform-games";

// Keys in extra win over the two base ones, since update overwrites. With no extra the entry
// carries an id and a name only, which is how the tables send a game whose opened, batchImport and
// icon were never stated.
json game(const std::string& id, const std::string& name, json extra = json::object()) {
    json g{{"platformGameId", id}, {"name", name}};
    g.update(extra);
    return g;
}

// A sync as the platform's machine does it: queued, taken and answered.
void machineAnswers(TestService& s, json outcome) {
    // The sync is asked for before the machine registers, so the work is already waiting when it
    // polls. Exactly one item must come back. The helper can run twice in one test because finish
    // closes the first item, leaving the second poll with only the new one. A failed ASSERT leaves
    // this helper alone; the caller's later steps still run.
    expectCall(s, post(kList + "/actions/sync", "platform_admin", json::object()), 200);
    auto machine = registerMachine(s, "platform_admin", "平台机房");
    auto items = machine.poll();
    ASSERT_EQ(items.size(), 1u) << items.dump();
    ASSERT_EQ(items[0]["kind"], "sync-platform-games");
    auto done = machine.finish(items[0]["id"], outcome);
    ASSERT_EQ(done.status, 204) << done.response.body;
}

// Four entries but three distinct ids, because 101 is sent twice with different names. Two of the
// three are opened, and 103 states neither opened nor batchImport. In the 盼之 list two names
// contain 原神 and one does not, which the match rows depend on. Changing an entry here moves the
// totals asserted in many rows.
json catalogue() {
    return {{"games",
             {game("101", "三角洲行动", {{"opened", true}, {"batchImport", true}, {"templateUrl", "https://px.test/t.xlsx"},
                                        {"templateUpdatedAt", "2026-12-01"}}),
              game("102", "原神", {{"opened", true}, {"batchImport", false},
                                   {"iconUrl", dataUrl("image/png", pngBytes(64, 64, 300))}}),
              game("103", "王者荣耀", {{"iconUrl", "https://px.test/wz.png"}}),
              game("101", "三角洲行动（重复）")}},
            {"panzhiGames", {{{"id", "9001"}, {"name", "原神"}}, {{"id", "9002"}, {"name", "原神国际服"}}, {{"id", "9003"}, {"name", "崩坏"}}}}};
}

void synced(TestService& s) { machineAnswers(s, {{"ok", true}, {"result", catalogue()}}); }

// Action paths need the row's own id, which exists only after a sync has stored the game, so call
// this after synced. The channel condition matters because 盼之 games sit in the same table under
// the code panzhi.
std::string platformGameId(TestService& s, const std::string& platformId) {
    return s.scalar("SELECT id FROM platform_games WHERE channel_code = 'pangxie' AND platform_game_id = '" + platformId + "'");
}

Call listWith(const std::string& query, const std::string& as = "platform_admin") { return get(kList + query, as); }

// Keeps the order of the answer, so a caller that only cares about membership has to sort.
std::vector<std::string> names(const Answer& a) {
    std::vector<std::string> out;
    for (auto& g : a.body["items"]) out.push_back(g["name"]);
    return out;
}

// The path keeps an {id} placeholder, because the row id is not known while the table is being
// built. actOn replaces the whole path once it can look the id up.
Call act(const std::string& platformId, const std::string& action, json body) {
    return post(kList + "/{id}/actions/" + action, "platform_admin", std::move(body));
}
// Returns a request builder rather than a request: rows() runs without a service, so the id lookup
// has to wait until the row executes. The arguments are captured by value because the builder
// outlives this call.
std::function<Call(TestService&)> actOn(std::string platformId, std::string action, json body = json::object()) {
    return [=](TestService& s) {
        auto c = act(platformId, action, body);
        // Swaps the platform's id for the stored row id. For 102 the path becomes the list path,
        // the row id of 102, then /actions/ and the action name.
        c.path = kList + "/" + platformGameId(s, platformId) + "/actions/" + action;
        return c;
    };
}

// Joins two setup steps into one, since a row has room for a single setup. Order counts: later
// steps read what earlier ones stored. Longer chains nest, as in then(then(synced,
// enabled("102")), lockCatalogue).
std::function<void(TestService&)> then(std::function<void(TestService&)> first, std::function<void(TestService&)> second) {
    return [=](TestService& s) {
        first(s);
        second(s);
    };
}
// Needs synced to have run first, or there is no row to enable. An empty panzhiGameId is accepted,
// so the setup enables the game without naming a 盼之 match.
std::function<void(TestService&)> enabled(std::string platformId) {
    return [=](TestService& s) { expectCall(s, actOn(platformId, "enable", {{"panzhiGameId", ""}})(s), 200); };
}

// The catalogue game the platform game was enabled as gets an enabled account type.
std::function<void(TestService&)> withAnEnabledType(std::string platformId) {
    // Enabling is what fills game_id, so this step must follow enabled. The query names no
    // channel; in the shared fixture that is unambiguous because the 盼之 ids start at 9001 and
    // cannot equal 101 to 103.
    return [=](TestService& s) {
        auto gameId = s.scalar("SELECT game_id FROM platform_games WHERE platform_game_id = '" + platformId + "'");
        // The account type is sent with an empty code and must still be accepted with 200.
        expectCall(s, patch("/games/" + gameId, "platform_admin",
                            {{"accountTypes", {{{"name", "安卓QQ"}, {"code", ""}, {"enabled", true}}}}}),
                   200);
    };
}

// Each row reads in order: name, setup, request, expected status, error code, offending field,
// message, and a check on the answer. A nullptr setup or check means there is none, and trailing
// members may be left out. Requests and checks are lambdas taking the service, so building the
// table touches no storage.
std::vector<Row> rows() {
    std::vector<Row> r;

    // --- syncs wait for the platform's login machine -----------------------------------------------------------
    r.push_back({"sync_without_machine_is_queued", nullptr,
                 [](TestService&) { return post(kList + "/actions/sync", "platform_admin", json::object()); }, 200, "", "", "",
                 [](TestService& s, const Answer& a) {
                     // queued and syncing are separate states: queued means the work waits with no
                     // machine online, syncing means a machine has taken it. Here nobody has
                     // registered, so only the first is true.
                     EXPECT_EQ(a.body["queued"], true);
                     EXPECT_EQ(a.body["syncing"], false);
                     EXPECT_EQ(a.body["total"], 0);
                     // Until a first answer arrives the channel's sync summary is an empty object,
                     // not one filled with zeros.
                     EXPECT_EQ(a.body["sync"]["pangxie"], json::object());
                     // Pressing again leaves the one waiting; the machine status says a sync waits.
                     expectCall(s, post(kList + "/actions/sync", "platform_admin", json::object()), 200);
                     // Two requests were made by now, yet one work item exists, so a repeated
                     // press must find the waiting item instead of adding another. The empty
                     // tenant_id marks work that belongs to the platform and not to a tenant.
                     EXPECT_EQ(s.count("agent_work", "kind = 'sync-platform-games' AND status = 'queued' AND tenant_id = ''"), 1);
                     EXPECT_EQ(expectCall(s, get("/saas/platform-agent", "platform_admin"), 200).body["queued"], true);
                 }});
    r.push_back({"sync_with_machine_online_is_not_queued",
                 [](TestService& s) { registerMachine(s, "platform_admin", "平台机房"); },
                 [](TestService&) { return post(kList + "/actions/sync", "platform_admin", json::object()); }, 200, "", "", "",
                 [](TestService& s, const Answer& a) {
                     // With a machine online the flag is false even though work was created, as
                     // the poll below proves by receiving it. It tells the caller whether the sync
                     // is stuck waiting for a machine.
                     EXPECT_EQ(a.body["queued"], false);
                     // The setup did not keep its machine handle, so the check registers again
                     // under the same name to get one it can poll with.
                     auto machine = registerMachine(s, "platform_admin", "平台机房");
                     auto items = machine.poll();
                     ASSERT_EQ(items.size(), 1u);
                     EXPECT_EQ(items[0]["payload"]["channelCode"], "pangxie");
                     // While the machine holds it the list says a sync runs.
                     EXPECT_EQ(expectCall(s, listWith(""), 200).body["syncing"], true);
                 }});
    r.push_back({"machine_answer_fills_the_list", synced, [](TestService&) { return listWith(""); }, 200, "", "", "",
                 [](TestService& s, const Answer& a) {
                     // Ordered by name; the repeated id counted once; nothing enabled yet.
                     EXPECT_EQ(a.body["total"], 3);
                     // A synced game starts as disabled and falls into neither count.
                     EXPECT_EQ(a.body["counts"], json({{"enabled", 0}, {"adapted", 0}}));
                     auto& sync = a.body["sync"]["pangxie"];
                     // Four entries came in, but 101 was repeated, so the stored count is 3.
                     EXPECT_EQ(sync["count"], 3);
                     // 101 and 102 were sent as opened. 103 said nothing and is not counted, and
                     // the bare repeat of 101 does not clear the flag set by its first entry.
                     EXPECT_EQ(sync["opened"], 2);
                     EXPECT_EQ(sync["error"], "");
                     EXPECT_EQ(a.body["syncing"], false);
                     std::map<std::string, json> byId;
                     for (auto& g : a.body["items"]) byId[g["platformGameId"]] = g;
                     // The first entry for an id wins; the repeat's name with （重复） must not
                     // replace it.
                     EXPECT_EQ(byId["101"]["name"], "三角洲行动");
                     EXPECT_EQ(byId["101"]["batchImport"], true);
                     EXPECT_EQ(byId["101"]["templateUrl"], "https://px.test/t.xlsx");
                     EXPECT_EQ(byId["101"]["status"], "disabled");
                     // 103 was sent without batchImport, and the list answers null, so "not
                     // stated" stays distinct from an explicit false.
                     EXPECT_EQ(byId["103"]["batchImport"], nullptr);
                     // An icon given as a web address is passed through unchanged, unlike the data
                     // URL of 102 below.
                     EXPECT_EQ(byId["103"]["iconUrl"], "https://px.test/wz.png");
                     // An icon sent as bytes is kept here and served at our address.
                     auto icon = byId["102"]["iconUrl"].get<std::string>();
                     // rfind with position 0 is a starts-with test. It is an ASSERT because the
                     // substr below relies on the prefix being there.
                     ASSERT_EQ(icon.rfind("/api/v1/catalog/images/", 0), 0u) << icon;
                     // Test requests use paths without /api/v1, as kList does, so the prefix is
                     // cut off before the image is fetched.
                     Call image = get(icon.substr(std::string("/api/v1").size()), "platform_admin");
                     EXPECT_EQ(s.call(image).status, 200);
                     // The 盼之 games of the same answer land in this table under their own channel,
                     // and the total of 3 above leaves them out.
                     EXPECT_EQ(s.count("platform_games", "channel_code = 'panzhi'"), 3);
                 }});
    r.push_back({"a_later_sync_updates_rows_and_keeps_their_link",
                 then(then(synced, enabled("102")),
                      [](TestService& s) {
                          // The second answer names only 102, now with opened false, and carries
                          // no 盼之 list. 101 and 103 are absent, which is what the total below
                          // tests.
                          machineAnswers(s, {{"ok", true}, {"result", {{"games", {game("102", "原神", {{"opened", false}})}}}}});
                      }),
                 [](TestService&) { return listWith(""); }, 200, "", "", "",
                 [](TestService&, const Answer& a) {
                     // Games the platform stopped listing stay; the count is of the last answer.
                     EXPECT_EQ(a.body["total"], 3);
                     // The summary describes the last answer, one game, while the total counts the
                     // stored rows, still three.
                     EXPECT_EQ(a.body["sync"]["pangxie"]["count"], 1);
                     for (auto& g : a.body["items"]) {
                         if (g["platformGameId"] != "102") continue;
                         // Only what the platform reports is refreshed: opened goes from true to
                         // false, while the status and the linked game set by the enable action
                         // survive. Losing them would undo the administrator's work at every sync.
                         EXPECT_EQ(g["status"], "enabled");
                         EXPECT_EQ(g["opened"], false);
                         EXPECT_EQ(g["gameName"], "原神");
                     }
                 }});
    // A good sync comes first so there are counts to preserve; the failed one may replace the
    // error text but not the 3 from before.
    r.push_back({"machine_failure_is_reported_and_keeps_counts",
                 then(synced, [](TestService& s) { machineAnswers(s, {{"ok", false}, {"error", "螃蟹登录已失效"}}); }),
                 [](TestService&) { return listWith(""); }, 200, "", "", "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["sync"]["pangxie"]["error"], "螃蟹登录已失效");
                     EXPECT_EQ(a.body["sync"]["pangxie"]["count"], 3);
                     EXPECT_EQ(a.body["total"], 3);
                 }});
    r.push_back({"malformed_machine_answer_writes_nothing",
                 [](TestService& s) { expectCall(s, post(kList + "/actions/sync", "platform_admin", json::object()), 200); },
                 [](TestService& s) {
                     auto machine = registerMachine(s, "platform_admin", "平台机房");
                     auto items = machine.poll();
                     // The work id is known only at run time, so it is stored under the key "work"
                     // and read back by id("work") when the path is built.
                     made()["work"] = items.at(0)["id"];
                     // This answer is posted directly instead of through machineAnswers, since
                     // that helper insists on a 204. The second entry has an id but no name.
                     // Positions count from zero, hence the field result.games[1].name, and the
                     // valid first entry does not save the answer.
                     Call c = post("/agent/work/" + id("work") + "/result", "platform_admin",
                                   {{"ok", true}, {"result", {{"games", {game("1", "甲"), {{"platformGameId", "2"}}}}}}});
                     // The answer goes out with the token of the machine that took the work, added
                     // by hand because no machine helper sends this request.
                     c.headers[agents::kTokenHeader] = machine.token;
                     return c;
                 },
                 400, "VALIDATION_FAILED", "result.games[1].name", "", nullptr});

    // --- the list's filters -------------------------------------------------------------------------------------
    struct Filter {
        const char* name;
        std::string query;
        std::vector<std::string> expected;
    };
    // Every filter runs with 102 enabled and 101 and 103 disabled. The encoded keyword is 原, which
    // occurs only in 原神. The disabled filter leaves 三角洲行动 and 王者荣耀; with one game per page, page 2
    // holds the second by name, so that row also proves filtering happens before paging.
    for (const auto& f : std::vector<Filter>{
             {"keyword_by_name", "?keyword=%E5%8E%9F", {"原神"}},
             {"keyword_by_platform_id", "?keyword=103", {"王者荣耀"}},
             {"opened_only", "?opened=1", {"三角洲行动", "原神"}},
             {"batch_import_only", "?batchImport=1", {"三角洲行动"}},
             {"status_disabled", "?status=disabled&pageSize=1&page=2", {"王者荣耀"}},
             {"status_enabled", "?status=enabled", {"原神"}},
         }) {
        r.push_back({std::string("list_") + f.name, then(synced, enabled("102")),
                     [q = f.query](TestService&) { return listWith(q); }, 200, "", "", "",
                     [expected = f.expected, q = f.query](TestService&, const Answer& a) {
                         auto got = names(a);
                         // Both sides are sorted, so these rows test which games come back and not
                         // their order.
                         std::sort(got.begin(), got.end());
                         auto want = expected;
                         std::sort(want.begin(), want.end());
                         EXPECT_EQ(got, want) << q;
                     }});
    }

    // --- enabling links or creates the catalogue game -----------------------------------------------------------
    r.push_back({"enable_links_the_game_of_the_same_name",
                 then(synced, [](TestService& s) { makeGame(s, "原神"); }), actOn("102", "enable", {{"panzhiGameId", "9001"}}),
                 200, "", "", "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["status"], "enabled");
                     // The game made in the setup has the same name, so enabling must link to it;
                     // the count of one game below confirms that no second was created.
                     EXPECT_EQ(a.body["gameId"], id("原神"));
                     EXPECT_EQ(a.body["panzhiGameName"], "原神");
                     // The linked game is bare, so each readiness figure is zero and configs is an
                     // empty array, not null.
                     EXPECT_EQ(a.body["readiness"],
                               json({{"accountTypes", 0}, {"servers", 0}, {"attributes", 0}, {"configs", json::array()}}));
                     EXPECT_EQ(s.count("games"), 1);
                 }});
    r.push_back({"enable_creates_a_game_with_code_and_icon", synced, actOn("102", "enable", {{"panzhiGameId", ""}}), 200, "",
                 "", "", [](TestService& s, const Answer& a) {
                     auto games = expectCall(s, get("/games", "platform_admin"), 200).body["items"];
                     ASSERT_EQ(games.size(), 1u);
                     EXPECT_EQ(games[0]["name"], "原神");
                     // The code comes from the pinyin initials of the name: yuan shen gives YS.
                     EXPECT_EQ(games[0]["code"], "YS");
                     EXPECT_EQ(a.body["gameId"], games[0]["id"]);
                     // The game holds its own copy of the icon.
                     EXPECT_NE(games[0]["iconUrl"], "");
                     EXPECT_NE(games[0]["iconUrl"], a.body["iconUrl"]);
                     // One image was stored by the sync for the platform game and one by enabling
                     // for the catalogue game. A count of 1 would mean both share a single image.
                     EXPECT_EQ(s.count("catalog_images"), 2);
                 }});
    r.push_back({"enable_twice_refused", then(synced, enabled("102")), actOn("102", "enable", {{"panzhiGameId", ""}}), 409,
                 "CONFLICT", "", "该游戏已启用"});
    r.push_back({"panzhi_id_must_be_digits", synced, actOn("102", "enable", {{"panzhiGameId", "PZ1"}}), 400,
                 "VALIDATION_FAILED", "panzhiGameId", "盼之游戏 ID 只能是数字"});
    // 102 is synced but still disabled, so even a 盼之 id that exists in the list is refused.
    r.push_back({"panzhi_needs_an_enabled_game", synced, actOn("102", "panzhi", {{"panzhiGameId", "9001"}}), 409, "CONFLICT",
                 "", "请先启用该游戏"});
    // 9002 is not the exact name match, yet it is accepted: the administrator's choice stands, and
    // the name shown is taken from the synced 盼之 list.
    r.push_back({"panzhi_sets_the_match", then(synced, enabled("102")), actOn("102", "panzhi", {{"panzhiGameId", "9002"}}),
                 200, "", "", "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["panzhiGameId"], "9002");
                     EXPECT_EQ(a.body["panzhiGameName"], "原神国际服");
                 }});
    r.push_back({"unknown_action_not_found", synced, actOn("102", "remove"), 404, "NOT_FOUND"});
    r.push_back({"unknown_game_not_found", synced,
                 [](TestService&) { return act("x", "enable", {{"panzhiGameId", ""}}); }, 404, "NOT_FOUND"});

    // --- adapting needs an enabled account type -----------------------------------------------------------------
    r.push_back({"adapt_needs_an_enabled_account_type", then(synced, enabled("102")), actOn("102", "adapt"), 409, "CONFLICT",
                 "", "游戏需至少一个启用的账号类型才能标记已适配"});
    // 102 has neither been enabled nor given an account type, and the message must name the
    // missing enable first.
    r.push_back({"adapt_needs_an_enabled_game", synced, actOn("102", "adapt"), 409, "CONFLICT", "", "请先启用该游戏"});
    r.push_back({"adapt_with_an_enabled_type",
                 then(then(synced, enabled("102")), withAnEnabledType("102")), actOn("102", "adapt"), 200, "", "", "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["status"], "adapted");
                     EXPECT_EQ(a.body["readiness"]["accountTypes"], 1);
                     auto list = expectCall(s, listWith(""), 200).body;
                     // A game counts under its current status only, so adapting moves it from
                     // enabled to adapted: 0 and 1, not 1 and 1.
                     EXPECT_EQ(list["counts"], json({{"enabled", 0}, {"adapted", 1}}));
                 }});

    // --- 盼之 matches --------------------------------------------------------------------------------------------
    r.push_back({"panzhi_matches_exact_first", synced,
                 [](TestService& s) { return get(kList + "/" + platformGameId(s, "102") + "/panzhi-matches", "platform_admin"); },
                 200, "", "", "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["ready"], true);
                     // Both names containing 原神 are offered with the identical one first and
                     // flagged exact; 崩坏 is left out.
                     EXPECT_EQ(a.body["items"], json({{{"id", "9001"}, {"name", "原神"}, {"exact", true}},
                                                      {{"id", "9002"}, {"name", "原神国际服"}, {"exact", false}}}));
                 }});
    // The answer holds platform games but no 盼之 list. ready is false so a caller can tell "no list
    // yet" from "a list without a match".
    r.push_back({"panzhi_matches_before_the_list_is_synced",
                 [](TestService& s) {
                     machineAnswers(s, {{"ok", true}, {"result", {{"games", {game("102", "原神")}}}}});
                 },
                 [](TestService& s) { return get(kList + "/" + platformGameId(s, "102") + "/panzhi-matches", "platform_admin"); },
                 200, "", "", "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body, json({{"items", json::array()}, {"ready", false}}));
                 }});

    // --- who may ------------------------------------------------------------------------------------------------
    r.push_back({"tenant_refused", nullptr, [](TestService&) { return listWith("", "tenant_a_admin"); }, 403, "FORBIDDEN"});
    // The viewer holds two view permissions, and starting a sync needs more than those.
    r.push_back({"catalog_view_is_not_enough",
                 [](TestService& s) {
                     workspace::addPlatformUser(s, "viewer", {"platform.catalog.view", "platform.attributes.view"});
                     s.signIn("viewer", "viewer");
                 },
                 [](TestService&) { return post(kList + "/actions/sync", "viewer", json::object()); }, 403, "FORBIDDEN"});
    // Tying platform games to the catalogue writes the catalogue: the lock refuses it, the super administrator
    // included. Each setup leaves the action one that would succeed unlocked.
    r.push_back({"locked_enable", then(synced, lockCatalogue), actOn("102", "enable", {{"panzhiGameId", ""}}), 403,
                 "FORBIDDEN"});
    r.push_back({"locked_panzhi", then(then(synced, enabled("102")), lockCatalogue),
                 actOn("102", "panzhi", {{"panzhiGameId", "9002"}}), 403, "FORBIDDEN"});
    // The lock has to come last in the chain: a sync is itself refused under the lock, as the next
    // row shows, so the game could not be prepared afterwards.
    r.push_back({"locked_adapt",
                 then(then(then(synced, enabled("102")), withAnEnabledType("102")), lockCatalogue),
                 actOn("102", "adapt"), 403, "FORBIDDEN"});
    r.push_back({"locked_sync", lockCatalogue,
                 [](TestService&) { return post(kList + "/actions/sync", "platform_admin", json::object()); }, 403,
                 "FORBIDDEN"});
    return r;
}

}  // namespace
CATALOG_TABLE(PlatformGamesApi);
}  // namespace wb::test::catalog
