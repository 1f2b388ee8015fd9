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

std::set<std::string> keyList(const std::string& text) {
    std::set<std::string> out;
    std::stringstream in(text);
    std::string k;
    while (std::getline(in, k, ','))
        if (!k.empty()) out.insert(k);
    return out;
}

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

void checkTenantRole(soci::session& sql, const std::string& tenantId, const std::string& roleId) {
    for (auto& r : repo::tenantRoles(sql, tenantId))
        if (r.id == roleId) return;
    throw std::invalid_argument("租户中没有角色：" + roleId);
}

void checkNewLogin(const std::string& username, const std::string& password) {
    if (!isValidUsername(username)) throw std::invalid_argument("用户名需为 4–32 位，字母开头，可含字母、数字和 . _ -");
    if (password.size() < 8 || password.size() > 72) throw std::invalid_argument("密码需为 8–72 字节");
}

}  // namespace

std::vector<AdminVerb> adminVerbs() {
    std::vector<AdminVerb> verbs;
    verbs.push_back({"create-platform-user", "create-platform-user 用户名 密码 [--name 显示名] [--permissions 键,键] [--tenant 租户 --role 角色]", [](AdminCall& call) {
                         call.need(2);
                         nlohmann::json result = {{"ok", true}};
                const auto &username = call.args[1], &password = call.args[2];
                checkNewLogin(username, password);
                auto hash = call.passwords.hash(password);
                call.storage.write([&](soci::session& sql) {
                    Login l;
                    l.id = tools::newId();
                    l.username = username;
                    l.passwordHash = hash;
                    l.displayName = call.options.count("name") ? call.options["name"] : username;
                    l.kind = loginKind::platformUser;
                    repo::insertLogin(sql, l);
                    Membership platform{l.id, "", false, {}};
                    if (call.options.count("permissions")) {
                        auto keys = keyList(call.options["permissions"]);
                        for (auto& k : keys)
                            if (!permissions::platformKeys().count(k)) throw std::invalid_argument("未知的平台权限：" + k);
                        Role role{tools::newId(), username + " 的平台角色", "", true, keys};
                        repo::insertPlatformRole(sql, role, 100);
                        platform.roleIds.push_back(role.id);
                        result["platformRoleId"] = role.id;
                    }
                    repo::upsertMembership(sql, platform);
                    if (call.options.count("tenant")) {
                        auto t = tenantByIdOrCode(sql, call.options["tenant"]);
                        std::string role = call.options.count("role") ? call.options["role"] : "tenant_admin";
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
                     }});
    verbs.push_back({"create-tenant", "create-tenant 公司名 管理员用户名 管理员密码 [--contact 联系人] [--phone 手机号]", [](AdminCall& call) {
                         call.need(3);
                         nlohmann::json result = {{"ok", true}};
                const auto &company = call.args[1], &username = call.args[2], &password = call.args[3];
                checkNewLogin(username, password);
                auto hash = call.passwords.hash(password);
                auto created = call.storage.write([&](soci::session& sql) {
                    return createTenantWithAdmin(sql, {company, call.options.count("contact") ? call.options["contact"] : username,
                                                       call.options.count("phone") ? call.options["phone"] : "", username, hash});
                });
                result["tenantId"] = created.tenantId;
                result["code"] = created.code;
                result["loginId"] = created.loginId;
                         return result;
                     }});
    verbs.push_back({"create-employee", "create-employee 租户 用户名 密码 [--name 显示名] [--permissions 键,键] [--role 角色id]", [](AdminCall& call) {
                         call.need(3);
                         nlohmann::json result = {{"ok", true}};
                const auto &tenantRef = call.args[1], &username = call.args[2], &password = call.args[3];
                checkNewLogin(username, password);
                auto hash = call.passwords.hash(password);
                call.storage.write([&](soci::session& sql) {
                    auto t = tenantByIdOrCode(sql, tenantRef);
                    Login l;
                    l.id = tools::newId();
                    l.username = username;
                    l.passwordHash = hash;
                    l.displayName = call.options.count("name") ? call.options["name"] : username;
                    l.kind = loginKind::employee;
                    l.tenantId = t.id;
                    repo::insertLogin(sql, l);
                    Membership m{l.id, t.id, false, {}};
                    if (call.options.count("role")) {
                        checkTenantRole(sql, t.id, call.options["role"]);
                        m.roleIds.push_back(call.options["role"]);
                    }
                    if (call.options.count("permissions")) {
                        auto keys = keyList(call.options["permissions"]);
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
                     }});
    verbs.push_back({"disable-login", "disable-login 用户名", [](AdminCall& call) {
                         call.need(1);
                         nlohmann::json result = {{"ok", true}};
                bool enable = call.args[0] == "enable-login";
                call.storage.write([&](soci::session& sql) {
                    auto l = loginByName(sql, call.args[1]);
                    repo::setLoginEnabled(sql, l.id, enable);
                    if (!enable) result["revokedSessions"] = sessions::revokeAllOf(sql, l.id, "", "login-disabled");
                });
                         return result;
                     }});
    verbs.push_back({"enable-login", "enable-login 用户名", [](AdminCall& call) {
                         call.need(1);
                         nlohmann::json result = {{"ok", true}};
                bool enable = call.args[0] == "enable-login";
                call.storage.write([&](soci::session& sql) {
                    auto l = loginByName(sql, call.args[1]);
                    repo::setLoginEnabled(sql, l.id, enable);
                    if (!enable) result["revokedSessions"] = sessions::revokeAllOf(sql, l.id, "", "login-disabled");
                });
                         return result;
                     }});
    verbs.push_back({"disable-tenant", "disable-tenant 租户", [](AdminCall& call) {
                         call.need(1);
                         nlohmann::json result = {{"ok", true}};
                bool enable = call.args[0] == "enable-tenant";
                call.storage.write([&](soci::session& sql) {
                    auto t = tenantByIdOrCode(sql, call.args[1]);
                    repo::setTenantEnabled(sql, t.id, enable);
                    result["tenantId"] = t.id;
                });
                         return result;
                     }});
    verbs.push_back({"enable-tenant", "enable-tenant 租户", [](AdminCall& call) {
                         call.need(1);
                         nlohmann::json result = {{"ok", true}};
                bool enable = call.args[0] == "enable-tenant";
                call.storage.write([&](soci::session& sql) {
                    auto t = tenantByIdOrCode(sql, call.args[1]);
                    repo::setTenantEnabled(sql, t.id, enable);
                    result["tenantId"] = t.id;
                });
                         return result;
                     }});
    verbs.push_back({"revoke-sessions", "revoke-sessions 用户名", [](AdminCall& call) {
                         call.need(1);
                         nlohmann::json result = {{"ok", true}};
                call.storage.write([&](soci::session& sql) {
                    auto l = loginByName(sql, call.args[1]);
                    result["revokedSessions"] = sessions::revokeAllOf(sql, l.id, "", "revoked-by-operator");
                });
                         return result;
                     }});
    return verbs;
}

}  // namespace wb::auth
