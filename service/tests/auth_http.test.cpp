// Scenario table for the sign-in, identity and workspace calls. Every row runs on a fresh service with the
// standard cast (see TestService::seedCast), once on SQLite and once on PostgreSQL.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "support/test_service.h"
#include "tools/crypto.h"
#include "tools/encoding.h"

namespace wb::test {
namespace {

using json = nlohmann::json;

// One scenario. The runner calls setup, sends the call, compares status and code, then runs check.
// The functions run long after rows() has returned, so they must own what they capture.
struct Row {
    std::string name;
    // Runs before the request, e.g. to disable a tenant; may adjust the call.
    std::function<void(TestService&, Call&)> setup;
    // A template only: the runner copies it before setup may change it, so the run on one database
    // cannot affect the run on the other.
    Call call;
    int status;
    std::string code;  // expected error code, or "" for success
    // Called without a test for emptiness, so each row must give one; rows with nothing to add
    // pass the empty lambda. setup, in contrast, may be left empty.
    std::function<void(TestService&, const Answer&)> check;
};

const std::string P = TestService::kPassword;

// Body of an ordinary web sign-in. The password defaults to the cast's, so a row names one only
// where it differs.
json login(const std::string& username, const std::string& password = P) {
    return {{"username", username}, {"password", password}, {"rememberAccount", false}, {"client", "web"}};
}

// as is the name under which the test service keeps a session cookie, not necessarily a username;
// empty means the call goes out without a session.
Call post(const std::string& path, std::string as = "") {
    Call c;
    c.method = "POST";
    c.path = path;
    c.as = std::move(as);
    return c;
}
// Sets no method and so relies on Call's default.
Call get(const std::string& path, std::string as = "") {
    Call c;
    c.path = path;
    c.as = std::move(as);
    return c;
}
// Takes the call by value and returns it, so that builders can be nested inside a row.
Call withJson(Call c, json body) {
    c.json = std::move(body);
    return c;
}
// Stores only the plain content. The table is built before a service exists, so encryption has to
// wait until the call is sent.
Call withJwe(Call c, json body) {
    c.encrypted = std::move(body);
    return c;
}

// Replaces the call's body with a JWE built by f from the service.
std::function<void(TestService&, Call&)> rawJwe(std::function<std::string(TestService&)> f) {
    // Returned as a setup function, because f needs the running service's key. The row's own call
    // is therefore a bare post, and the body is filled in here.
    return [f](TestService& s, Call& c) {
        c.rawBody = f(s);
        c.contentType = "application/jose";
    };
}

// Replaces the last character with a different one: 'A' becomes 'B', anything else becomes 'A'.
// The length stays the same. The token must not be empty, as back() would have nothing to refer
// to.
std::string flipLastChar(std::string token) {
    char& ch = token.back();
    ch = ch == 'A' ? 'B' : 'A';
    return token;
}

// Searches nested objects and arrays as well, so {"a": [1, null]} gives false. An empty object or
// array passes.
bool noNulls(const json& j) {
    if (j.is_null()) return false;
    if (j.is_object() || j.is_array())
        for (auto& v : j)
            if (!noNulls(v)) return false;
    return true;
}

// Lets permission lists be compared without regard to order. Duplicates collapse, and an element
// that is not a string throws.
std::set<std::string> asSet(const json& list) {
    std::set<std::string> out;
    for (auto& v : list) out.insert(v.get<std::string>());
    return out;
}

// Called three times: for the runner's table, for the parameter count and for the test names.
// These are linked by row index only, so each call must return the same rows in the same order,
// and nothing here may depend on a service or on chance.
std::vector<Row> rows() {
    std::vector<Row> r;
    // Fillers for rows without preparation or without further checks.
    auto none = [](TestService&, Call&) {};
    auto nothing = [](TestService&, const Answer&) {};

    // --- conventions ------------------------------------------------------------------------------------------
    r.push_back({"status_is_public", none, get("/auth/status"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_TRUE(a.body.is_object());
                     EXPECT_EQ(a.body["status"], "ok");
                     EXPECT_FALSE(a.header("X-Request-Id").empty());
                 }});
    // This row and the next ask for unknown paths without and with a session. Both get 404, so a
    // missing session does not turn an unknown path into a 401.
    r.push_back({"unknown_path", none, get("/auth/nothing-here"), 404, "NOT_FOUND", nothing});
    r.push_back({"unknown_path_with_session", none, get("/no/such/thing", "tenant_a_admin"), 404, "NOT_FOUND", nothing});
    // The lambda is called on the spot, which lets a changed Call be written inside the
    // initializer. The path exists for GET only, and the Allow header must say so.
    r.push_back({"wrong_method", none, [] { auto c = get("/auth/me", "tenant_a_admin"); c.method = "DELETE"; return c; }(),
                 405, "METHOD_NOT_ALLOWED", [](TestService&, const Answer& a) { EXPECT_EQ(a.header("Allow"), "GET"); }});
    r.push_back({"public_key_set_has_one_key", none, get("/common/jwe/public_keys"), 200, "",
                 [](TestService& s, const Answer& a) {
                     // Senders pick the key from this list, so its kid must equal that of the
                     // service's own key; jwe_wrong_kid shows what happens with another one.
                     ASSERT_EQ(a.body["keys"].size(), 1u);
                     auto& k = a.body["keys"][0];
                     EXPECT_EQ(k["alg"], "RSA-OAEP-256");
                     EXPECT_EQ(k["kty"], "RSA");
                     EXPECT_EQ(k["use"], "enc");
                     EXPECT_EQ(k["kid"], s.app().keys().kid());
                     // 384 bytes times 8 are the 3072 bits, counted after base64url decoding.
                     EXPECT_EQ(tools::base64urlDecode(k["n"].get<std::string>())->size(), 384u);  // 3072 bits
                     EXPECT_EQ(k["e"], "AQAB");
                 }});
    // Read on an untouched service. registrationOpen is false here, which is why the registration
    // rows have to open it first. Contact details must be present as text even when they were
    // never filled in.
    r.push_back({"platform_profile_defaults", none, get("/public/platform-profile"), 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["name"], "澄星号商工作台");
                     EXPECT_EQ(a.body["registrationOpen"], false);
                     for (auto k : {"phone", "wechat", "email", "hours", "icp"}) EXPECT_TRUE(a.body[k].is_string()) << k;
                 }});

