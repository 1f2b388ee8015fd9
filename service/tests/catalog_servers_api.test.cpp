// Scenario tables of the server trees: regions and servers, their codes, the tree's rules and deletes.
#include "catalog_table.h"

namespace wb::test::catalog {
namespace {

// `game` is a name that id() resolves, while `parent` is already an id. An empty parent makes the
// entry a region, and an empty code leaves the choice to the service. id() throws for a name not
// made yet, so the game must exist first.
json entry(const std::string& name, const std::string& game, const std::string& parent = "", const std::string& code = "") {
    return {{"name", name}, {"enabled", true}, {"code", code}, {"gameId", id(game)}, {"parentId", parent}, {"selectable", true}};
}

// 原神 with the region "官服" holding "天空岛" and "世界树", and the region "B服" without servers.
void tree(TestService& s) {
    // The order of these posts matters: a region must exist before its id can serve as a parent,
    // and positions follow creation, so 官服 and B服 become 0 and 1 among the regions, 天空岛 and 世界树 0
    // and 1 inside 官服.
    makeGame(s, "原神");
    made()["official"] = postAs(s, "/game-servers", entry("官服", "原神"))["id"];
    made()["sky"] = postAs(s, "/game-servers", entry("天空岛", "原神", id("official")))["id"];
    made()["tree"] = postAs(s, "/game-servers", entry("世界树", "原神", id("official")))["id"];
    made()["bilibili"] = postAs(s, "/game-servers", entry("B服", "原神"))["id"];
}

json servers(TestService& s, const std::string& as = "platform_admin") {
    return expectCall(s, get("/game-servers", as), 200).body["items"];
}

// Reads the list afresh, so a check sees the state after the tested request. An id that is not
// listed gives a JSON null, and a field read from it is null too, so a comparison fails instead of
// throwing.
json server(TestService& s, const std::string& which) {
    for (auto& e : servers(s))
        if (e["id"] == id(which)) return e;
    return nullptr;
}

Call change(const std::string& which, json body) { return patch("/game-servers/" + id(which), "platform_admin", std::move(body)); }

// For rows whose parentId is refused on the plain tree. The setup is fixed, so a row that needs
// more must create it in `call` or be written out in full, as parent_disabled is.
Row refusedParent(std::string name, std::function<Call(TestService&)> call, std::string message) {
    return {std::move(name), tree, std::move(call), 400, "VALIDATION_FAILED", "parentId", std::move(message)};
}

// Calls of id() belong inside the lambdas here: runRow clears made() and runs the row's setup only
// after the row has been built.
std::vector<Row> rows() {
    std::vector<Row> r;

    r.push_back({"tree_listed_with_generated_codes_and_positions", tree,
                 [](TestService&) { return get("/game-servers", "tenant_a_clerk"); }, 200, "", "", "",
                 [](TestService&, const Answer& a) {
                     // Keyed by name, so the order of the list does not matter. The size is
                     // asserted first because operator[] would insert a null for a missing name.
                     std::map<std::string, json> byName;
                     for (auto& e : a.body["items"]) byName[e["name"]] = e;
                     ASSERT_EQ(byName.size(), 4u);
                     // With no code given, the service takes the first letter of each pinyin
                     // syllable: guan fu gives GF, tian kong dao TKD, shi jie shu SJS. A Latin
                     // letter stays as it is, so B服 becomes BF.
                     EXPECT_EQ(byName["官服"]["code"], "GF");
                     EXPECT_EQ(byName["官服"]["parentId"], "");
                     EXPECT_EQ(byName["天空岛"]["code"], "TKD");
                     EXPECT_EQ(byName["天空岛"]["parentId"], id("official"));
                     EXPECT_EQ(byName["世界树"]["code"], "SJS");
                     EXPECT_EQ(byName["B服"]["code"], "BF");
                     EXPECT_EQ(byName["官服"]["sortOrder"], 0);
                     EXPECT_EQ(byName["B服"]["sortOrder"], 1);
                     EXPECT_EQ(byName["天空岛"]["sortOrder"], 0);
                     EXPECT_EQ(byName["世界树"]["sortOrder"], 1);
                     EXPECT_EQ(byName["世界树"]["selectable"], true);
                     EXPECT_EQ(byName["世界树"]["platforms"], json::object());
                 }});
    // The space adds no letter, so 官 服 also yields GF, which 官服 already holds; the generated code
    // then takes the suffix 2.
    r.push_back({"code_collision_within_the_game_gets_a_digit", tree,
                 [](TestService&) { return post("/game-servers", "platform_admin", entry("官 服", "原神")); }, 201, "", "", "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["code"], "GF2"); }});
    r.push_back({"same_code_in_another_game",
                 [](TestService& s) {
                     tree(s);
                     makeGame(s, "王者荣耀");
                 },
                 [](TestService&) { return post("/game-servers", "platform_admin", entry("官服", "王者荣耀")); }, 201, "", "", "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["code"], "GF"); }});
    // BF was generated for B服. A code the caller gives is refused when taken, unlike a generated
    // one, which is made unique with a digit.
    r.push_back({"given_code_taken", tree,
                 [](TestService&) { return post("/game-servers", "platform_admin", entry("新区", "原神", "", "BF")); }, 409,
                 "DUPLICATE", "code", "同一游戏内已有该编码的区服"});
    r.push_back({"code_lower_case", tree,
                 [](TestService&) { return post("/game-servers", "platform_admin", entry("新区", "原神", "", "xq")); }, 400,
                 "VALIDATION_FAILED", "code", "编码为大写字母或数字，最多 32 位"});
    r.push_back({"name_missing", tree,
                 [](TestService&) { return post("/game-servers", "platform_admin", entry(" ", "原神")); }, 400,
                 "VALIDATION_FAILED", "name", "请填写名称"});
    // Runs without a setup, so entry() cannot be used: its id() lookup would throw. The body
    // therefore spells out its gameId.
    r.push_back({"game_unknown", nullptr,
                 [](TestService&) {
                     return post("/game-servers", "platform_admin", {{"name", "官服"}, {"gameId", "nosuchgame"}});
                 },
                 400, "VALIDATION_FAILED", "gameId", "所属游戏不存在"});

    // --- the tree's rules -----------------------------------------------------------------------------------------------
    r.push_back(refusedParent("third_level",
                              [](TestService&) { return post("/game-servers", "platform_admin", entry("子服", "原神", id("sky"))); },
                              "只能选择大区作为所属大区"));
    r.push_back(refusedParent("parent_of_another_game",
                              [](TestService& s) {
                                  // The second game is made here because refusedParent fixes the
                                  // setup. runRow takes its snapshots after building the call, so
                                  // this game does not count as a change by the refused request.
                                  makeGame(s, "王者荣耀");
                                  return post("/game-servers", "platform_admin", entry("区", "王者荣耀", id("official")));
                              },
                              "所属大区不存在"));
    // B服 has no servers, so the rule about regions that hold servers does not apply and the
    // self-reference is what gets refused.
    r.push_back(refusedParent("parent_is_itself", [](TestService&) { return change("bilibili", {{"parentId", id("bilibili")}}); },
                              "所属大区不能是自己"));
    // A parent here would push 天空岛 and 世界树 down to a third level. B服 itself is a valid parent, so
    // the refusal comes from the servers below 官服.
    r.push_back(refusedParent("region_with_servers_gets_a_parent",
                              [](TestService&) { return change("official", {{"parentId", id("bilibili")}}); },
                              "该大区下已有服务器，不能再设置所属大区"));
    r.push_back({"parent_disabled",
                 [](TestService& s) {
                     tree(s);
                     expectCall(s, change("bilibili", {{"enabled", false}}), 200);
                 },
                 [](TestService&) { return post("/game-servers", "platform_admin", entry("新服", "原神", id("bilibili"))); }, 400,
                 "VALIDATION_FAILED", "parentId", "所属大区已停用"});
    r.push_back({"server_stays_under_a_region_disabled_since",
                 [](TestService& s) {
                     tree(s);
                     expectCall(s, change("official", {{"enabled", false}}), 200);
                 },
                 [](TestService&) {
                     // Parent and game are sent again with their stored values. That must not
                     // count as a move into a disabled region, which parent_disabled shows to be
                     // refused for a new server.
                     return change("sky", {{"name", "天空岛一区"}, {"parentId", id("official")}, {"gameId", id("原神")}});
                 },
                 200, "", "", "", [](TestService& s, const Answer&) {
                     EXPECT_EQ(server(s, "sky")["name"], "天空岛一区");
                     EXPECT_EQ(server(s, "sky")["parentId"], id("official"));
                 }});
    r.push_back({"server_moves_to_another_region_at_its_end", tree,
                 [](TestService&) { return change("tree", {{"parentId", id("bilibili")}}); }, 200, "", "", "",
                 [](TestService& s, const Answer&) {
                     EXPECT_EQ(server(s, "tree")["parentId"], id("bilibili"));
                     // 世界树 was at 1 under 官服. B服 is empty, so its end is position 0.
                     EXPECT_EQ(server(s, "tree")["sortOrder"], 0);
                 }});
    r.push_back({"server_becomes_a_region", tree, [](TestService&) { return change("sky", {{"parentId", ""}}); }, 200, "", "",
                 "", [](TestService& s, const Answer&) {
                     EXPECT_EQ(server(s, "sky")["parentId"], "");
                     // Regions already hold 0 and 1, so the former server lands at 2.
                     EXPECT_EQ(server(s, "sky")["sortOrder"], 2);
                 }});
    // The other game must exist, otherwise the refusal could come from an unknown gameId instead.
    r.push_back({"entry_cannot_change_game",
                 [](TestService& s) {
                     tree(s);
                     makeGame(s, "王者荣耀");
                 },
                 [](TestService&) { return change("bilibili", {{"gameId", id("王者荣耀")}}); }, 400, "VALIDATION_FAILED", "gameId",
                 "区服不能改到其他游戏"});

    // --- codes and deletes of used entries -----------------------------------------------------------------------------
    r.push_back({"unused_code_changes", tree, [](TestService&) { return change("sky", {{"code", "SKY"}}); }, 200, "", "", "",
                 [](TestService& s, const Answer&) { EXPECT_EQ(server(s, "sky")["code"], "SKY"); }});
    r.push_back({"used_code_cannot_change",
                 [](TestService& s) {
                     tree(s);
                     accountUses(s, "acc1", {.gameId = id("原神"), .serverId = id("sky")});
                 },
                 [](TestService&) { return change("sky", {{"code", "SKY"}}); }, 409, "IN_USE", "code",
                 "已有账号使用该区服，编码不能修改"});
    // B服 holds no servers, so the account's reference is what blocks the delete, with IN_USE
    // rather than the CONFLICT of a region that still has servers.
    r.push_back({"used_entry_cannot_be_deleted",
                 [](TestService& s) {
                     tree(s);
                     accountUses(s, "acc1", {.gameId = id("原神"), .serverId = id("bilibili")});
                 },
                 [](TestService&) { return del("/game-servers/" + id("bilibili"), "platform_admin"); }, 409, "IN_USE", "",
                 "已有账号使用的区服不能删除，请改为停用"});
    r.push_back({"region_with_servers_cannot_be_deleted", tree,
                 [](TestService&) { return del("/game-servers/" + id("official"), "platform_admin"); }, 409, "CONFLICT", "",
                 "该大区下还有服务器，请先删除其下的服务器"});
    r.push_back({"unused_server_deleted", tree, [](TestService&) { return del("/game-servers/" + id("sky"), "platform_admin"); },
                 204, "", "", "", [](TestService& s, const Answer&) {
                     EXPECT_EQ(server(s, "sky"), nullptr);
                     EXPECT_EQ(servers(s).size(), 3u);
                     // Its code is free again.
                     auto again = expectCall(s, post("/game-servers", "platform_admin", entry("天空岛", "原神", id("official"))), 201);
                     // Were the deleted entry still counted, the generated code would carry a
                     // digit, as in the collision row.
                     EXPECT_EQ(again.body["code"], "TKD");
                 }});
    // Neither field nor message is given: runRow then demands an empty field and accepts any
    // Chinese message.
    r.push_back({"delete_unknown", nullptr, [](TestService&) { return del("/game-servers/nosuch", "platform_admin"); }, 404,
                 "NOT_FOUND"});

    // --- readers and the platform values --------------------------------------------------------------------------------
    r.push_back({"tenant_member_without_keys", nullptr, [](TestService&) { return get("/game-servers", "tenant_a_nobody"); },
                 403, "FORBIDDEN"});
    r.push_back({"platform_values_of_a_game", tree,
                 [](TestService&) { return get("/game-servers/platform-values?gameId=" + id("原神"), "platform_admin"); }, 200,
                 "", "", "", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["items"], json::array()); }});
    // An unknown game in this query is a 404, while an unknown gameId in a posted entry is a 400
    // on that field.
    r.push_back({"platform_values_of_an_unknown_game", nullptr,
                 [](TestService&) { return get("/game-servers/platform-values?gameId=nosuch", "platform_admin"); }, 404,
                 "NOT_FOUND"});
    r.push_back({"platform_values_need_the_game", nullptr,
                 [](TestService&) { return get("/game-servers/platform-values", "platform_admin"); }, 400, "VALIDATION_FAILED",
                 "gameId", "请选择游戏"});
    return r;
}

// Each row gets its own service and an emptied made(), so rows can be added or reordered without
// affecting one another.
CATALOG_TABLE(ServersApi);

}  // namespace
}  // namespace wb::test::catalog
