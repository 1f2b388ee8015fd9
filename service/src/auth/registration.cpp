// POST /public/register: a dealer company signs itself up while the platform allows it.
#include "auth/registration.h"


#include "app/services.h"
#include "auth/logins_repository.h"
#include "core/json_input.h"
#include "core/router.h"
#include "platform/permissions.h"
#include "platform/settings_repository.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb {

Reply postRegister(RequestContext& ctx);

void bindRegistrationRoutes(Router& r) {
    r.post("/public/register", {.access = Access::Public, .body = BodyKind::Encrypted}, postRegister);
}

bool isValidUsername(const std::string& u) {
    if (u.size() < 4 || u.size() > 32) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(u[0])) return false;
    for (char c : u)
        if (!(letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-')) return false;
    return true;
}

bool isValidMobile(const std::string& p) {
    if (p.size() != 11 || p[0] != '1' || p[1] < '3' || p[1] > '9') return false;
    for (char c : p)
        if (c < '0' || c > '9') return false;
    return true;
}

CreatedTenant createTenantWithAdmin(soci::session& sql, const NewTenant& t) {
    CreatedTenant out;
    out.tenantId = tools::newId();
    out.code = std::to_string(repo::nextCounter(sql, "tenant_code", 100000));
    Tenant tenant;
    tenant.id = out.tenantId;
    tenant.name = t.companyName;
    tenant.code = out.code;
    tenant.permissions = settings::tenantAdminDefaults(sql);
    repo::insertTenant(sql, tenant);

    Company company;
    company.name = t.companyName;
    company.contact = t.contactName;
    company.phone = t.phone;
    repo::upsertCompany(sql, out.tenantId, company);

    Login admin;
    admin.id = out.loginId = tools::newId();
    admin.username = t.username;
    admin.passwordHash = t.passwordHash;
    admin.displayName = t.contactName;
    admin.kind = loginKind::tenantAdmin;
    admin.tenantId = out.tenantId;
    repo::insertLogin(sql, admin);
    repo::upsertMembership(sql, Membership{admin.id, out.tenantId, true, {}});

    const auto& scope = tenant.permissions ? *tenant.permissions : permissions::tenantScopeKeys();
    int order = 0;
    for (auto role : settings::tenantRoleDefaults(sql)) {
        if (role.id == "admin" || role.id == "tenant_admin" || role.id == "super_admin") continue;
        std::set<std::string> limited;
        for (auto& k : role.permissions)
            if (scope.count(k) || k == "users.manage" || k == "roles.manage") limited.insert(k);
        role.permissions = std::move(limited);
        repo::insertTenantRole(sql, out.tenantId, role, order++);
    }
    return out;
}

Reply postRegister(RequestContext& ctx) {
    JsonInput in(ctx.body);
    auto companyName = in.text("companyName", {.trim = true, .maxChars = 50, .missing = "请输入公司名称",
                                               .tooLong = "公司名称最多 50 字"});
    auto contactName = in.text("contactName", {.trim = true, .maxChars = 20, .missing = "请输入联系人",
                                               .tooLong = "联系人最多 20 字"});
    auto phone = in.text("phone", {.trim = true, .missing = "请输入 11 位手机号"});
    if (!isValidMobile(phone)) throw errors::validation("phone", "请输入 11 位手机号");
    const std::string usernameRule = "4–32 位，字母开头，可含字母、数字和 . _ -";
    auto username = in.text("username", {.trim = true, .missing = "请输入登录账号"});
    if (!isValidUsername(username)) throw errors::validation("username", usernameRule);
    auto password = in.text("password", {.minChars = 8, .maxChars = 72, .missing = "请输入密码",
                                         .tooLong = "密码最多 72 位", .tooShort = "密码至少 8 位"});

    auto& storage = ctx.services.storage;
    auto closed = [] { return ApiError(403, "REGISTRATION_CLOSED", "平台暂未开放注册，请联系平台开通账号"); };
    if (!storage.read([](soci::session& sql) { return settings::platformProfile(sql).registrationOpen; }))
        throw closed();
    // Hash before taking the write lock: it is the slow part.
    auto hash = ctx.services.passwords.hash(password);
    storage.write([&](soci::session& sql) {
        if (!settings::platformProfile(sql).registrationOpen) throw closed();
        createTenantWithAdmin(sql, {companyName, contactName, phone, username, hash});
    });
    return Reply::noContent();
}

}  // namespace wb
