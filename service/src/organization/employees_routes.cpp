// Employees of a tenant: each one a login of kind employee, with the tenant's roles and a department.
#include <algorithm>

#include "auth/logins_repository.h"
#include "auth/registration.h"
#include "auth/sessions.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "organization/departments_repository.h"
#include "organization/employees.h"
#include "organization/users.h"
#include "organization/users_feature.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb::organization {

// Lists, creates and edits a tenant's employees. For both writes readEmployee turns the body into
// an EmployeeInput, the password is hashed, and only then does change open the write, where
// department and roles are checked against current data. Create fills a new Employee and stores
// its login, membership and placement; edit loads the existing one, merges the given fields into
// it and ends sessions where needed. Both reply with the merged Employee, not with a fresh read.
Reply listEmployees(RequestContext& ctx);
Reply createEmployee(RequestContext& ctx, const tools::PasswordHasher& passwords);
Reply editEmployee(RequestContext& ctx, const tools::PasswordHasher& passwords);

// The handlers of the two writes keep a reference to the hasher, so it must outlive the router
// they are bound to.
void bindEmployeeRoutes(Router& r, const tools::PasswordHasher& passwords) {
    // The reference list of every page that names people reads it with account.view; the staff page with
    // departments.view.
    r.get("/employees", {.access = Access::Tenant, .permission = Permission::anyOf({"account.view", "departments.view"})},
          listEmployees);
    // The bodies carry a password, so they travel encrypted like every other body that does.
    r.post("/employees", {.access = Access::Tenant, .permission = "users.manage", .body = BodyKind::Encrypted},
           [&passwords](RequestContext& ctx) { return createEmployee(ctx, passwords); });
    r.patch("/employees/{id}", {.access = Access::Tenant, .permission = "users.manage", .body = BodyKind::Encrypted},
            [&passwords](RequestContext& ctx) { return editEmployee(ctx, passwords); });
}

namespace {

constexpr std::size_t kMaxNameChars = 50;
constexpr std::size_t kMaxRoles = 50;
const char* kUsernameRule = "登录账号需为4–32位，字母开头，可含字母、数字和 . _ -";

// Absent fields keep what the employee has.
struct EmployeeInput {
    std::optional<std::string> displayName;
    std::optional<bool> enabled;
    std::optional<std::string> departmentId;  // "" = no department
    std::optional<std::string> username;
    std::optional<std::string> password;  // only when a new one was given
    std::optional<std::vector<std::string>> roles;
};

// Repeated ids are dropped and the first order is kept: a, b, a becomes a, b.
std::vector<std::string> readRoleIds(const input::Object& in) {
    std::vector<std::string> out;
    in.list("roles", {.label = "角色", .max = kMaxRoles}, [&](input::Value v) {
        auto id = v.text({.label = "角色", .maxChars = 100});
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    });
    return out;
}

// When creating, name, username, password and roles are read even if absent, so that their rules
// can report them as missing. When editing, a field that is absent stays empty in the result and
// is left alone later.
EmployeeInput readEmployee(const input::Object& in, bool creating) {
    EmployeeInput e;
    input::Text name{.label = "员工姓名", .maxChars = kMaxNameChars, .missing = "请填写员工姓名", .tooLong = "员工姓名最多50字"};
    // displayName repeats name; whichever is given names the employee.
    auto field = in.has("name") || !in.has("displayName") ? "name" : "displayName";
    // If both names are given, name wins. If neither is, the field is name, so a create reports
    // the error there and an edit skips it.
    if (creating || in.has(field)) e.displayName = in.text(field, name);
    e.enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用"); });
    e.departmentId = in.optionalText("departmentId", {.label = "所属部门", .maxChars = 100, .allowEmpty = true});
    if (creating || in.has("username")) {
        auto username = in.text("username", {.label = "登录账号", .maxChars = 64, .missing = "请填写登录账号", .tooLong = kUsernameRule});
        if (!isValidUsername(username)) in["username"].fail(kUsernameRule);
        e.username = username;
    }
    PasswordMessages messages{.missing = "请填写登录密码", .tooShort = "登录密码需为8–72字节", .tooLong = "登录密码需为8–72字节"};
    // A new password must pass readNewPassword on both paths; only an edit may leave it out.
    if (creating) {
        e.password = readNewPassword(in["password"], messages);
    } else if (in.has("password")) {
        // An empty password on edit keeps the old one.
        auto given = in["password"].text({.label = "登录密码", .trim = false, .maxChars = 1000, .allowEmpty = true});
        if (!given.empty()) e.password = readNewPassword(in["password"], messages);
    }
    if (creating || in.has("roles")) e.roles = readRoleIds(in);
    return e;
}

void checkDepartment(const input::Object& in, soci::session& sql, const std::string& tenantId, const std::string& id) {
    // An empty id means no department, so there is nothing to look up.
    if (id.empty()) return;
    const auto all = departmentsOf(sql, tenantId);
    const auto* d = findDepartment(all, id);
    // The next check dereferences d, so this relies on fail not returning. The same holds for the
    // role lookup in checkRoles.
    if (!d) in["departmentId"].fail("所选部门不存在");
    // A disabled department keeps the employees it has but takes no new ones.
    if (!d->enabled) in["departmentId"].fail("所选部门已停用");
}

// kept: roles the employee already has, which it may keep even after they were disabled.
void checkRoles(const input::Object& in, const Principal& who, const std::vector<Role>& roles,
                const std::vector<std::string>& wanted, const std::vector<std::string>& kept) {
    // Say the employee has a, and both a and b are disabled. Asking for a and b passes a, because
    // it is in kept, and fails on b. A role that is gone from the tenant fails even if it was
    // kept.
    for (const auto& id : wanted) {
        auto role = std::find_if(roles.begin(), roles.end(), [&](const Role& r) { return r.id == id; });
        if (role == roles.end()) in["roles"].fail("所选角色不存在或已被删除");
        if (!role->enabled && std::find(kept.begin(), kept.end(), id) == kept.end())
            in["roles"].fail("角色「" + role->name + "」已停用，不能分配");
    }
    // The check covers the keys of the whole wanted set, kept roles included, not just the roles
    // being added.
    if (!canAssignTenantRole(who, tenantRoleKeys(who.tenantScope, roles, wanted)))
        throw ApiError(codes::forbidden, "不能分配超出自己权限的角色");
}

}  // namespace

