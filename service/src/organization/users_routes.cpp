// The logins of the service under /saas/users: the platform's user management, read also by tenant
// administrators for the logins of their own tenant, and the password reset both pages share.
#include <algorithm>
#include <map>

#include "auth/logins_repository.h"
#include "auth/registration.h"
#include "auth/sessions.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "organization/users.h"
#include "organization/users_feature.h"
#include "platform/permissions.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb::organization {

Reply listUsers(RequestContext& ctx);
Reply listRoleOptions(RequestContext& ctx);
Reply createUser(RequestContext& ctx, const tools::PasswordHasher& passwords);
Reply editUser(RequestContext& ctx, const tools::PasswordHasher& passwords);
Reply resetPassword(RequestContext& ctx, const tools::PasswordHasher& passwords);

// The handlers capture the hasher by reference and run long after this returns, so it has to live
// as long as the router.
void bindUserRoutes(Router& r, const tools::PasswordHasher& passwords) {
    // In a tenant workspace the list holds that tenant's logins only.
    r.get("/saas/users",
          {.access = Access::Workspace, .permission = Permission::anyOf({"platform.users.view", "users.manage"})}, listUsers);
    r.get("/saas/users/role-options", {.access = Access::Platform, .permission = "platform.users.view"}, listRoleOptions);
    // Bodies that can carry a password are declared encrypted; this holds for all three writing
    // routes.
    r.post("/saas/users", {.access = Access::Platform, .permission = "platform.users.manage", .body = BodyKind::Encrypted},
           [&passwords](RequestContext& ctx) { return createUser(ctx, passwords); });
    r.patch("/saas/users/{id}",
            {.access = Access::Platform, .permission = "platform.users.manage", .body = BodyKind::Encrypted},
            [&passwords](RequestContext& ctx) { return editUser(ctx, passwords); });
    // Tenant administrators reset their employees' passwords here too.
    r.post("/saas/users/{id}/password",
           {.access = Access::Workspace,
            .permission = Permission::anyOf({"platform.users.reset-password", "users.manage"}),
            .body = BodyKind::Encrypted},
           [&passwords](RequestContext& ctx) { return resetPassword(ctx, passwords); });
}

namespace {

constexpr std::size_t kMaxNameChars = 50;
// One sentence answers both a name beyond the read limit and one that isValidUsername rejects.
const char* kUsernameRule = "登录账号需为4–32位，字母开头，可含字母、数字和 . _ -";

// The tenants and roles a request needs, each read once.
class Directory {
public:
    // Tenants are loaded at once, since nearly every check asks about them; roles are read when
    // first needed. An instance belongs to one session and must not outlive it.
    explicit Directory(soci::session& sql) : sql_(sql) {
        ordered_ = repo::listTenants(sql);
        for (auto& t : ordered_) tenants_.emplace(t.id, t);
    }
    // Null for an id not in the loaded list, deleted tenants included. The pointer refers into
    // this object.
    const Tenant* tenant(const std::string& id) const {
        auto it = tenants_.find(id);
        return it == tenants_.end() ? nullptr : &it->second;
    }
    // Every tenant that is not deleted, in creation order.
    const std::vector<Tenant>& tenants() const { return ordered_; }
    // The reference stays good while other tenants are added, because std::map does not move its
    // elements; findRole results rely on that. A role changed after the first call is not noticed.
    const std::vector<Role>& tenantRoles(const std::string& tenantId) {
        auto it = tenantRoles_.find(tenantId);
        if (it == tenantRoles_.end()) it = tenantRoles_.emplace(tenantId, repo::tenantRoles(sql_, tenantId)).first;
        return it->second;
    }
    const std::vector<Role>& platformRoles() {
        if (!platformRoles_) platformRoles_ = repo::platformRoles(sql_);
        return *platformRoles_;
    }
    // A tenant without a scope of its own falls back to every scope key, the same default
    // getAdminDefaults shows.
    std::set<std::string> scopeOf(const std::string& tenantId) const {
        const auto* t = tenant(tenantId);
        return t && t->permissions ? *t->permissions : permissions::tenantScopeKeys();
    }

private:
    soci::session& sql_;
    std::vector<Tenant> ordered_;
    std::map<std::string, Tenant> tenants_;
    std::map<std::string, std::vector<Role>> tenantRoles_;
    // Being optional tells "not read yet" from "read and empty", so an empty list is not queried
    // again.
    std::optional<std::vector<Role>> platformRoles_;
};

// The result points into roles and is null when nothing matches, so the vector has to outlive it.
const Role* findRole(const std::vector<Role>& roles, const std::string& id) {
    for (const auto& r : roles)
        if (r.id == id) return &r;
    return nullptr;
}

// Ids without a role are skipped, so the names can be fewer than the ids: [a, x] with x deleted
// gives one name. The two lists cannot be paired by position.
std::vector<std::string> namesOf(const std::vector<Role>& roles, const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids)
        if (const auto* r = findRole(roles, id)) out.push_back(r->name);
    return out;
}

