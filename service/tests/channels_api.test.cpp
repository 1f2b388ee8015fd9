// Scenario tables for stores: every refusal of the store calls in Chinese with nothing written, what is saved
// for what is sent, the login state through edits, stops and deletes, session import, credentials at rest, and
// the inspection. On both databases.
#include "channels_support.h"

namespace wb::test::stores {
namespace {

// Tables a refused call must leave exactly as they were.
const std::vector<std::string> kWatched = {"stores", "store_session_events", "agent_work", "operation_logs", "platforms"};

// Maps each watched table to its content as text. Callers take one copy before a call and compare
// table by table afterwards, so a failure names the table that changed.
std::map<std::string, std::string> snapshotAll(TestService& s) {
    std::map<std::string, std::string> out;
    for (const auto& t : kWatched) out[t] = s.snapshot(t);
    return out;
}

// Looks for the lead byte of a three-byte UTF-8 character. Lead bytes E3 to E9 span U+3000 to
// U+9FFF, so 店 (E5 BA 97) matches on E5, while ASCII stays below 80 and continuation bytes stay
// within 80 to BF. One match is enough, so a mixed text such as "最多 50 个字" passes and an
// English-only message does not.
bool hasChinese(const std::string& text) {
    // The bytes are read as unsigned char because plain char may be signed, and then E5 would be
    // negative and never fall inside the range.
    for (unsigned char c : text)
        if (c >= 0xE3 && c <= 0xE9) return true;
    // An empty text ends here too, so an answer without a message fails the check in runRefusal.
    return false;
}

// One refused call and the answer it must get. The rows are filled by position, so a new field in
// the middle shifts the values of every row. The name also becomes the suffix of the test name, so
// it has to be unique and made of ASCII letters, digits and underscores, as GoogleTest requires.
struct Refusal {
    std::string name;
    // Runs after the store is made and before the tables are copied, so what it writes is part of
    // the starting state and does not count as a change by the refused call.
    std::function<void(TestService&)> setup;  // may be empty
    std::string method;
    std::string path;  // "{store}": the store the table makes first (enabled, 螃蟹)
    // A null body sends the request without any body, as the DELETE rows do.
    json body;
    int status;
    std::string code;
    // Compared exactly, with a missing key read as "". An empty value here therefore expects an
    // answer that names no field.
    std::string field;
    std::string message;  // "" = any Chinese text
};

// Puts the given settings under "distribution" in an otherwise ordinary store body, so the setting
// under test is the one unusual part of the request.
json withDistribution(json d) { return storeBody({{"distribution", std::move(d)}}); }
// Builds one price range. Prices and markup are texts while the ratio is a number, and an empty
// max means no upper bound. The defaults are accepted values, so a row spells out just the part it
// wants refused.
json band(json min, json max, json ratio = 100, json markup = "0") {
    return json{{"min", min}, {"max", max}, {"ratio", ratio}, {"markup", markup}};
}

// Builds the same rows in the same order on each call. The tests refer to rows by index, so this
// must stay free of anything that varies between calls.
std::vector<Refusal> refusals() {
    const std::string create = "/channel-accounts";
    // runRefusal replaces {store} with the id of the store it has just made.
    const std::string edit = "/channel-accounts/{store}";
    // Limits are probed one step outside: 1441 minutes where 1440 is the maximum, 0 days where 1
    // is the minimum, 51 letters where 50 fit. Errors inside a list carry the position from zero,
    // as in distribution.renovateWindows[0].end, so the caller can mark the exact input.
    std::vector<Refusal> r = {
        // --- the platform ------------------------------------------------------------------------------------
        {"platform_required", nullptr, "POST", create, json{{"storeName", "店"}}, 400, "VALIDATION_FAILED", "channelCode", "请选择平台"},
        {"platform_without_stores", nullptr, "POST", create, storeBody({{"channelCode", "xianyu"}}), 400, "VALIDATION_FAILED",
         "channelCode", "该平台不能接入店铺"},
        {"platform_switched_off", [](TestService& s) { s.exec("UPDATE platforms SET enabled = 0 WHERE code = 'panzhi'"); },
         "POST", create, storeBody({{"channelCode", "panzhi"}}), 409, "CHANNEL_DISABLED", "", "盼之已停用，不能新建店铺"},
        {"platform_never_changes", nullptr, "PATCH", edit, json{{"channelCode", "panzhi"}}, 400, "VALIDATION_FAILED", "channelCode",
         "创建后不可更换平台"},
        {"identity_unknown", nullptr, "POST", create, storeBody({{"accountType", "company"}}), 400, "VALIDATION_FAILED", "accountType", ""},
        // --- texts and contact data --------------------------------------------------------------------------
        {"store_name_over_50", nullptr, "POST", create, storeBody({{"storeName", std::string(51, 'a')}}), 400,
         "VALIDATION_FAILED", "storeName", "最多 50 个字"},
        {"notes_over_1000", nullptr, "PATCH", edit, json{{"notes", std::string(1001, 'n')}}, 400, "VALIDATION_FAILED", "notes",
         "最多 1000 个字"},
        {"login_account_over_100", nullptr, "POST", create, storeBody({{"loginAccount", std::string(101, '1')}}), 400,
         "VALIDATION_FAILED", "loginAccount", "最多 100 个字符"},
        {"password_over_64", nullptr, "PATCH", edit, json{{"password", std::string(65, 'p')}}, 400, "VALIDATION_FAILED", "password",
         "最多 64 个字符"},
        {"seller_phone_short", nullptr, "POST", create, storeBody({{"sellerPhone", "1234"}}), 400, "VALIDATION_FAILED", "sellerPhone",
         "只能包含数字、加号或短横线，5 到 20 位"},
        {"seller_phone_letters", nullptr, "POST", create, storeBody({{"sellerPhone", "138-abc-99"}}), 400, "VALIDATION_FAILED",
         "sellerPhone", "只能包含数字、加号或短横线，5 到 20 位"},
        {"seller_phone_over_20", nullptr, "POST", create, storeBody({{"sellerPhone", std::string(21, '1')}}), 400, "VALIDATION_FAILED",
         "sellerPhone", "只能包含数字、加号或短横线，5 到 20 位"},
        {"qq_leading_zero", nullptr, "POST", create, storeBody({{"contactQq", "01234567"}}), 400, "VALIDATION_FAILED", "contactQq",
         "须为 5 到 12 位数字"},
        {"qq_short", nullptr, "POST", create, storeBody({{"contactQq", "1234"}}), 400, "VALIDATION_FAILED", "contactQq", "须为 5 到 12 位数字"},
        {"qq_over_12", nullptr, "POST", create, storeBody({{"contactQq", "1234567890123"}}), 400, "VALIDATION_FAILED", "contactQq",
         "须为 5 到 12 位数字"},
        {"wechat_space", nullptr, "POST", create, storeBody({{"contactWechat", "wx id 12"}}), 400, "VALIDATION_FAILED", "contactWechat",
         "只能包含字母、数字、下划线或短横线"},
        {"wechat_short", nullptr, "POST", create, storeBody({{"contactWechat", "wx_1"}}), 400, "VALIDATION_FAILED", "contactWechat",
         "5 到 30 位"},
        {"sub_account_chinese", nullptr, "POST", create, storeBody({{"subAccountId", "子账号"}}), 400, "VALIDATION_FAILED", "subAccountId",
         "只能包含字母、数字、下划线或短横线"},
        {"sub_account_over_64", nullptr, "POST", create, storeBody({{"subAccountId", std::string(65, 's')}}), 400, "VALIDATION_FAILED",
         "subAccountId", "只能包含字母、数字、下划线或短横线"},
        // --- distribution settings ---------------------------------------------------------------------------
        {"list_delay_over_1440", nullptr, "POST", create, withDistribution({{"listDelayMinutes", 1441}}), 400, "VALIDATION_FAILED",
         "distribution.listDelayMinutes", "最大 1440"},
        {"list_delay_negative", nullptr, "POST", create, withDistribution({{"listDelayMinutes", -1}}), 400, "VALIDATION_FAILED",
         "distribution.listDelayMinutes", "最小 0"},
        {"interval_not_whole", nullptr, "POST", create, withDistribution({{"intervalSeconds", 1.5}}), 400, "VALIDATION_FAILED",
         "distribution.intervalSeconds", "须为整数"},
        {"interval_over_600", nullptr, "PATCH", edit, json{{"distribution", {{"intervalSeconds", 601}}}}, 400, "VALIDATION_FAILED",
         "distribution.intervalSeconds", "最大 600"},
        {"renovate_days_zero", nullptr, "POST", create, withDistribution({{"renovateAfterDays", 0}}), 400, "VALIDATION_FAILED",
         "distribution.renovateAfterDays", "最小 1"},
        {"renovate_days_over_90", nullptr, "POST", create, withDistribution({{"renovateAfterDays", 91}}), 400, "VALIDATION_FAILED",
         "distribution.renovateAfterDays", "最大 90"},
        {"daily_limit_over_1000", nullptr, "POST", create, withDistribution({{"renovateDailyLimit", 1001}}), 400, "VALIDATION_FAILED",
         "distribution.renovateDailyLimit", "最大 1000"},
        {"ratio_zero", nullptr, "POST", create, withDistribution({{"ratio", 0}}), 400, "VALIDATION_FAILED", "distribution.ratio", "最小 1"},
        {"ratio_text", nullptr, "POST", create, withDistribution({{"ratio", "百"}}), 400, "VALIDATION_FAILED", "distribution.ratio",
         "须为整数"},
        {"push_not_boolean", nullptr, "POST", create, withDistribution({{"pushEnabled", "yes"}}), 400, "VALIDATION_FAILED",
         "distribution.pushEnabled", ""},
        {"markup_three_decimals", nullptr, "POST", create, withDistribution({{"markup", "1.234"}}), 400, "VALIDATION_FAILED",
         "distribution.markup", "须为金额，最多两位小数，可为负数"},
        {"markup_nine_digits", nullptr, "POST", create, withDistribution({{"markup", "123456789"}}), 400, "VALIDATION_FAILED",
         "distribution.markup", "须为金额，最多两位小数，可为负数"},
        {"windows_none", nullptr, "POST", create, withDistribution({{"renovateWindows", json::array()}}), 400, "VALIDATION_FAILED",
         "distribution.renovateWindows", "至少一段"},
        {"window_overnight", nullptr, "POST", create,
         withDistribution({{"renovateWindows", json::array({{{"start", "22:00"}, {"end", "09:00"}}})}}), 400, "VALIDATION_FAILED",
         "distribution.renovateWindows[0].end", "须晚于开始时间"},
        {"window_same_minute", nullptr, "POST", create,
         withDistribution({{"renovateWindows", json::array({{{"start", "09:00"}, {"end", "09:00"}}})}}), 400, "VALIDATION_FAILED",
         "distribution.renovateWindows[0].end", "须晚于开始时间"},
        {"window_hour_24", nullptr, "POST", create,
         withDistribution({{"renovateWindows", json::array({{{"start", "08:00"}, {"end", "24:00"}}})}}), 400, "VALIDATION_FAILED",
         "distribution.renovateWindows[0].end", "格式为 HH:MM"},
        {"window_single_digit_hour", nullptr, "POST", create,
         withDistribution({{"renovateWindows", json::array({{{"start", "9:00"}, {"end", "10:00"}}})}}), 400, "VALIDATION_FAILED",
         "distribution.renovateWindows[0].start", "格式为 HH:MM"},
        {"windows_six", nullptr, "POST", create,
         withDistribution({{"renovateWindows", json::array({{{"start", "01:00"}, {"end", "02:00"}}, {{"start", "03:00"}, {"end", "04:00"}},
                                                            {{"start", "05:00"}, {"end", "06:00"}}, {{"start", "07:00"}, {"end", "08:00"}},
                                                            {{"start", "09:00"}, {"end", "10:00"}}, {{"start", "11:00"}, {"end", "12:00"}}})}}),
         400, "VALIDATION_FAILED", "distribution.renovateWindows", ""},
        {"band_max_equals_min", nullptr, "POST", create, withDistribution({{"priceRanges", json::array({band("100", "100")})}}), 400,
         "VALIDATION_FAILED", "distribution.priceRanges[0].max", "须大于最小价格"},
        {"band_min_negative", nullptr, "POST", create, withDistribution({{"priceRanges", json::array({band("-1", "")})}}), 400,
         "VALIDATION_FAILED", "distribution.priceRanges[0].min", "须为金额，最多两位小数"},
        {"band_ratio_over_1000", nullptr, "POST", create, withDistribution({{"priceRanges", json::array({band("0", "", 1001)})}}), 400,
         "VALIDATION_FAILED", "distribution.priceRanges[0].ratio", "最大 1000"},
        {"band_markup_three_decimals", nullptr, "POST", create,
         withDistribution({{"priceRanges", json::array({band("0", "10", 100, "0.125")})}}), 400, "VALIDATION_FAILED",
         "distribution.priceRanges[0].markup", "须为金额，最多两位小数，可为负数"},
        // --- enabling and deleting ---------------------------------------------------------------------------
        {"enable_on_switched_off_platform",
         [](TestService& s) {
             // The store has to be stopped first, or the call would not be an attempt to enable
             // it. Both switches are set directly in the database, which leaves the queued login
             // work and the events alone.
             s.exec("UPDATE stores SET enabled = 0");
             // The request repeats the store's own platform code. That is not a change of
             // platform, so the expected answer is the 409 about the stopped platform and not the
             // 400 of platform_never_changes.
             s.exec("UPDATE platforms SET enabled = 0 WHERE code = 'pangxie'");
         },
         "PATCH", edit, json{{"channelCode", "pangxie"}, {"enabled", true}, {"notes", ""}}, 409, "CHANNEL_DISABLED", "",
         "螃蟹已停用，不能启用店铺"},
        {"delete_while_enabled", nullptr, "DELETE", edit, nullptr, 409, "STORE_ENABLED", "", "请先停用店铺再删除"},
        {"delete_kept_by_sync_record",
         [](TestService& s) {
             // A finished store sync, as a login machine leaves it, then the store is stopped.
             auto id = s.scalar("SELECT id FROM stores");
             // No WHERE is needed, as the table holds just the store made by runRefusal. It gets a
             // verified login and a platform identity by hand, since a new store starts unverified
             // with neither.
             s.exec("UPDATE stores SET connection_status = 'verified', external_user_id = 'PX1'");
             // Left in the queue, this work would be handed out by the poll below and the count of
             // one item would not hold.
             s.exec("DELETE FROM agent_work");  // the login queued for the new store
             // Queues the sync that the machine picks up below. Its finished record is what later
             // keeps the store from being deleted.
             expectStatus(s, request("POST", "/account-sync/stores/" + id + "/sync", "tenant_a_admin"), 204);
             auto machine = registerMachine(s, "tenant_a_admin", "前台电脑");
             auto items = machine.poll();
             // ASSERT_EQ returns from the enclosing function and so needs one that returns void,
             // which the signature of setup provides. The check also guards items[0] on the next
             // line.
             ASSERT_EQ(items.size(), 1u);
             ASSERT_EQ(machine.finish(items[0]["id"], json{{"ok", true}, {"result", {{"products", json::array()}}}}).status, 204);
             // The store must be stopped, or the delete would be refused with STORE_ENABLED as in
             // the row above and the check for sync records would not be reached.
             expectStatus(s, request("PATCH", "/channel-accounts/" + id, "tenant_a_admin", json{{"enabled", false}}), 200);
         },
         "DELETE", edit, nullptr, 409, "STORE_IN_USE", "", "有上架、任务或同步记录的店铺只能停用"},
        {"edit_unknown_store", nullptr, "PATCH", "/channel-accounts/nosuchstore", json{{"notes", "x"}}, 404, "NOT_FOUND", "", ""},
        {"edit_needs_platforms_manage", nullptr, "PATCH", edit, json{{"notes", "x"}}, 403, "FORBIDDEN", "", ""},
    };
    // The last row is a clerk's call.
    return r;
}

// Refusals of the session import. The fake platform decides by the cookie: sid=stale is refused
// and gives 400, sid=down does not answer and gives 502, and sid=ok-alice is accepted. Rows about
// the name or a switched-off platform use the accepted cookie, so the session itself cannot be the
// cause of the refusal.
std::vector<Refusal> importRefusals() {
    // Starts from a complete import request and lets extra replace single keys. dryRun is false by
    // default, so an import that went through by mistake would write rows and show up in the table
    // comparison as well as in the status.
    auto importBody = [](std::string curl, json extra = json::object()) {
        json b = {{"channelCode", "pangxie"}, {"accountType", "merchant"}, {"curl", std::move(curl)}, {"dryRun", false},
                  {"loginAccount", ""}, {"storeName", "导入店"}};
        // Keys in extra win over the defaults: {"dryRun", true} turns the same request into a dry
        // run and leaves the other keys as they are. extra has to be a JSON object, because key()
        // throws on other kinds of value.
        for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
        return b;
    };
    const std::string path = "/channel-accounts/session-import";
    // import_too_long sends 65537 characters, which is 64 KiB plus one. import_empty sends blanks
    // and a line break instead of "", so text made of white space has to count as empty.
    return {
        {"import_empty", nullptr, "POST", path, importBody("  \n"), 400, "VALIDATION_FAILED", "curl", "请粘贴登录态 cURL"},
        {"import_too_long", nullptr, "POST", path, importBody(std::string(65537, 'c')), 400, "VALIDATION_FAILED", "curl", "内容过长"},
        {"import_not_curl", nullptr, "POST", path, importBody("wget https://pangxie.test/"), 400, "VALIDATION_FAILED", "curl", ""},
        {"import_without_cookie", nullptr, "POST", path, importBody("curl 'https://pangxie.test/api' -H 'accept: */*'"), 400,
         "VALIDATION_FAILED", "curl", "cURL 里没有 Cookie，请复制已登录页面的请求"},
        {"import_refused_by_platform", nullptr, "POST", path, importBody("curl 'https://pangxie.test/api' -H 'cookie: sid=stale'"), 400,
         "VALIDATION_FAILED", "curl", "登录态无效或已过期，请在浏览器重新登录后再复制 cURL"},
        {"import_platform_unreachable", nullptr, "POST", path, importBody("curl 'https://pangxie.test/api' -b 'sid=down'"), 502,
         "PLATFORM_UNAVAILABLE", "", "暂时无法连接螃蟹，请稍后重试"},
        {"import_dry_run_refused_too", nullptr, "POST", path,
         importBody("curl 'https://pangxie.test/api' -H 'cookie: sid=stale'", {{"dryRun", true}}), 400, "VALIDATION_FAILED", "curl", ""},
        {"import_switched_off_platform", [](TestService& s) { s.exec("UPDATE platforms SET enabled = 0 WHERE code = 'pangxie'"); },
         "POST", path, importBody("curl 'https://pangxie.test/api' -b 'sid=ok-alice'"), 409, "CHANNEL_DISABLED", "", ""},
        {"import_store_name_over_50", nullptr, "POST", path,
         importBody("curl 'https://pangxie.test/api' -b 'sid=ok-alice'", {{"storeName", std::string(51, 'x')}}), 400,
         "VALIDATION_FAILED", "storeName", "最多 50 个字"},
    };
}

// The parameter is a database and a row number, not the row itself. The number is looked up in the
// joined list of refusals() followed by importRefusals(), and the test body, the range and the
// name generator must all use that same order.
class StoreRefusals : public ::testing::TestWithParam<std::tuple<Backend, int>> {};

// Runs one row against its own service: make a store, apply the setup, copy the tables, send the
// call, then check status, code, field, message and tables. The copy has to come after the setup
// and before the call, or the setup's own writes would be blamed on the refused call.
void runRefusal(Backend backend, const Refusal& row) {
    // Declared before the service that is given it, so it is destroyed after it.
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, backend, platforms);
    // Made for every row, including those that create or import a store, so the watched tables
    // already hold rows that a wrongly handled call could change.
    auto store = createStore(s);
    // A nullptr in the table gives an empty std::function, which tests as false here. Calling it
    // would throw std::bad_function_call.
    if (row.setup) row.setup(s);
    // A copy, because the row is shared and constant while the path differs with the id of the
    // store made in this run.
    auto path = row.path;
    // 7 is the length of "{store}". In "/channel-accounts/{store}" it is found at position 18 and
    // those seven characters give way to the id. Paths without the placeholder, such as the import
    // path, stay as they are.
    if (auto at = path.find("{store}"); at != std::string::npos) path.replace(at, 7, store);
    auto before = snapshotAll(s);
    // The caller is picked by the row's name, so renaming that row here or in the table alone
    // would send the request as the administrator and the 403 would not come.
    auto as = row.name == "edit_needs_platforms_manage" ? "tenant_a_clerk" : "tenant_a_admin";
    // A null JSON value and no body are different things to the request, so null is turned into
    // nullopt and anything else is sent as JSON.
    auto call = request(row.method, path, as, row.body.is_null() ? std::nullopt : std::optional<json>(row.body));
    auto a = expectStatus(s, call, row.status);
    // value() below throws on anything but an object, so a different answer stops the test here
    // and prints the raw response.
    ASSERT_TRUE(a.body.is_object()) << a.response.body;
    EXPECT_EQ(a.body.value("code", ""), row.code);
    EXPECT_EQ(a.body.value("field", ""), row.field);
    if (!row.message.empty()) EXPECT_EQ(a.body.value("message", ""), row.message);
    // Applies to rows with an empty message too: their wording is left open but it still has to be
    // Chinese.
    EXPECT_TRUE(hasChinese(a.body.value("message", ""))) << a.response.body;
    // Reads each table again and compares the whole text. Because operation_logs and agent_work
    // are among them, a refused call may neither write a log line nor queue work for a login
    // machine.
    for (const auto& [table, rows] : before) EXPECT_EQ(s.snapshot(table), rows) << "a refused call changed " << table;
}

TEST_P(StoreRefusals, RefusedWithItsMessageAndNothingWritten) {
    auto [backend, index] = GetParam();
    // Built once on first use and then shared by all parameters. Import rows follow the others, so
    // index refusals().size() is import_empty.
    static const auto rows = [] {
        auto all = refusals();
        auto more = importRefusals();
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }();
    runRefusal(backend, rows[static_cast<std::size_t>(index)]);
}

// Pairs each row with both databases. Range excludes its upper end, and that end is computed from
// the two tables, so a new row is picked up without a change here and adds one test for each
// database.
INSTANTIATE_TEST_SUITE_P(
    Rows, StoreRefusals,
    ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres),
                       ::testing::Range(0, static_cast<int>(refusals().size() + importRefusals().size()))),
    [](const auto& info) {
        // The name generator needs the rows in the order the test body uses. With another order a
        // test would run one row under the name of another.
        static const auto rows = [] {
            auto all = refusals();
            auto more = importRefusals();
            all.insert(all.end(), more.begin(), more.end());
            return all;
        }();
        // Index 0 on SQLite becomes "Sqlite_platform_required". The prefix keeps the names unique,
        // since each row name occurs once for each database.
        return std::string(std::get<0>(info.param) == Backend::Sqlite ? "Sqlite_" : "Postgres_") +
               rows[static_cast<std::size_t>(std::get<1>(info.param))].name;
    });

