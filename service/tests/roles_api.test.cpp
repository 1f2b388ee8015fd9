// Scenario tables for the role editors of both workspaces. Tenant A of the cast holds the whole catalogue unless
// a row narrows its scope; its roles are "库管" (clerk: account.view, account.create and a platform key that
// grants nothing in a tenant) and "无权限" (nothing), assigned to tenant_a_clerk / platform_staff and
// tenant_a_nobody.
#include "tenants_roles_table.h"

namespace wb::test::access {
namespace {

using workspace::addEmployee;
using workspace::addPlatformUser;

// n counts pieces, not bytes: 41 times "角" is 41 characters but 123 bytes in UTF-8, so the row
// using it tests a limit in characters.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// Builds the save request's body. p maps role ids to their new key lists; roles it does not name
// are left as they are.
json policies(json p) { return json{{"policies", std::move(p)}}; }

// Keeps the order of the list, which the rows on creating and reordering rely on.
std::vector<std::string> roleNames(const json& roles) {
    std::vector<std::string> out;
    for (auto& r : roles) out.push_back(r["name"].get<std::string>());
    return out;
}

// Walks modules, pages and items of the tenant catalogue. The result points into catalog, so
// catalog must outlive it. It is null for an unknown key, and the rows dereference it unchecked,
// so they may only name keys the catalogue has. The platform catalogue has no module level and
// does not fit.
const json* findItem(const json& catalog, const std::string& key) {
    for (auto& m : catalog)
        for (auto& p : m["pages"])
            for (auto& i : p["items"])
                if (i["id"] == key) return &i;
    return nullptr;
}

// The role list as GET /role-permissions shows it to tenant A's administrator.
std::vector<std::string> rolesOfA(TestService& s) {
    // Goes through the API, so after a change it shows what was stored and not just what the
    // changing call answered. It fails the test if the list cannot be read.
    return roleNames(expectCall(s, get("/role-permissions", "tenant_a_admin"), 200).body["roles"]);
}

// Leaves tenant A three keys. The administrator can still open and save roles afterwards, although
// roles.manage is not among them.
void narrowA(TestService& s) { setScope(s, s.tenantA, R"(["account.view","account.create","dashboard.view"])"); }

// An employee of A who may manage roles but holds few keys himself.
void delegate(TestService& s) {
    // addEmployee also brings a role of the employee's own, so tenant A has a third role wherever
    // this setup runs.
    addEmployee(s, s.tenantA, "role_keeper", "角色管理员", {"roles.manage", "account.view"});
    s.signIn("role_keeper", "role_keeper");
}

// A platform user who manages roles and holds the tenant keys, with a system role beside the cast's roles.
void platformManager(TestService& s) {
    // platform.tenants.view is not listed but comes with platform.tenants.manage: the manager's
    // list shows platform_staff-role, whose one key it is, as within his keys.
    addPlatformUser(s, "role_admin", {"platform.roles.manage", "platform.tenants.manage"});
    s.signIn("role_admin", "role_admin");
    // Inserted by SQL with a fixed id, so rows can put "auditor" straight into a path while other
    // platform roles need platformRoleId.
    s.exec("INSERT INTO platform_roles (id, name, enabled, permissions, sort_order, created_at, system_role) VALUES "
           "('auditor', '审计', 1, '[\"platform.operation-logs.view\"]', 0, 1, 'auditor')");
}

// Ids of the cast's platform roles are looked up at run time, which is why such rows fill in their
// call in the last step.
std::string platformRoleId(TestService& s, const std::string& name) {
    return s.scalar("SELECT id FROM platform_roles WHERE name = '" + name + "'");
}

// Returns a copy, or a JSON null when no role has the name; a field read from that null is null
// too, so the comparison fails instead of crashing.
json platformItem(const Answer& a, const std::string& name) {
    for (auto& i : a.body["items"])
        if (i["name"] == name) return i;
    return nullptr;
}

// Each row gives a name, a setup or null, the call, the expected status and error code ("" on
// success), and a check of the answer or null. Where the call needs an id that exists only after
// the setup, it starts as Call{} and a seventh entry fills it in. The setup therefore has to run
// before that entry, and the check after the call.
std::vector<Row> rows() {
    std::vector<Row> r;

    // --- reading ---------------------------------------------------------------------------------------------------
    r.push_back({"read_roles_policies_and_catalogue", narrowA, get("/role-permissions", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     // Only the two editable roles are listed; the built-in administrator role
                     // appears neither here nor among the policies.
                     EXPECT_EQ(roleNames(a.body["roles"]), (std::vector<std::string>{"库管", "无权限"}));
                     EXPECT_EQ(a.body["roles"][0], (json{{"id", "clerk"}, {"name", "库管"}, {"description", ""}, {"enabled", true}}));
                     // The platform key is shown as stored although it grants nothing in a tenant.
                     // Keys come back in alphabetical order.
                     EXPECT_EQ(a.body["policies"]["clerk"], json({"account.create", "account.view", "platform.tenants.view"}));
                     EXPECT_EQ(a.body["policies"]["nothing"], json::array());
                     EXPECT_FALSE(a.body["policies"].contains("tenant_admin"));
                     const auto& catalog = a.body["catalog"];
                     // Checked with ASSERT because the next line indexes the list.
                     ASSERT_EQ(catalog.size(), 4u);
                     EXPECT_EQ(catalog[0]["title"], "工作台与报表");
                     // Keys outside the scope cannot be granted; the administrator's own abilities can.
                     for (auto key : {"account.view", "account.create", "dashboard.view", "users.manage", "roles.manage"})
                         EXPECT_FALSE(findItem(catalog, key)->contains("disabled")) << key;
                     // A key that can be granted has no "disabled" field at all, which is why the
                     // loop above tests for its absence and this one for true.
                     for (auto key : {"account.edit", "statistics.view", "company.manage"})
                         EXPECT_EQ((*findItem(catalog, key))["disabled"], true) << key;
                 }});
    r.push_back({"read_as_delegate_disables_what_he_lacks", delegate, get("/role-permissions", "role_keeper"), 200, "",
                 [](TestService&, const Answer& a) {
                     // Limited by his own keys, not by the tenant's scope: tenant A holds
                     // everything here, yet only what he has himself is open. users.manage, open
                     // to the administrator above, is closed to him.
                     EXPECT_FALSE(findItem(a.body["catalog"], "account.view")->contains("disabled"));
                     EXPECT_EQ((*findItem(a.body["catalog"], "account.create"))["disabled"], true);
                     EXPECT_EQ((*findItem(a.body["catalog"], "users.manage"))["disabled"], true);
                 }});
    r.push_back({"read_for_the_employee_editor",
                 [](TestService& s) {
                     // departments.view is neither a role key nor an account key, but it is enough
                     // to read the role list.
                     addEmployee(s, s.tenantA, "hr_wang", "王人事", {"departments.view"});
                     s.signIn("hr_wang", "hr_wang");
                 },
                 get("/role-permissions", "hr_wang"), 200, "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["roles"].size(), 3u); }});
    // The clerk's account keys do not open the role list.
    r.push_back({"read_refused_without_a_reading_key", nullptr, get("/role-permissions", "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});

    // --- saving permission sets ------------------------------------------------------------------------------------
    r.push_back({"save_within_scope_with_dependency", narrowA,
                 call("PUT", "/role-permissions", "tenant_a_admin",
                      policies({{"nothing", {"dashboard.view"}}, {"tenant_admin", {"account.edit"}}})),
                 200, "", [](TestService& s, const Answer& a) {
                     // dashboard.view brings account.view; the administrator's entry is not stored anywhere.
                     EXPECT_EQ(a.body["policies"]["nothing"], json({"account.view", "dashboard.view"}));
                     // Checked in the answer and in the database, so the added dependency is
                     // really stored and not only shown.
                     EXPECT_EQ(storedKeys(s, s.tenantA, "nothing"), json({"account.view", "dashboard.view"}));
                     // The clerk role was not in the request and must come out unchanged.
                     EXPECT_EQ(a.body["policies"]["clerk"], json({"account.create", "account.view", "platform.tenants.view"}));
                     // account.edit lies outside the narrowed scope, yet the request succeeds: the
                     // administrator's entry is passed over before it could be refused.
                     EXPECT_EQ(s.count("tenant_roles", "id = 'tenant_admin'"), 0);
                     // The log names only the role that was saved, not the ignored one.
                     EXPECT_EQ(s.count("operation_logs", "summary = '保存角色权限「无权限」'"), 1);
                 }});
    r.push_back({"save_beyond_scope_refused", narrowA,
                 call("PUT", "/role-permissions", "tenant_a_admin", policies({{"nothing", {"account.view", "account.export"}}})),
                 403, "FORBIDDEN", [](TestService&, const Answer& a) {
                     // account.view is within the scope, so the message lists account.export
                     // alone, by its module and label.
                     EXPECT_EQ(a.body["message"], "不能授予超出本租户授权范围或你自己拥有的权限：账号管理：导出账号");
                 }});
    // Nothing is narrowed here, so tenant A holds its whole catalogue; a platform key is still
    // refused. The clerk role's own platform key is stored by the cast, not through this call.
    r.push_back({"save_platform_key_into_tenant_role_refused", nullptr,
                 call("PUT", "/role-permissions", "tenant_a_admin", policies({{"nothing", {"platform.tenants.view"}}})), 403,
                 "FORBIDDEN", nullptr});
    r.push_back({"save_keeps_keys_the_editor_cannot_touch",
                 [](TestService& s) {
                     // Stored before the scope was narrowed, and a key this catalogue does not know.
                     s.exec("UPDATE tenant_roles SET permissions = '[\"account.create\",\"account.export\",\"account.view\","
                            "\"legacy.key\"]' WHERE id = 'clerk'");
                     // Leaves account.export and legacy.key out of the editor's reach. The stored
                     // result is the request plus such keys: from four stored keys and a request
                     // for account.view alone, three remain.
                     narrowA(s);
                 },
                 call("PUT", "/role-permissions", "tenant_a_admin", policies({{"clerk", {"account.view"}}})), 200, "",
                 [](TestService& s, const Answer&) {
                     // account.create was the editor's to take away; the others are not.
                     EXPECT_EQ(storedKeys(s, s.tenantA, "clerk"), json({"account.export", "account.view", "legacy.key"}));
                 }});
    // The delegate may hand out account.view because he holds it himself.
    r.push_back({"save_as_delegate_within_own_keys", delegate,
                 call("PUT", "/role-permissions", "role_keeper", policies({{"nothing", {"account.view"}}})), 200, "",
                 [](TestService& s, const Answer&) { EXPECT_EQ(storedKeys(s, s.tenantA, "nothing"), json({"account.view"})); }});
    // One key too many refuses the save, even though account.view alone would have been allowed.
    r.push_back({"save_as_delegate_beyond_own_keys_refused", delegate,
                 call("PUT", "/role-permissions", "role_keeper", policies({{"nothing", {"account.view", "account.edit"}}})), 403,
                 "FORBIDDEN", nullptr});
    r.push_back({"save_as_delegate_cannot_strip_what_he_lacks", delegate,
                 call("PUT", "/role-permissions", "role_keeper", policies({{"clerk", json::array()}})), 200, "",
                 [](TestService& s, const Answer&) {
                     // The request empties the role, but of its three keys the delegate holds only
                     // account.view, so that one goes and the other two stay.
                     EXPECT_EQ(storedKeys(s, s.tenantA, "clerk"), json({"account.create", "platform.tenants.view"}));
                 }});
    // The clerk entry is valid; the unknown role beside it is enough to turn the answer into a
    // 404.
    r.push_back({"save_unknown_role", nullptr,
                 call("PUT", "/role-permissions", "tenant_a_admin", policies({{"clerk", {"account.view"}}, {"ghost", {"account.view"}}})),
                 404, "NOT_FOUND", nullptr});
    // A role of tenant B answers like one that does not exist, so its id tells tenant A nothing.
    r.push_back({"save_other_tenants_role", [](TestService& s) { workspace::addEmployee(s, s.tenantB, "b_seller", "乙销售"); },
                 Call{}, 404, "NOT_FOUND", nullptr, [](TestService& s, Call& c) {
                     c = call("PUT", "/role-permissions", "tenant_a_admin",
                              policies({{roleIdByName(s, s.tenantB, "b_seller-role"), {"account.view"}}}));
                 }});
    // A single text in place of a list is refused, and the field names the role whose entry is
    // wrong.
    r.push_back({"save_malformed_keys", nullptr,
                 call("PUT", "/role-permissions", "tenant_a_admin", policies({{"clerk", "account.view"}})), 400, "VALIDATION_FAILED",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["field"], "policies.clerk"); }});

    // --- creating, editing, deleting, ordering -----------------------------------------------------------------
    r.push_back({"create_appends_without_keys", nullptr,
                 call("POST", "/role-permissions/roles", "tenant_a_admin", json{{"name", "  客服  "}, {"description", " 处理售后 "}}),
                 200, "", [](TestService& s, const Answer& a) {
                     // Name and description were sent with spaces around them and come back
                     // trimmed.
                     EXPECT_EQ(a.body["name"], "客服");
                     EXPECT_EQ(a.body["description"], "处理售后");
                     EXPECT_EQ(a.body["enabled"], true);
                     // The new role goes to the end of the order.
                     EXPECT_EQ(rolesOfA(s), (std::vector<std::string>{"库管", "无权限", "客服"}));
                     // A new role starts with an empty key list; keys are granted by a separate
                     // save.
                     EXPECT_EQ(storedKeys(s, s.tenantA, a.body["id"]), json::array());
                 }});
    r.push_back({"create_same_name_refused", nullptr,
                 call("POST", "/role-permissions/roles", "tenant_a_admin", json{{"name", "库管"}}), 409, "DUPLICATE",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "已有同名的角色"); }});
    // Counterpart of the row above: names must be unique within a tenant, not across tenants.
    r.push_back({"create_same_name_in_another_tenant", nullptr,
                 call("POST", "/role-permissions/roles", "tenant_b_admin", json{{"name", "库管"}}), 200, "", nullptr});
    // Each case sits just past a bound: a name that is empty once trimmed, 41 characters against a
    // limit of 40, and 201 against 200.
    for (const auto& [name, body, field, message] :
         std::vector<std::tuple<std::string, json, std::string, std::string>>{
             {"create_without_name", json{{"name", "  "}}, "name", "请填写角色名称"},
             {"create_name_too_long", json{{"name", repeat("角", 41)}}, "name", "角色名称最多 40 个字"},
             {"create_description_too_long", json{{"name", "客服"}, {"description", repeat("d", 201)}}, "description",
              "角色说明最多 200 个字"},
         }) {
        // Copied into plain variables because structured bindings cannot be captured portably
        // before C++20. The lambda captures by value since it runs after rows() has returned.
        std::string f = field, m = message;
        r.push_back({name, nullptr, call("POST", "/role-permissions/roles", "tenant_a_admin", body), 400, "VALIDATION_FAILED",
                     [f, m](TestService&, const Answer& a) {
                         EXPECT_EQ(a.body["field"], f);
                         EXPECT_EQ(a.body["message"], m);
                     }});
    }

    r.push_back({"edit_name_and_description", nullptr,
                 call("PATCH", "/role-permissions/roles/clerk", "tenant_a_admin", json{{"name", "仓库"}, {"description", "管库存"}}), 200,
                 "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["name"], "仓库");
                     // The clerk's own profile shows the new name, so the assignment survives a
                     // rename.
                     EXPECT_EQ(me(s, "tenant_a_clerk")["roleNames"], json({"仓库"}));
                 }});
    r.push_back({"disable_keeps_configuration_grants_nothing", nullptr,
                 call("PATCH", "/role-permissions/roles/clerk", "tenant_a_admin", json{{"enabled", false}}), 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["enabled"], false);
                     // The user keeps the role and its name but has no permissions, while the
                     // stored keys stay. Enabling the role again therefore needs no new key list.
                     auto clerk = me(s, "tenant_a_clerk");
                     EXPECT_EQ(clerk["permissions"], json::array());
                     EXPECT_EQ(clerk["roleNames"], json({"库管"}));
                     EXPECT_EQ(storedKeys(s, s.tenantA, "clerk"), json({"account.create", "account.view", "platform.tenants.view"}));
                     // Disabling is logged under its own wording, not as a general edit.
                     EXPECT_EQ(s.count("operation_logs", "summary = '停用角色「库管」'"), 1);
                 }});
    r.push_back({"edit_to_taken_name", nullptr,
                 call("PATCH", "/role-permissions/roles/nothing", "tenant_a_admin", json{{"name", "库管"}}), 409, "DUPLICATE", nullptr});
    // Refused with 409 and not 404, although the administrator role has no row in tenant_roles.
    r.push_back({"edit_built_in_refused", nullptr,
                 call("PATCH", "/role-permissions/roles/tenant_admin", "tenant_a_admin", json{{"enabled", false}}), 409,
                 "ROLE_BUILT_IN", nullptr});
    r.push_back({"delete_built_in_refused", nullptr, del("/role-permissions/roles/tenant_admin", "tenant_a_admin"), 409,
                 "ROLE_BUILT_IN", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "内置角色不能修改或删除"); }});
    // The clerk role is held by tenant_a_clerk, so it cannot go before that assignment does.
    r.push_back({"delete_assigned_refused", nullptr, del("/role-permissions/roles/clerk", "tenant_a_admin"), 409, "ROLE_IN_USE",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["message"], "已被用户引用的角色需先移除分配"); }});
    r.push_back({"delete_unassigned",
                 [](TestService& s) {
                     // Created through the API so that the role is unassigned; its id is
                     // generated, so the last entry looks it up by name.
                     expectCall(s, call("POST", "/role-permissions/roles", "tenant_a_admin", json{{"name", "临时"}}), 200);
                 },
                 Call{}, 204, "",
                 [](TestService& s, const Answer&) {
                     EXPECT_EQ(rolesOfA(s), (std::vector<std::string>{"库管", "无权限"}));
                     // The log keeps the name of a role that no longer exists.
                     EXPECT_EQ(s.count("operation_logs", "summary = '删除角色「临时」'"), 1);
                 },
                 [](TestService& s, Call& c) { c = del("/role-permissions/roles/" + roleIdByName(s, s.tenantA, "临时"), "tenant_a_admin"); }});
    r.push_back({"delete_unknown", nullptr, del("/role-permissions/roles/ghost", "tenant_a_admin"), 404, "NOT_FOUND", nullptr});

    r.push_back({"reorder", nullptr, call("PUT", "/role-permissions/order", "tenant_a_admin", json{{"order", {"nothing", "clerk"}}}),
                 200, "", [](TestService& s, const Answer& a) {
                     // The answer already shows the new order; the line below reads it again to
                     // prove it was stored.
                     EXPECT_EQ(roleNames(a.body["roles"]), (std::vector<std::string>{"无权限", "库管"}));
                     EXPECT_EQ(rolesOfA(s), (std::vector<std::string>{"无权限", "库管"}));
                 }});
    // The order must name each of the tenant's own roles exactly once. With clerk and nothing as
    // the full set, a list that leaves one out, repeats one, adds an unknown id or includes the
    // built-in role is refused.
    for (auto [name, order] : std::vector<std::pair<std::string, json>>{
             {"reorder_missing_role", json({"clerk"})},
             {"reorder_repeated_role", json({"clerk", "nothing", "clerk"})},
             {"reorder_foreign_role", json({"clerk", "nothing", "ghost"})},
             {"reorder_built_in", json({"tenant_admin", "clerk", "nothing"})},
         })
        r.push_back({name, nullptr, call("PUT", "/role-permissions/order", "tenant_a_admin", json{{"order", order}}), 409, "CONFLICT",
                     nullptr});

    // --- platform roles --------------------------------------------------------------------------------------------
    r.push_back({"platform_list_as_super_admin", platformManager, get("/saas/platform-roles", "platform_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["canCreate"], true);
                     auto staff = platformItem(a, "platform_staff-role");
                     EXPECT_EQ(staff["permissions"], json({"platform.tenants.view"}));
                     // The super administrator can edit ordinary and system roles alike.
                     EXPECT_EQ(staff["canEdit"], true);
                     // An ordinary role leaves the field out instead of sending it empty.
                     EXPECT_FALSE(staff.contains("systemRole"));
                     EXPECT_EQ(platformItem(a, "审计")["systemRole"], "auditor");
                     EXPECT_EQ(platformItem(a, "审计")["canEdit"], true);
                     // A flat list of pages; super-only keys are marked so no editor offers them.
                     const auto& catalog = a.body["catalog"];
                     // The entries carry their items directly, without the module level of the
                     // tenant catalogue.
                     EXPECT_EQ(catalog[0]["id"], "tenants");
                     std::set<std::string> superOnly;
                     for (auto& p : catalog)
                         for (auto& i : p["items"])
                             if (i.value("superOnly", false)) superOnly.insert(i["id"]);
                     // Compared as an exact set, so a key that becomes super-only or stops being
                     // so has to be entered here too.
                     EXPECT_EQ(superOnly, (std::set<std::string>{"platform.api-keys.manage", "platform.settings.manage",
                                                                 "platform.tenants.delete", "platform.users.reset-password"}));
                 }});
    r.push_back({"platform_list_as_manager", platformManager, get("/saas/platform-roles", "role_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     // Being allowed to create says nothing about the existing roles, each of
                     // which is judged separately below.
                     EXPECT_EQ(a.body["canCreate"], true);
                     EXPECT_EQ(platformItem(a, "platform_staff-role")["canEdit"], true);     // within his keys
                     EXPECT_EQ(platformItem(a, "platform_support-role")["canEdit"], false);  // holds a key he lacks
                     EXPECT_EQ(platformItem(a, "role_admin-role")["canEdit"], false);        // his own
                     EXPECT_EQ(platformItem(a, "审计")["canEdit"], false);                   // a system role
                 }});
    r.push_back({"platform_list_as_viewer",
                 [](TestService& s) {
                     // Holds the viewing key alone: the list opens, but nothing in it can be
                     // created or edited.
                     addPlatformUser(s, "role_viewer", {"platform.roles.view"});
                     s.signIn("role_viewer", "role_viewer");
                 },
                 get("/saas/platform-roles", "role_viewer"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["canCreate"], false);
                     for (auto& i : a.body["items"]) EXPECT_EQ(i["canEdit"], false) << i.dump();
                 }});
    r.push_back({"platform_create", nullptr,
                 call("POST", "/saas/platform-roles", "platform_admin",
                      json{{"name", " 运营 "}, {"enabled", true}, {"permissions", json::array()}}),
                 200, "", [](TestService& s, const Answer& a) {
                     // The name was sent with spaces around it.
                     EXPECT_EQ(a.body["name"], "运营");
                     EXPECT_EQ(a.body["permissions"], json::array());
                     EXPECT_EQ(s.count("platform_roles", "name = '运营' AND enabled = 1"), 1);
                 }});
    r.push_back({"platform_create_same_name", nullptr,
                 call("POST", "/saas/platform-roles", "platform_admin", json{{"name", "platform_staff-role"}, {"enabled", true}}), 409,
                 "DUPLICATE", nullptr});
    // platform.users.view is not among the manager's keys, so he cannot put it into a new role
    // either.
    r.push_back({"platform_create_as_manager_with_foreign_key", platformManager,
                 call("POST", "/saas/platform-roles", "role_admin",
                      json{{"name", "客服组"}, {"enabled", true}, {"permissions", {"platform.users.view"}}}),
                 403, "FORBIDDEN", nullptr});
    r.push_back({"platform_grant_with_dependency", platformManager, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     // Only platform.tenants.manage was sent; the viewing key was added as its
                     // dependency.
                     EXPECT_EQ(a.body["permissions"], json({"platform.tenants.manage", "platform.tenants.view"}));
                     // The change reaches the user who holds the role, not just the role's record.
                     EXPECT_TRUE(held(s, "platform_staff").count("platform.tenants.manage"));
                 },
                 [](TestService& s, Call& c) {
                     c = call("PATCH", "/saas/platform-roles/" + platformRoleId(s, "platform_staff-role"), "role_admin",
                              json{{"permissions", {"platform.tenants.manage"}}});
                 }});
    // platform.tenants.view is already in the role, so platform.tenants.delete alone causes the
    // refusal. Even the caller who holds every such right cannot place it in a role.
    r.push_back({"platform_grant_super_only_refused_even_to_super_admin", nullptr, Call{}, 403, "FORBIDDEN", nullptr,
                 [](TestService& s, Call& c) {
                     c = call("PATCH", "/saas/platform-roles/" + platformRoleId(s, "platform_staff-role"), "platform_admin",
                              json{{"permissions", {"platform.tenants.view", "platform.tenants.delete"}}});
                 }});
    // A mere rename is refused too, so the rule covers the whole role and not only its keys.
    r.push_back({"platform_edit_own_role_refused", platformManager, Call{}, 403, "FORBIDDEN", nullptr, [](TestService& s, Call& c) {
                     c = call("PATCH", "/saas/platform-roles/" + platformRoleId(s, "role_admin-role"), "role_admin",
                              json{{"name", "更大的角色"}});
                 }});
    // The request only disables the role and grants nothing, but the role holds a key the manager
    // lacks, which puts it out of his reach.
    r.push_back({"platform_edit_role_beyond_own_keys_refused", platformManager, Call{}, 403, "FORBIDDEN", nullptr,
                 [](TestService& s, Call& c) {
                     c = call("PATCH", "/saas/platform-roles/" + platformRoleId(s, "platform_support-role"), "role_admin",
                              json{{"enabled", false}});
                 }});
    // Refused to the manager here and allowed to the super administrator in the next row, with the
    // same role and the same change.
    r.push_back({"platform_edit_system_role_as_manager_refused", platformManager,
                 call("PATCH", "/saas/platform-roles/auditor", "role_admin", json{{"name", "审计组"}}), 403, "FORBIDDEN", nullptr});
    // The system mark stays "auditor" after the visible name has changed.
    r.push_back({"platform_edit_system_role_as_super_admin", platformManager,
                 call("PATCH", "/saas/platform-roles/auditor", "platform_admin", json{{"name", "审计组"}}), 200, "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body["systemRole"], "auditor"); }});
    r.push_back({"platform_disable_grants_nothing", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer&) {
                     // The holder of the disabled role is left without any key, while the next
                     // line finds the role's stored list unchanged.
                     EXPECT_EQ(held(s, "platform_staff"), std::set<std::string>{});
                     EXPECT_EQ(s.count("platform_roles", "name = 'platform_staff-role' AND permissions = '[\"platform.tenants.view\"]'"), 1);
                 },
                 [](TestService& s, Call& c) {
                     // Sends the role's present name along, which must not count as a duplicate of
                     // itself.
                     c = call("PATCH", "/saas/platform-roles/" + platformRoleId(s, "platform_staff-role"), "platform_admin",
                              json{{"name", "platform_staff-role"}, {"enabled", false}});
                 }});
    r.push_back({"platform_edit_unknown", nullptr, call("PATCH", "/saas/platform-roles/ghost", "platform_admin", json{{"enabled", false}}),
                 404, "NOT_FOUND", nullptr});
    return r;
}

// rows() is used nowhere else here, so this line is what turns the table into tests; a new
// scenario needs only another row.
ACCESS_TABLE(RolesApi);

}  // namespace
}  // namespace wb::test::access
