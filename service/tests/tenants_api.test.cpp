// Scenario tables for the tenant page of the platform and the scope and default editors. The cast's tenants are
// 甲公司 (A, 100001), 乙公司 (B, 100002) and the disabled 丙公司 (C, 100003), each with the whole catalogue as
// its scope; platform_staff holds platform.tenants.view only.
#include <regex>

#include "tenants_roles_table.h"

namespace wb::test::access {
namespace {

using workspace::addPlatformUser;

// Builds the table of requests for the platform's tenant page and for the editors of tenant scopes
// and defaults. A row gives a name, an optional step that prepares the service, the request, the
// expected status and error code, and optional checks on the answer. Rows whose path needs a
// tenant's generated id carry an empty Call{} and build the real one in a last function, because
// the ids are known only once a service exists. Many checks make further calls or read the
// database, so a row also covers what the request left behind. Expected codes and counts such as
// 100004 assume a database holding just the seeded cast and the row's own changes.
const std::string P = TestService::kPassword;

// Gives a body that is accepted as it stands; each override replaces one top-level field, so a
// refusal can be traced to that field. update() stores a null override as null instead of removing
// the key. The name and login are padded with spaces on purpose, so the rows that create a tenant
// also show the trimming.
json newTenant(json overrides = json::object()) {
    json body = {{"name", "  星河网络  "}, {"loginUsername", " xinghe_admin "}, {"loginPassword", "Tenant-pass-1"},
                 {"enabled", true}, {"customerService", false}};
    body.update(overrides);
    return body;
}

// Returns a copy of the first item with this name, or JSON null when there is none, which callers
// use to show that a tenant has left the list. The answer is const, so its body must already
// contain "items".
json tenantItem(const Answer& a, const std::string& name) {
    for (auto& t : a.body["items"])
        if (t["name"] == name) return t;
    return nullptr;
}

// Reads the list through the API, so it sees only what the tenant page shows: a deleted tenant
// comes back as null. Indexing that null by a field gives null again, so a missing tenant makes a
// comparison fail instead of throwing.
json tenantNamed(TestService& s, const std::string& name) {
    return tenantItem(expectCall(s, get("/saas/tenants", "platform_admin"), 200), name);
}

// The rest is appended unchanged and has to bring its own leading slash, as in "/delete".
std::string tenantPath(const std::string& id, const std::string& rest = "") { return "/saas/tenants/" + id + rest; }

// The body that deleting and purging both ask for: the tenant's name typed again and the password
// of the person making the request, not of the tenant's administrator.
json confirmation(const std::string& name, const std::string& password = P) {
    return {{"confirmName", name}, {"password", password}};
}

// Deletes through the API, so rows that use it as their preparation start from the state a real
// deletion leaves. s.tenantB still holds the id afterwards, which the purge and "deleted tenant"
// rows need for their paths.
void deleteB(TestService& s) {
    expectCall(s, sealed("POST", tenantPath(s.tenantB, "/delete"), "platform_admin", confirmation("乙公司")), 204);
}

// Saves an administrator scope that is narrower than the role it also saves: default-sales holds
// account.sell and statistics.view, which the scope lacks. The creating row depends on that gap to
// show that role keys are copied without being cut to the scope. The second role is disabled and
// has a description, so both fields can be followed into the copy.
void setDefaults(TestService& s) {
    expectCall(s, call("PUT", "/saas/tenant-admin-defaults", "platform_admin", json{{"permissions", {"account.view", "dashboard.view"}}}),
               200);
    expectCall(s, call("PUT", "/saas/tenant-role-defaults", "platform_admin",
                       json{{"roles",
                             {{{"id", "default-sales"}, {"name", "销售"}, {"enabled", true},
                               {"permissions", {"account.view", "account.sell", "statistics.view"}}},
                              {{"id", "default-store"}, {"name", "库管"}, {"description", "入库"}, {"enabled", false},
                               {"permissions", {"account.create"}}}}}}),
               200);
}

// Counts pieces, not bytes: 25 times a Chinese character of three UTF-8 bytes is 25 characters but
// 75 bytes. Zero or a negative n gives an empty string.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

std::vector<Row> rows() {
    std::vector<Row> r;

    // --- lists -----------------------------------------------------------------------------------------------------
    r.push_back({"list_shape",
                 [](TestService& s) {
                     // Together with the untouched A this covers the three forms a scope takes in
                     // the answer: no field at all, an empty array, and an array of keys. The
                     // first two mean opposite things, so they must not be merged.
                     setScope(s, s.tenantB, "[]");
                     setScope(s, s.tenantC, R"(["account.view"])");
                 },
                 get("/saas/tenants", "platform_staff"), 200, "", [](TestService&, const Answer& a) {
                     // ASSERT stops this check before the items are indexed. The lines below also
                     // rely on the order A, B, C.
                     ASSERT_EQ(a.body["items"].size(), 3u);
                     auto first = a.body["items"][0];
                     EXPECT_EQ(first["name"], "甲公司");
                     EXPECT_EQ(first["code"], "100001");
                     EXPECT_EQ(first["enabled"], true);
                     EXPECT_EQ(first["customerService"], false);
                     EXPECT_EQ(first["loginUsername"], "tenant_a_admin");
                     EXPECT_EQ(first["isSuperAdmin"], false);
                     // Exactly ten capitals or digits, without I, O, 0 and 1, which are easily
                     // confused when read aloud or copied.
                     EXPECT_TRUE(std::regex_match(first["bindingCode"].get<std::string>(), std::regex("[A-HJ-NP-Z2-9]{10}")));
                     EXPECT_FALSE(first.contains("permissions"));  // the whole catalogue
                     EXPECT_EQ(a.body["items"][1]["permissions"], json::array());  // nothing granted yet
                     EXPECT_EQ(a.body["items"][2]["permissions"], json({"account.view"}));
                     EXPECT_EQ(a.body["items"][2]["enabled"], false);
                     EXPECT_NE(a.body["items"][0]["bindingCode"], a.body["items"][1]["bindingCode"]);
                 }});
    // The list is read by platform_staff, so the view key is enough for it, while deletedBy must
    // name platform_admin, who made the deletion in the preparation step.
    r.push_back({"deleted_list", deleteB, get("/saas/tenants/deleted", "platform_staff"), 200, "",
                 [](TestService& s, const Answer& a) {
                     ASSERT_EQ(a.body["items"].size(), 1u);
                     auto item = a.body["items"][0];
                     EXPECT_EQ(item["name"], "乙公司");
                     EXPECT_EQ(item["code"], "100002");
                     EXPECT_EQ(item["deletedBy"], "platform_admin");
                     EXPECT_TRUE(std::regex_match(item["deletedAt"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT.*Z)")));
                     // A deleted tenant has to be gone from the ordinary list as well as present
                     // in this one.
                     EXPECT_TRUE(tenantNamed(s, "乙公司").is_null());
                 }});

    // --- creating --------------------------------------------------------------------------------------------------
    r.push_back({"create_with_admin_and_default_roles", setDefaults,
                 sealed("POST", "/saas/tenants", "platform_admin", newTenant({{"customerService", true}})), 200, "",
                 [](TestService& s, const Answer& a) {
                     // The request sent this name and the login below with spaces around them;
                     // both come back trimmed.
                     EXPECT_EQ(a.body["name"], "星河网络");
                     // The cast already uses 100001 to 100003, the disabled tenant included, so
                     // the next code is 100004.
                     EXPECT_EQ(a.body["code"], "100004");
                     EXPECT_EQ(a.body["loginUsername"], "xinghe_admin");
                     EXPECT_EQ(a.body["customerService"], true);
                     // The request carries no permissions, so these can only come from the
                     // administrator defaults saved by setDefaults.
                     EXPECT_EQ(a.body["permissions"], json({"account.view", "dashboard.view"}));
                     std::string id = a.body["id"];
                     // The company record, with the account settings at their default.
                     EXPECT_EQ(s.count("companies", "tenant_id = '" + id + "' AND name = '星河网络' AND sale_wait_reminder_days = 7"),
                               1);
                     EXPECT_EQ(s.count("memberships", "tenant_id = '" + id + "' AND is_admin = 1"), 1);
                     // Six report subscriptions, all off and without recipients.
                     EXPECT_EQ(s.count("report_subscriptions", "tenant_id = '" + id + "'"), 6);
                     // The count above is of all the tenant's subscriptions and this one is of
                     // those at their defaults. Both being 6 proves that none of them differs.
                     EXPECT_EQ(s.count("report_subscriptions", "tenant_id = '" + id +
                                                                   "' AND enabled = 0 AND role_ids = '[]' AND user_ids = '[]'"
                                                                   " AND send_time = '09:00'"),
                               6);
                     // The default roles, in order, under ids of their own, with their keys whole.
                     auto roles = expectCall(s, get("/role-permissions", "tenant_a_admin"), 200);
                     // "xinghe" is just the name under which the test keeps the cookie;
                     // "xinghe_admin" is the login the request created. The calls after this act
                     // as the new tenant's own administrator.
                     s.signIn("xinghe", "xinghe_admin");
                     auto own = expectCall(s, get("/role-permissions", "xinghe"), 200).body;
                     ASSERT_EQ(own["roles"].size(), 2u);
                     EXPECT_EQ(own["roles"][0]["name"], "销售");
                     // Compares the whole object, so an unexpected extra field fails too. The id
                     // is generated and is therefore taken from the answer itself. A default that
                     // is disabled is still copied, and stays disabled.
                     EXPECT_EQ(own["roles"][1], (json{{"id", own["roles"][1]["id"]}, {"name", "库管"}, {"description", "入库"}, {"enabled", false}}));
                     EXPECT_NE(own["roles"][0]["id"], "default-sales");
                     // Policies are looked up by the new role id. The keys were saved as view,
                     // sell, statistics and come back sorted; account.sell and statistics.view
                     // survive although the tenant's scope has neither.
                     EXPECT_EQ(own["policies"][own["roles"][0]["id"].get<std::string>()],
                               json({"account.sell", "account.view", "statistics.view"}));
                     // The copy remembers which default it came from, even though it has its own
                     // id.
                     EXPECT_EQ(s.count("tenant_roles", "tenant_id = '" + id + "' AND source_default_id = 'default-sales'"), 1);
                     // Its administrator holds the scope and the administrator's abilities.
                     auto identity = me(s, "xinghe");
                     EXPECT_EQ(identity["isAdmin"], true);
                     EXPECT_EQ(identity["roleNames"], json({"管理员"}));
                     EXPECT_EQ(identity["tenantPermissions"], json({"account.view", "dashboard.view"}));
                     // Seven keys from a scope of two. roles.manage and users.manage belong to the
                     // administrator whatever the scope, as the row with an emptied scope shows;
                     // the three extra view keys are missing there, so they depend on what the
                     // scope holds.
                     EXPECT_EQ(identity["permissions"], json({"account.view", "attributes.view", "dashboard.view", "game-servers.view",
                                                              "games.view", "roles.manage", "users.manage"}));
                     EXPECT_EQ(s.count("operation_logs", "summary = '新建租户「星河网络」' AND target_id = '" + id + "'"), 1);
                     // Existing tenants keep what they had.
                     EXPECT_EQ(roles.body["roles"].size(), 2u);
                     // COALESCE turns SQL NULL into "all", which tells an untouched tenant with
                     // the whole catalogue from one whose stored list is empty. Saving the
                     // defaults and creating a tenant must not write to A.
                     EXPECT_EQ(s.scalar("SELECT COALESCE(permissions, 'all') FROM tenants WHERE id = '" + s.tenantA + "'"), "all");
                 }});
    r.push_back({"create_disabled_tenant_admin_cannot_sign_in", nullptr,
                 sealed("POST", "/saas/tenants", "platform_admin", newTenant({{"enabled", false}})), 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["enabled"], false);
                     // The login and password are the ones just created, so the refusal is about
                     // the tenant and not about wrong credentials.
                     Call login = sealed("POST", "/auth/login", "",
                                         json{{"username", "xinghe_admin"}, {"password", "Tenant-pass-1"}, {"client", "web"}});
                     EXPECT_EQ(s.call(login).body["code"], "TENANT_DISABLED");
                 }});
    // The login is held by the administrator of another tenant, so login names must be unique
    // across tenants and not just within one.
    r.push_back({"create_taken_login", nullptr,
                 sealed("POST", "/saas/tenants", "platform_admin", newTenant({{"loginUsername", "tenant_a_admin"}})), 409,
                 "USERNAME_TAKEN", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["field"], "loginUsername"); }});
    // Each case spoils one field of a valid body, mostly by one step past a limit: 81 characters
    // against 80, "a" plus 32 letters making 33 against 32, 3 letters against 4, and 7 bytes
    // against 8. The long password is only 25 characters but 75 bytes, so it fails only if bytes
    // are counted. A name of one space is trimmed to nothing and counts as missing.
    for (const auto& [name, body, field, message] : std::vector<std::tuple<std::string, json, std::string, std::string>>{
             {"create_without_name", newTenant({{"name", " "}}), "name", "请输入租户名称"},
             {"create_name_too_long", newTenant({{"name", repeat("星", 81)}}), "name", "租户名称最多 80 个字"},
             {"create_login_starting_with_digit", newTenant({{"loginUsername", "1xinghe"}}), "loginUsername",
              "账号需为 4–32 位，字母开头，可含字母、数字和 . _ -"},
             {"create_login_too_short", newTenant({{"loginUsername", "abc"}}), "loginUsername",
              "账号需为 4–32 位，字母开头，可含字母、数字和 . _ -"},
             {"create_login_too_long", newTenant({{"loginUsername", "a" + repeat("b", 32)}}), "loginUsername",
              "账号需为 4–32 位，字母开头，可含字母、数字和 . _ -"},
             {"create_without_password", newTenant({{"loginPassword", nullptr}}), "loginPassword", "请输入登录密码"},
             {"create_short_password", newTenant({{"loginPassword", "1234567"}}), "loginPassword", "密码需为 8–72 字节"},
             {"create_password_over_72_bytes", newTenant({{"loginPassword", repeat("密", 25)}}), "loginPassword", "密码需为 8–72 字节"},
         }) {
        // The checks run after this loop and its temporary vector are gone, so they capture copies
        // and not the loop's references.
        std::string f = field, m = message;
        r.push_back({name, nullptr, sealed("POST", "/saas/tenants", "platform_admin", body), 400, "VALIDATION_FAILED",
                     [f, m](TestService&, const Answer& a) {
                         EXPECT_EQ(a.body["field"], f);
                         EXPECT_EQ(a.body["message"], m);
                     }});
    }
    // The accepted counterpart of the login cases above: a capital, a digit and each of the three
    // permitted marks in one name.
    r.push_back({"create_login_of_letters_digits_and_marks", nullptr,
                 sealed("POST", "/saas/tenants", "platform_admin", newTenant({{"loginUsername", "Xh.ops_2-a"}})), 200, "", nullptr});
    // The same body and user as an accepted creation, but sent as plain JSON. It carries a
    // password, so it must arrive encrypted.
    r.push_back({"create_plain_body_refused", nullptr, call("POST", "/saas/tenants", "platform_admin", newTenant()), 415,
                 "ENCRYPTION_REQUIRED", nullptr});
    r.push_back({"create_needs_manage", nullptr, sealed("POST", "/saas/tenants", "platform_staff", newTenant()), 403, "FORBIDDEN", nullptr});

