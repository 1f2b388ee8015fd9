// Text that one database takes and the other does not: NUL (PostgreSQL's text cannot hold it, SQLite keeps it)
// and bytes that are not UTF-8 (PostgreSQL refuses them, SQLite stores them). Every way such text comes in is
// refused with the same Chinese 400 on both databases; what the service only records is made storable. Also the
// case folding of searches and a few number and length edges. Each row on a fresh service, on both databases.
#include <gtest/gtest.h>

#include <functional>

#include "support/test_service.h"
#include "tools/encoding.h"

namespace wb::test {
namespace {

using json = nlohmann::json;

// One case of the table, run by TextInput below. An empty code, field or message means that part
// of the answer is not compared; status is compared for each row.
struct Row {
    std::string name;
    // Runs after seedCast() and before the request; it gets the row's own copy of the call and may
    // change it.
    std::function<void(TestService&, Call&)> setup;
    Call call;
    int status;
    std::string code;
    std::string field;    // the field a 400 names
    std::string message;  // expected message (exact), when it matters
    // Called without a test for emptiness, so a row with nothing more to check passes a do-nothing
    // lambda; an empty std::function would throw.
    std::function<void(TestService&, const Answer&)> check;
};

json login(const std::string& username, const std::string& password = TestService::kPassword) {
    return {{"username", username}, {"password", password}, {"rememberAccount", false}, {"client", "web"}};
}

// The username is fixed, which works because each row registers on a fresh service.
json company(const std::string& name, const std::string& password = "Dealer-pass-1") {
    return {{"companyName", name}, {"contactName", "联系人"}, {"phone", "13800000000"}, {"username", "newdealer"}, {"password", password}};
}

Call call(const std::string& method, const std::string& path, const std::string& as = "") {
    Call c;
    c.method = method;
    c.path = path;
    c.as = as;
    return c;
}
Call encrypted(Call c, json body) {
    c.encrypted = std::move(body);
    return c;
}
Call withHeader(Call c, const std::string& name, const std::string& value) {
    c.headers[name] = value;
    return c;
}

// Encodes byte by byte, so one Chinese character becomes three escapes: "通" gives %E9%80%9A. The
// loop variable is unsigned because isalnum() and the shift below need a value of 0..255, not a
// negative char.
std::string percent(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first, then low: 0xE9 gives index 14, "E", then index 9, "9".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The length is given because a string built from the bare literal would end at the NUL and be
// empty.
const std::string kNul("\0", 1);

// Overwrites the whole stored profile value, not just the flag. The Call parameter is there only
// to fit Row::setup.
void openRegistration(TestService& s, Call&) {
    s.exec("UPDATE settings SET value = '{\"name\":\"澄星号商工作台\",\"registrationOpen\":true}' WHERE name = 'platform_profile'");
}

// The tenant search finds a tenant renamed to `name` when searching for `term`, or finds nothing.
Row search(const std::string& rowName, const std::string& name, const std::string& term, bool found) {
    // Both lambdas capture by value, since they run long after this function has returned.
    return {rowName,
            [name](TestService& s, Call&) { s.exec("UPDATE tenants SET name = '" + name + "' WHERE id = '" + s.tenantB + "'"); },
            call("GET", "/saas/search?q=" + percent(term), "platform_admin"), 200, "", "", "",
            [name, found](TestService& s, const Answer& a) {
                const auto& items = a.body["tenants"]["items"];
                bool hit = false;
                // Id and label must both match, so other tenants in the result neither satisfy a
                // row that expects a hit nor break one that expects none.
                for (const auto& i : items) hit = hit || (i["id"] == s.tenantB && i["label"] == name);
                EXPECT_EQ(hit, found) << a.response.body;
            }};
}

// Params hold positions in this list and it is built more than once, so each call must give the
// same rows in the same order.
std::vector<Row> rows() {
    auto none = [](TestService&, Call&) {};
    auto nothing = [](TestService&, const Answer&) {};
    // Sessions whose agent is 'test' are left out of the count; one opened under another agent
    // makes it nonzero.
    auto noNewSession = [](TestService& s, const Answer&) { EXPECT_EQ(s.count("sessions", "user_agent <> 'test'"), 0); };
    // 3 is the number of tenants present after seedCast(); a change to the cast has to be followed
    // here.
    auto noNewTenant = [](TestService& s, const Answer&) { EXPECT_EQ(s.count("tenants"), 3); };
    std::vector<Row> r;

    // --- path parameters ----------------------------------------------------------------------------------------
    for (auto [name, id] : std::vector<std::pair<std::string, std::string>>{
             {"path_id_not_utf8", "%ff"}, {"path_id_overlong_slash", "%c0%af"}, {"path_id_nul", "abc%00def"}, {"path_id_lone_surrogate", "%ed%a0%80"}})
        r.push_back({name, none, call("POST", "/notifications/" + id + "/actions/read", "tenant_a_admin"), 400,
                     "VALIDATION_FAILED", "id", "", nothing});
    // The counterpart of the rows above: a non-ASCII id that is valid UTF-8 passes the text check
    // and fails only because no such notification exists.
    r.push_back({"path_id_chinese_is_text", none, call("POST", "/notifications/" + percent("通知") + "/actions/read", "tenant_a_admin"),
                 404, "NOT_FOUND", "", "", nothing});

    // --- headers that are stored -------------------------------------------------------------------------------
    r.push_back({"user_agent_not_utf8", none, withHeader(encrypted(call("POST", "/auth/login"), login("tenant_a_admin")), "User-Agent", "Mozilla/5.0 \xff\xfe"),
                 400, "VALIDATION_FAILED", "User-Agent", "", noNewSession});
    r.push_back({"user_agent_nul", none, withHeader(encrypted(call("POST", "/auth/login"), login("tenant_a_admin")), "User-Agent", "Mozilla" + kNul + "x"),
                 400, "VALIDATION_FAILED", "User-Agent", "", noNewSession});
    r.push_back({"user_agent_long_chinese_is_kept_whole", none,
                 withHeader(encrypted(call("POST", "/auth/login"), login("tenant_a_admin")), "User-Agent", [] {
                     std::string ua;
                     for (int i = 0; i < 250; ++i) ua += "浏";  // 750 bytes: cut inside a character it would not be UTF-8
                     return ua;
                 }()),
                 204, "", "", "", [](TestService& s, const Answer&) {
                     // The session just opened is told apart by its agent not being 'test'.
                     auto stored = s.scalar("SELECT user_agent FROM sessions WHERE user_agent <> 'test'");
                     EXPECT_TRUE(tools::isValidUtf8(stored));
                     EXPECT_LE(stored.size(), 500u);
                     // Each character takes 3 bytes, so a whole number of them must remain. With
                     // the bounds around this line only 495 and 498 bytes pass; a plain cut at 500
                     // would leave 2 stray bytes.
                     EXPECT_EQ(stored.size() % 3, 0u);
                     EXPECT_GE(stored.size(), 495u);
                 }});

    // --- bodies: a NUL is never cut silently ---------------------------------------------------------------------
    r.push_back({"nul_in_username_never_signs_in", none, encrypted(call("POST", "/auth/login"), login("tenant_a_admin" + kNul + "anything")),
                 400, "VALIDATION_FAILED", "username", "", noNewSession});
    // The part before the NUL is the right password, so code that stopped reading there would sign
    // the user in.
    r.push_back({"nul_in_password", none, encrypted(call("POST", "/auth/login"), login("tenant_a_admin", TestService::kPassword + kNul + "x")),
                 400, "VALIDATION_FAILED", "password", "", noNewSession});
    r.push_back({"nul_in_company_name", openRegistration, encrypted(call("POST", "/public/register"), company("星河" + kNul + "尾巴")),
                 400, "VALIDATION_FAILED", "companyName", "", noNewTenant});
    r.push_back({"not_utf8_in_query", none, call("GET", "/notifications?status=%ff", "tenant_a_admin"), 400, "VALIDATION_FAILED", "", "", nothing});

    // --- lengths and numbers ------------------------------------------------------------------------------------
    r.push_back({"registration_password_counts_bytes", openRegistration,
                 encrypted(call("POST", "/public/register"), company("字节公司", [] {
                     // Counted in characters, 30 would be under the limit of 72; only a count of
                     // bytes refuses it.
                     std::string p;
                     for (int i = 0; i < 30; ++i) p += "密";  // 30 characters, 90 bytes
                     return p;
                 }())),
                 400, "VALIDATION_FAILED", "password", "密码最多 72 位（一个汉字按 3 位计）", noNewTenant});
    r.push_back({"limit_beyond_int64", none, [] {
                     auto c = call("PUT", "/saas/recent-navigation-settings", "platform_admin");
                     // This is 2^63, one above the largest int64. Wrapped into an int64 it would
                     // turn negative and could not earn the "at most 50" message expected below.
                     // Raw text keeps the digits exact.
                     c.rawBody = R"({"limit":9223372036854775808})";
                     c.contentType = "application/json";
                     return c;
                 }(),
                 400, "VALIDATION_FAILED", "limit", "最多 50 条", nothing});
    r.push_back({"limit_far_below_int64", none, [] {
                     auto c = call("PUT", "/saas/recent-navigation-settings", "platform_admin");
                     // One below the smallest int64. A json value could hold it only as a double,
                     // rounded to -2^63, so the body is written by hand.
                     c.rawBody = R"({"limit":-9223372036854775809})";
                     c.contentType = "application/json";
                     return c;
                 }(),
                 400, "VALIDATION_FAILED", "limit", "", nothing});

    // --- case folding of searches: ASCII letters only, the same on both databases --------------------------------
    r.push_back(search("search_exact_latin_with_umlaut", "ÄBC公司", "ÄBC公司", true));
    r.push_back(search("search_exact_greek", "Ωmega公司", "Ωmega公司", true));
    r.push_back(search("search_exact_full_width", "ＡＢＣ公司", "ＡＢＣ公司", true));
    r.push_back(search("search_ascii_case_folded", "ABC公司", "abc公司", true));
    // "Ä" is the same on both sides and only "BC" against "bc" needs folding.
    r.push_back(search("search_ascii_part_of_umlaut_name_folded", "ÄBC公司", "Äbc公司", true));
    // Here the ASCII letters agree and only "ä" against "Ä" differs, so a hit would mean folding
    // beyond ASCII.
    r.push_back(search("search_non_ascii_case_not_folded", "ÄBC公司", "äBC公司", false));
    return r;
}

bool hasChinese(const std::string& s) {
    // Written as i + 2 < size because size() - 2 would wrap around for texts shorter than two
    // bytes.
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        // Where char is signed these bytes are negative and would never reach 0xE3.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xE3 && c <= 0xE9) return true;  // U+3400..U+9FFF
    }
    return false;
}

// Carries the row's position instead of the row itself, which keeps gtest's parameter small and
// printable.
struct Param {
    Backend backend;
    std::size_t row;
};
// gtest finds this by argument-dependent lookup and uses it to print the parameter.
void PrintTo(const Param& p, std::ostream* os) { *os << backendName(p.backend) << " row " << p.row; }

class TextInput : public ::testing::TestWithParam<Param> {};

TEST_P(TextInput, Row) {
    static const auto table = rows();
    const auto& row = table[GetParam().row];
    std::unique_ptr<TestService> service;
    try {
        service = std::make_unique<TestService>(GetParam().backend);
    } catch (const std::runtime_error& e) {
        // Only a message that starts with "skip:" skips the test; another runtime_error fails it.
        // Both macros return, so service is set from here on.
        if (std::string(e.what()).rfind("skip:", 0) == 0) GTEST_SKIP() << e.what();
        FAIL() << e.what();
    }
    auto& s = *service;
    s.seedCast();
    // Copied because the table is static and const, while setup may alter the call.
    Call c = row.call;
    if (row.setup) row.setup(s, c);
    auto a = s.call(c);
    // Stops the test on a wrong status, so the row's check never reads an answer of another kind.
    ASSERT_EQ(a.status, row.status) << a.response.body;
    if (!row.code.empty()) {
        EXPECT_EQ(a.body.value("code", ""), row.code) << a.response.body;
        EXPECT_TRUE(hasChinese(a.body.value("message", ""))) << a.response.body;
    }
    if (!row.field.empty()) {
        EXPECT_EQ(a.body.value("field", ""), row.field) << a.response.body;
    }
    if (!row.message.empty()) {
        EXPECT_EQ(a.body.value("message", ""), row.message);
    }
    row.check(s, a);
}

std::vector<Param> allParams() {
    std::vector<Param> out;
    auto n = rows().size();
    for (auto b : {Backend::Sqlite, Backend::Postgres})
        for (std::size_t i = 0; i < n; ++i) out.push_back({b, i});
    return out;
}

// gtest needs unique names made of ASCII letters, digits and underscores, so row names must keep
// to that; path_id_nul becomes the backend's name followed by _path_id_nul.
INSTANTIATE_TEST_SUITE_P(Scenarios, TextInput, ::testing::ValuesIn(allParams()), [](const auto& info) {
    static const auto table = rows();
    return std::string(backendName(info.param.backend)) + "_" + table[info.param.row].name;
});

}  // namespace
}  // namespace wb::test