// One login as the lists show it.
struct UserView {
    Login login;
    std::vector<std::string> roles, roleNames;
    std::string tenantName;
    std::optional<TenantLink> link;  // platform logins: their tenant identity
    std::string linkRoleName;
    // What the verdicts of users.h are computed from, kept beside the login so that toJson and the
    // writes judge the same facts.
    LoginFacts facts;
};

const Membership* membershipIn(const std::vector<Membership>& ms, const std::string& tenantId) {
    for (const auto& m : ms)
        if (m.tenantId == tenantId) return &m;
    return nullptr;
}

// The login's tenant identity: its first membership in a tenant that still exists.
const Membership* tenantMembership(const std::vector<Membership>& ms, const Directory& dir) {
    // Passes over the membership without a tenant, which holds the platform roles, and those whose
    // tenant the directory does not know. First means first in the order given.
    for (const auto& m : ms)
        if (!m.tenantId.empty() && dir.tenant(m.tenantId)) return &m;
    return nullptr;
}

// platformDetail: whether the platform roles of a platform login are shown (not to a tenant).
UserView viewOf(Directory& dir, Login login, const std::vector<Membership>& ms, bool platformDetail) {
    UserView v;
    // Copied here because login is moved into the view at the end.
    v.facts = {login.id, login.kind, login.tenantId, {}};
    if (!isPlatformKind(login.kind)) {
        if (const auto* t = dir.tenant(login.tenantId)) v.tenantName = t->name;
        // A tenant administrator has no roles to list and keeps empty effectiveKeys; the reset
        // verdict refuses that kind in a tenant anyway.
        if (login.kind == loginKind::employee)
            if (const auto* m = membershipIn(ms, login.tenantId)) {
                const auto& roles = dir.tenantRoles(login.tenantId);
                v.roles = m->roleIds;
                v.roleNames = namesOf(roles, v.roles);
                // canResetPassword compares these keys with the caller's. They must be the
                // effective ones, or keys outside the scope would count against the caller.
                v.facts.effectiveKeys = tenantRoleKeys(dir.scopeOf(login.tenantId), roles, v.roles);
            }
    } else {
        if (platformDetail && login.kind == loginKind::platformUser)
            if (const auto* m = membershipIn(ms, "")) {
                v.roles = m->roleIds;
                v.roleNames = namesOf(dir.platformRoles(), v.roles);
            }
        if (const auto* m = tenantMembership(ms, dir)) {
            v.link = linkOf(*m);
            // The administrator identity is not among the tenant's roles, so its label is fixed.
            // For a role that no longer exists the name stays empty.
            if (v.link->roleId == kTenantAdminRole) v.linkRoleName = "管理员";
            else if (const auto* r = findRole(dir.tenantRoles(m->tenantId), v.link->roleId)) v.linkRoleName = r->name;
        }
    }
    v.login = std::move(login);
    return v;
}