// Scenarios that take just the database as parameter. Each test starts its own service and fake
// platform.
class Stores : public ::testing::TestWithParam<Backend> {};

// All cases post to one service, so the stores add up and the queue can be counted against the
// number of cases at the end. Some inputs are quietly adjusted on saving instead of refused, and
// those adjustments are what several of the cases pin down.
TEST_P(Stores, WhatIsSavedForWhatIsSent) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    struct Case {
        const char* name;
        json body;
        // Receives the store as the API shows it. It is called twice, on the answer to the create
        // and on the store read back, so both have to show the same values.
        std::function<void(const json& store)> check;
    };
    const std::vector<Case> cases = {
        {"盼之 offers no personal identity", storeBody({{"channelCode", "panzhi"}, {"accountType", "personal"}}),
         [](const json& st) {
             // The personal identity was sent and accepted with 201, but this platform saves the
             // store as merchant.
             EXPECT_EQ(st["accountType"], "merchant");
             EXPECT_EQ(st["channelName"], "盼之");
         }},
        {"a personal 螃蟹 store has no sub-account", storeBody({{"accountType", "personal"}, {"subAccountId", "sub_01"}}),
         [](const json& st) {
             EXPECT_EQ(st["accountType"], "personal");
             // The sub-account sent with a personal identity is dropped without an error. The next
             // case sends the same value without that identity and it is kept.
             EXPECT_EQ(st["subAccountId"], "");
         }},
        {"a merchant keeps its sub-account", storeBody({{"subAccountId", "sub_01"}}), [](const json& st) { EXPECT_EQ(st["subAccountId"], "sub_01"); }},
        {"without distribution settings none are shown", storeBody(), [](const json& st) { EXPECT_FALSE(st.contains("distribution")); }},
        {"stored keys override the defaults one by one", withDistribution({{"ratio", 120}, {"markup", "-3.5"}}),
         [](const json& st) {
             // Just ratio and markup were sent. The interval of 3, the window from 09:00 to 22:00
             // and the enabled push come from the defaults, which fill in as soon as a store has
             // settings of its own. Without any, as in the case before, the whole block is absent.
             const auto& d = st["distribution"];
             EXPECT_EQ(d["ratio"], 120);
             EXPECT_EQ(d["markup"], "-3.5") << "the markup text is kept as typed";
             EXPECT_EQ(d["intervalSeconds"], 3);
             EXPECT_EQ(d["renovateWindows"], json::array({{{"start", "09:00"}, {"end", "22:00"}}}));
             EXPECT_EQ(d["pushEnabled"], true);
         }},
        {"a band without a maximum has no upper bound",
         withDistribution({{"priceRanges", json::array({band("0", "100", 110, "5"), band("100", "")})}}),
         [](const json& st) {
             // Indexing past the end of a constant JSON array is undefined, so the size is
             // asserted first. The two ranges meet at 100, the maximum of one and the minimum of
             // the next, and that is accepted.
             ASSERT_EQ(st["distribution"]["priceRanges"].size(), 2u);
             EXPECT_EQ(st["distribution"]["priceRanges"][1]["max"], "");
         }},
        {"credentials show only as a mask and a flag",
         storeBody({{"loginAccount", " 13812345678 "}, {"password", "Secret-pass 1"}}),
         [](const json& st) {
             // Blanks around the account are cut before masking: " 13812345678 " becomes
             // 13812345678, of which the first three and last two characters stay visible.
             EXPECT_EQ(st["loginAccountMasked"], "138****78");
             // The flag stands for the password. A store with a login account but no password
             // shows false, as the editing test further down checks.
             EXPECT_EQ(st["credentialBound"], true);
             EXPECT_FALSE(st.contains("loginAccount"));
             EXPECT_FALSE(st.contains("password"));
         }},
        {"a new store starts unverified", storeBody({{"notes", "  备注  "}}),
         [](const json& st) {
             EXPECT_EQ(st["connectionStatus"], "unverified");
             // Blanks at both ends of the notes are cut and the text itself stays.
             EXPECT_EQ(st["notes"], "备注");
             EXPECT_EQ(st["externalUserId"], "");
             EXPECT_EQ(st["credentialBound"], false);
             // Without a login account the mask is empty, not a row of asterisks, so a client can
             // tell that nothing is stored.
             EXPECT_EQ(st["loginAccountMasked"], "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = expectStatus(s, request("POST", "/channel-accounts", "tenant_a_admin", c.body), 201);
        c.check(a.body);
        // Read back in a separate request, so a value that was merely echoed by the create and not
        // saved is noticed.
        c.check(storeById(s, a.body.value("id", "")));
    }
    // Each store asks a login machine to log it in; a stopped one does not.
    EXPECT_EQ(s.count("agent_work", "kind = 'login-store' AND status = 'queued'"), static_cast<long long>(cases.size()));
    // Made after the first count, so the comparison below shows that this one store added nothing.
    createStore(s, "tenant_a_admin", {{"enabled", false}});
    // Counts login work in any status, so the stopped store may not leave a cancelled entry
    // either.
    EXPECT_EQ(s.count("agent_work", "kind = 'login-store'"), static_cast<long long>(cases.size()));
}

// Puts recognisable texts in through both ways of entry, typed credentials and a pasted cURL, and
// then searches the stored rows for them. The second half checks that an encrypted password is
// tied to the store it was saved for.
TEST_P(Stores, CredentialsAndSessionsCannotBeReadFromTheDatabase) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    createStore(s, "tenant_a_admin", {{"loginAccount", "dealer-login-7781"}, {"password", "Pw-Very-Secret-99"}});
    // sid=ok-carol makes the fake platform accept the session, while the trace cookie is just a
    // marker to search for. dryRun is left out, and the import then saves the store.
    auto imported = expectStatus(s, request("POST", "/channel-accounts/session-import", "tenant_a_admin",
                                            json{{"channelCode", "pangxie"}, {"curl", "curl 'https://pangxie.test/' -b 'sid=ok-carol; trace=Cookie-Marker-55'"},
                                                 {"loginAccount", "imported-login-3344"}, {"storeName", "导入店"}}),
                                 201);
    auto dump = s.snapshot("stores");
    for (const char* secret : {"dealer-login-7781", "Pw-Very-Secret-99", "Cookie-Marker-55", "imported-login-3344"})
        EXPECT_EQ(dump.find(secret), std::string::npos) << secret << " is readable in the stores table";
    // The password and the cookie marker are searched for in every table, because a copy could
    // also end up in a work payload, an event or a log line.
    for (const auto& table : s.tables()) {
        auto rows = s.snapshot(table);
        for (const char* secret : {"Pw-Very-Secret-99", "Cookie-Marker-55"})
            EXPECT_EQ(rows.find(secret), std::string::npos) << secret << " found in " << table;
    }
    // A sealed value moved to another store's row does not open there.
    auto other = createStore(s);
    // This test gave a password to the first store alone, so the subquery picks up that value. It
    // is copied byte for byte into the row of a store that was given none.
    s.exec("UPDATE stores SET password_enc = (SELECT password_enc FROM stores WHERE password_enc IS NOT NULL LIMIT 1) WHERE id = '" + other + "'");
    auto machine = registerMachine(s, "tenant_a_admin", "前台电脑");
    for (const auto& item : machine.poll()) {
        // The moved value must be left out of the work item altogether, and the item itself is
        // still handed out. The store the password belongs to gets it decrypted as before, which
        // shows that the key works and that the row makes the difference.
        if (item["payload"]["storeId"] == other) EXPECT_FALSE(item["payload"].contains("password")) << item.dump();
        else EXPECT_EQ(item["payload"].value("password", ""), "Pw-Very-Secret-99");
    }
    // The identity comes from the platform's answer to the session check, here carol for
    // sid=ok-carol.
    EXPECT_EQ(imported.body["externalUserId"], "carol");
}

// Follows one imported store and one ordinary store through edits, stopping and deleting. The
// steps build on each other, and the two event lists at the end record the order in which
// everything happened, so a step added in between also changes those lists.
TEST_P(Stores, EditingStoppingAndDeletingMoveTheLoginAsTheRulesSay) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto imported = expectStatus(s, request("POST", "/channel-accounts/session-import", "tenant_a_admin",
                                            json{{"channelCode", "pangxie"}, {"curl", "curl https://pangxie.test/ -H 'Cookie: sid=ok-alice'"},
                                                 {"storeName", "主店"}}),
                                 201);
    auto id = imported.body["id"].get<std::string>();
    auto path = "/channel-accounts/" + id;
    EXPECT_EQ(storeById(s, id)["connectionStatus"], "verified");
    EXPECT_EQ(storeById(s, id)["externalUserId"], "alice");

    // Settings right after the import keep the login; an empty login account keeps the saved one.
    expectStatus(s, request("PATCH", path, "tenant_a_admin", json{{"channelCode", "pangxie"}, {"notes", "备注"}, {"loginAccount", "acct-1"}}), 200);
    expectStatus(s, request("PATCH", path, "tenant_a_admin", json{{"loginAccount", ""}, {"password", ""}, {"sellerPhone", "+86-1380000"}}), 200);
    auto st = storeById(s, id);
    // Neither the notes, the phone number nor the login account touches the session, so the store
    // stays verified.
    EXPECT_EQ(st["connectionStatus"], "verified");
    // acct-1 is still there after the edit with an empty text. With six characters just the first
    // and last are shown, fewer than the five shown of an eleven-digit phone number.
    EXPECT_EQ(st["loginAccountMasked"], "a****1");
    // An empty password in an edit means no change, and as none was saved before there is still
    // none.
    EXPECT_EQ(st["credentialBound"], false);
    EXPECT_EQ(st["sellerPhone"], "+86-1380000");

    // Another identity needs a new login, and a personal store has no sub-account.
    expectStatus(s, request("PATCH", path, "tenant_a_admin", json{{"subAccountId", "sub_9"}}), 200);
    // The sub-account saved one line above is removed by this change of identity, although the
    // request does not mention it.
    expectStatus(s, request("PATCH", path, "tenant_a_admin", json{{"accountType", "personal"}}), 200);
    st = storeById(s, id);
    EXPECT_EQ(st["connectionStatus"], "unverified");
    EXPECT_EQ(st["subAccountId"], "");
    // Checked in the database because the API shows the status alone: the stored session itself
    // has to be gone.
    EXPECT_EQ(s.count("stores", "id = '" + id + "' AND session_enc IS NULL"), 1);

    // Stopping clears the login and the waiting login work; enabling does not bring it back.
    auto second = createStore(s, "tenant_a_admin", {{"storeName", "二店"}});
    // 'x' is no real session. It just has to be there, so that stopping the store has something to
    // clear. Written directly, it leaves the login queued by the create in place and adds no
    // event.
    s.exec("UPDATE stores SET connection_status = 'verified', session_enc = 'x' WHERE id = '" + second + "'");
    expectStatus(s, request("PATCH", "/channel-accounts/" + second, "tenant_a_admin",
                            json{{"channelCode", "pangxie"}, {"enabled", false}, {"notes", ""}}), 200);
    st = storeById(s, second);
    EXPECT_EQ(st["enabled"], false);
    EXPECT_EQ(st["connectionStatus"], "unverified");
    EXPECT_EQ(s.count("stores", "id = '" + second + "' AND session_enc IS NULL"), 1);
    // The waiting work is kept and marked cancelled instead of being removed, so exactly one such
    // row remains for this store.
    EXPECT_EQ(s.count("agent_work", "subject_id = '" + second + "' AND status = 'cancelled'"), 1);
    expectStatus(s, request("PATCH", "/channel-accounts/" + second, "tenant_a_admin", json{{"enabled", true}}), 200);
    // The session was wiped on stopping, so there is nothing left that enabling could restore and
    // the store needs a new login.
    EXPECT_EQ(storeById(s, second)["connectionStatus"], "unverified");
    EXPECT_EQ(s.count("operation_logs", "summary = '停用店铺「二店」'"), 1);
    EXPECT_EQ(s.count("operation_logs", "summary = '启用店铺「二店」'"), 1);

    // Deleting: only a stopped store; afterwards it is gone from the list and keeps no credentials.
    expectStatus(s, request("PATCH", path, "tenant_a_admin", json{{"enabled", false}, {"password", "pw-1"}}), 200);
    // The edit before stopped the store, without which this would be a 409. It also saved a
    // password, so the delete has both a password and a login account to wipe.
    expectStatus(s, request("DELETE", path, "tenant_a_admin"), 204);
    EXPECT_TRUE(storeById(s, id).is_null());
    // Deleting keeps the row and sets deleted_at, while the encrypted columns are set to NULL.
    EXPECT_EQ(s.count("stores", "id = '" + id + "' AND deleted_at IS NOT NULL AND password_enc IS NULL AND login_account_enc IS NULL"), 1);
    // A second delete finds no store any more and answers 404, so the call does not report success
    // twice.
    expectStatus(s, request("DELETE", path, "tenant_a_admin"), 404);
    // The events outlive the store. There is a single 清除登录 and it comes before 停用: the change of
    // identity had already cleared the login, so stopping found none to clear.
    EXPECT_EQ(events(s, id), (std::vector<std::string>{"新建店铺", "登录保存", "清除登录", "停用", "删除店铺"}));
    // Here stopping itself clears the login, so 停用 comes first and 清除登录 follows it. Enabling adds
    // no login event.
    EXPECT_EQ(events(s, second), (std::vector<std::string>{"新建店铺", "停用", "清除登录", "启用"}));
}

