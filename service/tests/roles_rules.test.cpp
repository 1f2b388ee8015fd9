// The pure rules of the role editors and of the platform's effective keys.
#include <gtest/gtest.h>

#include "core/context.h"
#include "organization/roles.h"
#include "platform/permissions.h"

namespace wb {
namespace {

using Keys = std::set<std::string>;

// The flag decides which path runs: with false the result comes from the listed keys, with true it
// comes from the flag alone. Both halves are needed, since a key dropped for an ordinary role must
// still turn up for the super administrator.
TEST(PlatformEffective, SuperOnlyKeysAreTheSuperAdministratorsAlone) {
    auto held = permissions::platformEffective(false, {"platform.tenants.manage", "platform.users.reset-password", "platform.tenant.enter",
                                                       "platform.tenants.delete", "platform.settings.manage", "account.view"});
    // Management brings its view key; super-only keys and tenant keys grant nothing to a platform role.
    EXPECT_EQ(held, (Keys{"platform.tenant.enter", "platform.tenants.manage", "platform.tenants.view"}));
    // The key list is empty here, so whatever the result holds was added by the flag.
    auto super = permissions::platformEffective(true, {});
    for (auto k : {"platform.tenants.delete", "platform.users.reset-password", "platform.settings.manage", "users.manage", "games.manage"})
        EXPECT_TRUE(super.count(k)) << k;
    // Even the super administrator's set has a limit: this tenant key stays out, although
    // users.manage and games.manage are in.
    EXPECT_FALSE(super.count("account.view"));
}

// One row of the policy table. Refused is a vector, so the order of refused keys is compared too,
// while the sets ignore order.
struct PolicyCase {
    const char* name;
    Keys stored, requested, grantable;
    Keys saved;
    std::vector<std::string> refused;
};

TEST(TenantPolicy, AnEditorChangesOnlyWhatItMayGrant) {
    // Serves as the grantable set of most rows. It leaves out account.export, so that key can be
    // neither added nor removed with it.
    const Keys editor = {"account.view", "account.create", "dashboard.view", "roles.manage"};
    const std::vector<PolicyCase> cases = {
        {"grants within reach", {}, {"account.create"}, editor, {"account.create"}, {}},
        {"dashboard brings the account list", {}, {"dashboard.view"}, editor, {"account.view", "dashboard.view"}, {}},
        {"takes away what it could grant", {"account.view", "account.create"}, {"account.view"}, editor, {"account.view"}, {}},
        {"keeps what it could not grant, named or not",
         {"account.view", "account.export", "legacy.key"}, {}, editor, {"account.export", "legacy.key"}, {}},
        {"a held key sent back is no grant", {"account.export"}, {"account.export", "account.view"}, editor,
         {"account.export", "account.view"}, {}},
        {"refuses keys beyond reach", {}, {"account.view", "account.export", "platform.tenants.view"}, editor, {"account.view"},
         {"account.export", "platform.tenants.view"}},
        {"refuses a dependency beyond reach", {}, {"dashboard.view"}, {"dashboard.view"}, {"account.view", "dashboard.view"},
         {"account.view"}},
    };
    for (const auto& c : cases) {
        // Take stored account.view, account.export and legacy.key with an empty request:
        // account.view is within the editor's reach and goes, the other two are outside it and
        // stay.
        auto out = roles::changeTenantPolicy(c.stored, c.requested, c.grantable);
        // The saved set is compared only for rows that expect no refusal; rows with refusals are
        // judged by the refused list alone.
        if (c.refused.empty()) EXPECT_EQ(out.keys, c.saved) << c.name;
        EXPECT_EQ(out.refused, c.refused) << c.name;
    }
}

TEST(PlatformPolicy, DependenciesFollowWhatCanBeGrantedAtAll) {
    Principal super;
    super.workspace = "platform";
    super.isSuperAdmin = true;
    auto grantable = roles::grantablePlatformKeys(super);
    EXPECT_FALSE(grantable.count("platform.tenants.delete"));  // super-only: no role carries it
    // Nothing is stored beforehand, so two requested keys growing to four shows the dependencies
    // at work: users.manage brings users.view, and tenant.enter brings tenants.view.
    auto out = roles::changePlatformPolicy({}, {"platform.users.manage", "platform.tenant.enter"}, grantable);
    EXPECT_TRUE(out.refused.empty());
    EXPECT_EQ(out.keys, (Keys{"platform.tenant.enter", "platform.tenants.view", "platform.users.manage", "platform.users.view"}));
    // Reset-password would bring the users list, but is itself never grantable.
    out = roles::changePlatformPolicy({}, {"platform.users.reset-password"}, grantable);
    EXPECT_EQ(out.refused, std::vector<std::string>{"platform.users.reset-password"});
}

TEST(PlatformRoleEditing, WhoMayChangeWhichRole) {
    Principal manager;
    manager.workspace = "platform";
    manager.roleIds = {"mine"};
    manager.permissions = {"platform.roles.manage", "platform.roles.view", "platform.tenants.view"};
    // Copying the manager keeps the role ids equal, so the manage key is the one difference
    // between the two.
    Principal viewer = manager;
    viewer.permissions = {"platform.roles.view", "platform.tenants.view"};
    Principal super;
    super.isSuperAdmin = true;
    super.roleIds = {"super_admin"};

    auto role = [](std::string id, Keys keys, std::string system = "") {
        Role r{std::move(id), "r", "", true, std::move(keys)};
        r.systemRole = std::move(system);
        return r;
    };
    struct Case {
        const char* name;
        // A reference, so the principals must outlive the table; they are locals declared before
        // it.
        const Principal& who;
        Role role;
        bool editable;
    };
    // Each refusal isolates one cause. Roles "mine" and "d" carry no keys, so only the manager's
    // own role id or the system role can explain the answer.
    const std::vector<Case> cases = {
        {"within the manager's keys", manager, role("a", {"platform.tenants.view"}), true},
        {"keys that grant nothing do not count", manager, role("b", {"platform.tenants.view", "legacy.key", "platform.tenants.delete"}), true},
        {"a key the manager lacks", manager, role("c", {"platform.users.view"}), false},
        {"the manager's own role", manager, role("mine", {}), false},
        {"a system role", manager, role("d", {}, "auditor"), false},
        {"without the manage key", viewer, role("a", {"platform.tenants.view"}), false},
        {"the super administrator, a system role", super, role("d", {"platform.users.view"}, "auditor"), true},
    };
    for (const auto& c : cases) EXPECT_EQ(roles::canEditPlatformRole(c.who, c.role), c.editable) << c.name;
    EXPECT_TRUE(roles::canCreatePlatformRole(manager));
    EXPECT_FALSE(roles::canCreatePlatformRole(viewer));
}

}  // namespace
}  // namespace wb