// The verdicts are computed for this caller, so the same login can look different to two callers.
// They come from the functions the writes check.
nlohmann::json toJson(const UserView& v, const Principal& who) {
    const auto& l = v.login;
    nlohmann::json j = {{"id", l.id},
                        {"username", l.username},
                        {"displayName", l.displayName.empty() ? l.username : l.displayName},
                        {"avatar", l.avatar},
                        {"role", l.kind},
                        {"roles", v.roles},
                        {"roleNames", v.roleNames},
                        {"tenantId", l.tenantId},
                        {"tenantName", v.tenantName},
                        {"enabled", l.enabled},
                        {"canEdit", canEditLogin(who, v.facts)},
                        {"canResetPassword", canResetPassword(who, v.facts)},
                        {"canManageMembership", canManageMembership(who, v.facts)}};
    // Both fields are absent, not null, when the login has no tenant identity.
    if (v.link) {
        j["tenantMembership"] = {{"tenantId", v.link->tenantId}, {"roleId", v.link->roleId}};
        j["tenantRoleName"] = v.linkRoleName;
    }
    return j;
}

// Groups a flat list so that each login's memberships are found without a query of their own. The
// order within a login is kept, which matters where the first one counts.
std::map<std::string, std::vector<Membership>> byLogin(std::vector<Membership> all) {
    std::map<std::string, std::vector<Membership>> out;
    for (auto& m : all) out[m.loginId].push_back(std::move(m));
    return out;
}

// The logins the caller may see: every login of a tenant that exists, from the platform; in a tenant, its own
// administrators and employees and the platform logins linked to it.
std::vector<UserView> visibleUsers(soci::session& sql, Directory& dir, const Principal& who) {
    std::vector<UserView> out;
    if (who.workspace == "platform") {
        auto memberships = byLogin(repo::allMemberships(sql));
        for (auto& l : repo::listLogins(sql)) {
            // Tenant logins are dropped when their tenant is not in the directory; platform logins
            // belong to no tenant and always pass.
            if (!isPlatformKind(l.kind) && !dir.tenant(l.tenantId)) continue;
            // Taken before l is moved. A login without memberships gets an empty list from the
            // map.
            auto ms = memberships[l.id];
            out.push_back(viewOf(dir, std::move(l), ms, true));
        }
        return out;
    }
    auto inTenant = repo::membershipsIn(sql, who.tenantId);
    // Passes a copy, since byLogin consumes its argument and inTenant is walked again below.
    auto memberships = byLogin(inTenant);
    for (auto& l : repo::tenantLogins(sql, who.tenantId)) {
        auto ms = memberships[l.id];
        out.push_back(viewOf(dir, std::move(l), ms, false));
    }
    // Platform logins linked to the tenant are reached through their memberships. The kind check
    // keeps the tenant's own logins from appearing twice.
    for (const auto& m : inTenant) {
        auto l = repo::findLoginById(sql, m.loginId);
        // Hands over just this membership, so a link to another tenant cannot show up in the view.
        if (l && isPlatformKind(l->kind)) out.push_back(viewOf(dir, std::move(*l), {m}, false));
    }
    return out;
}

// A login the caller may act on (404 otherwise, as for a record of another tenant).
UserView visibleUser(soci::session& sql, Directory& dir, const Principal& who, const std::string& id) {
    auto login = repo::findLoginById(sql, id);
    if (!login) throw ApiError(codes::notFound, "账号不存在");
    auto ms = repo::membershipsOf(sql, id);
    // The same rule as in visibleUsers, for one login. From the platform: a platform login, or one
    // whose tenant exists. In a tenant: its own logins, and platform logins with a membership
    // there.
    bool visible = who.workspace == "platform"
                       ? isPlatformKind(login->kind) || dir.tenant(login->tenantId)
                       : (!isPlatformKind(login->kind) && login->tenantId == who.tenantId) ||
                             (isPlatformKind(login->kind) && membershipIn(ms, who.tenantId));
    if (!visible) throw ApiError(codes::notFound, "账号不存在");
    if (who.workspace != "platform") {
        // The tenant sees its own membership of a platform login, nothing else of it.
        std::vector<Membership> own;
        // May find nothing, as the login's own tenant id is enough to be visible; the view then
        // has no roles.
        if (const auto* m = membershipIn(ms, who.tenantId)) own.push_back(*m);
        ms = std::move(own);
    }
    return viewOf(dir, std::move(*login), ms, who.workspace == "platform");
}

