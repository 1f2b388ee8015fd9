#include "app/admin_command.h"

#include <soci/soci.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "agents/agent_admin.h"
#include "auth/logins_repository.h"
#include "auth/registration.h"
#include "auth/sessions.h"
#include "core/errors.h"
#include "notifications/notice_admin.h"
#include "platform/permissions.h"
#include "platform/settings_repository.h"
#include "storage/migrations.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb {

namespace {

const char* kAdminUsage =
    "用法：workbench-service admin [--data DIR] [--database URL] <命令> [参数]\n"
    "\n"
    "命令：\n"
    "  registration open|close                      开放或关闭自助注册\n"
    "  create-platform-user 用户名 密码 [--name 显示名] [--permissions 键,键] [--tenant 租户 --role 角色]\n"
    "                                               新建平台用户；--permissions 为其建一个平台角色；\n"
    "                                               --tenant/--role 给他一个租户身份（角色 tenant_admin 或租户角色 id）\n"
    "  create-tenant 公司名 管理员用户名 管理员密码 [--contact 联系人] [--phone 手机号]\n"
    "                                               新建租户及其管理员\n"
    "  create-employee 租户 用户名 密码 [--name 显示名] [--permissions 键,键] [--role 角色id]\n"
    "                                               新建员工；--permissions 为其建一个租户角色\n"
    "  disable-login 用户名 / enable-login 用户名     停用（并注销全部会话）或启用登录账号\n"
    "  disable-tenant 租户 / enable-tenant 租户       停用或启用租户（租户可写 id 或编号）\n"
    "  revoke-sessions 用户名                        注销该账号的全部会话\n"
    "  notify 用户名 标题 [--tenant 租户|platform] [--count N] ...  给该账号放入通知（详见 docs/service-navigation.md）\n"
    "  set-agent 租户|platform --device 设备名 ...   记录该工作区的登录机；clear-agent 租户|platform 删除\n"
    "\n"
    "成功时在标准输出打印一行 JSON；失败时在标准错误打印原因并以 1 退出。\n";

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

Args splitArgs(const std::vector<std::string>& in) {
    Args a;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i].rfind("--", 0) == 0 && in[i] != "--help") {
            if (i + 1 >= in.size()) throw std::invalid_argument("选项 " + in[i] + " 缺少参数");
            a.options[in[i].substr(2)] = in[i + 1];
            ++i;
        } else {
            a.positional.push_back(in[i]);
        }
    }
    return a;
}

std::set<std::string> keyList(const std::string& text) {
    std::set<std::string> out;
    std::stringstream in(text);
    std::string k;
    while (std::getline(in, k, ','))
        if (!k.empty()) out.insert(k);
    return out;
}