// Sets up three stores of one tenant and one of another, then compares names and totals for each
// query.
TEST_P(Stores, ListFiltersByKeywordAndPlatform) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    createStore(s, "tenant_a_admin", {{"storeName", "螃蟹一店"}, {"notes", "主力店"}});
    createStore(s, "tenant_a_admin", {{"channelCode", "panzhi"}, {"storeName", "盼之店"}});
    // Imported without a store name, so it is listed under "". Its identity u778899 is what the
    // keyword u7788 finds as a part of the text.
    expectStatus(s, request("POST", "/channel-accounts/session-import", "tenant_a_admin",
                            json{{"channelCode", "pangxie"}, {"curl", "curl https://pangxie.test/ -b sid=ok-u778899"}}), 201);
    createStore(s, "tenant_b_admin", {{"storeName", "别家的店"}});
    struct Case {
        std::string query;
        // Compared as an ordered list, so the order of the answer counts too. The empty query
        // expects the order in which the stores were made.
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"", {"螃蟹一店", "盼之店", ""}},
        {"?channelCode=panzhi", {"盼之店"}},
        {"?keyword=%E4%B8%BB%E5%8A%9B", {"螃蟹一店"}},   // 主力: notes
        {"?keyword=u7788", {""}},                        // the platform identity
        {"?keyword=%E7%9B%BC%E4%B9%8B%E5%BA%97", {"盼之店"}},  // 盼之店: the store name
        {"?keyword=%E5%88%AB%E5%AE%B6", {}},             // another tenant's store is not found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto a = expectStatus(s, request("GET", "/channel-accounts" + c.query, "tenant_a_admin"), 200);
        std::vector<std::string> names;
        for (auto& item : a.body["items"]) names.push_back(item["storeName"]);
        EXPECT_EQ(names, c.names);
        // The total counts the matches of the query, not all stores of the tenant, and is 0 when
        // nothing matches.
        EXPECT_EQ(a.body["total"], static_cast<long long>(c.names.size()));
    }
    auto platformsAnswer = expectStatus(s, request("GET", "/platforms", "tenant_a_clerk"), 200);
    // Compares the whole object, so a field added to the platform answer fails here until it is
    // listed. The clerk may read this list although the refusal table shows that editing stores is
    // forbidden to the same user.
    EXPECT_EQ(platformsAnswer.body["items"][0], json({{"id", "pangxie"}, {"code", "pangxie"}, {"name", "螃蟹"}, {"iconUrl", ""},
                                                      {"enabled", true}, {"webUrl", ""}}));
    EXPECT_EQ(platformsAnswer.body["items"][1]["code"], "panzhi");
}