    // --- sign-in -----------------------------------------------------------------------------------------------
    r.push_back({"login_sets_session_cookie", none,
                 withJwe(post("/auth/login"), {{"username", "tenant_a_admin"}, {"password", P}, {"rememberAccount", true},
                                               {"client", "desktop"}}),
                 204, "", [](TestService& s, const Answer& a) {
                     // Checks each attribute by searching the header text, so their order does not
                     // matter. Max-Age 604800 is 7 × 24 × 3600 seconds, seven days.
                     auto cookie = a.header("Set-Cookie");
                     EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
                     EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos);
                     EXPECT_NE(cookie.find("Max-Age=604800"), std::string::npos);
                     EXPECT_NE(cookie.find("Path=/api/v1"), std::string::npos);
                     std::smatch m;
                     // Cuts the token out of the cookie; the character set is that of base64url.
                     // ASSERT, because the steps below cannot do without the token.
                     ASSERT_TRUE(std::regex_search(cookie, m, std::regex("wb_session=([A-Za-z0-9_-]+)")));
                     std::string token = m[1];
                     EXPECT_EQ(s.count("sessions", "client = 'desktop' AND remember_account = 1"), 1);
                     // The database keeps only the token's hash.
                     EXPECT_EQ(s.count("sessions", "token_hash = '" + token + "'"), 0);
                     // Puts the token under a new name, so the following call proves that the
                     // cookie as issued is enough to be recognised.
                     s.setCookie("fresh", token);
                     auto me = s.call(get("/auth/me", "fresh"));
                     EXPECT_EQ(me.status, 200);
                     EXPECT_EQ(me.body["username"], "tenant_a_admin");
                 }});
    // The desktop client's origin is accepted, in contrast to the foreign one in
    // login_from_foreign_origin.
    r.push_back({"login_from_desktop_origin", none,
                 [] { auto c = withJwe(post("/auth/login"), login("tenant_a_admin")); c.headers["Origin"] = "app://localhost"; return c; }(),
                 204, "", nothing});
    // A wrong password and, in the next row, an unknown user get the same status and code, so the
    // answer does not reveal which usernames exist.
    r.push_back({"login_wrong_password", none, withJwe(post("/auth/login"), login("tenant_a_admin", "wrong-password")), 401,
                 "INVALID_CREDENTIALS", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "账号或密码错误"); }});
    r.push_back({"login_unknown_user", none, withJwe(post("/auth/login"), login("nobody_here")), 401, "INVALID_CREDENTIALS",
                 nothing});
    // Differs from an existing username only in case and is treated as unknown. The rename from
    // "admin" to "Admin" further down depends on the same rule.
    r.push_back({"login_user_name_is_case_sensitive", none, withJwe(post("/auth/login"), login("Tenant_A_Admin")), 401,
                 "INVALID_CREDENTIALS", nothing});
    // The password is right, so the answer may say that the account is disabled instead of the
    // general 401.
    r.push_back({"login_disabled_account",
                 [](TestService& s, Call&) { s.exec("UPDATE logins SET enabled = 0 WHERE username = 'tenant_a_clerk'"); },
                 withJwe(post("/auth/login"), login("tenant_a_clerk")), 403, "ACCOUNT_DISABLED", nothing});
    // Needs no setup: tenant C is already disabled in the standard cast.
    r.push_back({"login_disabled_tenant", none, withJwe(post("/auth/login"), login("tenant_c_admin")), 403, "TENANT_DISABLED",
                 nothing});
    // Username and password are right, but sent as plain JSON. The call must be refused for the
    // missing encryption, whatever the credentials.
    r.push_back({"login_plain_body_refused", none, withJson(post("/auth/login"), login("tenant_a_admin")), 415,
                 "ENCRYPTION_REQUIRED", nothing});
    // The envelope is valid, with the service's key, its kid, the current time in seconds and a
    // fresh random id. Only the content is cut off, so the error is INVALID_JSON and not
    // JWE_INVALID.
    r.push_back({"login_malformed_json", rawJwe([](TestService& s) {
                     return tools::encryptJwe("{\"username\": ", s.app().keys().key(), s.app().keys().kid(),
                                              tools::nowMillis() / 1000, tools::randomHex(16));
                 }),
                 post("/auth/login"), 400, "INVALID_JSON", nothing});
    // The number 5 stands where text is expected; the answer names the field so that a form can
    // mark it.
    r.push_back({"login_wrong_field_type", none,
                 withJwe(post("/auth/login"), {{"username", 5}, {"password", P}, {"rememberAccount", false}}), 400,
                 "VALIDATION_FAILED", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["field"], "username"); }});
    // Only the username is sent. The message must be the one for a missing password, with the
    // field named.
    r.push_back({"login_missing_password", none, withJwe(post("/auth/login"), {{"username", "tenant_a_admin"}}), 400,
                 "VALIDATION_FAILED", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["field"], "password");
                     EXPECT_EQ(a.body["message"], "请输入密码");
                 }});
    // 300 × 1024 is 307200 bytes. The body is no JWE either, yet the answer is 413, so size is
    // judged before content.
    r.push_back({"login_oversized_body", [](TestService&, Call& c) { c.rawBody = std::string(300 * 1024, 'a'); },
                 [] { auto c = post("/auth/login"); c.contentType = "application/jose"; return c; }(), 413,
                 "PAYLOAD_TOO_LARGE", nothing});
    // The first of five rows that each spoil one property of an encrypted sign-in. All carry the
    // right credentials and get the same code, so the sender does not learn which property failed.
    r.push_back({"jwe_tampered_tag", rawJwe([](TestService& s) { return flipLastChar(s.encrypt(login("tenant_a_admin"))); }),
                 post("/auth/login"), 400, "JWE_INVALID", nothing});
    // Encrypted to the right key, but under a kid the service does not have.
    r.push_back({"jwe_wrong_kid", rawJwe([](TestService& s) {
                     return tools::encryptJwe(login("tenant_a_admin").dump(), s.app().keys().key(), "other-kid",
                                              tools::nowMillis() / 1000, tools::randomHex(16));
                 }),
                 post("/auth/login"), 400, "JWE_INVALID", nothing});
    // The reverse case: the kid is testKey's thumbprint, but the content is encrypted to another
    // key. That key is static because generating RSA keys is slow; one serves the runs on both
    // databases.
    r.push_back({"jwe_other_key", rawJwe([](TestService&) {
                     static auto other = tools::RsaKey::generate(2048);
                     return tools::encryptJwe(login("tenant_a_admin").dump(), other, testKey().thumbprint(),
                                              tools::nowMillis() / 1000, tools::randomHex(16));
                 }),
                 post("/auth/login"), 400, "JWE_INVALID", nothing});
    // The issue time lies 3600 seconds, one hour, in the past; apart from that the token is valid.
    r.push_back({"jwe_stale_iat",
                 rawJwe([](TestService& s) { return s.encrypt(login("tenant_a_admin"), tools::nowMillis() / 1000 - 3600); }),
                 post("/auth/login"), 400, "JWE_INVALID", nothing});
    r.push_back({"jwe_replayed_jti",
                 [](TestService& s, Call& c) {
                     // Encrypts once and stores the result as the raw body, so that the setup's
                     // call and the runner's call send the very same token. The first must
                     // succeed, or the second would not be a replay.
                     c.rawBody = s.encrypt(login("tenant_a_admin"));
                     c.contentType = "application/jose";
                     auto first = s.call(c);
                     ASSERT_EQ(first.status, 204);
                     s.exec("DELETE FROM sessions");  // the replay must not create another
                 },
                 post("/auth/login"), 400, "JWE_INVALID", [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.count("sessions"), 0);
                 }});
    // The credentials are right and properly encrypted, so the Origin header alone causes the
    // refusal.
    r.push_back({"login_from_foreign_origin",
                 [](TestService&, Call& c) { c.headers["Origin"] = "https://evil.example"; }, withJwe(post("/auth/login"), login("tenant_a_admin")),
                 403, "ORIGIN_FORBIDDEN", nothing});
    // Browsers send Sec-Fetch-Site by themselves. It has to be enough for a refusal even when no
    // Origin header comes along.
    r.push_back({"login_cross_site_without_origin", [](TestService&, Call& c) { c.headers["Sec-Fetch-Site"] = "cross-site"; },
                 withJwe(post("/auth/login"), login("tenant_a_admin")), 403, "ORIGIN_FORBIDDEN", nothing});
    // Ten wrong passwords, then the row's own call with the right one. It still gets 429, so once
    // the limit is reached a correct password does not help.
    r.push_back({"login_refused_after_repeated_failures",
                 [](TestService& s, Call&) {
                     std::chrono::milliseconds lastDelay{0};
                     for (int i = 0; i < 10; ++i) {
                         auto a = s.call(withJwe(post("/auth/login"), login("tenant_a_admin", "wrong-password")));
                         ASSERT_EQ(a.status, 401);
                         // A single mistake costs no waiting time; the delay has to set in
                         // somewhere between the second and the tenth failure.
                         if (i == 0) {
                             EXPECT_EQ(a.response.delay.count(), 0);
                         }
                         lastDelay = a.response.delay;
                     }
                     EXPECT_GT(lastDelay.count(), 0);  // slowed down before being refused
                 },
                 withJwe(post("/auth/login"), login("tenant_a_admin")), 429, "RATE_LIMITED",
                 [](TestService&, const Answer& a) { EXPECT_FALSE(a.header("Retry-After").empty()); }});

    // --- identity ----------------------------------------------------------------------------------------------
    r.push_back({"me_without_session", none, get("/auth/me"), 401, "UNAUTHENTICATED", nothing});
    // Stores a made-up token under a name of its own, so a cookie is sent but matches no session.
    r.push_back({"me_with_unknown_token", [](TestService& s, Call&) { s.setCookie("ghost", "not-a-real-token"); },
                 get("/auth/me", "ghost"), 401, "UNAUTHENTICATED", nothing});
    // Sets the end of all sessions to the distant past. The next row leaves expires_at alone and
    // ages last_active_at instead: a session has two limits, and passing either one ends it.
    r.push_back({"me_with_expired_session",
                 [](TestService& s, Call&) { s.exec("UPDATE sessions SET expires_at = 1"); }, get("/auth/me", "tenant_a_admin"),
                 401, "UNAUTHENTICATED", nothing});
    r.push_back({"me_with_idle_session",
                 [](TestService& s, Call&) { s.exec("UPDATE sessions SET last_active_at = 1"); },
                 get("/auth/me", "tenant_a_admin"), 401, "UNAUTHENTICATED", nothing});
    // The row's call still names the same session after signing out, so the 401 shows that the
    // service itself has ended it.
    r.push_back({"me_after_logout",
                 [](TestService& s, Call&) { ASSERT_EQ(s.call(post("/auth/logout", "tenant_a_admin")).status, 204); },
                 get("/auth/me", "tenant_a_admin"), 401, "UNAUTHENTICATED", nothing});
    // The login is disabled directly in the database and its session is not touched. The session
    // must stop working all the same, so the login's state has to be looked at on later requests
    // and not only at sign-in.
    r.push_back({"me_of_disabled_login_revoked_by_operator",
                 [](TestService& s, Call&) { s.exec("UPDATE logins SET enabled = 0 WHERE username = 'tenant_a_admin'"); },
                 get("/auth/me", "tenant_a_admin"), 401, "UNAUTHENTICATED", nothing});
    r.push_back({"me_tenant_admin", none, get("/auth/me", "tenant_a_admin"), 200, "", [](TestService& s, const Answer& a) {
                     auto& me = a.body;
                     // Values that do not apply must be left out or sent as empty text, never as
                     // null.
                     EXPECT_TRUE(noNulls(me));
                     EXPECT_EQ(me["username"], "tenant_a_admin");
                     EXPECT_EQ(me["workspace"], "tenant");
                     EXPECT_EQ(me["isAdmin"], true);
                     EXPECT_EQ(me["isSuperAdmin"], false);
                     EXPECT_EQ(me["roles"], json::array({"tenant_admin"}));
                     EXPECT_EQ(me["roleNames"], json::array({"管理员"}));
                     EXPECT_EQ(me["tenantId"], s.tenantA);
                     EXPECT_EQ(me["tenantName"], "甲公司");
                     EXPECT_EQ(me["tenantCode"], "100001");
                     EXPECT_EQ(me["userRole"], "tenant_admin");
                     EXPECT_EQ(me["canSwitchWorkspace"], false);
                     for (auto k : {"name", "shortName", "logo", "contact", "phone", "address", "intro"})
                         EXPECT_TRUE(me["company"][k].is_string()) << k;
                     EXPECT_EQ(me["company"]["contact"], "张三");
                     // permissions is what the user holds, tenantPermissions what the tenant was
                     // granted. An admin holds users.manage although the grant below does not
                     // contain it, so the management keys do not come from the grant.
                     auto held = asSet(me["permissions"]);
                     EXPECT_TRUE(held.count("users.manage") && held.count("roles.manage") && held.count("account.view"));
                     EXPECT_TRUE(held.count("games.view"));
                     EXPECT_FALSE(held.count("games.manage"));
                     auto scope = asSet(me["tenantPermissions"]);
                     EXPECT_FALSE(scope.count("users.manage"));
                     EXPECT_TRUE(scope.count("dashboard.view"));
                 }});
    // Compared as a whole set, so one key too many fails the row as well. An employee's
    // permissions are those role keys that the tenant may use.
    r.push_back({"me_employee_holds_role_keys_within_scope", none, get("/auth/me", "tenant_a_clerk"), 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["isAdmin"], false);
                     EXPECT_EQ(a.body["roles"], json::array({"clerk"}));
                     EXPECT_EQ(a.body["roleNames"], json::array({"库管"}));
                     // platform.tenants.view sits in the role but is no tenant key.
                     EXPECT_EQ(asSet(a.body["permissions"]),
                               (std::set<std::string>{"account.create", "account.view", "attributes.view", "game-servers.view",
                                                      "games.view"}));
                 }});
    r.push_back({"me_employee_after_scope_narrowed",
                 [](TestService& s, Call&) {
                     // Narrows the tenant's grant while the clerk is signed in and leaves the role
                     // as it is. The next request must already lack account.create, so permissions
                     // cannot be fixed at sign-in.
                     s.exec("UPDATE tenants SET permissions = '[\"account.view\"]' WHERE id = '" + s.tenantA + "'");
                 },
                 get("/auth/me", "tenant_a_clerk"), 200, "",
                 [](TestService&, const Answer& a) {
                     auto held = asSet(a.body["permissions"]);
                     EXPECT_TRUE(held.count("account.view"));
                     EXPECT_FALSE(held.count("account.create"));
                     EXPECT_EQ(a.body["tenantPermissions"], json::array({"account.view"}));
                 }});
    // In the platform workspace the tenant members are absent, not empty. Even the super admin
    // does not hold account.view there, because it is a tenant key.
    r.push_back({"me_super_admin", none, get("/auth/me", "platform_admin"), 200, "", [](TestService&, const Answer& a) {
                     auto& me = a.body;
                     EXPECT_TRUE(noNulls(me));
                     EXPECT_EQ(me["workspace"], "platform");
                     EXPECT_EQ(me["isSuperAdmin"], true);
                     EXPECT_EQ(me["isAdmin"], true);
                     EXPECT_EQ(me["canSwitchWorkspace"], true);
                     EXPECT_FALSE(me.contains("tenantId"));
                     EXPECT_FALSE(me.contains("company"));
                     auto held = asSet(me["permissions"]);
                     EXPECT_TRUE(held.count("users.manage") && held.count("games.manage") && held.count("platform.tenant.enter"));
                     EXPECT_FALSE(held.count("account.view"));
                 }});
    // initial_admin is the name of the session; the login behind it is called admin.
    r.push_back({"me_initial_admin_must_change", none, get("/auth/me", "initial_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["mustChangeCredentials"], true);
                     EXPECT_EQ(a.body["username"], "admin");
                 }});
    // The body is valid and asks for the platform workspace. Until the initial credentials are
    // replaced, the call is refused all the same.
    r.push_back({"must_change_blocks_other_calls", none, withJson(post("/auth/tenant", "initial_admin"), {{"tenantId", ""}}), 403,
                 "MUST_CHANGE_CREDENTIALS", nothing});
    // Also a 401, but with a code of its own: the workspace has ended, which a client can tell
    // apart from a missing session.
    r.push_back({"me_after_tenant_disabled",
                 [](TestService& s, Call&) { s.exec("UPDATE tenants SET enabled = 0 WHERE id = '" + s.tenantA + "'"); },
                 get("/auth/me", "tenant_a_admin"), 401, "WORKSPACE_ENDED", nothing});
    // The staff member belongs to tenant A but is working in the platform workspace, so the
    // session survives. The tenant stays in the list, marked as in maintenance.
    r.push_back({"workspaces_still_answer_after_tenant_disabled",
                 [](TestService& s, Call&) { s.exec("UPDATE tenants SET enabled = 0 WHERE id = '" + s.tenantA + "'"); },
                 get("/auth/workspaces", "platform_staff"), 200, "",
                 [](TestService& s, const Answer& a) {
                     ASSERT_EQ(a.body["items"].size(), 2u);
                     EXPECT_EQ(a.body["items"][1]["tenantId"], s.tenantA);
                     EXPECT_EQ(a.body["items"][1]["mode"], "maintenance");
                 }});

    // --- workspaces --------------------------------------------------------------------------------------------
    r.push_back({"workspaces_of_super_admin", none, get("/auth/workspaces", "platform_admin"), 200, "",
                 [](TestService& s, const Answer& a) {
                     // The platform comes first, then the three tenants of the cast, so index 1 is
                     // tenant A and index 3 is the disabled tenant C.
                     auto& items = a.body["items"];
                     ASSERT_EQ(items.size(), 4u);
                     // The parentheses keep the commas inside the braces from being read as
                     // further macro arguments. Comparing the whole object fixes the set of
                     // members too.
                     EXPECT_EQ(items[0], (json{{"workspace", "platform"}, {"tenantId", ""}, {"tenantName", ""},
                                               {"roleName", "超级管理员"}, {"label", "平台后台"}, {"mode", "normal"}}));
                     EXPECT_EQ(items[1]["tenantId"], s.tenantA);
                     EXPECT_EQ(items[1]["roleName"], "管理员");
                     EXPECT_EQ(items[3]["tenantId"], s.tenantC);
                     EXPECT_EQ(items[3]["mode"], "maintenance");
                 }});
    // Platform staff see the platform and the tenants they are members of. For a tenant, roleName
    // is the role held in that tenant.
    r.push_back({"workspaces_of_platform_user_with_membership", none, get("/auth/workspaces", "platform_staff"), 200, "",
                 [](TestService& s, const Answer& a) {
                     auto& items = a.body["items"];
                     ASSERT_EQ(items.size(), 2u);
                     EXPECT_EQ(items[0]["workspace"], "platform");
                     EXPECT_EQ(items[1]["tenantId"], s.tenantA);
                     EXPECT_EQ(items[1]["roleName"], "库管");
                 }});
    // A tenant's own login gets no platform entry, just its tenant.
    r.push_back({"workspaces_of_tenant_login", none, get("/auth/workspaces", "tenant_b_admin"), 200, "",
                 [](TestService& s, const Answer& a) {
                     ASSERT_EQ(a.body["items"].size(), 1u);
                     EXPECT_EQ(a.body["items"][0]["tenantId"], s.tenantB);
                 }});
    r.push_back({"workspaces_without_session", none, get("/auth/workspaces"), 401, "UNAUTHENTICATED", nothing});
    // The tenant id is known only once the service runs, so the setup fills in the body. Whoever
    // enters this way acts as an admin of the tenant and keeps the right to switch back.
    r.push_back({"switch_into_tenant_with_enter_permission",
                 [](TestService& s, Call& c) { c.json = json{{"tenantId", s.tenantB}}; }, post("/auth/tenant", "platform_support"),
                 204, "", [](TestService& s, const Answer&) {
                     auto me = s.call(get("/auth/me", "platform_support"));
                     ASSERT_EQ(me.status, 200);
                     EXPECT_EQ(me.body["workspace"], "tenant");
                     EXPECT_EQ(me.body["tenantId"], s.tenantB);
                     EXPECT_EQ(me.body["isAdmin"], true);
                     EXPECT_EQ(me.body["canSwitchWorkspace"], true);
                 }});
    // Entry through a membership gives the role held there, clerk, and not admin rights as in the
    // row above.
    r.push_back({"switch_into_membership_tenant",
                 [](TestService& s, Call& c) { c.json = json{{"tenantId", s.tenantA}}; }, post("/auth/tenant", "platform_staff"),
                 204, "", [](TestService& s, const Answer&) {
                     auto me = s.call(get("/auth/me", "platform_staff"));
                     EXPECT_EQ(me.body["isAdmin"], false);
                     EXPECT_EQ(me.body["roles"], json::array({"clerk"}));
                     // Back to the platform.
                     auto back = s.call(withJson(post("/auth/tenant", "platform_staff"), {{"tenantId", ""}}));
                     EXPECT_EQ(back.status, 204);
                     EXPECT_EQ(s.call(get("/auth/me", "platform_staff")).body["workspace"], "platform");
                 }});
    // Neither a membership nor the right to enter tenants covers tenant B. The check makes sure
    // the refused switch left the session in the platform workspace.
    r.push_back({"switch_into_tenant_not_offered",
                 [](TestService& s, Call& c) { c.json = json{{"tenantId", s.tenantB}}; }, post("/auth/tenant", "platform_staff"),
                 403, "FORBIDDEN", [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.call(get("/auth/me", "platform_staff")).body["workspace"], "platform");
                 }});
    // An unknown id gets the same answer as a tenant that is not offered, so the call cannot be
    // used to find out which ids exist.
    r.push_back({"switch_into_unknown_tenant", none, withJson(post("/auth/tenant", "platform_admin"), {{"tenantId", "nope"}}), 403,
                 "FORBIDDEN", nothing});
    // The super admin may enter tenants, but not one that is disabled. The 409 marks this as a
    // matter of the tenant's state, not of rights.
    r.push_back({"switch_into_tenant_in_maintenance",
                 [](TestService& s, Call& c) { c.json = json{{"tenantId", s.tenantC}}; }, post("/auth/tenant", "platform_admin"),
                 409, "TENANT_MAINTENANCE", nothing});
    // Tenant logins cannot leave their tenant: this row tries the platform, the next one another
    // tenant.
    r.push_back({"switch_tenant_login_to_platform", none, withJson(post("/auth/tenant", "tenant_a_admin"), {{"tenantId", ""}}),
                 403, "FORBIDDEN", nothing});
    r.push_back({"switch_tenant_login_to_other_tenant",
                 [](TestService& s, Call& c) { c.json = json{{"tenantId", s.tenantB}}; }, post("/auth/tenant", "tenant_a_admin"),
                 403, "FORBIDDEN", nothing});
    // A missing tenantId is an error, whereas an empty one means the platform. The two must not be
    // mixed up, or a faulty call would switch the workspace.
    r.push_back({"switch_without_tenant_id", none, withJson(post("/auth/tenant", "platform_admin"), json::object()), 400,
                 "VALIDATION_FAILED", nothing});
    // Answered by content type alone, before the body is parsed; the next row sends broken JSON
    // under the right type and gets a 400.
    r.push_back({"switch_with_text_body", none,
                 [] { auto c = post("/auth/tenant", "platform_admin"); c.rawBody = "tenantId="; c.contentType = "text/plain"; return c; }(),
                 415, "UNSUPPORTED_MEDIA_TYPE", nothing});
    r.push_back({"switch_with_malformed_json", none,
                 [] { auto c = post("/auth/tenant", "platform_admin"); c.rawBody = "{\"tenantId\":"; c.contentType = "application/json"; return c; }(),
                 400, "INVALID_JSON", nothing});
    // An origin on the local machine is foreign too if it is not one of the accepted ones.
    r.push_back({"switch_from_foreign_origin",
                 [](TestService&, Call& c) { c.headers["Origin"] = "http://127.0.0.1:9999"; },
                 withJson(post("/auth/tenant", "platform_admin"), {{"tenantId", ""}}), 403, "ORIGIN_FORBIDDEN", nothing});
    // Sends the same key three times. Setup makes the first two calls with tenant A: the first
    // does the work, the second is answered as a replay. It then changes the body to tenant B, so
    // the runner's call reuses the key for a different request and must be refused.
    r.push_back({"idempotency_key_replays_and_refuses_reuse",
                 [](TestService& s, Call& c) {
                     c.headers["Idempotency-Key"] = "6f1c2a1e-2b7d-4a55-9a0e-0d9b8f3c4e21";
                     c.json = json{{"tenantId", s.tenantA}};
                     auto first = s.call(c);
                     ASSERT_EQ(first.status, 204);
                     EXPECT_TRUE(first.header("Idempotency-Replayed").empty());
                     auto again = s.call(c);
                     EXPECT_EQ(again.status, 204);
                     EXPECT_EQ(again.header("Idempotency-Replayed"), "true");
                     c.json = json{{"tenantId", s.tenantB}};
                 },
                 post("/auth/tenant", "platform_admin"), 409, "IDEMPOTENCY_KEY_REUSED", [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.call(get("/auth/me", "platform_admin")).body["tenantId"], s.tenantA);
                 }});
    // The first call fails with 403 and must not use up the key, so the same key works afterwards
    // with another body. The check expects one finished record, that of the successful call.
    r.push_back({"failed_request_keeps_idempotency_key_free",
                 [](TestService& s, Call& c) {
                     c.headers["Idempotency-Key"] = "k-1";
                     // withJson works on a copy, so c keeps the key but not the failing body.
                     auto failed = s.call(withJson(c, {{"tenantId", "nope"}}));
                     ASSERT_EQ(failed.status, 403);
                     c.json = json{{"tenantId", s.tenantA}};
                 },
                 post("/auth/tenant", "platform_admin"), 204, "", [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.count("idempotency_records", "state = 'done'"), 1);
                 }});

    // --- sign-out ------------------------------------------------------------------------------------------------
    r.push_back({"logout_revokes_and_clears", none, post("/auth/logout", "tenant_a_admin"), 204, "",
                 [](TestService& s, const Answer& a) {
                     // Max-Age=0 makes the browser drop the cookie. The lines below cover the
                     // service's side: exactly one session is revoked, and tenant B's admin stays
                     // signed in.
                     EXPECT_NE(a.header("Set-Cookie").find("Max-Age=0"), std::string::npos);
                     EXPECT_EQ(s.count("sessions", "revoked_at IS NOT NULL"), 1);
                     EXPECT_EQ(s.call(get("/auth/me", "tenant_a_admin")).status, 401);
                     EXPECT_EQ(s.call(get("/auth/me", "tenant_b_admin")).status, 200);
                 }});
    // Signing out without a session is no error, so a client may repeat the call.
    r.push_back({"logout_without_session", none, post("/auth/logout"), 204, "", nothing});

    // --- initial credentials -------------------------------------------------------------------------------------
    json eightChinese = {{"username", "Admin"}, {"password", "初始密码已经更换"}};  // case-only rename; 24 bytes
    // Tries both pairs afterwards: the initial name and password must fail, the new ones must
    // work. Since usernames are case-sensitive, "Admin" counts as a new name.
    r.push_back({"change_initial_credentials", none, withJwe(post("/auth/change-initial-credentials", "initial_admin"), eightChinese),
                 204, "", [](TestService& s, const Answer&) {
                     auto me = s.call(get("/auth/me", "initial_admin"));  // the current session carries on
                     ASSERT_EQ(me.status, 200);
                     EXPECT_EQ(me.body["username"], "Admin");
                     EXPECT_EQ(me.body["mustChangeCredentials"], false);
                     EXPECT_EQ(s.call(withJwe(post("/auth/login"), login("admin", s.initialPassword()))).status, 401);
                     EXPECT_EQ(s.call(withJwe(post("/auth/login"), login("Admin", "初始密码已经更换"))).status, 204);
                 }});
    // The setup opens a second session for the same login under another name. The change must end
    // that one and keep the session that made the call.
    r.push_back({"change_revokes_other_sessions",
                 [](TestService& s, Call&) { s.signIn("initial_admin_elsewhere", "admin"); },
                 withJwe(post("/auth/change-initial-credentials", "initial_admin"), {{"username", "operator"}, {"password", "Another-pass-1"}}),
                 204, "", [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.call(get("/auth/me", "initial_admin_elsewhere")).status, 401);
                     EXPECT_EQ(s.call(get("/auth/me", "initial_admin")).status, 200);
                 }});
    // The password is new but the username is not. Both have to change, and the row after this
    // covers the opposite case.
    r.push_back({"change_keeps_same_username_refused", none,
                 withJwe(post("/auth/change-initial-credentials", "initial_admin"), {{"username", "admin"}, {"password", "Another-pass-1"}}),
                 400, "VALIDATION_FAILED",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "请设置与初始账号不同的新账号"); }});
    // The initial password is known only to the running service, so the setup builds the body. The
    // check also confirms that the login still has its old name and still has to change.
    r.push_back({"change_keeps_initial_password_refused",
                 [](TestService& s, Call& c) { c.encrypted = json{{"username", "operator"}, {"password", s.initialPassword()}}; },
                 post("/auth/change-initial-credentials", "initial_admin"), 400, "VALIDATION_FAILED",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["field"], "password");
                     EXPECT_EQ(s.count("logins", "username = 'admin' AND must_change_credentials = 1"), 1);
                 }});
    // Seven characters, one byte short of the lower limit in the message.
    r.push_back({"change_short_password_refused", none,
                 withJwe(post("/auth/change-initial-credentials", "initial_admin"), {{"username", "operator"}, {"password", "1234567"}}),
                 400, "VALIDATION_FAILED", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "密码需为 8–72 字节"); }});
    // The name starts with a digit, while the password would be acceptable.
    r.push_back({"change_bad_username_refused", none,
                 withJwe(post("/auth/change-initial-credentials", "initial_admin"), {{"username", "9lives"}, {"password", "Another-pass-1"}}),
                 400, "VALIDATION_FAILED", nothing});
    r.push_back({"change_to_taken_username", none,
                 withJwe(post("/auth/change-initial-credentials", "initial_admin"), {{"username", "tenant_a_admin"}, {"password", "Another-pass-1"}}),
                 409, "USERNAME_TAKEN", nothing});
    r.push_back({"change_plain_body_refused", none,
                 withJson(post("/auth/change-initial-credentials", "initial_admin"), {{"username", "operator"}, {"password", "Another-pass-1"}}),
                 415, "ENCRYPTION_REQUIRED", nothing});
    // The body is valid and encrypted, so the missing session is the only reason for the refusal.
    r.push_back({"change_without_session", none,
                 withJwe(post("/auth/change-initial-credentials"), {{"username", "operator"}, {"password", "Another-pass-1"}}), 401,
                 "UNAUTHENTICATED", nothing});
    // This login was never told to change its credentials, so the call cannot serve as a general
    // way to rename an account.
    r.push_back({"change_when_not_required", none,
                 withJwe(post("/auth/change-initial-credentials", "platform_admin"), {{"username", "operator"}, {"password", "Another-pass-1"}}),
                 409, "CREDENTIALS_ALREADY_CHANGED", nothing});

    // --- registration --------------------------------------------------------------------------------------------
    json company = {{"companyName", "  星河网络  "}, {"contactName", "赵六"}, {"phone", "13512345678"},
                    {"username", "xinghe"}, {"password", "Register-1"}};
    // Registration is closed by default, so rows about later checks open it first; otherwise they
    // would all end at REGISTRATION_CLOSED. The update replaces the whole JSON value and needs the
    // settings row to exist already.
    auto openRegistration = [](TestService& s, Call&) {
        s.exec("UPDATE settings SET value = '{\"name\":\"澄星号商工作台\",\"registrationOpen\":true}' WHERE name = 'platform_profile'");
    };
    // The data is the same that succeeds in the next row, so the closed registration is the only
    // obstacle.
    r.push_back({"register_while_closed", none, withJwe(post("/public/register"), company), 403, "REGISTRATION_CLOSED",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "平台暂未开放注册，请联系平台开通账号"); }});
    r.push_back({"register_creates_tenant_and_admin",
                 [](TestService& s, Call& c) {
                     s.exec("UPDATE settings SET value = '{\"name\":\"澄星号商工作台\",\"registrationOpen\":true}' WHERE name = 'platform_profile'");
                     // One default role for new tenants, which registration must copy. It is an
                     // INSERT, so the setting must not exist beforehand.
                     s.exec("INSERT INTO settings (name, value, updated_at) VALUES ('tenant_role_defaults', "
                            "'[{\"id\":\"default-1\",\"name\":\"销售\",\"enabled\":true,\"permissions\":[\"account.view\",\"account.sell\"]}]', 0)");
                 },
                 withJwe(post("/public/register"), company), 204, "", [](TestService& s, const Answer&) {
                     // The name was sent with spaces on both sides and must be stored without
                     // them. The code continues the numbering: tenant A has 100001, and the cast
                     // has three tenants.
                     EXPECT_EQ(s.count("tenants", "name = '星河网络' AND code = '100004'"), 1);
                     EXPECT_EQ(s.count("companies", "contact = '赵六' AND phone = '13512345678'"), 1);
                     EXPECT_EQ(s.count("logins", "username = 'xinghe' AND kind = 'tenant_admin' AND must_change_credentials = 0"), 1);
                     // A copy under an id of its own, remembering which default it came from.
                     EXPECT_EQ(s.count("tenant_roles", "source_default_id = 'default-1' AND name = '销售' AND id <> 'default-1'"), 1);
                     // The new admin chose the password personally, so signing in works at once,
                     // with no forced change.
                     EXPECT_EQ(s.call(withJwe(post("/auth/login"), login("xinghe", "Register-1"))).status, 204);
                 }});
    // The number has eleven digits and is still refused, so length alone is not enough. The lambda
    // changes a copy of company and runs on the spot, so the other rows keep the valid data.
    r.push_back({"register_bad_phone", openRegistration,
                 withJwe(post("/public/register"), [&] { auto b = company; b["phone"] = "12345678901"; return b; }()), 400,
                 "VALIDATION_FAILED", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["field"], "phone");
                     EXPECT_EQ(a.body["message"], "请输入 11 位手机号");
                 }});
    // 51 characters are one too many. Each takes three bytes in UTF-8, 153 in all, so the limit of
    // 50 is meant in characters and not in bytes.
    r.push_back({"register_long_company_name", openRegistration,
                 withJwe(post("/public/register"), [&] {
                     auto b = company;
                     std::string name;
                     for (int i = 0; i < 51; ++i) name += "公";
                     b["companyName"] = name;
                     return b;
                 }()),
                 400, "VALIDATION_FAILED", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "公司名称最多 50 字"); }});
    r.push_back({"register_short_password", openRegistration,
                 withJwe(post("/public/register"), [&] { auto b = company; b["password"] = "short"; return b; }()), 400,
                 "VALIDATION_FAILED", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "密码至少 8 位"); }});
    // The name belongs to a login of another tenant, so usernames are unique across the whole
    // service.
    r.push_back({"register_taken_username", openRegistration,
                 withJwe(post("/public/register"), [&] { auto b = company; b["username"] = "tenant_a_admin"; return b; }()), 409,
                 "USERNAME_TAKEN", nothing});
    r.push_back({"register_plain_body_refused", openRegistration, withJson(post("/public/register"), company), 415,
                 "ENCRYPTION_REQUIRED", nothing});
    return r;
}

