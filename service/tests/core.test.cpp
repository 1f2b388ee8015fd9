// Pure parts of the service: permission rules, routing, static file lookup, encodings, migrations.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/access_rule.h"
#include "core/router.h"
#include "platform/permissions.h"
#include "storage/migrations.h"
#include "tools/crypto.h"
#include "tools/encoding.h"
#include "tools/password.h"
#include "web/static_files.h"

namespace wb {
namespace {

// The permission test, held to the case table the client's tests read too, so both sides apply one rule.
TEST(Permissions, SharedCaseTable) {
    // A fixture that cannot be opened does not pass unnoticed: the stream yields nothing and parse
    // throws on empty input, which fails the test.
    std::ifstream in(std::string(WB_TEST_FIXTURES) + "/permission-cases.json");
    auto cases = nlohmann::json::parse(in);
    // The expectations sit in a loop, so an emptied table would pass without checking anything;
    // the size check rules that out.
    ASSERT_GT(cases.size(), 20u);
    for (const auto& c : cases) {
        const auto& identity = c["identity"];
        // The view keeps only a pointer to this set, so the set has to outlive the call to holds.
        // A new one per case keeps keys from leaking into the next.
        std::set<std::string> keys;
        access::IdentityView view;
        view.isAdmin = identity.value("isAdmin", false);
        view.isSuperAdmin = identity.value("isSuperAdmin", false);
        // The client treats an identity without a workspace as the platform's exactly when it is a super admin.
        view.platform = identity.contains("workspace") ? identity["workspace"] == "platform" : view.isSuperAdmin;
        // The identity is const here, and operator[] on a const json must not be given a missing
        // key, hence contains first. Comparing with true also turns null into false.
        view.catalogLocked = identity.contains("catalogLocked") && identity["catalogLocked"] == true;
        view.signedIn = !identity.value("username", std::string()).empty();
        view.roles = identity.value("roles", std::vector<std::string>{});
        // A case without a permission list leaves the pointer at its default, which is a different
        // input from an empty list, where it points at an empty set.
        if (identity.contains("permissions")) {
            for (const auto& k : identity["permissions"]) keys.insert(k.get<std::string>());
            view.permissions = &keys;
        }
        EXPECT_EQ(access::holds(view, c["key"].get<std::string>()), c["held"].get<bool>()) << c["name"].get<std::string>();
    }
}

TEST(Permissions, EffectiveKeysStayInsideTheTenantScope) {
    std::set<std::string> scope = {"account.view", "account.edit", "dashboard.view"};
    // An administrator holds the whole scope without any grants, plus five keys the scope does not
    // name: three views and the two manage keys.
    auto admin = permissions::tenantEffective(scope, true, {});
    EXPECT_EQ(admin, (std::set<std::string>{"account.edit", "account.view", "attributes.view", "dashboard.view",
                                            "game-servers.view", "games.view", "roles.manage", "users.manage"}));
    // Grants are cut down to the scope: account.edit is in both, while account.export and the
    // platform key are outside it and vanish.
    auto clerk = permissions::tenantEffective(scope, false, {"account.edit", "account.export", "platform.tenants.view"});
    EXPECT_EQ(clerk, (std::set<std::string>{"account.edit"}));
    // A dashboard without the account list is dropped rather than shown half-working.
    EXPECT_TRUE(permissions::tenantEffective({"dashboard.view"}, false, {"dashboard.view"}).empty());
    // Normalising a scope repairs it instead of dropping the dashboard: account.view is added for
    // dashboard.view, while users.manage and the unknown key are removed.
    EXPECT_EQ(permissions::normaliseTenantScope({"dashboard.view", "users.manage", "nonsense"}),
              (std::set<std::string>{"account.view", "dashboard.view"}));
}

TEST(Permissions, PlatformManagementImpliesView) {
    // The manage key brings platform.tenants.view and the password reset brings
    // platform.users.view, though neither was granted. The tenant key account.view does not
    // survive on the platform side.
    auto held = permissions::platformEffective(false, {"platform.tenants.manage", "platform.users.reset-password",
                                                       "platform.tenant.enter", "account.view"});
    EXPECT_EQ(held, (std::set<std::string>{"platform.tenant.enter", "platform.tenants.manage", "platform.tenants.view",
                                           "platform.users.reset-password", "platform.users.view"}));
}

TEST(Permissions, ScopeCatalogLeavesOutAdministratorAbilities) {
    auto text = permissions::tenantCatalogJson(true).dump();
    EXPECT_EQ(text.find("users.manage"), std::string::npos);
    EXPECT_EQ(text.find("roles.manage"), std::string::npos);
    // The counter-check: with the flag off the same search does find roles.manage, so its absence
    // above is not due to a different spelling in the catalogue.
    EXPECT_NE(permissions::tenantCatalogJson(false).dump().find("roles.manage"), std::string::npos);
}

TEST(Router, MatchesLiteralsBeforeParametersAndReportsMethods) {
    Router r;
    auto h = [](RequestContext&) { return Reply(); };
    RouteRules open{.access = Access::Public};
    // The parameter route is bound before the literal one, so the match below shows that the
    // literal wins by being literal and not by being registered first.
    r.get("/saas/tenants/{id}", open, h);
    r.get("/saas/tenants/actions", open, h);
    r.post("/saas/tenants/{id}/delete", open, h);
    auto m = r.match("GET", "/saas/tenants/actions");
    ASSERT_TRUE(m.route);
    EXPECT_EQ(m.route->pattern, "/saas/tenants/actions");
    // The path is split before it is decoded. Decoding first would turn t%2F1 into two segments,
    // and no GET route here has that shape.
    m = r.match("GET", "/saas/tenants/t%2F1");
    ASSERT_TRUE(m.route);
    EXPECT_EQ(m.params["id"], "t/1");
    // The path is known but only under POST, so there is no route, yet allowedMethods is filled;
    // that tells a wrong method from an unknown path.
    m = r.match("GET", "/saas/tenants/x/delete");
    EXPECT_FALSE(m.route);
    EXPECT_EQ(m.allowedMethods, std::vector<std::string>{"POST"});
    EXPECT_FALSE(r.match("GET", "/saas//tenants").route);
    EXPECT_FALSE(r.match("GET", "/saas/tenants").route);
    // Parameter names do not make patterns distinct: {other} would match the same paths as {id},
    // so the second binding is refused.
    EXPECT_THROW(r.get("/saas/tenants/{other}", open, h), std::logic_error);
    EXPECT_EQ(r.match("HEAD", "/saas/tenants/actions").route->pattern, "/saas/tenants/actions");
}

// A route must say who may call it, in keys that exist: the mistakes fail when the routes are bound, at start.
TEST(Router, RefusesRoutesWithoutOrWithUnknownPermissions) {
    Router r([](std::string_view key) { return permissions::isKnownKey(key); });
    auto h = [](RequestContext&) { return Reply(); };
    EXPECT_THROW(r.get("/games", {.access = Access::Tenant}, h), std::logic_error);
    EXPECT_THROW(r.get("/games", {.access = Access::Platform}, h), std::logic_error);
    // The misspelling is deliberate. Below it, one unknown key inside anyOf is enough to refuse
    // the route even though games.view exists.
    EXPECT_THROW(r.get("/games", {.access = Access::Tenant, .permission = "games.veiw"}, h), std::logic_error);
    EXPECT_THROW(r.get("/games", {.access = Access::Tenant, .permission = Permission::anyOf({"games.view", "nope"})}, h),
                 std::logic_error);
    EXPECT_THROW(r.get("/open", {.access = Access::Public, .permission = "games.view"}, h), std::logic_error);
    // This also shows that the refused attempts on /games left nothing behind, since a pattern
    // bound twice is refused.
    EXPECT_NO_THROW(r.get("/games", {.access = Access::Tenant, .permission = "games.view"}, h));
    // A route open to every tenant user has to say so with everyone(); leaving the permission out
    // was refused above.
    EXPECT_NO_THROW(r.get("/mine", {.access = Access::Tenant, .permission = Permission::everyone()}, h));
    EXPECT_NO_THROW(r.get("/saas/defaults", {.access = Access::Platform, .permission = Permission::superAdmin()}, h));
}

class StaticLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time from sharing a
        // tree or deleting each other's.
        root = std::filesystem::temp_directory_path() / ("wb-web-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "assets");
        std::filesystem::create_directories(root / "docs");
        std::filesystem::create_directories(root / "m");
        for (auto f : {"index.html", "about.html", "assets/app.js", "docs/index.html", "m/a b.txt"})
            std::ofstream(root / f) << f;
        // A real file just outside the root gives the climbing paths something to hit. Without it
        // they would fall back to index.html even if the lookup did leave the folder.
        std::ofstream(std::filesystem::temp_directory_path() / "wb-outside.txt") << "secret";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // The answer is given relative to the root with forward slashes, so a lookup that escaped
    // would show up as ../wb-outside.txt and not match.
    std::string lookup(const std::string& path) {
        auto found = web::resolve(root, path);
        return found ? found->lexically_relative(root).generic_string() : "<none>";
    }
    std::filesystem::path root;
};

TEST_F(StaticLookup, FollowsTheLookupOrderAndNeverLeavesTheFolder) {
    // Whatever names no file, page or folder index gets the root index.html, and so do malformed
    // escapes and climbing paths. For example, /assets/..%2F..%2Fwb-outside.txt decodes to
    // assets/../../wb-outside.txt: the first .. returns to the root, the second leaves it.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/assets/app.js", "assets/app.js"},
        {"/about", "about.html"},
        {"/docs", "docs/index.html"},
        {"/login", "index.html"},
        {"/m/upload/abc", "index.html"},
        {"/m/a%20b.txt", "m/a b.txt"},
        {"/assets", "index.html"},  // a folder without index.html is not a file
        {"/../wb-outside.txt", "index.html"},
        {"/%2e%2e/wb-outside.txt", "index.html"},
        {"/assets/..%2F..%2Fwb-outside.txt", "index.html"},
        {"/%00", "index.html"},
        {"/bad%zzescape", "index.html"},
    };
    for (auto& [path, want] : cases) EXPECT_EQ(lookup(path), want) << path;
    EXPECT_EQ(web::contentType("x/app.JS"), "text/javascript; charset=utf-8");
}

TEST_F(StaticLookup, EveryFileAnswerForbidsFramingByOtherSites) {
    web::StaticFiles files(root);
    // /login has no file of its own and is answered with the root index.html, so the fallback must
    // carry the headers as well as direct hits.
    for (std::string path : {"/", "/login", "/assets/app.js", "/docs"}) {
        http::Request request;
        request.method = "GET";
        request.path = path;
        auto answer = files.serve(request);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->header("Content-Security-Policy"), "frame-ancestors 'self'") << path;
        EXPECT_EQ(answer->header("X-Frame-Options"), "SAMEORIGIN") << path;
    }
}