    // --- editing ---------------------------------------------------------------------------------------------------
    r.push_back({"edit_name_and_customer_service",
                 [](TestService& s) { s.exec("UPDATE tenants SET binding_code = '' WHERE id = '" + s.tenantA + "'"); },
                 Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["name"], "甲公司新名");
                     EXPECT_EQ(a.body["customerService"], true);
                     // The preparation step blanks the code A already has. Without that, the old
                     // code would satisfy this line even if the request made none.
                     EXPECT_EQ(a.body["bindingCode"].get<std::string>().size(), 10u);  // made when switched on
                     // The administrator's existing session shows the new name without signing in
                     // again.
                     EXPECT_EQ(me(s, "tenant_a_admin")["tenantName"], "甲公司新名");
                 },
                 [](TestService& s, Call& c) {
                     c = sealed("PATCH", tenantPath(s.tenantA), "platform_admin", json{{"name", " 甲公司新名 "}, {"customerService", true}});
                 }});
    // The order of the checks matters: those for a disabled tenant must come before it is enabled
    // again at the end. Each way in has its own answer: running sessions end, the workspace list
    // marks the tenant as in maintenance, staff cannot enter, and a fresh sign-in is refused.
    r.push_back({"disable_puts_tenant_in_maintenance", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.call(get("/auth/me", "tenant_a_admin")).body["code"], "WORKSPACE_ENDED");
                     EXPECT_EQ(s.call(get("/role-permissions", "tenant_a_admin")).body["code"], "WORKSPACE_ENDED");
                     auto entries = expectCall(s, get("/auth/workspaces", "tenant_a_clerk"), 200).body["items"];
                     ASSERT_EQ(entries.size(), 1u);
                     EXPECT_EQ(entries[0]["mode"], "maintenance");
                     Call enter = call("POST", "/auth/tenant", "platform_support", json{{"tenantId", s.tenantA}});
                     EXPECT_EQ(s.call(enter).body["code"], "TENANT_MAINTENANCE");
                     Call login = sealed("POST", "/auth/login", "", json{{"username", "tenant_a_clerk"}, {"password", P}, {"client", "web"}});
                     EXPECT_EQ(s.call(login).body["code"], "TENANT_DISABLED");
                     EXPECT_EQ(s.count("operation_logs", "summary = '停用租户「甲公司」'"), 1);
                     // Enabling it again lets its users back in.
                     expectCall(s, sealed("PATCH", tenantPath(s.tenantA), "platform_admin", json{{"enabled", true}}), 200);
                     // The same cookie works again, so disabling only suspends a session. Deleting
                     // a tenant differs: there the cookie becomes UNAUTHENTICATED.
                     EXPECT_EQ(s.call(get("/auth/me", "tenant_a_admin")).status, 200);
                 },
                 [](TestService& s, Call& c) { c = sealed("PATCH", tenantPath(s.tenantA), "platform_admin", json{{"enabled", false}}); }});
    // A PATCH may leave the name out, as the disabling row does, but may not set it to nothing.
    r.push_back({"edit_empty_name", nullptr, Call{}, 400, "VALIDATION_FAILED", nullptr,
                 [](TestService& s, Call& c) { c = sealed("PATCH", tenantPath(s.tenantA), "platform_admin", json{{"name", ""}}); }});
    // To the editor a deleted tenant looks like one that does not exist, so it cannot be changed
    // while it waits for its purge.
    r.push_back({"edit_deleted_tenant", deleteB, Call{}, 404, "NOT_FOUND", nullptr,
                 [](TestService& s, Call& c) { c = sealed("PATCH", tenantPath(s.tenantB), "platform_admin", json{{"name", "复活"}}); }});
    r.push_back({"edit_unknown_tenant", nullptr, sealed("PATCH", tenantPath("ghost"), "platform_admin", json{{"name", "x"}}), 404,
                 "NOT_FOUND", nullptr});

    // --- deleting and purging ------------------------------------------------------------------------------------
    r.push_back({"delete_moves_to_deleted_list_and_signs_members_out", nullptr, Call{}, 204, "",
                 [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.call(get("/auth/me", "tenant_b_admin")).body["code"], "UNAUTHENTICATED");
                     Call login = sealed("POST", "/auth/login", "", json{{"username", "tenant_b_admin"}, {"password", P}, {"client", "web"}});
                     EXPECT_EQ(s.call(login).status, 403);
                     // Staff no longer find it among the tenants they may enter.
                     for (auto& e : expectCall(s, get("/auth/workspaces", "platform_support"), 200).body["items"])
                         EXPECT_NE(e["tenantName"], "乙公司");
                     EXPECT_EQ(s.count("operation_logs", "summary = '删除租户「乙公司」'"), 1);
                     EXPECT_EQ(s.count("logins", "username = 'tenant_b_admin'"), 1);  // data stays until the purge
                 },
                 [](TestService& s, Call& c) {
                     // The spaces around the typed name are ignored; the loop below shows that the
                     // rest must match exactly.
                     c = sealed("POST", tenantPath(s.tenantB, "/delete"), "platform_admin", confirmation("  乙公司 "));
                 }});
    // The preparation renames B to "Acme 乙", so that "acme 乙" differs from it in case alone. The
    // last two cases type the name correctly, which leaves the password as the only reason for the
    // refusal.
    for (const auto& [name, typed, password, field] : std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"delete_wrong_name", "乙 公司", P, "confirmName"},
             {"delete_name_differing_in_case", "acme 乙", P, "confirmName"},
             {"delete_wrong_password", "Acme 乙", "Wrong-pass-1", "password"},
             {"delete_without_password", "Acme 乙", "", "password"},
         }) {
        std::string t = typed, p = password, f = field;
        r.push_back({name, [](TestService& s) { s.exec("UPDATE tenants SET name = 'Acme 乙' WHERE id = '" + s.tenantB + "'"); },
                     Call{}, 400, "VALIDATION_FAILED", [f](TestService&, const Answer& a) { EXPECT_EQ(a.body["field"], f); },
                     [t, p](TestService& s, Call& c) {
                         c = sealed("POST", tenantPath(s.tenantB, "/delete"), "platform_admin", confirmation(t, p));
                     }});
    }
    // The user may manage tenants and the confirmation is correct, so the 403 shows that deleting
    // needs a key of its own. The account is added before signIn, which looks it up by its
    // username.
    r.push_back({"delete_needs_delete_key",
                 [](TestService& s) {
                     addPlatformUser(s, "tenant_ops", {"platform.tenants.manage"});
                     s.signIn("tenant_ops", "tenant_ops");
                 },
                 Call{}, 403, "FORBIDDEN", nullptr,
                 [](TestService& s, Call& c) {
                     c = sealed("POST", tenantPath(s.tenantB, "/delete"), "tenant_ops", confirmation("乙公司"));
                 }});
    // B has not been deleted here. Even a correct confirmation cannot purge an active tenant, so
    // data is destroyed only in a second, separate step.
    r.push_back({"purge_active_tenant_refused", nullptr, Call{}, 409, "CONFLICT", nullptr, [](TestService& s, Call& c) {
                     c = sealed("POST", tenantPath(s.tenantB, "/purge"), "platform_admin", confirmation("乙公司"));
                 }});
    // This row and the next share a status and an error code, so the message is what tells a wrong
    // name from a wrong password.
    r.push_back({"purge_wrong_name", deleteB, Call{}, 400, "VALIDATION_FAILED",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "名称不一致"); },
                 [](TestService& s, Call& c) {
                     c = sealed("POST", tenantPath(s.tenantB, "/purge"), "platform_admin", confirmation("乙公司 2"));
                 }});
    r.push_back({"purge_wrong_password", deleteB, Call{}, 400, "VALIDATION_FAILED",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "当前登录密码不正确"); },
                 [](TestService& s, Call& c) {
                     c = sealed("POST", tenantPath(s.tenantB, "/purge"), "platform_admin", confirmation("乙公司", "not-my-password"));
                 }});
    r.push_back({"purge_unknown", nullptr, sealed("POST", tenantPath("ghost", "/purge"), "platform_admin", confirmation("x")), 404,
                 "NOT_FOUND", nullptr});
    r.push_back({"purge_keeps_codes_unused", deleteB, Call{}, 204, "",
                 [](TestService& s, const Answer&) {
                     EXPECT_TRUE(expectCall(s, get("/saas/tenants/deleted", "platform_admin"), 200).body["items"].empty());
                     auto next = expectCall(s, sealed("POST", "/saas/tenants", "platform_admin", newTenant()), 200);
                     // Purging B frees 100002, yet the next tenant gets 100004: a code that was
                     // once given out does not pass to another company.
                     EXPECT_EQ(next.body["code"], "100004");
                     EXPECT_EQ(s.count("operation_logs", "summary = '彻底删除租户「乙公司（100002）」'"), 1);
                 },
                 [](TestService& s, Call& c) {
                     c = sealed("POST", tenantPath(s.tenantB, "/purge"), "platform_admin", confirmation("乙公司"));
                 }});

    // --- scopes ----------------------------------------------------------------------------------------------------
    r.push_back({"scope_catalogue_leaves_out_administrator_abilities", nullptr, get("/saas/tenant-permissions", "platform_admin"),
                 200, "", [](TestService&, const Answer& a) {
                     // Searching the dumped text finds a key at any depth of the catalogue. The
                     // last check, for a key that must be present, keeps an empty catalogue from
                     // passing.
                     auto text = a.body["catalog"].dump();
                     EXPECT_EQ(text.find("users.manage"), std::string::npos);
                     EXPECT_EQ(text.find("roles.manage"), std::string::npos);
                     EXPECT_EQ(text.find("用户管理"), std::string::npos);  // its page is left empty, so it goes
                     EXPECT_NE(text.find("company.manage"), std::string::npos);
                 }});
    r.push_back({"scope_saved_sanitised", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     // Of the five keys sent, users.manage and roles.manage are outside the scope
                     // catalogue and "nonsense" is unknown, so the three are dropped. account.view
                     // was not sent but is added because dashboard.view needs it. The result is
                     // sorted, and the list and the administrator's session must both agree with
                     // it.
                     json expected = {"account.export", "account.view", "dashboard.view"};
                     EXPECT_EQ(a.body["permissions"], expected);
                     EXPECT_EQ(tenantNamed(s, "甲公司")["permissions"], expected);
                     EXPECT_EQ(me(s, "tenant_a_admin")["tenantPermissions"], expected);
                     EXPECT_EQ(s.count("operation_logs", "summary = '设置租户功能权限「甲公司」'"), 1);
                 },
                 [](TestService& s, Call& c) {
                     c = call("PUT", tenantPath(s.tenantA, "/permissions"), "platform_admin",
                              json{{"permissions", {"dashboard.view", "users.manage", "roles.manage", "nonsense", "account.export"}}});
                 }});
    r.push_back({"scope_emptied_leaves_administrator_abilities", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer&) {
                     EXPECT_EQ(tenantNamed(s, "甲公司")["permissions"], json::array());
                     EXPECT_EQ(me(s, "tenant_a_admin")["permissions"], json({"roles.manage", "users.manage"}));
                     // The clerk's role still holds account.view, but a role gives nothing beyond
                     // its tenant's scope, so an empty scope leaves the clerk with no keys.
                     EXPECT_EQ(me(s, "tenant_a_clerk")["permissions"], json::array());
                 },
                 [](TestService& s, Call& c) {
                     c = call("PUT", tenantPath(s.tenantA, "/permissions"), "platform_admin", json{{"permissions", json::array()}});
                 }});
    r.push_back({"scope_needs_manage", nullptr, Call{}, 403, "FORBIDDEN", nullptr, [](TestService& s, Call& c) {
                     c = call("PUT", tenantPath(s.tenantA, "/permissions"), "platform_staff", json{{"permissions", json::array()}});
                 }});
    r.push_back({"scope_of_deleted_tenant", deleteB, Call{}, 404, "NOT_FOUND", nullptr, [](TestService& s, Call& c) {
                     c = call("PUT", tenantPath(s.tenantB, "/permissions"), "platform_admin", json{{"permissions", json::array()}});
                 }});

    // --- defaults for new tenants --------------------------------------------------------------------------------
    r.push_back({"admin_defaults_unset_mean_everything", nullptr, get("/saas/tenant-admin-defaults", "platform_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     // No defaults were saved in this row, so the answer is the scope catalogue
                     // itself. A lower bound is used instead of an exact count, so adding a key
                     // does not break the row.
                     auto keys = texts(a.body["permissions"]);
                     EXPECT_GT(keys.size(), 40u);
                     EXPECT_EQ(std::count(keys.begin(), keys.end(), "users.manage"), 0);
                     EXPECT_EQ(a.body["catalog"].dump().find("roles.manage"), std::string::npos);
                 }});
    r.push_back({"admin_defaults_saved_sanitised", nullptr,
                 call("PUT", "/saas/tenant-admin-defaults", "platform_admin", json{{"permissions", {"dashboard.view", "roles.manage"}}}),
                 200, "", [](TestService& s, const Answer& a) {
                     // roles.manage is dropped and account.view comes in with dashboard.view, by
                     // the same rules as for a tenant's scope. The GET that follows shows that the
                     // cleaned list was stored and not merely echoed.
                     EXPECT_EQ(a.body["permissions"], json({"account.view", "dashboard.view"}));
                     EXPECT_EQ(expectCall(s, get("/saas/tenant-admin-defaults", "platform_admin"), 200).body["permissions"],
                               json({"account.view", "dashboard.view"}));
                 }});
    // platform.tenants.manage is not enough to change the defaults, which apply to every tenant
    // created later.
    r.push_back({"admin_defaults_super_admin_only",
                 [](TestService& s) {
                     addPlatformUser(s, "tenant_ops", {"platform.tenants.manage"});
                     s.signIn("tenant_ops", "tenant_ops");
                 },
                 call("PUT", "/saas/tenant-admin-defaults", "tenant_ops", json{{"permissions", json::array()}}), 403, "FORBIDDEN", nullptr});
    r.push_back({"role_defaults_saved_in_order", setDefaults,
                 call("PUT", "/saas/tenant-role-defaults", "platform_admin",
                      json{{"roles",
                            {{{"id", "default-sales"}, {"name", " 销售 "}, {"description", " 卖号 "}, {"enabled", true},
                              {"permissions", {"dashboard.view", "users.manage", "platform.tenants.view", "legacy.key"}}},
                             {{"id", "default-store"}, {"name", "库管"}, {"enabled", false}, {"permissions", json::array()}},
                             {{"id", "default-new"}, {"name", "客服"}, {"enabled", true}, {"permissions", {"account.view"}}}}}}),
                 200, "", [](TestService& s, const Answer& a) {
                     auto roles = a.body["roles"];
                     ASSERT_EQ(roles.size(), 3u);
                     // Four keys were sent. The platform key and the unknown one are dropped and
                     // account.view is added, but users.manage stays: a role may hold it, while a
                     // tenant's scope may not.
                     EXPECT_EQ(roles[0], (json{{"id", "default-sales"}, {"name", "销售"}, {"description", "卖号"}, {"enabled", true},
                                              {"permissions", {"account.view", "dashboard.view", "users.manage"}}}));
                     EXPECT_EQ(roles[2]["name"], "客服");
                     auto stored = expectCall(s, get("/saas/tenant-role-defaults", "platform_admin"), 200).body;
                     // The list replaces the one saved by setDefaults, and its stored form, order
                     // included, must equal the answer.
                     EXPECT_EQ(stored["roles"], roles);
                     EXPECT_NE(stored["catalog"].dump().find("roles.manage"), std::string::npos);  // the full catalogue
                 }});
    // The field names the offending entry by its index from zero. For a repeated id or name the
    // second entry is blamed, hence roles[1]. " 甲" repeats "甲" because names are compared after
    // trimming.
    for (const auto& [name, roles, field] : std::vector<std::tuple<std::string, json, std::string>>{
             {"role_defaults_reserved_id", json{{{"id", "tenant_admin"}, {"name", "管理员"}, {"permissions", json::array()}}}, "roles[0].id"},
             {"role_defaults_repeated_id",
              json{{{"id", "default-1"}, {"name", "甲"}, {"permissions", json::array()}},
                   {{"id", "default-1"}, {"name", "乙"}, {"permissions", json::array()}}},
              "roles[1].id"},
             {"role_defaults_repeated_name",
              json{{{"id", "default-1"}, {"name", "甲"}, {"permissions", json::array()}},
                   {{"id", "default-2"}, {"name", " 甲"}, {"permissions", json::array()}}},
              "roles[1].name"},
             {"role_defaults_name_too_long", json{{{"id", "default-1"}, {"name", repeat("名", 41)}, {"permissions", json::array()}}},
              "roles[0].name"},
         }) {
        std::string f = field;
        r.push_back({name, setDefaults, call("PUT", "/saas/tenant-role-defaults", "platform_admin", json{{"roles", roles}}), 400,
                     "VALIDATION_FAILED", [f](TestService&, const Answer& a) { EXPECT_EQ(a.body["field"], f); }});
    }
    return r;
}

ACCESS_TABLE(TenantsApi);

}  // namespace
}  // namespace wb::test::access