// Ends every session of the login: after a new password, and when it is disabled.
void endSessions(soci::session& sql, const std::string& loginId, const char* reason) {
    sessions::revokeAllOf(sql, loginId, "", reason);
}

// --- input ------------------------------------------------------------------------------------------------------

struct UserInput {
    // An empty optional means the field was not sent, which an edit reads as "keep". After a
    // successful read for creating, username, displayName, password and roles are filled.
    std::optional<std::string> username;
    std::optional<std::string> displayName;
    std::optional<std::string> password;  // only when one was given
    std::optional<bool> enabled;
    std::string tenantId;                    // creating
    std::string role;                        // creating: tenant_admin | employee | platform_user
    std::optional<std::vector<std::string>> roles;
    // Together with membership this gives three cases: not given leaves the link alone, given
    // without a value removes it, given with a value replaces it.
    bool membershipGiven = false;            // tenantMembership present (null or not)
    std::optional<TenantLink> membership;
};

// One reader for both forms: creating asks for the fields a login needs, editing reads those that
// are there. Rules that need storage are left to the check functions.
UserInput readUser(const input::Object& in, bool creating) {
    UserInput u;
    if (creating || in.has("username")) {
        auto username = in.text("username", {.label = "登录账号", .maxChars = 64, .missing = "请输入登录账号", .tooLong = kUsernameRule});
        if (!isValidUsername(username)) in["username"].fail(kUsernameRule);
        u.username = username;
    }
    if (creating || in.has("displayName"))
        u.displayName = in.text("displayName", {.label = "姓名", .maxChars = kMaxNameChars, .missing = "请输入姓名",
                                                .tooLong = "姓名最多50字"});
    PasswordMessages messages{.missing = "请输入登录密码", .tooShort = "密码至少8字节", .tooLong = "密码最多72字节"};
    if (creating) {
        u.password = readNewPassword(in["password"], messages);
    } else if (in.has("password")) {
        // When editing, an empty password counts as not given, so the stored one and the sessions
        // stay. Spaces are not trimmed, so a password made of spaces goes on to the usual rules.
        auto given = in["password"].text({.label = "密码", .trim = false, .maxChars = 1000, .allowEmpty = true});
        if (!given.empty()) u.password = readNewPassword(in["password"], messages);
    }
    u.enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用用户"); });
    // Tenant and account type are read only when creating; an edit does not change either.
    if (creating) {
        u.tenantId = in.optionalText("tenantId", {.label = "所属租户", .maxChars = 100, .allowEmpty = true}).value_or("");
        u.role = in.choice("role", {.label = "账号类型",
                                    .allowed = {loginKind::tenantAdmin, loginKind::employee, loginKind::platformUser}});
    }
    if (creating || in.has("roles")) {
        std::vector<std::string> roles;
        in.list("roles", {.label = "角色", .max = 10}, [&](input::Value v) {
            auto id = v.text({.label = "角色", .maxChars = 100});
            // Repeats are dropped before the count below: ["a", "a"] is one role and passes, ["a",
            // "b"] is refused.
            if (std::find(roles.begin(), roles.end(), id) == roles.end()) roles.push_back(id);
        });
        if (roles.size() > 1) in["roles"].fail("只能选择一个角色");
        u.roles = std::move(roles);
    }
    u.membershipGiven = in.present("tenantMembership");
    u.membership = in.optional("tenantMembership", [](input::Value v) {
        auto m = v.object("租户身份");
        return TenantLink{m.text("tenantId", {.label = "所属租户", .maxChars = 100, .missing = "请选择所属租户"}),
                          m.text("roleId", {.label = "租户角色", .maxChars = 100, .missing = "请选择一个租户角色"})};
    });
    return u;
}

