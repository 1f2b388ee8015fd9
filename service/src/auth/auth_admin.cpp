// Operator verbs over logins and tenants: "workbench-service admin create-tenant ..." and the like.
#include "auth/auth_admin.h"

#include <soci/soci.h>

#include <sstream>

#include "auth/logins_repository.h"
#include "auth/registration.h"
#include "auth/sessions.h"
#include "platform/permissions.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb::auth {

namespace {

// Splits at commas and skips empty pieces, and the set folds repeats: "a,,b,a" gives {a, b}.
// Nothing is trimmed, so "a, b" yields " b" with its space, which the callers' check against the
// known keys then sees as a different key.
std::set<std::string> keyList(const std::string& text) {
    std::set<std::string> out;
    std::stringstream in(text);
    std::string k;
    while (std::getline(in, k, ','))
        if (!k.empty()) out.insert(k);
    return out;
}

// Turns "not found" into an exception with a message for the operator, so callers can use the
// tenant without testing for it.
Tenant tenantByIdOrCode(soci::session& sql, const std::string& ref) {
    auto t = repo::findTenantByIdOrCode(sql, ref);
    if (!t) throw std::invalid_argument("租户不存在：" + ref);
    return *t;
}

Login loginByName(soci::session& sql, const std::string& username) {
    auto l = repo::findLoginByUsername(sql, username);
    if (!l) throw std::invalid_argument("账号不存在：" + username);
    return *l;
}

// Searches only the roles of the given tenant, so the id of a role that belongs to another tenant
// is refused just like one that does not exist.
void checkTenantRole(soci::session& sql, const std::string& tenantId, const std::string& roleId) {
    for (auto& r : repo::tenantRoles(sql, tenantId))
        if (r.id == roleId) return;
    throw std::invalid_argument("租户中没有角色：" + roleId);
}

// The password length counts bytes, not characters: 24 Chinese characters at three UTF-8 bytes
// each make 72 and pass, 25 make 75 and are refused. Callers run this before hashing, so bad input
// costs no hash.
void checkNewLogin(const std::string& username, const std::string& password) {
    if (!isValidUsername(username)) throw std::invalid_argument("用户名需为 4–32 位，字母开头，可含字母、数字和 . _ -");
    if (password.size() < 8 || password.size() > 72) throw std::invalid_argument("密码需为 8–72 字节");
}
// Creates the login, its platform membership and, on request, a platform role and a membership in
// one tenant, all inside one storage write. Positional arguments start at index 1, and verb() has
// checked their number before this runs.
nlohmann::json createPlatformUser(AdminCall& call) {
    const auto &username = call.args[1], &password = call.args[2];
    checkNewLogin(username, password);
    // Hashed before the write begins, because hashing is slow and would otherwise hold up other
    // writers.
    auto hash = call.passwords.hash(password);
    nlohmann::json result = {{"ok", true}};
    call.storage.write([&](soci::session& sql) {
        Login l;
        l.id = tools::newId();
        l.username = username;
        l.passwordHash = hash;
        l.displayName = call.option("name", username);
        l.kind = loginKind::platformUser;
        repo::insertLogin(sql, l);
        Membership platform{l.id, "", false, {}};
        // The role is made for this one user from the listed keys. An unknown key throws before
        // the role is inserted; without the option the platform membership is still saved, with no
        // role in it.
        if (call.options.count("permissions")) {
            auto keys = keyList(call.option("permissions"));
            for (auto& k : keys)
                if (!permissions::platformKeys().count(k)) throw std::invalid_argument("未知的平台权限：" + k);
            Role role{tools::newId(), username + " 的平台角色", "", true, keys};
            repo::insertPlatformRole(sql, role, 100);
            platform.roleIds.push_back(role.id);
            result["platformRoleId"] = role.id;
        }
        // Saved only after the role id has been added, since the membership carries its role list
        // with it.
        repo::upsertMembership(sql, platform);
        if (call.options.count("tenant")) {
            auto t = tenantByIdOrCode(sql, call.option("tenant"));
            // "tenant_admin" is not a role id but sets the membership's flag, so the role list
            // stays empty. Another value must be the id of a role in that tenant: --tenant T alone
            // makes an administrator, --tenant T --role R a member holding R.
            auto role = call.option("role", "tenant_admin");
            Membership m{l.id, t.id, role == "tenant_admin", {}};
            if (role != "tenant_admin") {
                checkTenantRole(sql, t.id, role);
                m.roleIds.push_back(role);
            }
            repo::upsertMembership(sql, m);
            result["tenantId"] = t.id;
        }
        result["loginId"] = l.id;
    });
    return result;
}

// The new tenant's administrator is its first login. The contact name falls back to the username
// when --contact is absent, and the generated code is returned so that the operator can pass it to
// later verbs in place of the id.
nlohmann::json createTenant(AdminCall& call) {
    const auto &company = call.args[1], &username = call.args[2], &password = call.args[3];
    checkNewLogin(username, password);
    auto hash = call.passwords.hash(password);
    auto created = call.storage.write([&](soci::session& sql) {
        return createTenantWithAdmin(sql, {company, call.option("contact", username), call.option("phone"), username, hash});
    });
    return {{"ok", true}, {"tenantId", created.tenantId}, {"code", created.code}, {"loginId", created.loginId}};
}

// Unlike a platform user, an employee carries the tenant on the login itself as well as in the
// membership. The tenant is looked up first, so a wrong reference throws before a login is
// inserted.
nlohmann::json createEmployee(AdminCall& call) {
    const auto &tenantRef = call.args[1], &username = call.args[2], &password = call.args[3];
    checkNewLogin(username, password);
    auto hash = call.passwords.hash(password);
    nlohmann::json result = {{"ok", true}};
    call.storage.write([&](soci::session& sql) {
        auto t = tenantByIdOrCode(sql, tenantRef);
        Login l;
        l.id = tools::newId();
        l.username = username;
        l.passwordHash = hash;
        l.displayName = call.option("name", username);
        l.kind = loginKind::employee;
        l.tenantId = t.id;
        repo::insertLogin(sql, l);
        Membership m{l.id, t.id, false, {}};
        // --role and --permissions add up: given both, the employee holds the existing role and a
        // new one built from the keys. With neither, the membership is saved without roles.
        if (call.options.count("role")) {
            checkTenantRole(sql, t.id, call.option("role"));
            m.roleIds.push_back(call.option("role"));
        }
        if (call.options.count("permissions")) {
            auto keys = keyList(call.option("permissions"));
            // Checked against the tenant keys, not the platform keys that createPlatformUser uses,
            // so the two verbs accept different lists.
            for (auto& k : keys)
                if (!permissions::tenantKeys().count(k)) throw std::invalid_argument("未知的租户权限：" + k);
            Role role{tools::newId(), username + " 的角色", "", true, keys};
            repo::insertTenantRole(sql, t.id, role, 100);
            m.roleIds.push_back(role.id);
            result["roleId"] = role.id;
        }
        repo::upsertMembership(sql, m);
        result["loginId"] = l.id;
        result["tenantId"] = t.id;
    });
    return result;
}

// Disabling a login also signs it out everywhere.
nlohmann::json setLoginEnabled(AdminCall& call, bool enable) {
    nlohmann::json result = {{"ok", true}};
    call.storage.write([&](soci::session& sql) {
        auto l = loginByName(sql, call.args[1]);
        repo::setLoginEnabled(sql, l.id, enable);
        // Done in the same write as the flag change. The count appears in the result only when
        // disabling; enabling does not bring revoked sessions back.
        if (!enable) result["revokedSessions"] = sessions::revokeAllOf(sql, l.id, "", "login-disabled");
    });
    return result;
}

// A disabled tenant's workspace ends for every session in it.
nlohmann::json setTenantEnabled(AdminCall& call, bool enable) {
    // Only the tenant's flag changes; no session is revoked here, and postLogin refuses an
    // employee whose tenant is disabled. The id is returned from the write because the operator
    // may have given a code instead.
    auto id = call.storage.write([&](soci::session& sql) {
        auto t = tenantByIdOrCode(sql, call.args[1]);
        repo::setTenantEnabled(sql, t.id, enable);
        return t.id;
    });
    return {{"ok", true}, {"tenantId", id}};
}

// Leaves the login enabled, so its owner can sign in again at once; disable-login is the verb that
// prevents that.
nlohmann::json revokeSessions(AdminCall& call) {
    auto revoked = call.storage.write([&](soci::session& sql) {
        return sessions::revokeAllOf(sql, loginByName(sql, call.args[1]).id, "", "revoked-by-operator");
    });
    return {{"ok", true}, {"revokedSessions", revoked}};
}

// A verb taking exactly `arguments` positional arguments after its name.
AdminVerb verb(std::string name, std::string usage, std::size_t arguments, std::function<nlohmann::json(AdminCall&)> run) {
    // The count is checked before the handler runs because handlers index call.args directly. The
    // number given in adminVerbs must therefore cover the highest index used: createEmployee reads
    // args[3] and is registered with 3.
    return {std::move(name), std::move(usage), [arguments, run = std::move(run)](AdminCall& call) {
                call.need(arguments);
                return run(call);
            }};
}

}  // namespace

