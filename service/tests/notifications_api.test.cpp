// Scenario tables for the notice inbox of both workspaces.
#include <regex>

#include "workspace_table.h"

namespace wb::test::workspace {
namespace {

// Inbox of tenant_a_admin in A: 25 notices, the newest first by title "日报 25" ... "日报 1"; the odd ones read.
// Plus notices in inboxes that must never show up in it.
void seedInboxes(TestService& s) {
    // A higher number means a newer notice: 日报 1 is 99 minutes old and 日报 25 is 75 minutes old.
    for (int i = 1; i <= 25; ++i) {
        NoticeSeed n;
        n.title = "日报 " + std::to_string(i);
        n.minutesAgo = 100 - i;
        // Of the numbers 1 to 25, 13 are odd and read, and 12 are even and unread. The totals
        // expected in the rows below rest on this split.
        n.read = i % 2 == 1;
        addNotice(s, "tenant_a_admin", s.tenantA, n);
    }
    // These four notices are unread, which matters to the rows that count unread notices over the
    // whole table. The login platform_staff gets two of them: one in the platform, marked by the
    // empty tenant, and one in tenant A.
    addNotice(s, "tenant_b_admin", s.tenantB, {.title = "乙公司日报"});
    addNotice(s, "tenant_a_clerk", s.tenantA, {.title = "库管日报"});
    addNotice(s, "platform_staff", "", {.title = "平台周报"});
    addNotice(s, "platform_staff", s.tenantA, {.title = "甲公司里的平台员工日报"});
}

// Keeps the order of the answer, so comparing the result also checks the sorting.
std::vector<std::string> titles(const json& items) {
    std::vector<std::string> out;
    for (auto& i : items) out.push_back(i["title"].get<std::string>());
    return out;
}

// "total" counts the notices that match the filter, over all pages. "unread" counts the whole
// inbox whatever the filter: listing the read notices of the seeded inbox gives a total of 13 and
// still 12 unread.
std::function<void(TestService&, const Answer&)> page(std::vector<std::string> expected, int total, int unread) {
    return [expected, total, unread](TestService&, const Answer& a) {
        EXPECT_EQ(titles(a.body["items"]), expected);
        EXPECT_EQ(a.body["total"], total);
        EXPECT_EQ(a.body["unread"], unread);
    };
}

// Turns {25, 24} into "日报 25", "日报 24", the titles given by seedInboxes().
std::vector<std::string> dailies(std::vector<int> numbers) {
    std::vector<std::string> out;
    for (int n : numbers) out.push_back("日报 " + std::to_string(n));
    return out;
}

// Ids are not known before seeding, so a notice is looked up by its title. The title must belong
// to one notice only, and it may not contain a single quote because it is pasted into the SQL
// text.
std::string idOf(TestService& s, const std::string& title) {
    return s.scalar("SELECT id FROM notices WHERE title = '" + title + "'");
}

json inbox(TestService& s, const std::string& path, const std::string& as) { return expectCall(s, get(path, as), 200).body; }

// A query that must be refused before anything is listed. Only the field is compared, not the
// wording of the message.
Row badQuery(std::string name, std::string query, std::string field) {
    return {std::move(name), seedInboxes, get("/notifications?" + query, "tenant_a_admin"), 400, "VALIDATION_FAILED",
            [field](TestService&, const Answer& a) { EXPECT_EQ(a.body["field"], field); }};
}

std::vector<Row> rows() {
    std::vector<Row> r;

    // --- listing -----------------------------------------------------------------------------------------------
    r.push_back({"list_first_page_newest_first", seedInboxes, get("/notifications", "tenant_a_admin"), 200, "",
                 page(dailies({25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6}), 25, 12)});
    // Pages count from 1: page 3 with 10 per page skips 20 notices and holds the remaining five.
    r.push_back({"list_later_page", seedInboxes, get("/notifications?page=3&pageSize=10", "tenant_a_admin"), 200, "",
                 page(dailies({5, 4, 3, 2, 1}), 25, 12)});
    // A page beyond the last one is no error. It has no items but still reports the full counts,
    // so a client can find its way back.
    r.push_back({"list_past_the_end", seedInboxes, get("/notifications?page=9&pageSize=10", "tenant_a_admin"), 200, "",
                 page({}, 25, 12)});
    // The unread notices are the even ones, so the first five are 24, 22, 20, 18 and 16, out of
    // 12.
    r.push_back({"list_unread_only", seedInboxes, get("/notifications?status=unread&pageSize=5", "tenant_a_admin"), 200, "",
                 [](TestService& s, const Answer& a) {
                     page(dailies({24, 22, 20, 18, 16}), 12, 12)(s, a);
                     // An unread notice has no "readAt" key at all, rather than one holding null.
                     for (auto& item : a.body["items"]) EXPECT_FALSE(item.contains("readAt")) << item.dump();
                 }});
    // The read notices are the odd ones. The first page of three holds 25, 23 and 21, so the
    // second holds 19, 17 and 15.
    r.push_back({"list_read_only", seedInboxes, get("/notifications?status=read&pageSize=3&page=2", "tenant_a_admin"), 200,
                 "", [](TestService& s, const Answer& a) {
                     page(dailies({19, 17, 15}), 13, 12)(s, a);
                     for (auto& item : a.body["items"]) EXPECT_TRUE(item["readAt"].is_string()) << item.dump();
                 }});
    r.push_back({"list_item_shape",
                 [](TestService& s) {
                     // Sets neither kind nor age, so this notice depends on the defaults of the
                     // seed. The checks below expect it to be a report and newer than the one from
                     // 5 minutes ago.
                     addNotice(s, "tenant_a_admin", s.tenantA,
                               {.title = "十二月月报", .body = "本月入库 12 个账号\n售出 8 个",
                                .content = json{{"type", "doc"}, {"content", json::array()}}});
                     addNotice(s, "tenant_a_admin", s.tenantA,
                               {.title = "导入模板已更新", .body = "王者荣耀模板", .kind = "import-template", .minutesAgo = 5});
                     addNotice(s, "tenant_a_admin", s.tenantA,
                               {.title = "周报", .content = json("<p>本周售出 <b>3</b> 个</p>"), .minutesAgo = 10});
                 },
                 get("/notifications", "tenant_a_admin"), 200, "", [](TestService&, const Answer& a) {
                     // An ASSERT is used because the following lines index the first three items
                     // and should not run on a shorter list.
                     ASSERT_EQ(a.body["items"].size(), 3u);
                     auto report = a.body["items"][0], import = a.body["items"][1];
                     EXPECT_EQ(a.body["items"][2]["content"], "<p>本周售出 <b>3</b> 个</p>");  // HTML passes as text
                     EXPECT_EQ(report["kind"], "report");
                     EXPECT_EQ(report["reportType"], "daily");
                     EXPECT_EQ(report["reportName"], "经营日报");
                     EXPECT_EQ(report["periodLabel"], "12月20日");
                     // The line break inside the body must survive.
                     EXPECT_EQ(report["body"], "本月入库 12 个账号\n售出 8 个");
                     // Structured content comes back as a JSON object, while the HTML content of
                     // the third notice comes back as a string.
                     EXPECT_EQ(report["content"], json({{"type", "doc"}, {"content", json::array()}}));
                     EXPECT_TRUE(std::regex_match(report["createdAt"].get<std::string>(),
                                                  std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
                     EXPECT_FALSE(report.contains("readAt"));
                     EXPECT_EQ(import["kind"], "import-template");
                     // The report fields belong to reports, so a notice of another kind lacks the
                     // key. The same goes for "content" when a notice was made without any.
                     EXPECT_FALSE(import.contains("reportType"));
                     EXPECT_FALSE(import.contains("content"));
                     // Values that are not set have to be left out altogether; this catches a null
                     // in any field of the three notices.
                     for (auto& item : a.body["items"])
                         for (auto& [k, v] : item.items()) EXPECT_FALSE(v.is_null()) << k;
                 }});
    // An inbox belongs to a login together with a workspace. The person behind staff_in_a also has
    // a notice in the platform, and the two must not mix.
    r.push_back({"list_only_own_inbox_of_this_workspace",
                 [](TestService& s) {
                     seedInboxes(s);
                     s.signIn("staff_in_a", "platform_staff", s.tenantA);
                 },
                 get("/notifications", "staff_in_a"), 200, "", [](TestService& s, const Answer& a) {
                     page({"甲公司里的平台员工日报"}, 1, 1)(s, a);
                     // The same login seen from the platform, through the path that starts with
                     // /saas, gets its other notice.
                     EXPECT_EQ(titles(inbox(s, "/saas/notifications", "platform_staff")["items"]),
                               std::vector<std::string>{"平台周报"});
                     EXPECT_EQ(titles(inbox(s, "/notifications", "tenant_b_admin")["items"]),
                               std::vector<std::string>{"乙公司日报"});
                     EXPECT_EQ(titles(inbox(s, "/notifications", "tenant_a_clerk")["items"]),
                               std::vector<std::string>{"库管日报"});
                 }});
    // The filter is left out to list everything; the word "all" is not accepted as a status.
    r.push_back(badQuery("list_unknown_status", "status=all", "status"));
    r.push_back(badQuery("list_page_zero", "page=0", "page"));
    // A page size over 100 is refused and not silently lowered to 100.
    r.push_back(badQuery("list_page_size_above_100", "pageSize=101", "pageSize"));
    r.push_back(badQuery("list_page_size_not_a_number", "pageSize=ten", "pageSize"));
    // Each workspace has its own path for the inbox, and this row and the next one show that a
    // session of one is turned away from the path of the other.
    r.push_back({"list_tenant_inbox_refused_in_platform", nullptr, get("/notifications", "platform_admin"), 403, "FORBIDDEN",
                 nullptr});
    r.push_back({"list_platform_inbox_refused_in_tenant", nullptr, get("/saas/notifications", "tenant_a_admin"), 403,
                 "FORBIDDEN", nullptr});
    r.push_back({"list_needs_session", nullptr, get("/notifications", "anonymous"), 401, "UNAUTHENTICATED", nullptr});

    // --- marking read ------------------------------------------------------------------------------------------
    // The path names a notice made during setup, by its title.
    auto readPath = [](std::string prefix, std::string title, std::string as) {
        // Fills in the call once the setup has run, because the id does not exist until the notice
        // is stored. Rows that use this pass an empty Call{} as a placeholder.
        return [prefix, title, as](TestService& s, Call& c) {
            c = post(prefix + "/notifications/" + idOf(s, title) + "/actions/read", as);
        };
    };
    // With two notices per page the newest ones are listed, 日报 25 and 日报 24, so the notice just
    // marked is at index 1.
    r.push_back({"read_one", seedInboxes, Call{}, 204, "", [](TestService& s, const Answer&) {
                     auto body = inbox(s, "/notifications?pageSize=2", "tenant_a_admin");
                     EXPECT_EQ(body["unread"], 11);
                     EXPECT_EQ(body["items"][1]["title"], "日报 24");
                     EXPECT_TRUE(body["items"][1]["readAt"].is_string());
                     // Of the 12 unread notices 11 are left, plus the 4 that seedInboxes() put
                     // into other inboxes.
                     EXPECT_EQ(s.count("notices", "read_at IS NULL"), 11 + 4);  // other inboxes untouched
                 },
                 readPath("", "日报 24", "tenant_a_admin")});
    r.push_back({"read_again_keeps_first_time",
                 [](TestService& s) {
                     seedInboxes(s);
                     // Marks the notice as read at 1000 milliseconds after the epoch, a time that
                     // no real request could produce, so an overwritten value would be noticed.
                     s.exec("UPDATE notices SET read_at = 1000 WHERE title = '日报 24'");
                 },
                 Call{}, 204, "", [](TestService& s, const Answer&) {
                     auto body = inbox(s, "/notifications?pageSize=2", "tenant_a_admin");
                     EXPECT_EQ(body["unread"], 11);
                     // 1000 milliseconds are one second, so the stored time is unchanged by the
                     // second marking.
                     EXPECT_EQ(body["items"][1]["readAt"], "1970-01-01T00:00:01.000Z");
                 },
                 readPath("", "日报 24", "tenant_a_admin")});
    // A notice of someone else gets the same 404 as an id that does not exist, so the answer does
    // not give away that it is there.
    r.push_back({"read_other_logins_notice_not_found", seedInboxes, Call{}, 404, "NOT_FOUND", nullptr,
                 readPath("", "库管日报", "tenant_a_admin")});
    r.push_back({"read_other_tenants_notice_not_found", seedInboxes, Call{}, 404, "NOT_FOUND", nullptr,
                 readPath("", "乙公司日报", "tenant_a_admin")});
    // The notice does belong to this login, but to its inbox in the platform, so the path for
    // tenants must not find it.
    r.push_back({"read_platform_notice_through_tenant_path_not_found",
                 [](TestService& s) {
                     seedInboxes(s);
                     s.signIn("staff_in_a", "platform_staff", s.tenantA);
                 },
                 Call{}, 404, "NOT_FOUND", nullptr, readPath("", "平台周报", "staff_in_a")});
    r.push_back({"read_unknown_id", seedInboxes, post("/notifications/nope/actions/read", "tenant_a_admin"), 404,
                 "NOT_FOUND", nullptr});
    r.push_back({"read_one_in_platform", seedInboxes, Call{}, 204, "",
                 [](TestService& s, const Answer&) {
                     EXPECT_EQ(inbox(s, "/saas/notifications", "platform_staff")["unread"], 0);
                     // The 12 unread notices of tenant_a_admin are untouched, and of the four
                     // others only this one was marked, which leaves 3.
                     EXPECT_EQ(s.count("notices", "read_at IS NULL"), 12 + 3);
                 },
                 readPath("/saas", "平台周报", "platform_staff")});
    // Marking everything as read stops at the workspace of the session: the notice of the same
    // login in the platform stays unread, as do the 12 of a colleague in tenant A.
    r.push_back({"read_all_only_this_inbox",
                 [](TestService& s) {
                     seedInboxes(s);
                     s.signIn("staff_in_a", "platform_staff", s.tenantA);
                 },
                 post("/notifications/actions/read-all", "staff_in_a"), 204, "", [](TestService& s, const Answer&) {
                     EXPECT_EQ(inbox(s, "/notifications", "staff_in_a")["unread"], 0);
                     EXPECT_EQ(inbox(s, "/saas/notifications", "platform_staff")["unread"], 1);
                     EXPECT_EQ(inbox(s, "/notifications", "tenant_a_admin")["unread"], 12);
                 }});
    r.push_back({"read_all_in_platform",
                 [](TestService& s) {
                     seedInboxes(s);
                     // The three notices may share a title because this row never looks one up
                     // with idOf().
                     for (int i = 0; i < 3; ++i) addNotice(s, "platform_admin", "", {.title = "平台日报"});
                 },
                 post("/saas/notifications/actions/read-all", "platform_admin"), 204, "", [](TestService& s, const Answer&) {
                     auto body = inbox(s, "/saas/notifications?status=read", "platform_admin");
                     EXPECT_EQ(body["unread"], 0);
                     // The list is filtered to read notices, so a total of 3 shows that all three
                     // were marked.
                     EXPECT_EQ(body["total"], 3);
                     EXPECT_EQ(inbox(s, "/saas/notifications", "platform_staff")["unread"], 1);
                 }});
    return r;
}

}  // namespace

WORKSPACE_TABLE(NotificationsApi);

}  // namespace wb::test::workspace