TEST(Encoding, Base64urlRoundTripAndStrictness) {
    // Lengths 0 to 6 cover each remainder modulo three. The last string is given its length
    // because it starts with a NUL, at which a plain literal would end.
    for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)})
        EXPECT_EQ(tools::base64urlDecode(tools::base64urlEncode(s)), s);
    // The bytes are 11111011 11111111, read in sixes as 62, 63 and, after two zero bits are added,
    // 60: "-", "_" and "8", without padding.
    EXPECT_EQ(tools::base64urlEncode("\xfb\xff"), "-_8");
    EXPECT_FALSE(tools::base64urlDecode("ab+c"));   // standard alphabet
    EXPECT_FALSE(tools::base64urlDecode("abc="));   // padding
    EXPECT_FALSE(tools::base64urlDecode("a"));      // impossible length
    // If this were accepted, "AA" and "AB" would both decode to the single byte 0, and one value
    // would have two spellings.
    EXPECT_FALSE(tools::base64urlDecode("AB"));     // non-zero left-over bits
    // The leading three bytes are U+3000, the ideographic space, which a trim that knows only
    // ASCII blanks would leave in place.
    EXPECT_EQ(tools::trim("\xE3\x80\x80 公司 \t"), "公司");
    // Characters are counted, not bytes: the two Chinese ones take three bytes each, so the string
    // is 8 bytes long but counts 4.
    EXPECT_EQ(tools::utf8Length("公司ab"), 4u);
    EXPECT_FALSE(tools::isValidUtf8("\xC0\xAF"));  // overlong "/"
    EXPECT_FALSE(tools::isValidUtf8("\xED\xA0\x80"));  // surrogate
}

