// Scenario tables for the quick search of both workspaces.
#include "workspace_table.h"

namespace wb::test::workspace {
namespace {

// Tenant A's people, plus a namesake in tenant B that A must never find.
void seedPeople(TestService& s) {
    // The three names containing 王明 are added in an order that differs from the one the searches
    // expect, so insertion order alone cannot pass.
    addEmployee(s, s.tenantA, "wangmingyuan", "王明远");
    addEmployee(s, s.tenantA, "wangming", "王明");
    addEmployee(s, s.tenantA, "dawangming", "大王明");
    addEmployee(s, s.tenantA, "xs_wangwu", "销售王五");
    addEmployee(s, s.tenantA, "lilei", "李雷");
    s.exec("UPDATE logins SET enabled = 0 WHERE username = 'lilei'");
    addEmployee(s, s.tenantB, "b_wangming", "王明");
}

// Percent-encodes every byte except ASCII letters and digits: 王 is E7 8E 8B in UTF-8 and becomes
// %E7%8E%8B, and % itself becomes %25.
std::string q(const std::string& text) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    // Unsigned, because a negative char is undefined for std::isalnum and would give a negative
    // index into hex.
    for (unsigned char c : text) {
        if (std::isalnum(c)) out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Call search(const std::string& text, const std::string& as) { return get("/search?q=" + q(text), as); }
Call platformSearch(const std::string& text, const std::string& as) { return get("/saas/search?q=" + q(text), as); }

// Returns a pointer into the answer's body, valid only while that answer lives, or null when the
// group is absent.
const json* group(const Answer& a, const std::string& id) {
    for (auto& g : a.body["groups"])
        if (g["id"] == id) return &g;
    return nullptr;
}

std::vector<std::string> labels(const json& items) {
    std::vector<std::string> out;
    for (auto& i : items) out.push_back(i["label"].get<std::string>());
    return out;
}

std::vector<std::string> groupIds(const Answer& a) {
    std::vector<std::string> out;
    for (auto& g : a.body["groups"]) out.push_back(g["id"].get<std::string>());
    return out;
}

// The organization group lists exactly these labels, in this order, out of total.
std::function<void(TestService&, const Answer&)> people(std::vector<std::string> expected, int total) {
    // Captured by value, since the check runs long after people() has returned.
    return [expected, total](TestService&, const Answer& a) {
        auto g = group(a, "organization");
        ASSERT_NE(g, nullptr) << a.body.dump();
        EXPECT_EQ((*g)["label"], "部门与员工");
        EXPECT_EQ(labels((*g)["items"]), expected);
        // Checked apart from the labels, because total may be larger than the number of items
        // sent.
        EXPECT_EQ((*g)["total"], total);
    };
}

// Compares the whole body, so a group with an empty item list would fail as well.
std::function<void(TestService&, const Answer&)> noGroups() {
    return [](TestService&, const Answer& a) { EXPECT_EQ(a.body, json({{"groups", json::array()}})); };
}

// A row gives a name, a setup, the call, the expected status and error code, and a check; nullptr
// stands for no setup or no check. One row adds a last function that builds the call from seeded
// data.
std::vector<Row> rows() {
    std::vector<Row> r;

    // --- tenant workspace --------------------------------------------------------------------------------------
    r.push_back({"empty_query_finds_nothing", seedPeople, search("", "tenant_a_admin"), 200, "", noGroups()});
    r.push_back({"blank_query_finds_nothing", seedPeople, search(" \u3000 ", "tenant_a_admin"), 200, "", noGroups()});
    // The exact name comes first. 大王明 and 王明远 follow, which is their code point order (U+5927
    // before U+738B). A total of 3 shows that tenant B's 王明 is not even counted.
    r.push_back({"employees_by_name_exact_first_own_tenant_only", seedPeople, search("王明", "tenant_a_admin"), 200, "",
                 [](TestService& s, const Answer& a) {
                     people({"王明", "大王明", "王明远"}, 3)(s, a);
                     auto& first = (*group(a, "organization"))["items"][0];
                     auto id = loginId(s, "wangming");
                     // match is empty because the label itself already shows the searched text.
                     EXPECT_EQ(first, json({{"id", id}, {"label", "王明"}, {"description", "员工 · wangming"},
                                            {"match", ""}, {"path", "/organization?employeeId=" + id}}));
                 }});
    // The logins are stored in lower case and still found. wangming equals the query but for case,
    // so it ranks first.
    r.push_back({"employees_by_login_name_ignoring_case", seedPeople, search("WangMing", "tenant_a_admin"), 200, "",
                 [](TestService& s, const Answer& a) {
                     people({"王明", "大王明", "王明远"}, 3)(s, a);
                     // The label does not contain the query here, so match carries the login name
                     // that explains the hit.
                     EXPECT_EQ((*group(a, "organization"))["items"][1]["match"], "dawangming");
                     EXPECT_EQ((*group(a, "organization"))["items"][2]["match"], "wangmingyuan");
                 }});
    // The blank separates two terms. 王 alone fits four people and 销售 leaves one of them; the terms
    // stand in the opposite order to the name, so a search for the whole text would find nobody.
    r.push_back({"every_term_must_match", seedPeople, search("王 销售", "tenant_a_admin"), 200, "", people({"销售王五"}, 1)});
    // 王 matches but 财务 does not, and a group without hits is left out rather than sent empty.
    r.push_back({"a_term_matching_nobody_finds_nothing", seedPeople, search("王 财务", "tenant_a_admin"), 200, "",
                 noGroups()});
    // A disabled employee stays findable; only the description tells the difference.
    r.push_back({"disabled_employee_marked", seedPeople, search("李雷", "tenant_a_admin"), 200, "",
                 [](TestService& s, const Answer& a) {
                     people({"李雷"}, 1)(s, a);
                     EXPECT_EQ((*group(a, "organization"))["items"][0]["description"], "员工 · lilei · 已停用");
                 }});
    // Taken as a LIKE wildcard, 王% would find 王明 and others; no seeded name holds a real percent
    // sign.
    r.push_back({"percent_is_not_a_wildcard", seedPeople, search("王%", "tenant_a_admin"), 200, "", noGroups()});
    // As a LIKE wildcard the underscore stands for any one character, so 王_ would find 王明.
    r.push_back({"underscore_is_not_a_wildcard", seedPeople, search("王_", "tenant_a_admin"), 200, "", noGroups()});
    // Seven employees match and five are sent, while total still says 7.
    r.push_back({"total_counts_beyond_the_items_sent",
                 [](TestService& s) {
                     for (int i = 1; i <= 7; ++i) addEmployee(s, s.tenantA, "kefu" + std::to_string(i), "客服" + std::to_string(i));
                 },
                 search("客服", "tenant_a_admin"), 200, "", people({"客服1", "客服2", "客服3", "客服4", "客服5"}, 7)});
    // Of five notices, two count: 周报 lacks the term, and the last two lie in other people's
    // inboxes, one in the same tenant and one in tenant B.
    r.push_back({"reports_from_own_inbox",
                 [](TestService& s) {
                     addNotice(s, "tenant_a_admin", s.tenantA,
                               {.title = "十二月经营月报",
                                .body = "本月共入库三十二个账号，其中售出八个王者荣耀账号，回收两个，库存周转良好。"});
                     addNotice(s, "tenant_a_admin", s.tenantA, {.title = "王者荣耀导入模板已更新", .kind = "import-template"});
                     addNotice(s, "tenant_a_admin", s.tenantA, {.title = "周报"});
                     addNotice(s, "tenant_a_clerk", s.tenantA, {.title = "王者库管日报"});
                     addNotice(s, "tenant_b_admin", s.tenantB, {.title = "王者乙公司日报"});
                 },
                 search("王者", "tenant_a_admin"), 200, "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(groupIds(a), std::vector<std::string>{"reports"});
                     auto g = group(a, "reports");
                     ASSERT_NE(g, nullptr);
                     EXPECT_EQ((*g)["total"], 2);
                     auto& items = (*g)["items"];
                     ASSERT_EQ(items.size(), 2u);
                     // The notice with the term in its title, which was also added later, comes
                     // before the one with the term only in its body.
                     EXPECT_EQ(items[0]["label"], "王者荣耀导入模板已更新");
                     // The kind decides the first word: import-template gives 导入模板, while the
                     // notice without a kind set here gives 报表.
                     EXPECT_EQ(items[0]["description"], "导入模板 · 12月20日");
                     EXPECT_EQ(items[0]["match"], "");
                     EXPECT_EQ(items[1]["label"], "十二月经营月报");
                     EXPECT_EQ(items[1]["description"], "报表 · 12月20日");
                     // The title lacks the term, so match must be an excerpt of the body around
                     // the hit.
                     EXPECT_NE(items[1]["match"].get<std::string>().find("王者荣耀"), std::string::npos);
                     auto id = s.scalar("SELECT id FROM notices WHERE title = '十二月经营月报'");
                     EXPECT_EQ(items[1]["id"], id);
                     // A bare query string with no page path, unlike the /organization path of an
                     // employee.
                     EXPECT_EQ(items[1]["path"], "?reportNotice=" + id);
                 }});
    // The clerk's role, made in seedCast, holds no organization key. 王明 exists and would match,
    // yet the group is absent, while the clerk's own inbox is still searched.
    r.push_back({"groups_the_user_may_not_see_are_left_out",
                 [](TestService& s) {
                     seedPeople(s);
                     addNotice(s, "tenant_a_clerk", s.tenantA, {.title = "王明提交的日报"});
                 },
                 search("王明", "tenant_a_clerk"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(groupIds(a), std::vector<std::string>{"reports"});
                 }});
    // The same data as the row above, seen by an administrator: both groups appear, organization
    // first.
    r.push_back({"groups_in_order", [](TestService& s) {
                     seedPeople(s);
                     addNotice(s, "tenant_a_admin", s.tenantA, {.title = "王明提交的日报"});
                 },
                 search("王明", "tenant_a_admin"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(groupIds(a), (std::vector<std::string>{"organization", "reports"}));
                 }});
    // 号 takes three bytes in UTF-8, so 100 of them are 300 bytes; a limit counted in bytes would
    // refuse the next row.
    auto chinese = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += "号";
        return out;
    };
    r.push_back({"query_of_100_characters", seedPeople, search(chinese(100), "tenant_a_admin"), 200, "", noGroups()});
    // One character above the limit; with the row before, this fixes the boundary at exactly 100.
    r.push_back({"query_over_100_characters", seedPeople, search(chinese(101), "tenant_a_admin"),
                 400, "VALIDATION_FAILED", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["field"], "q");
                     EXPECT_EQ(a.body["message"], "搜索内容最多 100 个字");
                 }});
    // A valid session in the wrong workspace gives 403; the next row, with no session at all,
    // gives 401.
    r.push_back({"tenant_search_refused_in_platform", nullptr, search("王", "platform_admin"), 403, "FORBIDDEN", nullptr});
    r.push_back({"tenant_search_needs_session", nullptr, search("王", "anonymous"), 401, "UNAUTHENTICATED", nullptr});

    // --- platform workspace ------------------------------------------------------------------------------------
    r.push_back({"tenants_by_name", nullptr, platformSearch("甲", "platform_staff"), 200, "",
                 [](TestService& s, const Answer& a) {
                     auto& tenants = a.body["tenants"];
                     EXPECT_EQ(tenants["total"], 1);
                     ASSERT_EQ(tenants["items"].size(), 1u);
                     auto& t = tenants["items"][0];
                     EXPECT_EQ(t["id"], s.tenantA);
                     EXPECT_EQ(t["label"], "甲公司");
                     EXPECT_EQ(t["path"], "/tenants?tenantId=" + s.tenantA);
                     auto code = s.scalar("SELECT code FROM tenants WHERE id = '" + s.tenantA + "'");
                     EXPECT_EQ(t["description"], "编号 " + code);
                     EXPECT_EQ(a.body["accounts"], json({{"items", json::array()}, {"total", 0}}));
                 }});
    // The call is left blank here and filled in by the last function, since tenant C's code is
    // known only after seeding. seedCast has disabled tenant C, hence the 已停用 mark.
    r.push_back({"tenants_by_code_disabled_marked", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     auto& tenants = a.body["tenants"];
                     ASSERT_EQ(tenants["items"].size(), 1u);
                     EXPECT_EQ(tenants["items"][0]["label"], "丙公司");
                     auto code = s.scalar("SELECT code FROM tenants WHERE id = '" + s.tenantC + "'");
                     EXPECT_EQ(tenants["items"][0]["description"], "编号 " + code + " · 已停用");
                     EXPECT_EQ(tenants["items"][0]["match"], code);
                 },
                 [](TestService& s, Call& c) {
                     c = platformSearch(s.scalar("SELECT code FROM tenants WHERE id = '" + s.tenantC + "'"), "platform_admin");
                 }});
    // All three tenant names contain 公司. Deleted B drops out of both the list and the total, while
    // disabled C stays.
    r.push_back({"deleted_tenants_are_not_found",
                 [](TestService& s) { s.exec("UPDATE tenants SET deleted_at = 1 WHERE id = '" + s.tenantB + "'"); },
                 platformSearch("公司", "platform_admin"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(labels(a.body["tenants"]["items"]), (std::vector<std::string>{"甲公司", "丙公司"}));
                     EXPECT_EQ(a.body["tenants"]["total"], 2);
                 }});
    // The new user must be signed in under a name before the call, because the cookie is looked up
    // by that name. Lacking platform.tenants.view gives 200 with empty lists, not 403.
    r.push_back({"tenants_need_tenants_view",
                 [](TestService& s) {
                     addPlatformUser(s, "settings_reader", {"platform.settings.view"});
                     s.signIn("settings_reader", "settings_reader");
                 },
                 platformSearch("甲", "settings_reader"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body, json({{"tenants", {{"items", json::array()}, {"total", 0}}},
                                             {"accounts", {{"items", json::array()}, {"total", 0}}}}));
                 }});
    // The same limit with one-byte characters, on the platform route.
    r.push_back({"platform_query_over_100_characters", nullptr, platformSearch(std::string(101, 'x'), "platform_admin"),
                 400, "VALIDATION_FAILED", nullptr});
    // The mirror of tenant_search_refused_in_platform: a tenant session cannot use the platform
    // route.
    r.push_back({"platform_search_refused_in_tenant", nullptr, platformSearch("甲", "tenant_a_admin"), 403, "FORBIDDEN",
                 nullptr});
    return r;
}

WORKSPACE_TABLE(SearchApi);

}  // namespace
}  // namespace wb::test::workspace