// Sends the same pasted cURL twice, first as a dry run for one platform and then for real for the
// other. The request seen by the fake platform is checked in between, while there is exactly one.
TEST_P(Stores, SessionImportChecksWithThePlatformAndADryRunStoresNothing) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    // Shaped like a request copied from a browser: several lines joined by backslashes, lower-case
    // header names, a header of no interest and a trailing flag. The import has to find the cookie
    // and the token among these.
    const std::string curl =
        "curl 'https://www.pangxie.test/api/user/info' \\\n  -H 'accept: application/json' \\\n"
        "  -H 'cookie: sid=ok-bob; theme=dark' \\\n  -H 'x-auth-token: tok-1' \\\n  --compressed";
    auto before = snapshotAll(s);
    auto dry = expectStatus(s, request("POST", "/channel-accounts/session-import", "tenant_a_admin",
                                       json{{"channelCode", "pangxie"}, {"accountType", "personal"}, {"curl", curl}, {"dryRun", true}}),
                            200);
    // A dry run answers 200 instead of 201 and returns the identity alone, with no store id, as no
    // store exists.
    EXPECT_EQ(dry.body, json({{"externalUserId", "bob"}}));
    for (const auto& [table, rows] : before) EXPECT_EQ(s.snapshot(table), rows) << "a dry run changed " << table;
    // The platform got the session as pasted: its cookie and its own token header, nothing logged in anew.
    auto seen = platforms.requests();
    // A dry run still asks the platform, exactly once. The assertion also protects seen[0].
    ASSERT_EQ(seen.size(), 1u);
    // The address called is the configured one of the platform, not the address in the pasted
    // text. The paste supplies the session, not the place it is sent to.
    EXPECT_EQ(seen[0].url, "http://platforms.test/pangxie/session");
    // The complete cookie line is passed on, including theme=dark, and not just the part that
    // identifies the login.
    EXPECT_EQ(seen[0].headers.at("Cookie"), "sid=ok-bob; theme=dark");
    EXPECT_EQ(seen[0].headers.at("x-auth-token"), "tok-1");

    auto real = expectStatus(s, request("POST", "/channel-accounts/session-import", "tenant_a_admin",
                                        json{{"channelCode", "panzhi"}, {"accountType", "personal"}, {"curl", curl}, {"dryRun", false},
                                             {"loginAccount", "13900001111"}, {"storeName", " 盼之导入店 "}}),
                             201);
    EXPECT_EQ(real.body["externalUserId"], "bob");
    EXPECT_EQ(real.body["storeName"], "盼之导入店");
    EXPECT_EQ(real.body["channelName"], "盼之");
    auto st = storeById(s, real.body["id"]);
    EXPECT_EQ(st["connectionStatus"], "verified");
    // Personal was sent, but as with an ordinary create this platform has merchant stores and the
    // value is adjusted.
    EXPECT_EQ(st["accountType"], "merchant");
    EXPECT_EQ(st["loginAccountMasked"], "139****11");
    EXPECT_EQ(s.count("agent_work"), 0) << "an imported store needs no login machine";
    // The session came with the import, so creating the store and saving its login are recorded
    // together, in this order.
    EXPECT_EQ(events(s, real.body["id"]), (std::vector<std::string>{"新建店铺", "登录保存"}));
}