// kept: roles the login has already; keeping them is not handing them out.
void checkPlatformRoles(const input::Object& in, const Principal& who, Directory& dir, const std::vector<std::string>& ids,
                        const std::vector<std::string>& kept) {
    for (const auto& id : ids) {
        // A kept role is skipped altogether, so an edit that sends back the present roles succeeds
        // even if the caller could not assign them or they no longer exist.
        if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
        const auto* role = findRole(dir.platformRoles(), id);
        // fail has to leave the function, as role is dereferenced next. The other checks here rely
        // on it in the same way.
        if (!role) in["roles"].fail("所选角色不存在或已被删除");
        if (!canAssignPlatformRole(who, *role)) in["roles"].fail("不能分配角色「" + role->name + "」");
    }
}

void checkTenantRoles(const input::Object& in, Directory& dir, const std::string& tenantId,
                      const std::vector<std::string>& ids, const std::vector<std::string>& kept) {
    for (const auto& id : ids) {
        // Unlike platform roles, a kept role must still exist; being kept only excuses it from
        // having been disabled since.
        const auto* role = findRole(dir.tenantRoles(tenantId), id);
        if (!role) in["roles"].fail("所选角色不存在或已被删除");
        if (!role->enabled && std::find(kept.begin(), kept.end(), id) == kept.end())
            in["roles"].fail("角色「" + role->name + "」已停用，不能分配");
    }
}

void checkLink(const input::Object& in, Directory& dir, const TenantLink& link) {
    // Failures are raised on the nested field, so the page can mark the tenant or the role inside
    // tenantMembership.
    if (!dir.tenant(link.tenantId)) in["tenantMembership"].object()["tenantId"].fail("所选租户不存在");
    // The administrator identity has no role record to look up, so an existing tenant is enough.
    if (link.roleId == kTenantAdminRole) return;
    const auto* role = findRole(dir.tenantRoles(link.tenantId), link.roleId);
    if (!role || !role->enabled) in["tenantMembership"].object()["roleId"].fail("所选租户角色不存在或已停用");
}

// Replaces the platform login's tenant identity (one at most) by link, or removes it.
void setLink(soci::session& sql, const std::string& loginId, const std::optional<TenantLink>& link) {
    // The membership holding the platform roles has no tenant and is left alone. For a login
    // linked to T1, a link to T2 removes T1 and adds T2, a link to T1 with another role removes
    // nothing and updates it, and no link removes T1.
    for (const auto& m : repo::membershipsOf(sql, loginId))
        if (!m.tenantId.empty() && (!link || m.tenantId != link->tenantId)) repo::removeMembership(sql, loginId, m.tenantId);
    if (link) repo::upsertMembership(sql, membershipOf(loginId, *link));
}

}  // namespace

Reply listUsers(RequestContext& ctx) {
    const auto& who = ctx.who();
    return ctx.storage.read([&](soci::session& sql) {
        Directory dir(sql);
        auto items = nlohmann::json::array();
        for (const auto& v : visibleUsers(sql, dir, who)) items.push_back(toJson(v, who));
        auto options = nlohmann::json::array();
        // A tenant caller gets an empty tenantOptions, since the choice of tenants belongs to the
        // platform's page.
        if (who.workspace == "platform") {
            // These flags follow createUser, which refuses new logins in a disabled tenant.
            // Linking does not depend on the tenant being enabled, as in checkLink.
            bool create = canCreateLogins(who);
            for (const auto& t : dir.tenants())
                options.push_back({{"id", t.id},
                                             {"name", t.name},
                                             {"canCreateAdmin", create && t.enabled},
                                             {"canCreateEmployee", create && t.enabled},
                                             {"canAssignMembership", create && canLinkTenants(who)}});
        }
        return Reply(nlohmann::json{{"items", std::move(items)}, {"tenantOptions", std::move(options)}, {"canCreate", canCreateLogins(who)}});
    });
}

