// Scenario tables for recent pages, the platform's recent-pages limit and the saved account-list views.
#include <thread>

#include "workspace_table.h"

namespace wb::test::workspace {
namespace {

// A bare {} has no type inside EXPECT_EQ, so the empty list needs a typed value of its own to
// compare with.
const std::vector<std::string> kNoPaths;

// Posts each path in order as `as`.
std::function<void(TestService&)> visits(std::string as, std::vector<std::string> paths) {
    // The returned function runs after visits() has ended, so it holds copies of the login and the
    // paths rather than references.
    return [as, paths](TestService& s) {
        // Each visit is a separate request that must answer 200, so the path posted last ends up
        // at the front: posting /a then /b gives /b, /a.
        for (const auto& p : paths) expectCall(s, post("/navigation/recent", as, json{{"path", p}}), 200);
    };
}

// Compares the whole list including its order, plus the limit sent along with it. It suits the
// answers of both GET and POST /navigation/recent, because both carry "paths" and "limit".
std::function<void(TestService&, const Answer&)> recentIs(std::vector<std::string> paths, int limit) {
    return [paths, limit](TestService&, const Answer& a) {
        EXPECT_EQ(texts(a.body["paths"]), paths);
        EXPECT_EQ(a.body["limit"], limit);
    };
}

// Reads the list with a new GET, so a check made with it sees what was stored and not just what a
// POST answered.
std::vector<std::string> recentOf(TestService& s, const std::string& as) {
    return texts(expectCall(s, get("/navigation/recent", as), 200).body["paths"]);
}

// A POST that must be refused with the field "path" and the given message. The body is passed
// whole, so a row can leave the path out or give it the wrong type.
Row badPath(std::string name, json body, std::string message) {
    return {std::move(name), nullptr, post("/navigation/recent", "tenant_a_admin", std::move(body)), 400,
            "VALIDATION_FAILED", [message](TestService&, const Answer& a) {
                EXPECT_EQ(a.body["field"], "path");
                EXPECT_EQ(a.body["message"], message);
            }};
}

// A limit the platform must refuse. The row has no setup, so the limit starts at its default of 8
// and must still be 8 afterwards.
Row badLimit(std::string name, json body, std::string message) {
    return {std::move(name), nullptr, put("/saas/recent-navigation-settings", "platform_admin", std::move(body)), 400,
            "VALIDATION_FAILED", [message](TestService& s, const Answer& a) {
                EXPECT_EQ(a.body["field"], "limit");
                EXPECT_EQ(a.body["message"], message);
                // A refused change must not be stored even in part, hence the second read after
                // the 400.
                EXPECT_EQ(expectCall(s, get("/saas/recent-navigation-settings", "platform_admin"), 200).body["limit"], 8);
            }};
}

// Builds a view in the form the server stores. It sets no "columns" key, since a view without its
// own columns must come back without that key.
json view(std::string id, std::string name, std::string tab = "all", json filters = json::object()) {
    return {{"id", std::move(id)}, {"name", std::move(name)}, {"tab", std::move(tab)}, {"filters", std::move(filters)}};
}

// Two valid views already in their stored form: no outer spaces, no unknown keys, no repeated
// columns. That lets other rows compare what the server returns with this value directly. One view
// has columns and the other has none, so both cases are covered.
json twoViews() {
    auto first = view("lx1a2b3cabcdef", "待上架", "all", {{"status", "待上架"}, {"accountStatus", "正常"}});
    first["columns"] = {"number", "game", "price"};
    return json::array({first, view("lx1a2b3dzzzzzz", "王者高价", "selling", {{"minPrice", "500"}})});
}

// A view list that must be refused, with the field and message the client shows.
Row badViews(std::string name, json views, std::string field, std::string message) {
    // The setup saves two good views first, so that the check can tell a refused request from one
    // that cleared or half replaced the list.
    return {std::move(name),
            [](TestService& s) { expectCall(s, put("/navigation/account-views", "tenant_a_admin", {{"views", twoViews()}}), 200); },
            put("/navigation/account-views", "tenant_a_admin", {{"views", std::move(views)}}), 400, "VALIDATION_FAILED",
            [field, message](TestService& s, const Answer& a) {
                EXPECT_EQ(a.body["field"], field);
                EXPECT_EQ(a.body["message"], message);
                // The refusal covers the whole request: valid views sent beside a bad one are not
                // saved either, and the earlier list stays as it was.
                EXPECT_EQ(expectCall(s, get("/navigation/account-views", "tenant_a_admin"), 200).body["views"], twoViews());
            }};
}

// Appends the whole piece n times. The std::string(n, c) constructor repeats a single char, which
// cannot hold a Chinese character in UTF-8.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// The values of a row are, in order: name, setup or nullptr, the call, the expected status, the
// expected error code ("" on success) and a further check or nullptr. Rows rely on starting from
// fresh data: one sets the limit to 50 while others expect the default of 8, so a row must not
// build on what another row left behind.
std::vector<Row> rows() {
    std::vector<Row> r;

    // --- recent pages ------------------------------------------------------------------------------------------
    r.push_back({"recent_starts_empty_with_default_limit", nullptr, get("/navigation/recent", "tenant_a_admin"), 200, "",
                 recentIs({}, 8)});
    // After the setup the list reads /stores, /tasks, /accounts. Visiting /accounts again moves it
    // from the end to the front, and the other two keep their order, so there are still three
    // entries.
    r.push_back({"recent_visit_moves_to_front_without_repeats", visits("tenant_a_admin", {"/accounts", "/tasks", "/stores"}),
                 post("/navigation/recent", "tenant_a_admin", json{{"path", "/accounts"}}), 200, "",
                 [](TestService& s, const Answer& a) {
                     // The POST answers with the updated list itself; the next line confirms that
                     // the same list was stored.
                     recentIs({"/accounts", "/stores", "/tasks"}, 8)(s, a);
                     EXPECT_EQ(recentOf(s, "tenant_a_admin"), (std::vector<std::string>{"/accounts", "/stores", "/tasks"}));
                 }});
    // With a limit of 3, the four visits leave /d, /c, /b. The visit to /e then pushes out /b, the
    // oldest, which gives /e, /d, /c.
    r.push_back({"recent_cut_to_limit",
                 [](TestService& s) {
                     // The limit has to be lowered before the visits, so that the list is cut by
                     // visiting and not by the change of the limit, which has a row of its own
                     // below.
                     expectCall(s, put("/saas/recent-navigation-settings", "platform_admin", {{"limit", 3}}), 200);
                     visits("tenant_a_admin", {"/a", "/b", "/c", "/d"})(s);
                 },
                 post("/navigation/recent", "tenant_a_admin", json{{"path", "/e"}}), 200, "", recentIs({"/e", "/d", "/c"}, 3)});
    // Lists belong to a login together with a workspace. The same login, platform_staff, visits
    // pages in the platform and in tenant A, and a clerk visits one in tenant A as well. None of
    // the three may see the others' pages.
    r.push_back({"recent_kept_per_login_and_workspace",
                 [](TestService& s) {
                     // Opens a second session for the login platform_staff, this time inside
                     // tenant A. Later calls choose that session by the name staff_in_a.
                     s.signIn("staff_in_a", "platform_staff", s.tenantA);
                     visits("platform_staff", {"/tenants"})(s);
                     visits("staff_in_a", {"/accounts"})(s);
                     visits("tenant_a_clerk", {"/tasks"})(s);
                 },
                 get("/navigation/recent", "platform_staff"), 200, "", [](TestService& s, const Answer& a) {
                     recentIs({"/tenants"}, 8)(s, a);
                     EXPECT_EQ(recentOf(s, "staff_in_a"), std::vector<std::string>{"/accounts"});
                     EXPECT_EQ(recentOf(s, "tenant_a_clerk"), std::vector<std::string>{"/tasks"});
                     // This login made no visit, so its list must be empty although two others
                     // were active in the same tenant.
                     EXPECT_EQ(recentOf(s, "tenant_a_admin"), kNoPaths);
                 }});
    // A missing path and an empty one share a message, while a path that is not text has its own.
    r.push_back(badPath("recent_path_missing", json::object(), "请提供页面路径"));
    r.push_back(badPath("recent_path_not_text", {{"path", 5}}, "页面路径应为文本"));
    r.push_back(badPath("recent_path_empty", {{"path", ""}}, "请提供页面路径"));
    r.push_back(badPath("recent_path_relative", {{"path", "accounts"}}, "页面路径必须以 / 开头"));
    // A path starting with two slashes does begin with "/", but browsers read it as the address of
    // another host. It therefore gets the same refusal as a relative path.
    r.push_back(badPath("recent_path_other_site", {{"path", "//evil.example/x"}}, "页面路径必须以 / 开头"));
    r.push_back(badPath("recent_path_with_query", {{"path", "/accounts?tab=all"}}, "页面路径不能包含查询参数"));
    r.push_back(badPath("recent_path_with_space", {{"path", "/acc ounts"}}, "页面路径不能包含空白或反斜杠"));
    // The slash plus 200 letters makes 201 characters. The row shows that this length is refused,
    // not where exactly the limit lies.
    r.push_back(badPath("recent_path_too_long", {{"path", "/" + std::string(200, 'a')}}, "页面路径过长"));
    r.push_back({"recent_needs_session", nullptr, get("/navigation/recent", "anonymous"), 401, "UNAUTHENTICATED", nullptr});
    // This login has a session, so the answer is 403 and not 401. The separate code lets a client
    // tell this case from a missing permission.
    r.push_back({"recent_refused_before_credential_change", nullptr,
                 post("/navigation/recent", "initial_admin", json{{"path", "/tenants"}}), 403, "MUST_CHANGE_CREDENTIALS",
                 nullptr});
    r.push_back({"recent_in_ended_workspace",
                 [](TestService& s) {
                     // Turns the tenant off directly in the database, so the refusal that follows
                     // has to come from the check made on the request itself.
                     s.exec("UPDATE tenants SET enabled = 0 WHERE id = '" + s.tenantA + "'");
                 },
                 post("/navigation/recent", "tenant_a_admin", json{{"path", "/accounts"}}), 401, "WORKSPACE_ENDED", nullptr});

    // --- recent-pages limit ------------------------------------------------------------------------------------
    r.push_back({"limit_defaults_to_8", nullptr, get("/saas/recent-navigation-settings", "platform_admin"), 200, "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body, json({{"limit", 8}})); }});
    // Lowering the limit must shorten lists that are already stored, in each workspace. The list
    // of five drops to /5, /4, while the list of two is exactly at the new limit and must stay
    // whole.
    r.push_back({"limit_lowered_trims_every_list",
                 [](TestService& s) {
                     s.signIn("staff_in_a", "platform_staff", s.tenantA);
                     visits("tenant_a_admin", {"/1", "/2", "/3", "/4", "/5"})(s);
                     visits("staff_in_a", {"/x", "/y"})(s);
                 },
                 put("/saas/recent-navigation-settings", "platform_admin", {{"limit", 2}}), 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body, json({{"limit", 2}}));
                     EXPECT_EQ(recentOf(s, "tenant_a_admin"), (std::vector<std::string>{"/5", "/4"}));
                     EXPECT_EQ(recentOf(s, "staff_in_a"), (std::vector<std::string>{"/y", "/x"}));
                     // The cut is stored, so raising the limit brings nothing back.
                     EXPECT_EQ(s.count("recent_navigation", "paths = '[\"/5\",\"/4\"]'"), 1);
                     // The limit is now far above the length of the list, so pages that had merely
                     // been hidden would show up again here.
                     expectCall(s, put("/saas/recent-navigation-settings", "platform_admin", {{"limit", 50}}), 200);
                     auto after = expectCall(s, get("/navigation/recent", "tenant_a_admin"), 200);
                     // The check is called by hand on a second answer: still two paths, but now
                     // with the new limit of 50.
                     recentIs({"/5", "/4"}, 50)(s, after);
                 }});
    // Covers both ends of the accepted range. The setup fails the row unless 1 is accepted, and
    // the call itself must accept 50.
    r.push_back({"limit_accepts_bounds",
                 [](TestService& s) { expectCall(s, put("/saas/recent-navigation-settings", "platform_admin", {{"limit", 1}}), 200); },
                 put("/saas/recent-navigation-settings", "platform_admin", {{"limit", 50}}), 200, "",
                 [](TestService& s, const Answer&) {
                     // Read by a login of tenant B, which shows that one limit set in the platform
                     // applies to the tenants too.
                     EXPECT_EQ(expectCall(s, get("/navigation/recent", "tenant_b_admin"), 200).body["limit"], 50);
                 }});
    // The values 0 and 51 lie just outside the accepted range of 1 to 50. A fraction and the text
    // "8" are refused as not being whole numbers, so text is not converted even when its value
    // would fit.
    r.push_back(badLimit("limit_missing", json::object(), "请输入保留数量"));
    r.push_back(badLimit("limit_zero", {{"limit", 0}}, "最少 1 条"));
    r.push_back(badLimit("limit_above_50", {{"limit", 51}}, "最多 50 条"));
    r.push_back(badLimit("limit_fraction", {{"limit", 2.5}}, "请输入整数"));
    r.push_back(badLimit("limit_text", {{"limit", "8"}}, "请输入整数"));
    r.push_back({"limit_read_needs_settings_view", nullptr, get("/saas/recent-navigation-settings", "platform_staff"), 403,
                 "FORBIDDEN", nullptr});
    // The login may view the settings but not change them. The user has to exist before signIn can
    // open its session.
    r.push_back({"limit_write_needs_settings_manage",
                 [](TestService& s) { addPlatformUser(s, "settings_reader", {"platform.settings.view"}); s.signIn("settings_reader", "settings_reader"); },
                 put("/saas/recent-navigation-settings", "settings_reader", {{"limit", 3}}), 403, "FORBIDDEN",
                 [](TestService& s, const Answer&) {
                     // The same login can still read the settings, so the 403 came from the
                     // missing right to change them. The value 8 shows that nothing was written.
                     EXPECT_EQ(expectCall(s, get("/saas/recent-navigation-settings", "settings_reader"), 200).body["limit"], 8);
                 }});
    // Being an administrator of a tenant gives no right to the platform's settings.
    r.push_back({"limit_only_in_platform", nullptr, put("/saas/recent-navigation-settings", "tenant_a_admin", {{"limit", 3}}),
                 403, "FORBIDDEN", nullptr});

    // --- saved account views -----------------------------------------------------------------------------------
    r.push_back({"views_start_empty", nullptr, get("/navigation/account-views", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body, json({{"views", json::array()}})); }});
    // Saving replaces the whole list and does not merge: the view "old1" from the setup must be
    // gone afterwards.
    r.push_back({"views_replaced_whole_and_read_back",
                 [](TestService& s) {
                     expectCall(s, put("/navigation/account-views", "tenant_a_admin",
                                       {{"views", json::array({view("old1", "旧的")})}}), 200);
                 },
                 put("/navigation/account-views", "tenant_a_admin",
                     {{"views", [] {
                           // Starts from the stored form and adds what the server has to clean up,
                           // so the expected result is simply twoViews() again.
                           auto v = twoViews();
                           v[1]["name"] = "  王者高价 ";    // trimmed
                           v[1]["sortBy"] = "price";         // not part of a view: dropped
                           v[0]["columns"].push_back("game"); // repeated column: dropped
                           return v;
                       }()}}),
                 200, "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["views"], twoViews());
                     // The key itself must be absent. An empty list or a null would also count as
                     // "contains" and fail here.
                     EXPECT_FALSE(a.body["views"][1].contains("columns"));
                     EXPECT_EQ(expectCall(s, get("/navigation/account-views", "tenant_a_admin"), 200).body["views"], twoViews());
                 }});
    // Views saved by one login must not reach a colleague in the same tenant, the administrator of
    // another tenant or platform staff working in tenant A. The row's call covers the colleague
    // and the check covers the other two.
    r.push_back({"views_kept_per_login_and_tenant",
                 [](TestService& s) {
                     s.signIn("staff_in_a", "platform_staff", s.tenantA);
                     expectCall(s, put("/navigation/account-views", "tenant_a_admin", {{"views", twoViews()}}), 200);
                 },
                 get("/navigation/account-views", "tenant_a_clerk"), 200, "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["views"], json::array());
                     EXPECT_EQ(expectCall(s, get("/navigation/account-views", "tenant_b_admin"), 200).body["views"], json::array());
                     EXPECT_EQ(expectCall(s, get("/navigation/account-views", "staff_in_a"), 200).body["views"], json::array());
                 }});
    // An empty list is a valid value and clears the saved views, unlike the null list that is
    // refused further down.
    r.push_back({"views_emptied", [](TestService& s) {
                     expectCall(s, put("/navigation/account-views", "tenant_a_admin", {{"views", twoViews()}}), 200);
                 },
                 put("/navigation/account-views", "tenant_a_admin", {{"views", json::array()}}), 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["views"], json::array());
                     EXPECT_EQ(expectCall(s, get("/navigation/account-views", "tenant_a_admin"), 200).body["views"], json::array());
                 }});
    // Names have to be unique within a tab, so "高价" may stand once under "all" and once under
    // "selling". The row views_same_name_same_tab holds the opposite case.
    r.push_back({"views_same_name_in_other_tab_allowed", nullptr,
                 put("/navigation/account-views", "tenant_a_admin",
                     {{"views", json::array({view("a1", "高价", "all"), view("a2", "高价", "selling")})}}),
                 200, "", nullptr});
    // Twenty such characters take 60 bytes in UTF-8, so the limit of 20 has to count characters
    // and not bytes.
    r.push_back({"views_name_of_20_chinese_characters", nullptr,
                 put("/navigation/account-views", "tenant_a_admin", {{"views", json::array({view("a1", repeat("号", 20))})}}),
                 200, "", nullptr});
    // The key "views" is sent with the value null here; it is not left out of the body.
    r.push_back(badViews("views_missing_list", nullptr, "views", "请填写常用筛选列表"));
    // Spaces are trimmed before the check, so a name made of spaces counts as missing. The field
    // counts views from 0 while the message counts from 1: views[0] is reported as 第 1 个.
    r.push_back(badViews("views_name_blank", json::array({view("a1", "   ")}), "views[0].name", "第 1 个常用筛选：请填写名称"));
    // The first view is valid, so the error has to point at the second one, which is one character
    // over the limit.
    r.push_back(badViews("views_name_21_characters", json::array({view("a1", "好"), view("a2", repeat("号", 21))}),
                         "views[1].name", "第 2 个常用筛选：最多 20 个字"));
    // For a repeated id, and likewise for a repeated name in the row below, the later view is the
    // one reported.
    r.push_back(badViews("views_duplicate_id", json::array({view("a1", "甲"), view("a1", "乙")}), "views[1].id",
                         "第 2 个常用筛选：编号与其他常用筛选重复"));
    r.push_back(badViews("views_same_name_same_tab", json::array({view("a1", "高价"), view("a2", "高价")}), "views[1].name",
                         "第 2 个常用筛选：已有同名的常用筛选"));
    // Written out by hand because view() always fills in an id. The next row does the same to
    // leave out the tab.
    r.push_back(badViews("views_id_missing", json::array({{{"name", "甲"}, {"tab", "all"}, {"filters", json::object()}}}),
                         "views[0].id", "第 1 个常用筛选：请选择编号"));
    r.push_back(badViews("views_tab_missing", json::array({{{"id", "a1"}, {"name", "甲"}, {"filters", json::object()}}}),
                         "views[0].tab", "第 1 个常用筛选：请填写所属页签"));
    r.push_back(badViews("views_filters_not_object", json::array({view("a1", "甲", "all", json::array({"x"}))}),
                         "views[0].filters", "第 1 个常用筛选：筛选条件格式不正确"));
    // Filter values must be text: the number 500 is refused, whereas twoViews() saves "500". The
    // reported field ends with the key of the filter at fault.
    r.push_back(badViews("views_filter_value_number", json::array({view("a1", "甲", "all", {{"minPrice", 500}})}),
                         "views[0].filters.minPrice", "第 1 个常用筛选：筛选条件的值应为文本"));
    r.push_back(badViews("views_filter_value_list", json::array({view("a1", "甲", "all", {{"statuses", {"待上架"}}})}),
                         "views[0].filters.statuses", "第 1 个常用筛选：筛选条件的值应为文本"));
    // view() has no parameter for columns, so the wrong value is added in a lambda that is called
    // on the spot.
    r.push_back(badViews("views_columns_not_list",
                         [] { auto v = view("a1", "甲"); v["columns"] = "number"; return json::array({v}); }(),
                         "views[0].columns", "第 1 个常用筛选：表头列应为列表"));
    r.push_back(badViews("views_not_object", json::array({"待上架"}), "views[0]", "第 1 个常用筛选：常用筛选格式不正确"));
    r.push_back(badViews("views_more_than_100",
                         [] {
                             json v = json::array();
                             // Gives all 101 views their own id and name, v0 to v100, so that only
                             // the length of the list can be the reason for the refusal.
                             for (int i = 0; i < 101; ++i) v.push_back(view("v" + std::to_string(i), "筛选" + std::to_string(i)));
                             return v;
                         }(),
                         "views", "常用筛选列表最多 100 项"));
    r.push_back({"views_need_account_view",
                 [](TestService& s) {
                     // The employee's single permission has nothing to do with accounts. The body
                     // sent is a valid one, so the 403 cannot stem from its content.
                     addEmployee(s, s.tenantA, "stats_only", "统计员", {"statistics.view"});
                     s.signIn("stats_only", "stats_only");
                 },
                 put("/navigation/account-views", "stats_only", {{"views", twoViews()}}), 403, "FORBIDDEN", nullptr});
    r.push_back({"views_only_in_tenant_workspace", nullptr, get("/navigation/account-views", "platform_admin"), 403,
                 "FORBIDDEN", nullptr});
    return r;
}