// Runs the inspection job three times against the same stores: once with a refused session, once
// with a silent platform and once with a login that changes during the check. Before each run
// session_checked_at is set far into the past, as a store checked a moment ago would be skipped.
TEST_P(Stores, TheInspectionMarksRefusedSessionsExpiredAndSaysSo) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    // Imports a store with a working session and returns its id. The part after sid=ok- is the
    // identity by which expire() picks the session to refuse.
    auto importStore = [&](const std::string& cookie, const std::string& name) {
        auto a = expectStatus(s, request("POST", "/channel-accounts/session-import", "tenant_a_admin",
                                         json{{"channelCode", "pangxie"},
                                              {"storeName", name},
                                              {"curl", "curl https://pangxie.test/ -b '" + cookie + "'"}}),
                              201);
        return a.body.value("id", "");
    };
    auto alice = importStore("sid=ok-alice", "艾店");
    auto dave = importStore("sid=ok-dave", "戴店");
    auto stopped = importStore("sid=ok-erin", "停店");
    // Stopping clears the login, so the job has no session to check for this store and must not
    // record an inspection event for it.
    expectStatus(s, request("PATCH", "/channel-accounts/" + stopped, "tenant_a_admin", json{{"enabled", false}}), 200);
    // Checked at import; the round looks at stores not checked within half the interval.
    s.exec("UPDATE stores SET session_checked_at = 1");

    platforms.expire("dave");
    // Runs the job directly, so its results can be checked right after the call without waiting
    // for a schedule.
    ASSERT_TRUE(s.app().runJob("store-session-check"));
    EXPECT_EQ(storeById(s, alice)["connectionStatus"], "verified");
    EXPECT_EQ(storeById(s, dave)["connectionStatus"], "expired");
    // A refused session is removed from the row, not merely marked, so it cannot be used again.
    EXPECT_EQ(s.count("stores", "id = '" + dave + "' AND session_enc IS NULL"), 1);
    EXPECT_EQ(events(s, alice).back(), "巡检有效");
    EXPECT_EQ(events(s, dave).back(), "巡检失效");
    EXPECT_EQ(s.count("store_session_events", "store_id = '" + stopped + "' AND event LIKE '巡检%'"), 0);
    auto todos = expectStatus(s, request("GET", "/workbench/todos", "tenant_a_admin"), 200);
    EXPECT_EQ(todos.body["todos"][0], json({{"key", "storeExpired"}, {"label", "店铺登录失效"}, {"count", 1}, {"path", "/stores"}}));
    // ... and a notice in the inbox of everyone of the tenant who sees the stores page, and no one else.
    auto inbox = expectStatus(s, request("GET", "/notifications", "tenant_a_admin"), 200);
    // One store was lost, so there is one notice. The valid session of alice and the stopped store
    // produce none.
    EXPECT_EQ(inbox.body["unread"], 1);
    ASSERT_EQ(inbox.body["items"].size(), 1u) << inbox.response.body;
    EXPECT_EQ(inbox.body["items"][0]["kind"], "store-session");
    EXPECT_EQ(inbox.body["items"][0]["title"], "店铺登录已失效：戴店");
    // Searches for a part of the text: it has to name the platform, the store and the reason in
    // brackets.
    EXPECT_NE(inbox.body["items"][0]["body"].get<std::string>().find("螃蟹店铺「戴店」的登录已失效（登录已过期）"), std::string::npos)
        << inbox.body["items"][0]["body"];
    for (const auto* other : {"tenant_a_clerk", "tenant_a_nobody", "tenant_b_admin"})
        EXPECT_EQ(expectStatus(s, request("GET", "/notifications", other), 200).body["total"], 0) << other;

    // A platform that does not answer changes no login.
    s.exec("UPDATE stores SET session_checked_at = 1");
    // alice is made invalid and the platform goes silent at the same time. A check that got
    // through would mark the store expired, so staying verified shows that no answer is not taken
    // as a refusal.
    platforms.expire("alice");
    platforms.down = true;
    ASSERT_TRUE(s.app().runJob("store-session-check"));
    EXPECT_EQ(storeById(s, alice)["connectionStatus"], "verified");
    // The attempt is still recorded, as unknown, which tells it apart from an inspection that
    // found the login valid.
    EXPECT_EQ(events(s, alice).back(), "巡检未知");

    // A login renewed while it was being checked is not undone by that check.
    s.exec("UPDATE stores SET session_checked_at = 1");
    platforms.down = false;
    // Raises the row's version while the platform is being asked, as a renewed login would. The
    // platform now answers and refuses alice, but that verdict belongs to the older version, so
    // the status stays and the event says unknown.
    platforms.duringCheck = [&] { s.exec("UPDATE stores SET version = version + 1 WHERE id = '" + alice + "'"); };
    ASSERT_TRUE(s.app().runJob("store-session-check"));
    EXPECT_EQ(storeById(s, alice)["connectionStatus"], "verified");
    EXPECT_EQ(events(s, alice).back(), "巡检未知");
    EXPECT_EQ(s.count("notices", "kind = 'store-session'"), 1) << "one notice for the one store that was lost";
}

