// Scenario tables for the logins of the service under /saas/users: the platform's user management, the tenant's
// view of its own logins, the verdicts both carry, and password resets.
#include "organization_table.h"

namespace wb::test::organization {
namespace {

// Builds the table of requests against /saas/users and checks their answers: who sees which
// logins, who may hand out which roles, and who may create, edit or reset whom. A row gives a
// name, an optional setup, a request, the expected status and error code, and an optional check of
// the answer. When the request needs an id known only at run time, the row leaves an empty Call
// and ends with a function that fills it in; that function has to run after the setup, as it may
// look up logins the setup adds. Setup and sign-in come first, since a caller is named by its
// session.
json users(TestService& s, const std::string& as) { return expectCall(s, get("/saas/users", as), 200).body; }

// Returns a pointer into items, so items must outlive it. An absent login gives nullptr, which
// some rows expect; rows that dereference the result directly rely on the login being there.
const json* byName(const json& items, const std::string& username) {
    for (const auto& item : items)
        if (item.value("username", "") == username) return &item;
    return nullptr;
}

// Builds the check for refused input. The message is compared only when one is given, so a row can
// fix the field at fault without fixing the wording. A missing key reads as an empty string and
// fails the comparison.
std::function<void(TestService&, const Answer&)> fieldIs(std::string field, std::string message = {}) {
    return [field, message](TestService&, const Answer& a) {
        EXPECT_EQ(a.body.value("field", ""), field);
        if (!message.empty()) EXPECT_EQ(a.body.value("message", ""), message);
    };
}

// Platform roles: 运营 (tenant list and entering tenants) and 审计 (settings, which the operators below lack);
// users: ops_li (manages users, enters tenants) and helpdesk (manages users, resets passwords, no tenant entry).
void seedPlatform(TestService& s) {
    // Writes the roles straight to storage, so the setup does not depend on the rules under test.
    // Together with the permissions of ops_li, the three roles cover the cases for handing out:
    // held, not held, and held but disabled.
    s.app().storage().write([&](soci::session& sql) {
        // ops_li holds both of these permissions and may therefore hand this role out.
        repo::insertPlatformRole(sql, Role{"ops", "运营", "", true, {"platform.tenants.view", "platform.tenant.enter"}}, 5);
        repo::insertPlatformRole(sql, Role{"audit", "审计", "", true, {"platform.settings.view"}}, 6);
        // Its one permission is held by ops_li, so a refusal to assign it can come only from the
        // role being disabled.
        repo::insertPlatformRole(sql, Role{"retired", "旧岗位", "", false, {"platform.tenants.view"}}, 7);
    });
    addPlatformUser(s, "ops_li", {"platform.users.manage", "platform.tenants.view", "platform.tenant.enter"});
    addPlatformUser(s, "helpdesk", {"platform.users.manage", "platform.users.reset-password"});
    // The first argument names the session, which is what the `as` of a request refers to; the
    // second is the login. They are equal here but differ where one login has several sessions.
    s.signIn("ops_li", "ops_li");
    s.signIn("helpdesk", "helpdesk");
    // Exists in tenant B only, so it serves both as a valid role there and as a foreign one for
    // tenant A.
    addTenantRole(s, s.tenantB, "b_sales", "乙销售", {"account.view"});
}

// Full body for a tenant administrator or employee. The roles are role ids and default to none,
// because an administrator must not carry any. The password has 13 bytes, within the accepted 8 to
// 72.
json tenantLogin(std::string username, std::string role, std::string tenantId, std::vector<std::string> roles = {}) {
    return {{"username", username}, {"displayName", "新账号"}, {"password", "Secret-pass-1"}, {"enabled", true},
            {"tenantId", tenantId}, {"role", role},            {"roles", roles}};
}

// Full body for a platform login. The tenantId stays empty because a platform login may not have
// one; a link to a tenant goes in tenantMembership instead, where null means no link.
json platformLogin(std::string username, std::vector<std::string> roles, json membership = nullptr) {
    return {{"username", username}, {"displayName", "平台新人"}, {"password", "Secret-pass-1"}, {"enabled", true},
            {"tenantId", ""},       {"role", "platform_user"},   {"roles", roles},             {"tenantMembership", membership}};
}

// Needs no service, so it can stand directly in a row when the body holds no tenant id. The body
// is encrypted because the route answers a plain one with 415.
Call createUser(json body, std::string as = "platform_admin") {
    return sendEncrypted("POST", "/saas/users", as, std::move(body));
}

// Returns a function instead of a Call because the path needs the login's id, which can be looked
// up only in the prepared service. The body holds just the keys the row wants to change.
std::function<void(TestService&, Call&)> editUser(std::string username, json body, std::string as = "platform_admin") {
    return [username, body, as](TestService& s, Call& c) {
        c = sendEncrypted("PATCH", "/saas/users/" + loginId(s, username), as, body);
    };
}

// Takes the login's id at run time, as editUser does. The default password is the one the success
// row signs in with afterwards.
std::function<void(TestService&, Call&)> resetPassword(std::string username, std::string as, std::string password = "New-secret-9") {
    return [username, as, password](TestService& s, Call& c) {
        c = sendEncrypted("POST", "/saas/users/" + loginId(s, username) + "/password", as, {{"password", password}});
    };
}

// In a row, nullptr stands for no setup or no check, and an empty code goes with the rows that
// expect success.
std::vector<Row> rows() {
    std::vector<Row> r;

    // --- listing -----------------------------------------------------------------------------------------------
    r.push_back({"platform_list_holds_every_login_with_its_verdicts", nullptr, get("/saas/users", "platform_admin"), 200, "",
                 [](TestService& s, const Answer& a) {
                     const auto& items = a.body["items"];
                     // tenant_c_admin belongs to a disabled tenant and must still be listed; only
                     // the deletion of a tenant hides its logins, as the next row shows.
                     for (auto name : {"platform_admin", "admin", "tenant_a_admin", "tenant_b_admin", "tenant_a_clerk",
                                       "platform_staff", "tenant_c_admin"})
                         EXPECT_NE(byName(items, name), nullptr) << name;
                     // This login is both the caller and a super administrator, so either rule
                     // could refuse here. The edit rows further down test the two rules apart, on
                     // admin and on ops_li.
                     auto& self = *byName(items, "platform_admin");
                     EXPECT_EQ(self["role"], "super_admin");
                     EXPECT_EQ(self["canEdit"], false);
                     EXPECT_EQ(self["canResetPassword"], false);
                     auto& clerk = *byName(items, "tenant_a_clerk");
                     EXPECT_EQ(clerk["role"], "employee");
                     EXPECT_EQ(clerk["tenantId"], s.tenantA);
                     EXPECT_EQ(clerk["tenantName"], "甲公司");
                     // roles carries the ids and roleNames the display names, so the role clerk
                     // shows as 库管.
                     EXPECT_EQ(clerk["roles"], json({"clerk"}));
                     EXPECT_EQ(clerk["roleNames"], json({"库管"}));
                     EXPECT_EQ(clerk["canEdit"], true);
                     EXPECT_EQ(clerk["canResetPassword"], true);
                     // Links to a tenant exist for platform logins only. A tenant's own login
                     // therefore gets false even from the super administrator, and the membership
                     // key is absent, not null.
                     EXPECT_EQ(clerk["canManageMembership"], false);
                     EXPECT_FALSE(clerk.contains("tenantMembership"));
                     auto& staff = *byName(items, "platform_staff");
                     EXPECT_EQ(staff["role"], "platform_user");
                     EXPECT_EQ(staff["roleNames"], json({"platform_staff-role"}));
                     // A platform login linked to a tenant keeps the two sides apart: its platform
                     // role stays in roleNames, and its role in the tenant appears in
                     // tenantMembership and tenantRoleName.
                     EXPECT_EQ(staff["tenantMembership"], json({{"tenantId", s.tenantA}, {"roleId", "clerk"}}));
                     EXPECT_EQ(staff["tenantRoleName"], "库管");
                     EXPECT_EQ(staff["canManageMembership"], true);
                     // An administrator's rights come from the admin flag of the membership, not
                     // from roles, so the list is empty.
                     EXPECT_EQ((*byName(items, "tenant_a_admin"))["roles"], json::array());
                     EXPECT_EQ(a.body["canCreate"], true);
                     // Compares the whole array, so the order of the tenants and any extra key
                     // count too. Disabled tenant C takes no new logins, but a platform login may
                     // still be linked to it.
                     EXPECT_EQ(a.body["tenantOptions"],
                               json({{{"id", s.tenantA}, {"name", "甲公司"}, {"canCreateAdmin", true}, {"canCreateEmployee", true},
                                      {"canAssignMembership", true}},
                                     {{"id", s.tenantB}, {"name", "乙公司"}, {"canCreateAdmin", true}, {"canCreateEmployee", true},
                                      {"canAssignMembership", true}},
                                     {{"id", s.tenantC}, {"name", "丙公司"}, {"canCreateAdmin", false},
                                      {"canCreateEmployee", false}, {"canAssignMembership", true}}}));
                 }});
    // The setup only marks the tenant as deleted. Its logins remain in the database, so the list
    // itself has to leave them out.
    r.push_back({"platform_list_leaves_out_logins_of_deleted_tenants",
                 [](TestService& s) { s.exec("UPDATE tenants SET deleted_at = 1 WHERE id = '" + s.tenantB + "'"); },
                 get("/saas/users", "platform_admin"), 200, "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(byName(a.body["items"], "tenant_b_admin"), nullptr);
                     for (auto& o : a.body["tenantOptions"]) EXPECT_NE(o["id"], s.tenantB);
                 }});
    // helpdesk manages users but lacks platform.tenant.enter. It may thus edit platform_staff, yet
    // not change that login's link, and no tenant option offers it a link either.
    r.push_back({"operator_without_tenant_entry_may_not_link_tenants", seedPlatform, get("/saas/users", "helpdesk"), 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ((*byName(a.body["items"], "platform_staff"))["canManageMembership"], false);
                     EXPECT_EQ((*byName(a.body["items"], "platform_staff"))["canEdit"], true);
                     EXPECT_EQ((*byName(a.body["items"], "helpdesk"))["canEdit"], false);  // its own login
                     for (auto& o : a.body["tenantOptions"]) EXPECT_EQ(o["canAssignMembership"], false);
                 }});
    // platform.users.view alone is enough for a 200, while the verdicts checked here must all be
    // false.
    r.push_back({"viewer_sees_the_list_but_may_do_nothing",
                 [](TestService& s) {
                     addPlatformUser(s, "viewer", {"platform.users.view"});
                     s.signIn("viewer", "viewer");
                 },
                 get("/saas/users", "viewer"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["canCreate"], false);
                     for (auto& u : a.body["items"]) {
                         EXPECT_EQ(u["canEdit"], false) << u["username"];
                         EXPECT_EQ(u["canResetPassword"], false) << u["username"];
                     }
                     for (auto& o : a.body["tenantOptions"]) EXPECT_EQ(o["canCreateAdmin"], false);
                 }});
    // The extra employee gives tenant B a login that would show up if the list were not limited to
    // the caller's tenant.
    r.push_back({"tenant_list_holds_only_that_tenants_logins", [](TestService& s) { addEmployee(s, s.tenantB, "b_seller", "乙销售"); },
                 get("/saas/users", "tenant_a_admin"), 200, "", [](TestService& s, const Answer& a) {
                     // Sorted first, so the row checks which logins are listed and not their
                     // order.
                     auto names = strings(a.body["items"], "username");
                     std::sort(names.begin(), names.end());
                     EXPECT_EQ(names, (std::vector<std::string>{"platform_staff", "tenant_a_admin", "tenant_a_clerk",
                                                                "tenant_a_nobody"}));
                     EXPECT_EQ(a.body["canCreate"], false);
                     EXPECT_EQ(a.body["tenantOptions"], json::array());
                     auto& staff = *byName(a.body["items"], "platform_staff");
                     // A tenant sees its own membership of a platform login, not the login's platform roles.
                     EXPECT_EQ(staff["roleNames"], json::array());
                     EXPECT_EQ(staff["tenantMembership"], json({{"tenantId", s.tenantA}, {"roleId", "clerk"}}));
                     for (auto& u : a.body["items"]) {
                         EXPECT_EQ(u["canEdit"], false);
                         EXPECT_EQ(u["canManageMembership"], false);
                         // The verdict must agree with the reset rows below: an employee of the
                         // tenant gives 204, while an administrator and a linked platform login
                         // give 403.
                         EXPECT_EQ(u["canResetPassword"], u["role"] == "employee") << u["username"];
                     }
                 }});
    r.push_back({"tenant_list_needs_users_manage", nullptr, get("/saas/users", "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});

    // --- role options ------------------------------------------------------------------------------------------
    r.push_back({"platform_role_options_say_what_the_caller_may_hand_out", seedPlatform,
                 get("/saas/users/role-options", "ops_li"), 200, "", [](TestService&, const Answer& a) {
                     auto& items = a.body["items"];
                     EXPECT_EQ((*byId(items, "ops")), json({{"id", "ops"}, {"name", "运营"}, {"enabled", true}, {"canAssign", true}}));
                     EXPECT_EQ((*byId(items, "audit"))["canAssign"], false);  // ops_li does not hold settings
                     EXPECT_EQ((*byId(items, "retired"))["canAssign"], false);
                     EXPECT_EQ((*byId(items, "retired"))["enabled"], false);
                     // tenant_admin is a role id for memberships, not a platform role, so it must
                     // not be offered here.
                     EXPECT_EQ(byId(items, "tenant_admin"), nullptr);
                 }});
    r.push_back({"tenant_role_options", seedPlatform, Call{}, 200, "",
                 [](TestService&, const Answer& a) {
                     // With a tenantId the options are that tenant's roles. canAssign is true
                     // although ops_li was given only platform permissions and not account.view,
                     // so the rule for platform roles does not apply here.
                     EXPECT_EQ(a.body["items"], json({{{"id", "b_sales"}, {"name", "乙销售"}, {"enabled", true}, {"canAssign", true}}}));
                 },
                 [](TestService& s, Call& c) { c = get("/saas/users/role-options?tenantId=" + s.tenantB, "ops_li"); }});
    r.push_back({"role_options_of_an_unknown_tenant", nullptr, get("/saas/users/role-options?tenantId=nope", "platform_admin"),
                 404, "NOT_FOUND", nullptr});

    // --- creating ----------------------------------------------------------------------------------------------
    r.push_back({"create_tenant_administrator", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["role"], "tenant_admin");
                     EXPECT_EQ(a.body["tenantName"], "乙公司");
                     auto ms = membershipsOf(s, "b_boss");
                     ASSERT_EQ(ms.size(), 1u);
                     EXPECT_TRUE(ms[0].isAdmin);
                     // signIn is given no password, so these lines check the identity and tenant
                     // of the new login's session, not the password it was created with.
                     s.signIn("b_boss", "b_boss");
                     auto me = expectCall(s, get("/auth/me", "b_boss"), 200).body;
                     EXPECT_EQ(me["isAdmin"], true);
                     EXPECT_EQ(me["tenantId"], s.tenantB);
                 },
                 [](TestService& s, Call& c) { c = createUser(tenantLogin("b_boss", "tenant_admin", s.tenantB)); }});
    r.push_back({"create_tenant_employee_with_one_role", seedPlatform, Call{}, 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["role"], "employee");
                     EXPECT_EQ(a.body["roles"], json({"b_sales"}));
                     EXPECT_EQ(a.body["roleNames"], json({"乙销售"}));
                 },
                 [](TestService& s, Call& c) { c = createUser(tenantLogin("b_clerk", "employee", s.tenantB, {"b_sales"})); }});
    r.push_back({"create_login_in_disabled_tenant_refused", nullptr, Call{}, 400, "VALIDATION_FAILED",
                 fieldIs("tenantId", "所选租户已停用，不能新建账号"),
                 [](TestService& s, Call& c) { c = createUser(tenantLogin("c_boss", "tenant_admin", s.tenantC)); }});
    // clerk is a valid role of tenant A, so the refusal comes from giving an administrator any
    // role at all.
    r.push_back({"create_administrator_with_roles_refused", nullptr, Call{}, 400, "VALIDATION_FAILED", fieldIs("roles"),
                 [](TestService& s, Call& c) { c = createUser(tenantLogin("a_boss", "tenant_admin", s.tenantA, {"clerk"})); }});
    // Both roles belong to tenant A, which leaves their number as the only reason to refuse.
    r.push_back({"create_with_two_roles_refused", seedPlatform, Call{}, 400, "VALIDATION_FAILED",
                 fieldIs("roles", "只能选择一个角色"),
                 [](TestService& s, Call& c) { c = createUser(tenantLogin("a_two", "employee", s.tenantA, {"clerk", "nothing"})); }});
    // The role exists, but in tenant B; a role must belong to the login's own tenant.
    r.push_back({"create_employee_with_role_of_another_tenant_refused", seedPlatform, Call{}, 400, "VALIDATION_FAILED",
                 fieldIs("roles"),
                 [](TestService& s, Call& c) { c = createUser(tenantLogin("a_clerk2", "employee", s.tenantA, {"b_sales"})); }});
    // The name is taken in tenant A and requested for tenant B, so usernames are unique across
    // tenants.
    r.push_back({"create_login_with_taken_name_refused", nullptr, Call{}, 409, "USERNAME_TAKEN", nullptr,
                 [](TestService& s, Call& c) { c = createUser(tenantLogin("tenant_a_clerk", "employee", s.tenantB)); }});
    // The roleId tenant_admin stands for the administrator flag and shows as 管理员. ops_li may do
    // this because it holds the permissions of ops and may enter tenants.
    r.push_back({"create_platform_login_linked_to_a_tenant_as_administrator", seedPlatform, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["roles"], json({"ops"}));
                     EXPECT_EQ(a.body["tenantMembership"], json({{"tenantId", s.tenantB}, {"roleId", "tenant_admin"}}));
                     EXPECT_EQ(a.body["tenantRoleName"], "管理员");
                     // The login belongs to both the platform and tenant B, so the session is
                     // opened for B by name; isAdmin then speaks of its place in B.
                     s.signIn("ops_new_b", "ops_new", s.tenantB);
                     EXPECT_EQ(expectCall(s, get("/auth/me", "ops_new_b"), 200).body["isAdmin"], true);
                 },
                 [](TestService& s, Call& c) {
                     c = createUser(platformLogin("ops_new", {"ops"}, {{"tenantId", s.tenantB}, {"roleId", "tenant_admin"}}),
                                    "ops_li");
                 }});
    r.push_back({"create_platform_login_with_a_role_beyond_the_creator_refused", seedPlatform,
                 createUser(platformLogin("aud_new", {"audit"}), "ops_li"), 400, "VALIDATION_FAILED",
                 fieldIs("roles", "不能分配角色「审计」")});
    // The platform roles are empty and clerk is a valid role of tenant A, so only the missing
    // platform.tenant.enter can cause the 403.
    r.push_back({"create_platform_login_linked_without_tenant_entry_refused", seedPlatform, Call{}, 403, "FORBIDDEN", nullptr,
                 [](TestService& s, Call& c) {
                     c = createUser(platformLogin("desk_new", {}, {{"tenantId", s.tenantA}, {"roleId", "clerk"}}), "helpdesk");
                 }});
    r.push_back({"create_platform_login_with_a_tenant_refused", nullptr, Call{}, 400, "VALIDATION_FAILED", fieldIs("tenantId"),
                 [](TestService& s, Call& c) {
                     auto body = platformLogin("plat_new", {});
                     body["tenantId"] = s.tenantA;
                     c = createUser(body);
                 }});
    r.push_back({"create_needs_platform_users_manage", nullptr, createUser(platformLogin("plat_new", {}), "platform_staff"), 403,
                 "FORBIDDEN", nullptr});
    r.push_back({"create_from_a_tenant_refused", nullptr, Call{}, 403, "FORBIDDEN", nullptr,
                 [](TestService& s, Call& c) { c = createUser(tenantLogin("a_new", "employee", s.tenantA), "tenant_a_admin"); }});
    // The caller and the body would otherwise be in order; only send in place of sendEncrypted
    // makes the difference.
    r.push_back({"create_body_must_be_encrypted", nullptr, Call{}, 415, "ENCRYPTION_REQUIRED", nullptr,
                 [](TestService& s, Call& c) { c = send("POST", "/saas/users", "platform_admin", tenantLogin("a_new", "employee", s.tenantA)); }});

    // --- editing -----------------------------------------------------------------------------------------------
    r.push_back({"edit_the_super_administrator_refused", nullptr, Call{}, 403, "FORBIDDEN", nullptr,
                 editUser("admin", {{"displayName", "改名"}})});
    r.push_back({"edit_own_login_refused", seedPlatform, Call{}, 403, "FORBIDDEN", nullptr,
                 editUser("ops_li", {{"displayName", "改名"}}, "ops_li")});
    // The tenantId in the body is neither an error nor applied, and the new roles list replaces
    // the old one.
    r.push_back({"edit_employee_name_login_and_role", seedPlatform, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["username"], "clerk_renamed");
                     EXPECT_EQ(a.body["displayName"], "新名字");
                     EXPECT_EQ(a.body["roles"], json({"nothing"}));
                     EXPECT_EQ(a.body["tenantId"], s.tenantA);  // a tenant login stays in its tenant
                     // The change of role reaches the signed-in session.
                     auto me = expectCall(s, get("/auth/me", "tenant_a_clerk"), 200).body;
                     // tenant_a_clerk is the name of the session here, so it still works after the
                     // login itself was renamed, and it shows the new name at once.
                     EXPECT_EQ(me["username"], "clerk_renamed");
                 },
                 editUser("tenant_a_clerk", {{"username", "clerk_renamed"}, {"displayName", "新名字"}, {"roles", {"nothing"}},
                                             {"tenantId", "ignored"}})});
    // The setup stores two roles directly. Sending the same two back is still refused, so any edit
    // that includes roles must bring them down to one.
    r.push_back({"edit_keeping_several_roles_needs_one", [](TestService& s) {
                     addEmployee(s, s.tenantA, "multi", "多角色", {"clerk", "nothing"});
                 },
                 Call{}, 400, "VALIDATION_FAILED", fieldIs("roles", "只能选择一个角色"),
                 editUser("multi", {{"roles", {"clerk", "nothing"}}})});
    // A null tenantMembership removes the link. One membership is left, whose empty tenantId
    // stands for the platform.
    r.push_back({"edit_unlinks_a_platform_login_from_its_tenant", seedPlatform, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_FALSE(a.body.contains("tenantMembership"));
                     auto ms = membershipsOf(s, "platform_staff");
                     ASSERT_EQ(ms.size(), 1u);
                     EXPECT_EQ(ms[0].tenantId, "");
                 },
                 editUser("platform_staff", {{"tenantMembership", nullptr}}, "ops_li")});
    r.push_back({"edit_moves_a_platform_login_to_another_tenant", seedPlatform, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["tenantMembership"], json({{"tenantId", s.tenantB}, {"roleId", "b_sales"}}));
                     auto ms = membershipsOf(s, "platform_staff");
                     EXPECT_EQ(ms.size(), 2u);  // the platform and B; A is gone
                     for (auto& m : ms) EXPECT_NE(m.tenantId, s.tenantA);
                 },
                 [](TestService& s, Call& c) {
                     // The body needs tenant B's id, so the edit is built at run time and the
                     // function editUser returns is called on the spot.
                     editUser("platform_staff", {{"tenantMembership", {{"tenantId", s.tenantB}, {"roleId", "b_sales"}}}}, "ops_li")(s, c);
                 }});
    // Removing a link needs platform.tenant.enter just as setting one does.
    r.push_back({"edit_membership_without_tenant_entry_refused", seedPlatform, Call{}, 403, "FORBIDDEN", nullptr,
                 editUser("platform_staff", {{"tenantMembership", nullptr}}, "helpdesk")});
    // The role belongs to the right tenant and ops_li may enter it, so the disabled role is what
    // gets refused. The field names the nested key by its path.
    r.push_back({"edit_membership_with_a_disabled_tenant_role_refused", [](TestService& s) {
                     seedPlatform(s);
                     addTenantRole(s, s.tenantB, "b_old", "乙旧角色", {"account.view"}, false);
                 },
                 Call{}, 400, "VALIDATION_FAILED", fieldIs("tenantMembership.roleId"), [](TestService& s, Call& c) {
                     editUser("platform_staff", {{"tenantMembership", {{"tenantId", s.tenantB}, {"roleId", "b_old"}}}}, "ops_li")(s, c);
                 }});
    r.push_back({"edit_new_password_ends_the_logins_sessions", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.call(get("/auth/me", "tenant_a_clerk")).status, 401);
                     EXPECT_EQ(signInOverHttp(s, "tenant_a_clerk", "Another-pass-2").status, 204);
                 },
                 editUser("tenant_a_clerk", {{"password", "Another-pass-2"}})});
    // An empty password counts as no change: the open session goes on and the old password still
    // signs in.
    r.push_back({"edit_empty_password_keeps_it", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer&) {
                     expectCall(s, get("/auth/me", "tenant_a_clerk"), 200);
                     EXPECT_EQ(signInOverHttp(s, "tenant_a_clerk", TestService::kPassword).status, 204);
                 },
                 editUser("tenant_a_clerk", {{"password", ""}, {"displayName", "小库管"}})});
    // Disabling ends the open session with 401. A new sign-in with the correct password gets 403
    // and its own code, which tells it apart from a wrong password.
    r.push_back({"edit_disabled_login_cannot_sign_in", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.call(get("/auth/me", "platform_staff")).status, 401);
                     auto signIn = signInOverHttp(s, "platform_staff", TestService::kPassword);
                     EXPECT_EQ(signIn.status, 403);
                     EXPECT_EQ(signIn.body.value("code", ""), "ACCOUNT_DISABLED");
                 },
                 editUser("platform_staff", {{"enabled", false}})});
    r.push_back({"edit_login_of_deleted_tenant_not_found",
                 [](TestService& s) { s.exec("UPDATE tenants SET deleted_at = 1 WHERE id = '" + s.tenantB + "'"); }, Call{}, 404,
                 "NOT_FOUND", nullptr, editUser("tenant_b_admin", {{"displayName", "改名"}})});

    // --- password resets ---------------------------------------------------------------------------------------
    auto twoSessions = [](TestService& s) {
        // With the session named after the login itself, the clerk now has three sessions open at
        // once.
        s.signIn("clerk_laptop", "tenant_a_clerk");
        s.signIn("clerk_phone", "tenant_a_clerk");
    };
    r.push_back({"tenant_administrator_resets_an_employee_and_every_session_ends", twoSessions, Call{}, 204, "",
                 [](TestService& s, const Answer&) {
                     for (auto who : {"tenant_a_clerk", "clerk_laptop", "clerk_phone"}) {
                         auto me = s.call(get("/auth/me", who));
                         EXPECT_EQ(me.status, 401) << who;
                     }
                     expectCall(s, get("/auth/me", "tenant_a_admin"), 200);  // the one who reset it stays
                     // The old password must fail and the new one work, and the reset must leave
                     // exactly one entry in the operation log.
                     EXPECT_EQ(signInOverHttp(s, "tenant_a_clerk", TestService::kPassword).status, 401);
                     EXPECT_EQ(signInOverHttp(s, "tenant_a_clerk", "New-secret-9").status, 204);
                     EXPECT_EQ(s.count("operation_logs", "summary = '重置密码「tenant_a_clerk」'"), 1);
                 },
                 resetPassword("tenant_a_clerk", "tenant_a_admin")});
    // The limit counts bytes, not characters: three Chinese characters are 9 bytes in UTF-8 and
    // pass the minimum of 8.
    r.push_back({"reset_accepts_three_chinese_characters", nullptr, Call{}, 204, "", nullptr,
                 resetPassword("tenant_a_clerk", "tenant_a_admin", "王小明")});
    // Abc-123 has 7 bytes, one below the minimum.
    r.push_back({"reset_refuses_seven_bytes", nullptr, Call{}, 400, "VALIDATION_FAILED",
                 fieldIs("password", "新密码需为8–72字节"), resetPassword("tenant_a_clerk", "tenant_a_admin", "Abc-123")});
    // A login outside the caller's tenant gives 404, whereas one inside it that may not be reset
    // gives 403, as the next two rows show.
    r.push_back({"tenant_reset_of_another_tenants_employee_not_found",
                 [](TestService& s) { addEmployee(s, s.tenantB, "b_seller", "乙销售"); }, Call{}, 404, "NOT_FOUND", nullptr,
                 resetPassword("b_seller", "tenant_a_admin")});
    // The target is a second administrator and not the caller, so the refusal rests on the
    // target's rank and not on a reset of one's own login.
    r.push_back({"tenant_reset_of_own_administrator_refused",
                 [](TestService& s) {
                     s.app().storage().write([&](soci::session& sql) {
                         Login l;
                         l.id = tools::newId();
                         l.username = "tenant_a_admin2";
                         // Nobody signs in as this login, so the value need not be a real hash.
                         l.passwordHash = "x";
                         l.kind = loginKind::tenantAdmin;
                         l.tenantId = s.tenantA;
                         repo::insertLogin(sql, l);
                         // The true marks the membership as administrator, with no roles. It
                         // refers to the login by id, so the login is inserted first, in the same
                         // write.
                         repo::upsertMembership(sql, Membership{l.id, s.tenantA, true, {}});
                     });
                 },
                 Call{}, 403, "FORBIDDEN", nullptr, resetPassword("tenant_a_admin2", "tenant_a_admin")});
    // platform_staff is a member of tenant A and appears in its list, hence 403 and not 404; its
    // password is not the tenant's to reset.
    r.push_back({"tenant_reset_of_a_platform_member_refused", nullptr, Call{}, 403, "FORBIDDEN", nullptr,
                 resetPassword("platform_staff", "tenant_a_admin")});
    r.push_back({"tenant_reset_needs_users_manage", nullptr, Call{}, 403, "FORBIDDEN", nullptr,
                 resetPassword("tenant_a_nobody", "tenant_a_clerk")});
    // helpdesk holds platform.users.reset-password, so here and in the next row the target is what
    // causes the refusal.
    r.push_back({"platform_reset_of_the_super_administrator_refused", seedPlatform, Call{}, 403, "FORBIDDEN", nullptr,
                 resetPassword("platform_admin", "helpdesk")});
    r.push_back({"platform_reset_of_own_login_refused", seedPlatform, Call{}, 403, "FORBIDDEN", nullptr,
                 resetPassword("helpdesk", "helpdesk")});
    // ops_li may manage users but lacks platform.users.reset-password; the one does not include
    // the other.
    r.push_back({"platform_reset_needs_reset_password", seedPlatform, Call{}, 403, "FORBIDDEN", nullptr,
                 resetPassword("tenant_a_clerk", "ops_li")});
    // Needs both setups: seedPlatform signs in helpdesk, and twoSessions opens the clerk_phone
    // session that the reset must end.
    r.push_back({"platform_reset_of_any_tenant_login", [twoSessions](TestService& s) {
                     seedPlatform(s);
                     twoSessions(s);
                 },
                 Call{}, 204, "", [](TestService& s, const Answer&) {
                     EXPECT_EQ(s.call(get("/auth/me", "clerk_phone")).status, 401);
                 },
                 resetPassword("tenant_a_clerk", "helpdesk")});
    r.push_back({"reset_body_must_be_encrypted", nullptr, Call{}, 415, "ENCRYPTION_REQUIRED", nullptr,
                 [](TestService& s, Call& c) {
                     c = send("POST", "/saas/users/" + loginId(s, "tenant_a_clerk") + "/password", "tenant_a_admin",
                              json{{"password", "New-secret-9"}});
                 }});
    return r;
}

}  // namespace

ORGANIZATION_TABLE(OrganizationUsers);

}  // namespace wb::test::organization
