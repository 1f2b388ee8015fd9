// POST /public/register: a dealer company signs itself up while the platform allows it.
#include "auth/registration.h"


#include "auth/auth_feature.h"
#include "auth/logins_repository.h"
#include "auth/rate_limiter.h"
#include "core/change.h"
#include "core/router.h"
#include "platform/permissions.h"
#include "platform/settings_repository.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb {

// Declared here because the route's lambda calls it before its definition at the end.
Reply postRegister(RequestContext& ctx, const auth::Needs& needs);

// The lambda holds its own copy of the shared pointer, so Needs stays alive as long as the route
// does.
void auth::bindRegistrationRoutes(Router& r, const std::shared_ptr<const Needs>& n) {
    r.post("/public/register",
           {.access = Access::Public, .body = BodyKind::Encrypted, .lane = Lane::Public, .throttle = throttles::registration},
           [n](RequestContext& ctx) { return postRegister(ctx, *n); });
}

std::string readNewPassword(const input::Value& value, const PasswordMessages& m) {
    // Trimming is off because spaces belong to the password; the two checks that follow count
    // bytes, not characters, so three Chinese characters (9 bytes) pass the minimum.
    auto password = value.text({.label = "密码", .trim = false, .maxChars = 1000, .missing = m.missing, .tooLong = m.tooLong});
    if (password.size() < 8) value.fail(m.tooShort);
    if (password.size() > 72) value.fail(m.tooLong);
    return password;
}

// The length test comes first, so reading u[0] is always valid. Letters are compared as ASCII
// ranges, which makes the result independent of the locale and rejects every byte of a non-ASCII
// character. "a.b-1" passes; "abc" is too short and "1abc" starts with a digit.
bool isValidUsername(const std::string& u) {
    if (u.size() < 4 || u.size() > 32) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(u[0])) return false;
    for (char c : u)
        if (!(letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-')) return false;
    return true;
}

// The length is tested before any index is read. The loop then covers the nine digits that the
// first line does not look at.
bool isValidMobile(const std::string& p) {
    if (p.size() != 11 || p[0] != '1' || p[1] < '3' || p[1] > '9') return false;
    for (char c : p)
        if (c < '0' || c > '9') return false;
    return true;
}

// Writes several tables on the caller's session and does not undo anything itself. The caller must
// run it in one transaction, since insertLogin can throw for a taken name after the tenant and
// company rows are written.
CreatedTenant createTenantWithAdmin(soci::session& sql, const NewTenant& t) {
    CreatedTenant out;
    out.tenantId = tools::newId();
    // The counter starts one above the given number, so the first tenant gets code 100001.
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
    // The administrator's access comes from the isAdmin flag; the list of role ids stays empty.
    repo::upsertMembership(sql, Membership{admin.id, out.tenantId, true, {}});

    // Without an explicit permission set the tenant is not restricted, so the default roles are
    // measured against all tenant scope keys.
    const auto& scope = tenant.permissions ? *tenant.permissions : permissions::tenantScopeKeys();
    int order = 0;
    // Taken by value because the permissions are replaced before the role is stored.
    for (auto role : settings::tenantRoleDefaults(sql)) {
        // Administrator roles are not copied, as the membership flag above already covers them.
        // Skipped roles do not use up an order number, so the stored order has no gaps.
        if (role.id == "admin" || role.id == "tenant_admin" || role.id == "super_admin") continue;
        std::set<std::string> limited;
        // Drops what the tenant itself may not use, except the two management keys, which stay
        // even outside the scope. With scope {a}, a role holding {a, b, users.manage} is stored as
        // {a, users.manage}.
        for (auto& k : role.permissions)
            if (scope.count(k) || k == "users.manage" || k == "roles.manage") limited.insert(k);
        role.permissions = std::move(limited);
        repo::insertTenantRole(sql, out.tenantId, role, order++);
    }
    return out;
}

// The steps run from cheap to costly: field checks, the open check, the charge to the address, the
// hash, then the write. Invalid input or closed registration thus costs the address no attempt.
Reply postRegister(RequestContext& ctx, const auth::Needs& needs) {
    auto in = input::body(ctx);
    auto companyName = in.text("companyName", {.label = "公司名称", .maxChars = 50, .missing = "请输入公司名称",
                                               .tooLong = "公司名称最多 50 字"});
    auto contactName = in.text("contactName", {.label = "联系人", .maxChars = 20, .missing = "请输入联系人",
                                               .tooLong = "联系人最多 20 字"});
    auto phone = in.text("phone", {.label = "手机号", .maxChars = 20, .missing = "请输入 11 位手机号", .tooLong = "请输入 11 位手机号"});
    if (!isValidMobile(phone)) in["phone"].fail("请输入 11 位手机号");
    const std::string usernameRule = "4–32 位，字母开头，可含字母、数字和 . _ -";
    auto username = in.text("username", {.label = "登录账号", .maxChars = 64, .missing = "请输入登录账号", .tooLong = usernameRule});
    if (!isValidUsername(username)) in["username"].fail(usernameRule);
    // Counted in bytes like every other password: 30 Chinese characters are 90 bytes and too long.
    auto password = readNewPassword(in["password"], {.tooShort = "密码至少 8 位", .tooLong = "密码最多 72 位（一个汉字按 3 位计）"});

    auto& storage = ctx.storage;
    if (!storage.read([](soci::session& sql) { return settings::platformProfile(sql).registrationOpen; }))
        throw ApiError(codes::registrationClosed);
    // Every attempt that gets as far as hashing counts against the address, taken or not: it costs a hash, and a
    // taken name tells the caller that the name exists.
    auto admission = storage.write([&](soci::session& sql) { return needs.rateLimiter.admitRegistration(sql, ctx.request.remoteAddress); });
    if (!admission.allowed) {
        // Set before the throw; the header carries exact seconds, while the message rounds to
        // minutes.
        ctx.responseHeaders.emplace_back("Retry-After", std::to_string(admission.retryAfterSeconds));
        throw RateLimiter::refusal(throttles::registration, admission.retryAfterSeconds);
    }
    // Stored before the steps that can throw, so the delay is already on the context when a taken
    // name ends the request.
    ctx.answerDelay = admission.delay;
    // Hash before taking the write lock: it is the slow part.
    auto hash = needs.passwords.hash(password);
    change(ctx, "自助注册公司", [&](Change& c) {
        // Checked again inside the transaction, because registration may have been closed while
        // the password was being hashed.
        if (!settings::platformProfile(c.sql).registrationOpen) throw ApiError(codes::registrationClosed);
        auto created = createTenantWithAdmin(c.sql, {companyName, contactName, phone, username, hash});
        c.target(created.tenantId, companyName);
    });
    return Reply::noContent();
}

}  // namespace wb