Reply listEmployees(RequestContext& ctx) {
    auto items = ctx.storage.read([&](soci::session& sql) {
        auto list = nlohmann::json::array();
        for (const auto& e : employeesOf(sql, ctx.who().tenantId)) list.push_back(toJson(e));
        return list;
    });
    return Reply(nlohmann::json{{"items", std::move(items)}});
}

Reply createEmployee(RequestContext& ctx, const tools::PasswordHasher& passwords) {
    auto in = input::body(ctx);
    auto input = readEmployee(in, true);
    const auto& who = ctx.who();
    // Hashing is the slow part: never inside the write transaction.
    auto hash = passwords.hash(*input.password);
    return change(ctx, "新增员工", [&](Change& c) {
        const auto& tenantId = c.tenantId();
        checkDepartment(in, c.sql, tenantId, *input.departmentId);
        // A new employee has no roles to keep, so any disabled role is refused.
        checkRoles(in, who, repo::tenantRoles(c.sql, tenantId), *input.roles, {});
        Employee e;
        e.login.id = tools::newId();
        e.login.username = *input.username;
        e.login.passwordHash = hash;
        e.login.displayName = *input.displayName;
        e.login.kind = loginKind::employee;
        e.login.tenantId = tenantId;
        e.login.enabled = input.enabled.value_or(true);
        e.roleIds = *input.roles;
        e.departmentId = input.departmentId.value_or("");
        // The login goes in first, since the membership and the placement both refer to its new
        // id.
        repo::insertLogin(c.sql, e.login);
        repo::upsertMembership(c.sql, Membership{e.login.id, tenantId, false, e.roleIds});
        placeEmployee(c, tenantId, e.login.id, e.departmentId);
        c.target(e.login.id, e.login.displayName);
        return Reply(toJson(e));
    });
}

Reply editEmployee(RequestContext& ctx, const tools::PasswordHasher& passwords) {
    auto in = input::body(ctx);
    auto input = readEmployee(in, false);
    const auto& who = ctx.who();
    std::optional<std::string> hash;
    // Hashed before change for the same reason as in createEmployee; without a new password there
    // is nothing to hash and the stored hash stays.
    if (input.password) hash = passwords.hash(*input.password);
    return change(ctx, "编辑员工", [&](Change& c) {
        const auto& tenantId = c.tenantId();
        auto found = findEmployee(c.sql, tenantId, ctx.param("id"));
        if (!found) throw ApiError(codes::notFound, "员工不存在");
        auto e = std::move(*found);
        auto roles = repo::tenantRoles(c.sql, tenantId);
        // Judged by the roles the employee holds now, before anything is changed, so an editor
        // cannot get past it by sending a smaller role list in the same request.
        if (!canManageEmployee(who, tenantRoleKeys(who.tenantScope, roles, e.roleIds)))
            throw ApiError(codes::forbidden, "不能管理权限超出自己的员工");
        // Sending back the current department is no move and skips the check, so someone in a
        // disabled department can still be edited.
        if (input.departmentId && *input.departmentId != e.departmentId) {
            checkDepartment(in, c.sql, tenantId, *input.departmentId);
            placeEmployee(c, tenantId, e.login.id, *input.departmentId);
            e.departmentId = *input.departmentId;
        }
        if (input.roles) {
            // The current roles serve as the kept list here, so they must not be overwritten until
            // the check has passed.
            checkRoles(in, who, roles, *input.roles, e.roleIds);
            e.roleIds = *input.roles;
            repo::upsertMembership(c.sql, Membership{e.login.id, tenantId, false, e.roleIds});
        }
        // Taken before the merge, because below only a switch from enabled to disabled ends
        // sessions; saving an already disabled employee again does not.
        bool wasEnabled = e.login.enabled;
        if (input.username) e.login.username = *input.username;
        if (input.displayName) e.login.displayName = *input.displayName;
        if (input.enabled) e.login.enabled = *input.enabled;
        // Writes all three fields from the merged login, so those the request left out are stored
        // back as they were.
        repo::updateLogin(c.sql, e.login.id, e.login.username, e.login.displayName, e.login.enabled);
        // A new password, or a disabled login, ends every session the login has at once.
        if (hash) {
            repo::setPasswordHash(c.sql, e.login.id, *hash);
            sessions::revokeAllOf(c.sql, e.login.id, "", "password_reset");
        } else if (wasEnabled && !e.login.enabled) {
            sessions::revokeAllOf(c.sql, e.login.id, "", "disabled");
        }
        c.target(e.login.id, e.login.displayName);
        return Reply(toJson(e));
    });
}

}  // namespace wb::organization