void need(const Args& a, std::size_t n, const char* usage) {
    if (a.positional.size() != n + 1) throw std::invalid_argument(std::string("参数不正确，用法：") + usage);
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

int runAdminCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    try {
        Args a = splitArgs(argv);
        if (a.positional.empty() || a.positional[0] == "--help" || a.positional[0] == "help") {
            out << kAdminUsage;
            return a.positional.empty() ? 2 : 0;
        }
        std::filesystem::path dataDir = a.options.count("data") ? a.options["data"] : "data";
        std::string databaseUrl = a.options.count("database") ? a.options["database"] : "";
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        storage::Storage storage(storage::parseDatabaseUrl(databaseUrl, dataDir), 1);
        storage::migrate(storage);
        storage.write([](soci::session& sql) { settings::seedDefaults(sql); });
        tools::PasswordHasher passwords;
        const std::string& verb = a.positional[0];
        nlohmann::json result = {{"ok", true}};

        if (verb == "registration") {
            need(a, 1, "registration open|close");
            const auto& state = a.positional[1];
            if (state != "open" && state != "close") throw std::invalid_argument("registration 只接受 open 或 close");
            storage.write([&](soci::session& sql) {
                auto p = settings::platformProfile(sql);
                p.registrationOpen = state == "open";
                settings::savePlatformProfile(sql, p);
            });
            result["registrationOpen"] = state == "open";
        } else if (verb == "create-platform-user") {
            need(a, 2, "create-platform-user 用户名 密码 [--name 显示名] [--permissions 键,键] [--tenant 租户 --role 角色]");
            const auto &username = a.positional[1], &password = a.positional[2];
            checkNewLogin(username, password);
            auto hash = passwords.hash(password);
            storage.write([&](soci::session& sql) {
                Login l;
                l.id = tools::newId();
                l.username = username;
                l.passwordHash = hash;
                l.displayName = a.options.count("name") ? a.options["name"] : username;
                l.kind = loginKind::platformUser;
                repo::insertLogin(sql, l);
                Membership platform{l.id, "", false, {}};
                if (a.options.count("permissions")) {
                    auto keys = keyList(a.options["permissions"]);
                    for (auto& k : keys)
                        if (!permissions::platformKeys().count(k)) throw std::invalid_argument("未知的平台权限：" + k);
                    Role role{tools::newId(), username + " 的平台角色", "", true, keys};
                    repo::insertPlatformRole(sql, role, 100);
                    platform.roleIds.push_back(role.id);
                    result["platformRoleId"] = role.id;
                }
                repo::upsertMembership(sql, platform);
                if (a.options.count("tenant")) {
                    auto t = tenantByIdOrCode(sql, a.options["tenant"]);
                    std::string role = a.options.count("role") ? a.options["role"] : "tenant_admin";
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
        } else if (verb == "create-tenant") {
            need(a, 3, "create-tenant 公司名 管理员用户名 管理员密码 [--contact 联系人] [--phone 手机号]");
            const auto &company = a.positional[1], &username = a.positional[2], &password = a.positional[3];
            checkNewLogin(username, password);
            auto hash = passwords.hash(password);
            auto created = storage.write([&](soci::session& sql) {
                return createTenantWithAdmin(sql, {company, a.options.count("contact") ? a.options["contact"] : username,
                                                   a.options.count("phone") ? a.options["phone"] : "", username, hash});
            });
            result["tenantId"] = created.tenantId;
            result["code"] = created.code;
            result["loginId"] = created.loginId;
        } else if (verb == "create-employee") {
            need(a, 3, "create-employee 租户 用户名 密码 [--name 显示名] [--permissions 键,键] [--role 角色id]");
            const auto &tenantRef = a.positional[1], &username = a.positional[2], &password = a.positional[3];
            checkNewLogin(username, password);
            auto hash = passwords.hash(password);
            storage.write([&](soci::session& sql) {
                auto t = tenantByIdOrCode(sql, tenantRef);
                Login l;
                l.id = tools::newId();
                l.username = username;
                l.passwordHash = hash;
                l.displayName = a.options.count("name") ? a.options["name"] : username;
                l.kind = loginKind::employee;
                l.tenantId = t.id;
                repo::insertLogin(sql, l);
                Membership m{l.id, t.id, false, {}};
                if (a.options.count("role")) {
                    checkTenantRole(sql, t.id, a.options["role"]);
                    m.roleIds.push_back(a.options["role"]);
                }
                if (a.options.count("permissions")) {
                    auto keys = keyList(a.options["permissions"]);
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
        } else if (verb == "disable-login" || verb == "enable-login") {
            need(a, 1, "disable-login|enable-login 用户名");
            bool enable = verb == "enable-login";
            storage.write([&](soci::session& sql) {
                auto l = loginByName(sql, a.positional[1]);
                repo::setLoginEnabled(sql, l.id, enable);
                if (!enable) result["revokedSessions"] = sessions::revokeAllOf(sql, l.id, "", "login-disabled");
            });
        } else if (verb == "disable-tenant" || verb == "enable-tenant") {
            need(a, 1, "disable-tenant|enable-tenant 租户");
            bool enable = verb == "enable-tenant";
            storage.write([&](soci::session& sql) {
                auto t = tenantByIdOrCode(sql, a.positional[1]);
                repo::setTenantEnabled(sql, t.id, enable);
                result["tenantId"] = t.id;
            });
        } else if (verb == "revoke-sessions") {
            need(a, 1, "revoke-sessions 用户名");
            storage.write([&](soci::session& sql) {
                auto l = loginByName(sql, a.positional[1]);
                result["revokedSessions"] = sessions::revokeAllOf(sql, l.id, "", "revoked-by-operator");
            });
        } else if (verb == "notify") { result = notices::adminNotify(storage, a.positional, a.options);
        } else if (verb == "set-agent") { result = agents::adminSetAgent(storage, a.positional, a.options);
        } else if (verb == "clear-agent") { result = agents::adminClearAgent(storage, a.positional);
        } else {
            err << "未知命令：" << verb << "\n" << kAdminUsage;
            return 2;
        }
        out << result.dump() << std::endl;
        return 0;
    } catch (const ApiError& e) {
        err << e.message << std::endl;
        return 1;
    } catch (const std::exception& e) {
        err << e.what() << std::endl;
        return 1;
    }
}

}  // namespace wb