// Each enable and disable pair shares one function through a small lambda that fixes the flag, so
// both directions look up their target alike.
std::vector<AdminVerb> adminVerbs() {
    return {
        verb("create-platform-user",
             "create-platform-user 用户名 密码 [--name 显示名] [--permissions 键,键] [--tenant 租户 --role 角色]\n"
             "      新建平台用户；--permissions 为其建一个平台角色；--tenant/--role 给他一个租户身份（tenant_admin 或租户角色 id）",
             2, createPlatformUser),
        verb("create-tenant", "create-tenant 公司名 管理员用户名 管理员密码 [--contact 联系人] [--phone 手机号]  新建租户及其管理员",
             3, createTenant),
        verb("create-employee",
             "create-employee 租户 用户名 密码 [--name 显示名] [--permissions 键,键] [--role 角色id]\n"
             "      新建员工；--permissions 为其建一个租户角色",
             3, createEmployee),
        verb("disable-login", "disable-login 用户名    停用登录账号并注销其全部会话", 1,
             [](AdminCall& c) { return setLoginEnabled(c, false); }),
        verb("enable-login", "enable-login 用户名     启用登录账号", 1, [](AdminCall& c) { return setLoginEnabled(c, true); }),
        verb("disable-tenant", "disable-tenant 租户    停用租户（其工作区对所有会话立即失效）", 1,
             [](AdminCall& c) { return setTenantEnabled(c, false); }),
        verb("enable-tenant", "enable-tenant 租户     启用租户", 1, [](AdminCall& c) { return setTenantEnabled(c, true); }),
        verb("revoke-sessions", "revoke-sessions 用户名  注销该账号的全部会话", 1, revokeSessions),
    };
}

}  // namespace wb::auth