// Refers to a row by index instead of holding it, which keeps the parameter small and easy to
// print.
struct Param {
    Backend backend;
    std::size_t row;
};
// GoogleTest finds this by its name and signature; without it a failing parameter would be printed
// as raw bytes.
void PrintTo(const Param& p, std::ostream* os) { *os << backendName(p.backend) << " row " << p.row; }

class AuthHttp : public ::testing::TestWithParam<Param> {};

// Used to make sure that error messages are written for Chinese users. Strings shorter than three
// bytes give false, since no such character fits in them.
bool hasChinese(const std::string& s) {
    // U+3400..U+9FFF in UTF-8 starts with 0xE3..0xE9.
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        // char may be signed, and then bytes from 0x80 up would be negative and never fall into
        // the range. The first byte of 账 is 0xE8 and matches; UTF-8 continuation bytes end at 0xBF
        // and cannot.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xE3 && c <= 0xE9) return true;
    }
    return false;
}

// Runs one row on one database: start a service, seed the cast, run setup, count the records, send
// the call, compare. On top of the row's own expectations it holds each answer to rules common to
// all calls.
TEST_P(AuthHttp, Row) {
    static const auto table = rows();
    const auto& row = table[GetParam().row];
    std::unique_ptr<TestService> service;
    try {
        service = std::make_unique<TestService>(GetParam().backend);
    } catch (const std::runtime_error& e) {
        // A message starting with "skip:" means that the database is not available here, so the
        // test is skipped; any other startup error fails it.
        if (std::string(e.what()).rfind("skip:", 0) == 0) GTEST_SKIP() << e.what();
        FAIL() << e.what();
    }
    auto& s = *service;
    s.seedCast();
    Call call = row.call;
    if (row.setup) row.setup(s, call);
    // ASSERT inside setup leaves only the setup function. Without this line the call would go out
    // although its preparation had failed.
    if (HasFatalFailure()) return;

    // Counted after seeding and setup, so that their own changes are not blamed on the call.
    auto tables = {"logins", "tenants", "companies", "memberships", "tenant_roles", "settings"};
    std::map<std::string, long long> before;
    for (auto t : tables) before[t] = s.count(t);
    long long liveSessions = s.count("sessions", "revoked_at IS NULL");

    auto answer = s.call(call);
    EXPECT_EQ(answer.status, row.status) << answer.response.body;
    if (row.code.empty()) {
        // A 204 has no body, while any other success must carry an object or an array.
        if (answer.status != 204) {
            EXPECT_TRUE(answer.body.is_object() || answer.body.is_array()) << answer.response.body;
        }
    } else {
        ASSERT_TRUE(answer.body.is_object()) << answer.response.body;
        EXPECT_EQ(answer.body.value("code", ""), row.code);
        EXPECT_TRUE(hasChinese(answer.body.value("message", ""))) << answer.body.dump();
        // The id in the body must be the one in the header. The next line rules out that both are
        // merely empty.
        EXPECT_EQ(answer.body.value("requestId", ""), answer.header("X-Request-Id"));
        EXPECT_FALSE(answer.body.value("requestId", "").empty());
        // A refused request changes no record.
        for (auto t : tables) EXPECT_EQ(s.count(t), before[t]) << t;
        // Any other refusal may neither start nor end a session. Rows that expect 401 or 429 are
        // left out of this comparison.
        if (answer.status != 401 && answer.status != 429) {
            EXPECT_EQ(s.count("sessions", "revoked_at IS NULL"), liveSessions);
        }
    }
    // Runs last, so calls made inside a check cannot disturb the counts above.
    row.check(s, answer);
}

std::vector<Param> allParams() {
    std::vector<Param> out;
    // Only the number of rows is needed here. It is read before a test starts, which is one more
    // reason why rows() must work without a service.
    auto n = rows().size();
    // SQLite takes the first n parameters and PostgreSQL the next n; both go through the same
    // indexes.
    for (auto b : {Backend::Sqlite, Backend::Postgres})
        for (std::size_t i = 0; i < n; ++i) out.push_back({b, i});
    return out;
}

// Turns a parameter into a test name such as Sqlite_unknown_path. Row names must therefore be
// unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, AuthHttp, ::testing::ValuesIn(allParams()), [](const auto& info) {
    static const auto table = rows();
    return (info.param.backend == Backend::Sqlite ? std::string("Sqlite_") : std::string("Postgres_")) +
           table[info.param.row].name;
});

}  // namespace
}  // namespace wb::test
