// Scenario tables for the department tree, the employees of a tenant and the department part of quick search.
#include "organization_table.h"

namespace wb::test::organization {
namespace {

// Tenant A: 总部 > 销售中心 > 一组, and a disabled 仓库 at the top. Tenant B: its own 总部.
struct Tree {
    // Department ids, not names. The first four belong to tenant A; otherHq belongs to tenant B
    // and serves the rows that try to reach across tenants.
    std::string hq, sales, team, store, otherHq;
};
// Parents are made before their children because each child needs the id its parent was given. All
// sort orders are 0 except that of 仓库, which is 1, so the next free place at the top is 2 and the
// next one under 销售中心 is 1.
Tree seedTree(TestService& s) {
    Tree t;
    t.hq = addDepartment(s, s.tenantA, "总部");
    t.sales = addDepartment(s, s.tenantA, "销售中心", t.hq);
    t.team = addDepartment(s, s.tenantA, "一组", t.sales);
    t.store = addDepartment(s, s.tenantA, "仓库", "", false, 1);
    // Shares its name with tenant A's top department on purpose, so a list or lookup that forgets
    // the tenant shows up as a duplicate or a wrong id.
    t.otherHq = addDepartment(s, s.tenantB, "总部");
    return t;
}

// Looks in tenant A alone. 总部 exists in both tenants, so the name by itself would be ambiguous;
// tenant B's department has to be taken from Tree::otherHq.
std::string idOf(TestService& s, const std::string& table, const std::string& name) {
    return s.scalar("SELECT id FROM " + table + " WHERE name = '" + name + "' AND tenant_id = '" + s.tenantA + "'");
}

// Reads through the endpoint rather than the table, so checks see what a client sees. The list
// comes back by value: keep it in a local before holding a byId pointer into it.
json departments(TestService& s, const std::string& as = "tenant_a_admin") {
    return expectCall(s, get("/departments", as), 200).body["items"];
}
json employees(TestService& s, const std::string& as = "tenant_a_admin") {
    return expectCall(s, get("/employees", as), 200).body["items"];
}

// The call that moves a department (by name) under another (by name; "" = top).
std::function<void(TestService&, Call&)> move(std::string name, std::string parent) {
    // The names are captured by copy and turned into ids when the row's prepare step runs. The
    // departments do not exist yet while the table is being built.
    return [name, parent](TestService& s, Call& c) {
        // An empty parent is sent as an empty parentId instead of being left out, since a PATCH
        // without the field would not ask for a move at all.
        c = send("PATCH", "/departments/" + idOf(s, "departments", name), "tenant_a_admin",
                 json{{"parentId", parent.empty() ? "" : idOf(s, "departments", parent)}});
    };
}

// A check for refusals: compares the field the error blames and, if a message is given, its exact
// text. A body without "field" reads as "" and so fails against any real field name.
std::function<void(TestService&, const Answer&)> fieldIs(std::string field, std::string message = {}) {
    return [field, message](TestService&, const Answer& a) {
        EXPECT_EQ(a.body.value("field", ""), field);
        if (!message.empty()) EXPECT_EQ(a.body.value("message", ""), message);
    };
}

// Tenant A's sales roles: 销售 (account.view, account.create), 主管 (everything a supervisor does, users.manage
// included), and a disabled 旧角色.
void seedRoles(TestService& s) {
    addTenantRole(s, s.tenantA, "sales", "销售", {"account.view", "account.create"});
    addTenantRole(s, s.tenantA, "lead", "主管", {"account.view", "account.create", "users.manage", "departments.view"});
    // Disabled from the start. Rows use it to tell a role newly handed out, which is refused, from
    // one an employee already holds, which may stay.
    addTenantRole(s, s.tenantA, "old", "旧角色", {"account.view"}, false);
    // Differs from 主管 by one key, company.manage. That single key puts it out of a supervisor's
    // reach in the rows further down.
    addTenantRole(s, s.tenantA, "boss", "老板助理", {"account.view", "account.create", "users.manage", "company.manage",
                                                   "departments.view"});
}

// A complete, valid body, so a row can spoil one value and know which rule refused it. The default
// role "sales" exists only after seedRoles has run.
json newEmployee(std::string username, std::vector<std::string> roles = {"sales"}, std::string departmentId = "") {
    return {{"name", "王小明"},        {"displayName", "王小明"}, {"enabled", true},    {"departmentId", departmentId},
            {"username", username}, {"password", "Secret-pass-1"}, {"roles", roles}};
}

// Needs no seeded data, so it can be built along with the table. Rows whose body carries a
// department id call it from their prepare step instead.
Call createEmployee(json body, std::string as = "tenant_a_admin") {
    return sendEncrypted("POST", "/employees", as, std::move(body));
}

// A supervisor (role 主管) signed in as "lead_li".
void seedLead(TestService& s) {
    seedRoles(s);
    addEmployee(s, s.tenantA, "lead_li", "李主管", {"lead"});
    // The first argument names the session, the second the login. Calls made as "lead_li" use this
    // session, so it must exist before the request is sent.
    s.signIn("lead_li", "lead_li");
}

// Builds the whole table before any service exists. A row whose request needs a seeded id
// therefore holds an empty Call{} and fills it in its last function, which runs after setup and
// before the tables are snapshotted.
std::vector<Row> rows() {
    std::vector<Row> r;

    // --- departments -------------------------------------------------------------------------------------------
    r.push_back({"departments_list_own_tenant_only", [](TestService& s) { seedTree(s); }, get("/departments", "tenant_a_admin"),
                 200, "", [](TestService& s, const Answer& a) {
                     auto& items = a.body["items"];
                     // Order counts as well as content: 仓库 has sort order 1 and comes last, while
                     // the three with 0 appear in the order they were made. Tenant B's 总部 would
                     // show up as a fifth name.
                     EXPECT_EQ(strings(items, "name"), (std::vector<std::string>{"总部", "销售中心", "一组", "仓库"}));
                     auto* team = byId(items, idOf(s, "departments", "一组"));
                     ASSERT_NE(team, nullptr);
                     // Compares the whole object, so a field added to the answer fails here too
                     // and has to be added to this list.
                     EXPECT_EQ(*team, json({{"id", idOf(s, "departments", "一组")}, {"name", "一组"},
                                            {"parentId", idOf(s, "departments", "销售中心")}, {"enabled", true},
                                            {"sortOrder", 0}}));
                     EXPECT_EQ((*byId(items, idOf(s, "departments", "仓库")))["enabled"], false);
                 }});
    r.push_back({"department_created_after_its_siblings", [](TestService& s) { seedTree(s); }, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     // The request sends the name with spaces on both sides; the answer, the
                     // stored department and the log summary below must all carry it trimmed.
                     EXPECT_EQ(a.body["name"], "客服部");
                     EXPECT_EQ(a.body["enabled"], true);
                     EXPECT_EQ(a.body["parentId"], "");
                     EXPECT_EQ(a.body["sortOrder"], 2);  // after 总部 (0) and 仓库 (1)
                     auto listed = departments(s);
                     // listed has to outlive stored, which points into it.
                     auto* stored = byId(listed, a.body["id"].get<std::string>());
                     ASSERT_NE(stored, nullptr);
                     // The answer to a creation has the same shape and values as the entry in the
                     // list, so a client can add it without reloading.
                     EXPECT_EQ(*stored, a.body);
                     EXPECT_EQ(s.count("operation_logs", "summary = '新增部门「客服部」'"), 1);
                 },
                 [](TestService&, Call& c) { c = send("POST", "/departments", "tenant_a_admin", json{{"name", "  客服部 "}}); }});
    r.push_back({"department_created_under_a_parent", [](TestService& s) { seedTree(s); }, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["parentId"], idOf(s, "departments", "销售中心"));
                     // Places are counted among siblings only: 一组 under 销售中心 has 0, so the new one
                     // gets 1. Counting the whole tenant, where 仓库 already has 1, would give 2.
                     EXPECT_EQ(a.body["sortOrder"], 1);
                     EXPECT_EQ(a.body["enabled"], false);
                 },
                 [](TestService& s, Call& c) {
                     c = send("POST", "/departments", "tenant_a_admin",
                              json{{"name", "二组"}, {"enabled", false}, {"parentId", idOf(s, "departments", "销售中心")}});
                 }});
    // A department cannot go below itself or anything below it.
    for (auto [name, dept, parent] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"department_moved_under_its_child_refused", "总部", "销售中心"},
             {"department_moved_under_its_grandchild_refused", "总部", "一组"},
             {"department_moved_under_itself_refused", "销售中心", "销售中心"}})
        r.push_back({name, [](TestService& s) { seedTree(s); }, Call{}, 400, "VALIDATION_FAILED",
                     fieldIs("parentId", "不能把部门移到它自己或它的下级部门之下"), move(dept, parent)});
    // The new parent 仓库 is disabled, and the move still succeeds: unlike an employee's department,
    // a parent need not be enabled.
    r.push_back({"department_moved_to_another_branch", [](TestService& s) { seedTree(s); }, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["parentId"], idOf(s, "departments", "仓库"));
                     EXPECT_EQ(a.body["name"], "一组");
                     // The seed sets no version, so the row starts from the column's default; the
                     // one PATCH must leave it at 2. The name alone is enough here because just
                     // one tenant has a 一组.
                     EXPECT_EQ(s.scalar("SELECT version FROM departments WHERE name = '一组'"), "2");
                 },
                 move("一组", "仓库")});
    r.push_back({"department_moved_to_the_top", [](TestService& s) { seedTree(s); }, Call{}, 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["parentId"], "");
                     // A moved department goes behind its new siblings instead of keeping its old
                     // place: 一组 had 0 under 销售中心, and the top level already holds 0 and 1, which
                     // gives 2.
                     EXPECT_EQ(a.body["sortOrder"], 2);
                 },
                 move("一组", "")});
    r.push_back({"department_parent_of_another_tenant_refused", nullptr, Call{}, 400, "VALIDATION_FAILED",
                 fieldIs("parentId", "上级部门不存在"), [](TestService& s, Call& c) {
                     // Seeds here rather than in setup because the request needs otherHq, which
                     // idOf cannot find. The expected message says the parent does not exist, so
                     // another tenant's id is answered like an unknown one.
                     auto t = seedTree(s);
                     c = send("POST", "/departments", "tenant_a_admin", json{{"name", "客服部"}, {"parentId", t.otherHq}});
                 }});
    // The name is a single space, so it passes a plain emptiness test and is refused only if it is
    // trimmed first.
    r.push_back({"department_without_name_refused", nullptr, send("POST", "/departments", "tenant_a_admin", json{{"name", " "}}),
                 400, "VALIDATION_FAILED", fieldIs("name", "请填写名称")});
    // One character over the limit of 50. The text is ASCII, so this row does not tell characters
    // from bytes.
    r.push_back({"department_name_over_50_refused", nullptr,
                 send("POST", "/departments", "tenant_a_admin", json{{"name", std::string(51, 'x')}}), 400,
                 "VALIDATION_FAILED", fieldIs("name", "名称最多50字")});
    r.push_back({"department_disabled_keeps_its_employees", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["enabled"], false);
                     auto listed = employees(s);
                     // Looks the employee up by login id: the ids in the employee list are those
                     // of the logins.
                     auto* e = byId(listed, loginId(s, "seller_wang"));
                     ASSERT_NE(e, nullptr);
                     EXPECT_EQ((*e)["departmentId"], idOf(s, "departments", "一组"));
                 },
                 [](TestService& s, Call& c) {
                     auto t = seedTree(s);
                     // Placed in 一组 before the request disables it. The check then reads the
                     // employee back to see that the department id was not cleared.
                     addEmployee(s, s.tenantA, "seller_wang", "王销售", {}, t.team);
                     c = send("PATCH", "/departments/" + t.team, "tenant_a_admin", json{{"enabled", false}});
                 }});
    // The clerk may read /employees, as the next row shows, but not the department tree: the two
    // lists hang on different permissions.
    r.push_back({"departments_need_departments_view", nullptr, get("/departments", "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});

    // --- employees: reading ------------------------------------------------------------------------------------
    r.push_back({"employees_list_only_employees_of_own_tenant", nullptr, get("/employees", "tenant_a_clerk"), 200, "",
                 [](TestService& s, const Answer& a) {
                     // Administrators and platform members are logins of the tenant but not employees.
                     EXPECT_EQ(strings(a.body["items"], "username"),
                               (std::vector<std::string>{"tenant_a_clerk", "tenant_a_nobody", "seller_wang"}));
                     // The seed sets just a display name, yet both name and displayName are
                     // expected to carry it, and an employee without a picture has an empty avatar
                     // rather than none.
                     auto* e = byId(a.body["items"], loginId(s, "seller_wang"));
                     ASSERT_NE(e, nullptr);
                     EXPECT_EQ(*e, json({{"id", loginId(s, "seller_wang")}, {"name", "王销售"}, {"displayName", "王销售"},
                                         {"username", "seller_wang"}, {"departmentId", idOf(s, "departments", "一组")},
                                         {"roles", {"clerk"}}, {"enabled", true}, {"avatar", ""}}));
                 },
                 [](TestService& s, Call&) {
                     // The call of this row is fixed, so this step leaves it alone and only seeds.
                     // The employee of tenant B is there to be missing from the answer.
                     auto t = seedTree(s);
                     addEmployee(s, s.tenantA, "seller_wang", "王销售", {"clerk"}, t.team);
                     addEmployee(s, s.tenantB, "b_seller", "乙销售");
                 }});

    // --- employees: creating -----------------------------------------------------------------------------------
    r.push_back({"employee_created_with_login_role_and_department", nullptr, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     // Reads the stored login as well as the answer, because a correct reply alone
                     // would not prove that the login, its tenant and its membership were written.
                     auto login = findLogin(s, "xiaoming");
                     ASSERT_TRUE(login);
                     EXPECT_EQ(login->kind, "employee");
                     EXPECT_EQ(login->tenantId, s.tenantA);
                     EXPECT_EQ(login->displayName, "王小明");
                     EXPECT_EQ(a.body["id"], login->id);
                     EXPECT_EQ(a.body["roles"], json({"sales"}));
                     EXPECT_EQ(a.body["departmentId"], idOf(s, "departments", "一组"));
                     auto ms = membershipsOf(s, "xiaoming");
                     // Has to be an ASSERT: the lines below index ms[0], which must not be touched
                     // when the list is empty.
                     ASSERT_EQ(ms.size(), 1u);
                     EXPECT_EQ(ms[0].tenantId, s.tenantA);
                     EXPECT_FALSE(ms[0].isAdmin);
                     EXPECT_EQ(ms[0].roleIds, std::vector<std::string>{"sales"});
                     // The new login signs in and holds what its role grants.
                     auto signIn = signInOverHttp(s, "xiaoming", "Secret-pass-1");
                     ASSERT_EQ(signIn.status, 204) << signIn.response.body;
                     auto cookie = signIn.header("Set-Cookie");
                     // Takes the text between the first '=' and the first ';'. For "sid=abc;
                     // Path=/" these stand at 3 and 7, so it copies 3 characters from position 4,
                     // "abc". Storing it under "xiaoming" lets the next call use that session.
                     s.setCookie("xiaoming", cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1));
                     auto me = expectCall(s, get("/auth/me", "xiaoming"), 200).body;
                     auto keys = me["permissions"].get<std::set<std::string>>();
                     // The role 销售 holds account.create but not departments.view, so this pair
                     // shows that the login got the role's keys and no others from the tree or the
                     // staff pages.
                     EXPECT_TRUE(keys.count("account.create"));
                     EXPECT_FALSE(keys.count("departments.view"));
                     EXPECT_EQ(me["roleNames"], json({"销售"}));
                 },
                 [](TestService& s, Call& c) {
                     seedRoles(s);
                     auto t = seedTree(s);
                     c = createEmployee(newEmployee("xiaoming", {"sales"}, t.team));
                 }});
    // Both fields are sent, but empty. An employee may have neither, and the answer must then hold
    // an empty string and an empty array, not null or a missing field.
    r.push_back({"employee_without_department_or_roles", seedRoles, createEmployee(newEmployee("xiaoming", {})), 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["departmentId"], "");
                     EXPECT_EQ(a.body["roles"], json::array());
                 }});
    // Login names are unique across the whole service and compared exactly.
    for (auto [name, username] : std::vector<std::pair<const char*, const char*>>{
             {"employee_name_of_own_tenant_taken", "tenant_a_clerk"},
             {"employee_name_of_another_tenant_taken", "tenant_b_admin"},
             {"employee_name_of_a_platform_login_taken", "platform_staff"}})
        r.push_back({name, seedRoles, createEmployee(newEmployee(username)), 409, "USERNAME_TAKEN", nullptr});
    // Differs from the existing tenant_b_admin in case only. Rows run once per database, so this
    // also catches one whose text comparison ignores case.
    r.push_back({"employee_name_differing_in_case_is_free", seedRoles, createEmployee(newEmployee("Tenant_B_Admin")), 200, "",
                 nullptr});
    // Each name breaks one part of the rule and keeps the rest: a digit in front, 3 characters
    // where 4 are needed, and a space inside.
    for (auto [name, username] : std::vector<std::pair<const char*, const char*>>{
             {"employee_name_starting_with_a_digit_refused", "1xiaoming"},
             {"employee_name_too_short_refused", "abc"},
             {"employee_name_with_space_refused", "xiao ming"}})
        r.push_back({name, seedRoles, createEmployee(newEmployee(username)), 400, "VALIDATION_FAILED",
                     fieldIs("username", "登录账号需为4–32位，字母开头，可含字母、数字和 . _ -")});
    // Passwords count UTF-8 bytes: 8 to 72.
    auto withPassword = [](std::string password) {
        // Everything but the password stays valid, so a refusal can be put down to its length.
        auto body = newEmployee("xiaoming");
        body["password"] = password;
        return createEmployee(body);
    };
    r.push_back({"employee_password_of_7_bytes_refused", seedRoles, withPassword("Abc-123"), 400, "VALIDATION_FAILED",
                 fieldIs("password", "登录密码需为8–72字节")});
    // Three characters of 3 bytes each make 9 bytes, which is above the minimum of 8. A check that
    // counted characters would see 3 and refuse it.
    r.push_back({"employee_password_of_three_chinese_characters_accepted", seedRoles, withPassword("王小明"), 200, "", nullptr});
    // One byte over the upper limit of 72, as the 7-byte row is one under the lower limit.
    r.push_back({"employee_password_of_73_bytes_refused", seedRoles, withPassword(std::string(73, 'a')), 400,
                 "VALIDATION_FAILED", fieldIs("password", "登录密码需为8–72字节")});
    r.push_back({"employee_without_password_refused", seedRoles,
                 createEmployee([] {
                     // Removes the key altogether. A missing password has its own message,
                     // different from that of a bad length; on an edit, by contrast, an empty
                     // password means no change.
                     auto b = newEmployee("xiaoming");
                     b.erase("password");
                     return b;
                 }()),
                 400, "VALIDATION_FAILED", fieldIs("password", "请填写登录密码")});
    r.push_back({"employee_in_disabled_department_refused", nullptr, Call{}, 400, "VALIDATION_FAILED",
                 fieldIs("departmentId", "所选部门已停用"), [](TestService& s, Call& c) {
                     seedRoles(s);
                     // 仓库 is disabled but belongs to the right tenant, so the message must say
                     // disabled and not unknown.
                     c = createEmployee(newEmployee("xiaoming", {"sales"}, seedTree(s).store));
                 }});
    r.push_back({"employee_in_department_of_another_tenant_refused", nullptr, Call{}, 400, "VALIDATION_FAILED",
                 fieldIs("departmentId", "所选部门不存在"), [](TestService& s, Call& c) {
                     seedRoles(s);
                     // The department is enabled and real but belongs to tenant B, and is answered
                     // as if it did not exist.
                     c = createEmployee(newEmployee("xiaoming", {"sales"}, seedTree(s).otherHq));
                 }});
    // "tenant_admin" is not one of the seeded roles and gets the answer for an unknown role, so
    // asking for it by name gives an employee nothing.
    r.push_back({"employee_with_unknown_role_refused", seedRoles, createEmployee(newEmployee("xiaoming", {"tenant_admin"})),
                 400, "VALIDATION_FAILED", fieldIs("roles", "所选角色不存在或已被删除")});
    r.push_back({"employee_with_disabled_role_refused", seedRoles, createEmployee(newEmployee("xiaoming", {"old"})), 400,
                 "VALIDATION_FAILED", fieldIs("roles", "角色「旧角色」已停用，不能分配")});
    // The same valid body sent in the clear. It is refused for how it was sent, before any
    // question of its content.
    r.push_back({"employee_body_must_be_encrypted", seedRoles, send("POST", "/employees", "tenant_a_admin", newEmployee("xiaoming")),
                 415, "ENCRYPTION_REQUIRED", nullptr});
    r.push_back({"employee_creation_needs_users_manage", seedRoles, createEmployee(newEmployee("xiaoming"), "tenant_a_clerk"),
                 403, "FORBIDDEN", nullptr});
    // A supervisor managing staff through a role hands out nothing it does not hold itself.
    r.push_back({"supervisor_assigns_a_role_within_its_keys", seedLead, createEmployee(newEmployee("xiaoming", {"sales"}), "lead_li"),
                 200, "", nullptr});
    // 老板助理 holds company.manage, which the supervisor lacks; its other four keys are all within
    // 主管. One key too many is enough to refuse the whole request.
    r.push_back({"supervisor_cannot_assign_a_role_beyond_its_keys", seedLead,
                 createEmployee(newEmployee("xiaoming", {"boss"}), "lead_li"), 403, "FORBIDDEN", nullptr});

    // --- employees: editing ------------------------------------------------------------------------------------
    auto editSeller = [](json body, std::string as = "tenant_a_admin") {
        // The id is looked up when the row is prepared, because addEmployee makes a new one on
        // every run. The body holds just the fields to change.
        return [body, as](TestService& s, Call& c) {
            c = sendEncrypted("PATCH", "/employees/" + loginId(s, "seller_wang"), as, body);
        };
    };
    auto seedSeller = [](TestService& s) {
        seedRoles(s);
        auto t = seedTree(s);
        // Written straight to the database, which is how the employee can hold the disabled role
        // "old"; the endpoint would refuse to give it.
        addEmployee(s, s.tenantA, "seller_wang", "王销售", {"sales", "old"}, t.team);
        s.signIn("seller_wang", "seller_wang");
        // A second session of the same login under another name, so that rows can tell ending all
        // sessions from ending one.
        s.signIn("seller_wang_phone", "seller_wang");
    };
    r.push_back({"employee_edit_with_empty_password_keeps_it_and_the_sessions", seedSeller, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["name"], "王大明");
                     EXPECT_EQ(a.body["username"], "seller_wang2");
                     // A role disabled since it was given may stay.
                     EXPECT_EQ(a.body["roles"], json({"sales", "old"}));
                     // Signs in with the new name and the old password, which proves that the
                     // empty password in the request was not stored.
                     EXPECT_EQ(signInOverHttp(s, "seller_wang2", TestService::kPassword).status, 204);
                     // "seller_wang" here is the name of the test's session, not the login name,
                     // so it still works after the rename. The session itself must have survived
                     // the edit.
                     expectCall(s, get("/auth/me", "seller_wang"), 200);
                 },
                 editSeller({{"name", "王大明"}, {"displayName", "王大明"}, {"username", "seller_wang2"}, {"password", ""},
                             {"roles", {"sales", "old"}}})});
    r.push_back({"employee_new_password_ends_every_session", seedSeller, Call{}, 200, "",
                 [](TestService& s, const Answer&) {
                     // Both sessions were opened before the change, and neither made the request,
                     // so each must be ended on the server's side.
                     for (auto who : {"seller_wang", "seller_wang_phone"}) {
                         auto me = s.call(get("/auth/me", who));
                         EXPECT_EQ(me.status, 401) << who;
                         EXPECT_EQ(me.body.value("code", ""), "UNAUTHENTICATED");
                     }
                     EXPECT_EQ(signInOverHttp(s, "seller_wang", TestService::kPassword).status, 401);
                     EXPECT_EQ(signInOverHttp(s, "seller_wang", "New-secret-9").status, 204);
                 },
                 editSeller({{"password", "New-secret-9"}})});
    r.push_back({"employee_disabled_cannot_sign_in_and_is_signed_out", seedSeller, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["enabled"], false);
                     EXPECT_EQ(s.call(get("/auth/me", "seller_wang")).status, 401);
                     auto signIn = signInOverHttp(s, "seller_wang", TestService::kPassword);
                     // The password is right, so the answer is 403 with its own code, not the 401
                     // that a wrong password gets in the row above.
                     EXPECT_EQ(signIn.status, 403);
                     EXPECT_EQ(signIn.body.value("code", ""), "ACCOUNT_DISABLED");
                     // Enabling it again does not bring the ended sessions back.
                     expectCall(s, sendEncrypted("PATCH", "/employees/" + loginId(s, "seller_wang"), "tenant_a_admin",
                                                 {{"enabled", true}}),
                                200);
                     // A service that merely checked the enabled flag on each call would answer
                     // 200 again here. The sessions have to be gone for good.
                     EXPECT_EQ(s.call(get("/auth/me", "seller_wang")).status, 401);
                 },
                 editSeller({{"enabled", false}})});
    // seedSeller is copied into the lambda because the row outlives this function; a reference
    // would dangle by the time the row runs.
    r.push_back({"employee_keeps_a_department_disabled_since", [seedSeller](TestService& s) {
                     seedSeller(s);
                     s.exec("UPDATE departments SET enabled = 0 WHERE name = '一组'");
                 },
                 Call{}, 200, "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["departmentId"], idOf(s, "departments", "一组"));
                     EXPECT_EQ(a.body["name"], "王大明");
                 },
                 [](TestService& s, Call& c) {
                     // Sends the unchanged department along with the new name, as a form would.
                     // The disabled department is accepted because the employee is already in it;
                     // moving into one is refused two rows below.
                     c = sendEncrypted("PATCH", "/employees/" + loginId(s, "seller_wang"), "tenant_a_admin",
                                       {{"name", "王大明"}, {"departmentId", idOf(s, "departments", "一组")}});
                 }});
    r.push_back({"employee_moved_to_another_department_and_out_of_all", seedSeller, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["departmentId"], "");
                     // The temporary list lives until the end of the full expression, so the
                     // pointer from byId is still good when the field is compared.
                     EXPECT_EQ((*byId(employees(s), loginId(s, "seller_wang")))["departmentId"], "");
                 },
                 editSeller({{"departmentId", ""}})});
    r.push_back({"employee_moved_into_a_disabled_department_refused", seedSeller, Call{}, 400, "VALIDATION_FAILED",
                 fieldIs("departmentId", "所选部门已停用"), [](TestService& s, Call& c) {
                     c = sendEncrypted("PATCH", "/employees/" + loginId(s, "seller_wang"), "tenant_a_admin",
                                       {{"departmentId", idOf(s, "departments", "仓库")}});
                 }});
    r.push_back({"employee_given_a_disabled_role_refused", [](TestService& s) {
                     seedRoles(s);
                     // Holds "sales" alone, so "old" in the request is a new grant and is refused.
                     // With seedSeller the employee would hold it already, and the same list would
                     // pass.
                     addEmployee(s, s.tenantA, "seller_wang", "王销售", {"sales"});
                 },
                 Call{}, 400, "VALIDATION_FAILED", fieldIs("roles"), editSeller({{"roles", {"sales", "old"}}})});
    // The name is taken in the other tenant, so an edit follows the same service-wide uniqueness
    // as a creation.
    r.push_back({"employee_renamed_to_a_taken_login_refused", seedSeller, Call{}, 409, "USERNAME_TAKEN", nullptr,
                 editSeller({{"username", "tenant_b_admin"}})});
    r.push_back({"employee_edit_of_an_administrator_not_found", nullptr, Call{}, 404, "NOT_FOUND", nullptr,
                 [](TestService& s, Call& c) {
                     // An administrator is a login of the tenant but not an employee, so this
                     // endpoint answers 404 even to the administrator's own session, in line with
                     // the employee list.
                     c = sendEncrypted("PATCH", "/employees/" + loginId(s, "tenant_a_admin"), "tenant_a_admin", {{"name", "x"}});
                 }});
    r.push_back({"supervisor_cannot_edit_a_stronger_employee", [](TestService& s) {
                     seedLead(s);
                     // The target holds company.manage, which the supervisor does not. Setting a
                     // new password would let the supervisor sign in with keys beyond its own, so
                     // even that edit is refused.
                     addEmployee(s, s.tenantA, "seller_wang", "王销售", {"boss"});
                 },
                 Call{}, 403, "FORBIDDEN", nullptr, editSeller({{"password", "New-secret-9"}}, "lead_li")});

    // --- quick search ------------------------------------------------------------------------------------------
    r.push_back({"search_finds_departments_before_people", [](TestService& s) {
                     seedTree(s);
                     addEmployee(s, s.tenantA, "xs_zhang", "销售张三");
                     // Matches by name but belongs to tenant B, so it must not be counted.
                     addDepartment(s, s.tenantB, "销售部");
                 },
                 get("/search?q=%E9%94%80%E5%94%AE", "tenant_a_admin"), 200, "", [](TestService& s, const Answer& a) {
                     ASSERT_EQ(a.body["groups"].size(), 1u);
                     auto& g = a.body["groups"][0];
                     EXPECT_EQ(g["id"], "organization");
                     // 销售中心 and 销售张三 make 2. With the other tenant's 销售部 it would be 3.
                     EXPECT_EQ(g["total"], 2);
                     auto sales = idOf(s, "departments", "销售中心");
                     // The part after the dot is the name of the parent department, here 总部.
                     EXPECT_EQ(g["items"][0], json({{"id", sales}, {"label", "销售中心"}, {"description", "部门 · 总部"},
                                                    {"match", ""}, {"path", "/organization?departmentId=" + sales}}));
                     EXPECT_EQ(g["items"][1]["label"], "销售张三");
                     EXPECT_EQ(g["items"][1]["path"], "/organization?employeeId=" + loginId(s, "xs_zhang"));
                 }});
    r.push_back({"search_marks_disabled_departments", [](TestService& s) { seedTree(s); },
                 get("/search?q=%E4%BB%93%E5%BA%93", "tenant_a_admin"), 200, "", [](TestService&, const Answer& a) {
                     ASSERT_EQ(a.body["groups"].size(), 1u);
                     // 仓库 is at the top and has no parent to name; the description tells that it
                     // is disabled instead.
                     EXPECT_EQ(a.body["groups"][0]["items"][0]["description"], "部门 · 已停用");
                 }});
    return r;
}

}  // namespace

ORGANIZATION_TABLE(OrganizationStaff);

}  // namespace wb::test::organization