WORKSPACE_TABLE(NavigationApi);

// Two pages opened at the same moment must both land in the list, on either database.
class RecentConcurrency : public ::testing::TestWithParam<Backend> {};

// Four threads post ten different paths each while the limit is 50, so all 40 must remain. If two
// requests read the same old list and each wrote back its own version, one path would be lost and
// the count would fall below 40.
TEST_P(RecentConcurrency, SimultaneousVisitsAreAllKept) {
    // Declared outside the try block because the service has to outlive it.
    std::unique_ptr<TestService> service;
    try {
        service = std::make_unique<TestService>(GetParam());
    } catch (const std::runtime_error& e) {
        // An exception text that starts with "skip:" means the backend cannot be tested here, and
        // the test is skipped. Any other text is a real failure.
        if (std::string(e.what()).rfind("skip:", 0) == 0) GTEST_SKIP() << e.what();
        FAIL() << e.what();
    }
    auto& s = *service;
    // The logins used below have to be in place before the first call.
    s.seedCast();
    // The limit must be above 40. With the default of 8 the list would be cut and a lost visit
    // could not be told from a trimmed one.
    expectCall(s, put("/saas/recent-navigation-settings", "platform_admin", {{"limit", 50}}), 200);
    std::vector<std::thread> workers;
    // Several threads may add to this counter at the same moment, so it has to be atomic.
    std::atomic<int> failures{0};
    // The number w is captured by value because the loop changes it while the threads run. The
    // rest is captured by reference and lives until the threads are joined.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 10; ++i) {
                // Workers just count bad answers. The assertion follows on the main thread once
                // they have finished.
                auto a = s.call(post("/navigation/recent", "tenant_a_admin",
                                     json{{"path", "/p" + std::to_string(w) + "-" + std::to_string(i)}}));
                if (a.status != 200) ++failures;
            }
        });
    // The list and the counter may be read only after all workers are done.
    for (auto& t : workers) t.join();
    EXPECT_EQ(failures, 0);
    auto paths = recentOf(s, "tenant_a_admin");
    EXPECT_EQ(paths.size(), 40u);
    // The size alone could hide a lost path behind a repeated one; 40 distinct values rule that
    // out.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 40u);
}

// Runs the test once for each backend and uses the backend's name in the name of the test.
INSTANTIATE_TEST_SUITE_P(Backends, RecentConcurrency, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace wb::test::workspace
