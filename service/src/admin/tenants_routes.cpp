// The tenant page of the platform: list, deleted list, create, edit, delete, purge. The writing calls carry
// passwords or change who may sign in, so they accept encrypted bodies only.
#include "admin/tenants_feature.h"
#include "admin/tenants.h"
#include "admin/tenants_wire.h"
#include "auth/logins_repository.h"
#include "auth/registration.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "tools/password.h"

namespace wb::tenants {

// Declared ahead so that the route table can stand at the top and name handlers defined further
// down.
Reply listTenants(RequestContext& ctx);
Reply listDeletedTenants(RequestContext& ctx);
Reply createTenant(RequestContext& ctx, const tools::PasswordHasher& passwords);
Reply editTenant(RequestContext& ctx);
Reply deleteTenant(RequestContext& ctx, const tools::PasswordHasher& passwords);
Reply purgeTenant(RequestContext& ctx, const tools::PasswordHasher& passwords);

Feature feature(const tools::PasswordHasher& passwords) {
    // The handlers keep this pointer, not a copy, so the hasher passed in must outlive the routes.
    const auto* hasher = &passwords;
    auto routes = [hasher](Router& r) {
        const auto encrypted = BodyKind::Encrypted;
        r.get("/saas/tenants", {.access = Access::Platform, .permission = "platform.tenants.view"}, listTenants);
        r.get("/saas/tenants/deleted", {.access = Access::Platform, .permission = "platform.tenants.view"}, listDeletedTenants);
        r.post("/saas/tenants", {.access = Access::Platform, .permission = "platform.tenants.manage", .body = encrypted},
               [hasher](RequestContext& ctx) { return createTenant(ctx, *hasher); });
        r.patch("/saas/tenants/{id}", {.access = Access::Platform, .permission = "platform.tenants.manage", .body = encrypted},
                editTenant);
        r.post("/saas/tenants/{id}/delete", {.access = Access::Platform, .permission = "platform.tenants.delete", .body = encrypted},
               [hasher](RequestContext& ctx) { return deleteTenant(ctx, *hasher); });
        r.post("/saas/tenants/{id}/purge",
               {.access = Access::Platform, .permission = "platform.tenants.delete", .body = encrypted, .lane = Lane::Slow},
               [hasher](RequestContext& ctx) { return purgeTenant(ctx, *hasher); });
    };
    return {.name = "tenants", .routes = routes};
}

namespace {

// Shared by create and edit, so both apply the same limit and messages to a name.
const input::Text kName{.label = "租户名称", .maxChars = 80, .missing = "请输入租户名称", .tooLong = "租户名称最多 80 个字"};

struct Confirmation {
    std::string confirmName;
    std::string password;
};

// Delete and purge both ask for this. Over-long input gets the same message as a wrong name or
// password. The password is not trimmed, since spaces may be part of it.
Confirmation readConfirmation(RequestContext& ctx) {
    auto in = input::body(ctx);
    Confirmation c;
    c.confirmName = in.text("confirmName", {.label = "租户名称", .maxChars = 200, .missing = "名称不一致", .tooLong = "名称不一致"});
    c.password = in.text("password", {.label = "当前登录密码", .trim = false, .maxChars = 1024, .maxBytes = 1024,
                                      .missing = "请输入当前登录密码", .tooLong = "当前登录密码不正确"});
    return c;
}

// The typed name must be the tenant's own, exactly (the reader trimmed it); then the operator's own password.
// The hash is checked before the write transaction opens: it is the slow part.
void confirm(RequestContext& ctx, const tools::PasswordHasher& passwords, const TenantRecord& tenant, const Confirmation& c) {
    if (c.confirmName != tenant.name) throw ApiError(codes::invalid, "名称不一致", "confirmName");
    // A login that no longer exists yields an empty hash, which the check below answers like a
    // wrong password.
    auto hash = ctx.storage.read([&](soci::session& sql) {
        auto login = repo::findLoginById(sql, ctx.who().loginId);
        return login ? login->passwordHash : std::string();
    });
    if (hash.empty() || !passwords.verify(hash, c.password)) throw ApiError(codes::invalid, "当前登录密码不正确", "password");
}

// This is the text stored as deleted_by; the username stands in when there is no display name.
std::string operatorName(const Principal& who) { return who.displayName.empty() ? who.username : who.displayName; }

}  // namespace

Reply listTenants(RequestContext& ctx) {
    return ctx.storage.read([](soci::session& sql) {
        auto items = nlohmann::json::array();
        for (auto& t : listActive(sql)) items.push_back(toJson(t));
        return Reply(nlohmann::json{{"items", items}});
    });
}

Reply listDeletedTenants(RequestContext& ctx) {
    return ctx.storage.read([](soci::session& sql) {
        auto items = nlohmann::json::array();
        for (auto& t : listDeleted(sql)) items.push_back(deletedJson(t));
        return Reply(nlohmann::json{{"items", items}});
    });
}

// Reading, validation and hashing all finish before change opens, so bad input never reaches the
// write, and the slow hash does not hold it up.
Reply createTenant(RequestContext& ctx, const tools::PasswordHasher& passwords) {
    auto in = input::body(ctx);
    NewTenant t;
    t.name = in.text("name", kName);
    const std::string usernameRule = "账号需为 4–32 位，字母开头，可含字母、数字和 . _ -";
    t.adminUsername = in.text("loginUsername", {.label = "登录账号", .maxChars = 64, .missing = "请输入登录账号", .tooLong = usernameRule});
    // Length and form errors share one message, so the user sees the full rule in either case.
    if (!isValidUsername(t.adminUsername)) in["loginUsername"].fail(usernameRule);
    auto password = readNewPassword(in["loginPassword"], {.missing = "请输入登录密码"});
    t.enabled = in.boolean("enabled", true, "启用租户");
    t.customerService = in.boolean("customerService", false, "开通客服系统");
    t.adminDisplayName = t.adminUsername;
    t.adminPasswordHash = passwords.hash(password);
    return change(ctx, "新建租户", [&](Change& c) {
        Created created;
        // createWithAdmin knows nothing of the form, so the name clash is thrown again with the
        // field it belongs to. Any other ApiError passes on unchanged.
        try {
            created = createWithAdmin(c.sql, t);
        } catch (const ApiError& e) {
            if (e.code == codes::usernameTaken.code) throw ApiError(codes::usernameTaken, {}, "loginUsername");
            throw;
        }
        c.target(created.tenantId, t.name);
        // Read back on the same session, so the reply carries the generated code and binding code
        // as stored.
        return Reply(toJson(*findActive(c.sql, created.tenantId)));
    });
}

// A partial edit: fields left out of the body stay as they are.
Reply editTenant(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto name = in.patch("name", [](input::Value v) { return v.text(kName); });
    // A patch tells an absent name from a cleared one; absent means no change, but a tenant cannot
    // be left without a name.
    if (name.cleared()) in["name"].fail("请输入租户名称");
    auto enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用租户"); });
    auto customerService = in.optional("customerService", [](input::Value v) { return v.boolean("开通客服系统"); });
    const auto& id = ctx.param("id");
    return change(ctx, "编辑租户", [&](Change& c) {
        // Holds the state from before the edit, which the summary and the target name below still
        // need after the updates.
        auto tenant = findActive(c.sql, id);
        if (!tenant) throw ApiError(codes::notFound, "租户不存在或已被删除");
        if (name.set()) rename(c.sql, id, name.value);
        if (enabled) setEnabled(c.sql, id, *enabled);
        if (customerService) setCustomerService(c.sql, id, *customerService);
        // The summary names the switch only if the state really flips: sending enabled as true for
        // a tenant already enabled stays a plain edit.
        if (enabled && *enabled != tenant->enabled) c.summarise(*enabled ? "启用租户" : "停用租户");
        c.target(id, name.set() ? name.value : tenant->name);
        return Reply(toJson(*findActive(c.sql, id)));
    });
}

// The tenant is read twice: first outside the write, to check the name and password without
// holding it open, then again inside, because the record may have changed in between.
Reply deleteTenant(RequestContext& ctx, const tools::PasswordHasher& passwords) {
    auto confirmation = readConfirmation(ctx);
    const auto& id = ctx.param("id");
    auto tenant = ctx.storage.read([&](soci::session& sql) { return findActive(sql, id); });
    if (!tenant) throw ApiError(codes::notFound, "租户不存在或已被删除");
    confirm(ctx, passwords, *tenant, confirmation);
    change(ctx, "删除租户", [&](Change& c) {
        auto current = findActive(c.sql, id);
        if (!current) throw ApiError(codes::notFound, "租户不存在或已被删除");
        // If the tenant was renamed from A to B during the password check, the operator confirmed
        // A, so the deletion is refused.
        if (current->name != tenant->name) throw ApiError(codes::invalid, "名称不一致", "confirmName");
        markDeleted(c.sql, id, operatorName(ctx.who()), c.now);
        c.target(id, current->name);
    });
    return Reply::noContent();
}

// Purging works only on tenants already in the deleted list, which makes removal a two-step act
// with a confirmation at each step.
Reply purgeTenant(RequestContext& ctx, const tools::PasswordHasher& passwords) {
    auto confirmation = readConfirmation(ctx);
    const auto& id = ctx.param("id");
    // Plain variables rather than a structured binding: the change below uses them, which clang 14 refuses.
    auto found = ctx.storage.read([&](soci::session& sql) {
        // Both lookups run in one read, so a tenant that is still active can be told apart from
        // one that is gone: the first answers conflict, the second not found.
        return std::make_pair(findDeleted(sql, id), findActive(sql, id).has_value());
    });
    const auto& tenant = found.first;
    bool active = found.second;
    if (active) throw ApiError(codes::conflict, "请先删除租户，再从已删除列表彻底删除");
    if (!tenant) throw ApiError(codes::notFound, "租户不存在或已被彻底删除");
    confirm(ctx, passwords, *tenant, confirmation);
    change(ctx, "彻底删除租户", [&](Change& c) {
        // Checked again inside the write, since another request may have purged the tenant while
        // the password was being verified.
        if (!findDeleted(c.sql, id)) throw ApiError(codes::notFound, "租户不存在或已被彻底删除");
        purge(c.sql, id);
        // The name and code come from the copy read earlier, because the tenant's row no longer
        // exists after the purge.
        c.target(id, tenant->name + "（" + tenant->code + "）");
    });
    return Reply::noContent();
}

}  // namespace wb::tenants