Reply listRoleOptions(RequestContext& ctx) {
    const auto& who = ctx.who();
    auto q = input::query(ctx);
    auto tenantId = q.optionalText("tenantId", {.label = "所属租户", .maxChars = 100, .allowEmpty = true}).value_or("");
    return ctx.storage.read([&](soci::session& sql) {
        Directory dir(sql);
        auto items = nlohmann::json::array();
        // Without a tenant the question is about platform roles, where assigning depends on the
        // caller's own keys.
        if (tenantId.empty()) {
            for (const auto& r : dir.platformRoles())
                items.push_back({{"id", r.id}, {"name", r.name}, {"enabled", r.enabled}, {"canAssign", canAssignPlatformRole(who, r)}});
        } else {
            if (!dir.tenant(tenantId)) throw ApiError(codes::notFound, "租户不存在");
            // Tenant roles are assignable whenever enabled, matching checkTenantRoles, which does
            // not look at the caller either.
            for (const auto& r : dir.tenantRoles(tenantId))
                items.push_back({{"id", r.id}, {"name", r.name}, {"enabled", r.enabled}, {"canAssign", r.enabled}});
        }
        return Reply(nlohmann::json{{"items", std::move(items)}});
    });
}

Reply createUser(RequestContext& ctx, const tools::PasswordHasher& passwords) {
    auto in = input::body(ctx);
    auto u = readUser(in, true);
    const auto& who = ctx.who();
    // Hashing is slow by design, so it is done before the change begins. The password is present
    // because readUser requires it when creating.
    auto hash = passwords.hash(*u.password);
    return change(ctx, "新增用户", [&](Change& c) {
        Directory dir(c.sql);
        Login l;
        l.id = tools::newId();
        l.username = *u.username;
        l.passwordHash = hash;
        l.displayName = *u.displayName;
        l.kind = u.role;
        l.enabled = u.enabled.value_or(true);
        // Collected while the checks run and written after the login, so a failed check comes
        // before any write.
        std::vector<Membership> memberships;
        if (u.role == loginKind::platformUser) {
            if (!u.tenantId.empty()) in["tenantId"].fail("平台账号不属于任何租户，可通过租户身份关联租户");
            // Nothing is kept for a new login, so each role has to be one the caller may assign.
            checkPlatformRoles(in, who, dir, *u.roles, {});
            // The platform roles sit in a membership of their own; a tenant identity becomes a
            // second one beside it.
            memberships.push_back({l.id, "", false, *u.roles});
            if (u.membership) {
                if (!canLinkTenants(who)) throw ApiError(codes::forbidden, "没有关联租户身份的权限");
                checkLink(in, dir, *u.membership);
                memberships.push_back(membershipOf(l.id, *u.membership));
            }
        } else {
            if (u.tenantId.empty()) in["tenantId"].fail("请选择所属租户");
            const auto* tenant = dir.tenant(u.tenantId);
            if (!tenant) in["tenantId"].fail("所选租户不存在");
            if (!tenant->enabled) in["tenantId"].fail("所选租户已停用，不能新建账号");
            if (u.membership) in["tenantMembership"].fail("只有平台账号可以关联租户身份");
            l.tenantId = u.tenantId;
            if (u.role == loginKind::tenantAdmin) {
                if (!u.roles->empty()) in["roles"].fail("管理员无需分配角色");
                // The administrator flag replaces roles, so the list stays empty.
                memberships.push_back({l.id, l.tenantId, true, {}});
            } else {
                checkTenantRoles(in, dir, l.tenantId, *u.roles, {});
                memberships.push_back({l.id, l.tenantId, false, *u.roles});
            }
        }
        repo::insertLogin(c.sql, l);
        for (const auto& m : memberships) repo::upsertMembership(c.sql, m);
        c.target(l.id, l.username);
        // Read back through visibleUser, so the reply has the form of a list entry and includes
        // the memberships just stored.
        return Reply(toJson(visibleUser(c.sql, dir, who, l.id), who));
    });
}