TEST(RequestIds, AreDistinctHexInTimeOrder) {
    std::set<std::string> seen;
    std::string previous;
    for (int round = 0; round < 3; ++round) {
        auto first = tools::requestId();
        for (int i = 0; i < 2000; ++i) {
            auto id = tools::requestId();
            ASSERT_EQ(id.size(), 24u);
            EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
            EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
        }
        // Ids of a later millisecond sort after every id of an earlier one.
        if (!previous.empty()) {
            EXPECT_LT(previous, first);
        }
        // The set's last element is the greatest id so far. Fixed-width lower-case hex makes text
        // order equal number order, and the pause puts the next round in a later millisecond.
        // Order within one millisecond is not tested.
        previous = *seen.rbegin();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // The leading digits are the clock in milliseconds.
    auto id = tools::requestId();
    // Twelve hex digits hold 48 bits, so the current clock is masked to 48 bits before comparing.
    // The second of tolerance covers the time between making the id and reading the clock.
    auto stamped = std::stoll(id.substr(0, 12), nullptr, 16);
    EXPECT_LE(std::llabs(stamped - (tools::nowMillis() & 0xFFFFFFFFFFFFll)), 1000);
}

TEST(Migrations, SplitsStatementsAndPrefersDialectFiles) {
    // The note does not become a statement, nor do the blank line and the newline after the last
    // semicolon; the parts come back without their semicolons.
    auto parts = storage::splitStatements("-- note\nCREATE TABLE a (x TEXT);\n\nINSERT INTO a VALUES ('1');\n");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], "INSERT INTO a VALUES ('1')");
    std::vector<storage::MigrationFile> files = {{"0001_a.sql", "A"},
                                                 {"0002_b.sql", "B"},
                                                 {"0002_b.postgresql.sql", "B-pg"},
                                                 {"0003_c.sqlite.sql", "C-lite"}};
    // For 0002 the Postgres file replaces the plain one, and 0003 exists only for SQLite, so
    // Postgres gets two migrations. SQLite gets three, with the plain 0002.
    auto pg = storage::migrationsFor(storage::Dialect::Postgres, files);
    ASSERT_EQ(pg.size(), 2u);
    EXPECT_EQ(pg[1].sql, "B-pg");
    auto lite = storage::migrationsFor(storage::Dialect::Sqlite, files);
    ASSERT_EQ(lite.size(), 3u);
    EXPECT_EQ(lite[1].sql, "B");
    EXPECT_EQ(lite[2].sql, "C-lite");
}

TEST(Passwords, Argon2idVerifiesOnlyTheRightPassword) {
    tools::PasswordHasher h(tools::PasswordCost::Minimal);
    auto hash = h.hash("初始密码");
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(h.verify(hash, "初始密码"));
    // The trailing space counts: passwords are compared as typed, not trimmed. A malformed hash,
    // next, is a plain refusal and not an exception.
    EXPECT_FALSE(h.verify(hash, "初始密码 "));
    EXPECT_FALSE(h.verify("not a hash", "x"));
}

// The stand-in hash for unknown names is made on first use; several sign-ins may be the first at once.
TEST(Passwords, RefusingAnUnknownNameWorksFromManyThreadsAtOnce) {
    tools::PasswordHasher h(tools::PasswordCost::Minimal);
    std::vector<std::thread> threads;
    // The hasher is shared by reference and must outlive the joins below, while i is copied
    // because the loop goes on changing it. An exception leaving a thread would end the whole test
    // program.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&h, i] { h.verifyNothing("guess-" + std::to_string(i)); });
    for (auto& t : threads) t.join();
    auto hash = h.hash("之后的密码");
    EXPECT_TRUE(h.verify(hash, "之后的密码"));
}

}  // namespace
}  // namespace wb