// Takes one store through the life of a login on a machine: handed out, refused result, success, a
// second attempt that fails, loss, new login, refresh and stop. Each step relies on the state left
// by the one before.
TEST_P(Stores, AStoreLoginHandedToAMachineGoesConnectingThenVerified) {
    FakePlatforms platforms;
    START_SERVICE_OR_SKIP(s, GetParam(), platforms);
    auto id = createStore(s, "tenant_a_admin", {{"storeName", "机器登录店"}, {"loginAccount", "shop-login-1"}, {"password", "pw-Shop-1"}});
    auto machine = registerMachine(s, "tenant_a_admin", "前台电脑");
    auto items = machine.poll();
    ASSERT_EQ(items.size(), 1u);
    // A reference into items, which therefore has to stay alive and unchanged while payload is
    // read.
    const auto& payload = items[0]["payload"];
    EXPECT_EQ(payload["storeId"], id);
    EXPECT_EQ(payload["loginAccount"], "shop-login-1");
    EXPECT_EQ(payload["password"], "pw-Shop-1");
    // Handing the work out is what moves the store to connecting. The machine has not reported
    // anything yet.
    EXPECT_EQ(storeById(s, id)["connectionStatus"], "connecting");
    // Handing out the credentials is on record, the credentials themselves are not.
    EXPECT_EQ(s.count("operation_logs", "summary = '向登录机「前台电脑」下发店铺「机器登录店」的登录凭据'"), 1);
    EXPECT_EQ(s.count("operation_logs", "summary LIKE '%pw-Shop-1%' OR summary LIKE '%shop-login-1%'"), 0);
    auto workId = items[0]["id"].get<std::string>();

    // A result without a session is refused and changes nothing.
    auto bad = machine.finish(workId, json{{"ok", true}, {"result", {{"externalUserId", "u-1"}}}});
    EXPECT_EQ(bad.status, 400) << bad.response.body;
    // The field is the path inside the request, so the machine can tell which part of its result
    // was missing.
    EXPECT_EQ(bad.body.value("field", ""), "result.session");
    EXPECT_EQ(storeById(s, id)["connectionStatus"], "connecting");

    // The refused result did not use up the work: the same id can be finished again, now with a
    // session.
    auto ok = machine.finish(workId, json{{"ok", true}, {"result", {{"externalUserId", "u-1"}, {"session", {{"cookie", "sid=ok-u-1"}}}}}});
    EXPECT_EQ(ok.status, 204) << ok.response.body;
    auto st = storeById(s, id);
    EXPECT_EQ(st["connectionStatus"], "verified");
    EXPECT_EQ(st["externalUserId"], "u-1");
    // The refused result left no event. Just the accepted one counts as a saved login.
    EXPECT_EQ(events(s, id), (std::vector<std::string>{"新建店铺", "登录保存"}));
    // The event of the login names the machine that did it, while the event of the create carries
    // no machine name.
    EXPECT_EQ(s.count("store_session_events", "store_id = '" + id + "' AND agent_name = '前台电脑'"), 1);

    // The machine's own store page, and a login started there: it fails, and a working login would have stayed.
    auto page = machine.call("GET", "/agent/stores");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body["items"][0]["connectionStatus"], "verified");
    EXPECT_FALSE(page.body["items"][0].contains("password"));
    // A login started from the machine itself answers with its work item, whose id is needed to
    // finish it below.
    auto started = machine.call("POST", "/agent/stores/" + id + "/login");
    ASSERT_EQ(started.status, 200) << started.response.body;
    auto other = registerMachine(s, "tenant_a_admin", "后台电脑");
    // The first machine still has its login open, so a second one is turned away with STORE_BUSY.
    // Two machines logging in to the same store at once are ruled out this way.
    auto busy = other.call("POST", "/agent/stores/" + id + "/login");
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(busy.body.value("code", ""), "STORE_BUSY");
    EXPECT_EQ(storeById(s, id)["connectionStatus"], "connecting");
    EXPECT_EQ(machine.finish(started.body["id"], json{{"ok", false}, {"error", "验证码错误"}}).status, 204);
    // A failed attempt puts the store back to verified, because the session saved earlier was not
    // touched by starting a new login.
    EXPECT_EQ(storeById(s, id)["connectionStatus"], "verified");

    // The machine finds the platform refuses the session: expired; a refresh then is refused.
    EXPECT_EQ(machine.call("POST", "/agent/stores/" + id + "/session", json{{"state", "lost"}, {"message", "平台要求重新登录"}}).status, 204);
    EXPECT_EQ(storeById(s, id)["connectionStatus"], "expired");
    // Loss reported by a machine has its own event, distinct from 巡检失效, which the inspection job
    // writes.
    EXPECT_EQ(events(s, id).back(), "登录失效");
    EXPECT_EQ(s.count("notices", "kind = 'store-session' AND body LIKE '%平台要求重新登录%'"), 1);
    // A refresh replaces the session of a working login and cannot revive an expired one, even
    // with a new cookie. That takes a complete login, as done next.
    EXPECT_EQ(machine.call("POST", "/agent/stores/" + id + "/session", json{{"state", "refreshed"}, {"session", {{"cookie", "sid=1"}}}}).status,
              409);
    // A second login of the same store is an update, not a first save.
    auto relogin = machine.call("POST", "/agent/stores/" + id + "/login");
    ASSERT_EQ(relogin.status, 200);
    machine.finish(relogin.body["id"], json{{"ok", true}, {"result", {{"externalUserId", "u-1"}, {"session", {{"cookie", "sid=ok-u-1b"}}}}}});
    EXPECT_EQ(events(s, id).back(), "登录更新");
    // The same kind of refresh that got 409 above is accepted now, because the new login made the
    // store verified again.
    EXPECT_EQ(machine.call("POST", "/agent/stores/" + id + "/session", json{{"state", "refreshed"}, {"session", {{"cookie", "sid=ok-u-1c"}}}}).status,
              204);
    EXPECT_EQ(events(s, id).back(), "Cookie 刷新");

    // A stopped store is not logged in.
    expectStatus(s, request("PATCH", "/channel-accounts/" + id, "tenant_a_admin", json{{"enabled", false}}), 200);
    // The machine had been allowed to log in to this store until now, so the 409 comes from the
    // stop.
    EXPECT_EQ(machine.call("POST", "/agent/stores/" + id + "/login").status, 409);
}

// Runs each scenario above once for each database, with the database as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Backends, Stores, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::stores