// Fields that are missing keep their values. Checks and writes alternate here, so a later failure
// relies on the change being undone as a whole.
Reply editUser(RequestContext& ctx, const tools::PasswordHasher& passwords) {
    auto in = input::body(ctx);
    auto u = readUser(in, false);
    const auto& who = ctx.who();
    std::optional<std::string> hash;
    if (u.password) hash = passwords.hash(*u.password);
    return change(ctx, "编辑用户", [&](Change& c) {
        Directory dir(c.sql);
        auto view = visibleUser(c.sql, dir, who, ctx.param("id"));
        // The verdict is taken on the stored login, before any value from the request is applied.
        if (!canEditLogin(who, view.facts)) throw ApiError(codes::forbidden, "超级管理员和自己的账号请在个人设置中维护");
        auto l = view.login;
        // view.roles, the roles held now, are passed as kept, so sending them back is not judged
        // as a new assignment.
        if (u.roles) {
            if (l.kind == loginKind::platformUser) {
                checkPlatformRoles(in, who, dir, *u.roles, view.roles);
                repo::upsertMembership(c.sql, Membership{l.id, "", false, *u.roles});
            } else if (l.kind == loginKind::employee) {
                checkTenantRoles(in, dir, l.tenantId, *u.roles, view.roles);
                repo::upsertMembership(c.sql, Membership{l.id, l.tenantId, false, *u.roles});
            } else if (!u.roles->empty()) {
                in["roles"].fail("管理员无需分配角色");
            }
        }
        if (u.membershipGiven) {
            if (l.kind != loginKind::platformUser) {
                // A null identity is accepted for tenant logins, as there is nothing to remove;
                // only a real link is refused.
                if (u.membership) in["tenantMembership"].fail("只有平台账号可以关联租户身份");
            } else {
                if (!canManageMembership(who, view.facts)) throw ApiError(codes::forbidden, "没有关联租户身份的权限");
                if (u.membership) checkLink(in, dir, *u.membership);
                setLink(c.sql, l.id, u.membership);
            }
        }
        // Remembered before the new value overwrites it, to recognise the step from enabled to
        // disabled below.
        bool wasEnabled = l.enabled;
        if (u.username) l.username = *u.username;
        if (u.displayName) l.displayName = *u.displayName;
        if (u.enabled) l.enabled = *u.enabled;
        // Writes name, display name and state together, so the ones not sent go back as they were
        // read.
        repo::updateLogin(c.sql, l.id, l.username, l.displayName, l.enabled);
        // A new password ends the sessions whatever else changed. If the login is disabled in the
        // same request, the reason recorded is the password.
        if (hash) {
            repo::setPasswordHash(c.sql, l.id, *hash);
            endSessions(c.sql, l.id, "password_reset");
        } else if (wasEnabled && !l.enabled) {
            endSessions(c.sql, l.id, "disabled");
        }
        c.target(l.id, l.username);
        // Built anew, because view still shows the roles and the link from before the edit.
        return Reply(toJson(visibleUser(c.sql, dir, who, l.id), who));
    });
}

Reply resetPassword(RequestContext& ctx, const tools::PasswordHasher& passwords) {
    auto in = input::body(ctx);
    auto password = readNewPassword(in["password"], {.missing = "请输入新密码", .tooShort = "新密码需为8–72字节",
                                                     .tooLong = "新密码需为8–72字节"});
    const auto& who = ctx.who();
    // Hashed before the login is looked up, which keeps the slow step out of the change.
    auto hash = passwords.hash(password);
    change(ctx, "重置密码", [&](Change& c) {
        Directory dir(c.sql);
        auto view = visibleUser(c.sql, dir, who, ctx.param("id"));
        // visibleUser answers 404 for a login outside the caller's view; one that is visible but
        // out of reach, such as a linked platform login seen from a tenant, gets 403 here.
        if (!canResetPassword(who, view.facts)) throw ApiError(codes::forbidden, "没有重置该账号密码的权限");
        repo::setPasswordHash(c.sql, view.login.id, hash);
        // Sessions opened with the old password end together with it, within the same change.
        endSessions(c.sql, view.login.id, "password_reset");
        c.target(view.login.id, view.login.username);
    });
    return Reply::noContent();
}

}  // namespace wb::organization
