// The pure rules behind the staff pages: the department tree (including stored data that already holds a loop),
// who may do what with a login, and reading picture headers.
#include <gtest/gtest.h>

#include "organization/departments.h"
#include "organization/users.h"
#include "organization_pictures.h"
#include "tools/pictures.h"

namespace wb::organization {
namespace {

// hq > sales > team; store alone; a and b point at each other (a loop left by older data); orphan's parent is gone.
std::vector<Department> tree() {
    // The last number is the sort order that the nextSortOrder expectations are worked out from: 3
    // and 7 under sales, 0 and 1 at the top level. Changing one means reworking those results.
    return {{"hq", "总部", "", true, 0},       {"sales", "销售中心", "hq", true, 0}, {"team", "一组", "sales", true, 3},
            {"team2", "二组", "sales", true, 7}, {"store", "仓库", "", false, 1},    {"a", "甲", "b", true, 0},
            {"b", "乙", "a", true, 0},           {"orphan", "孤儿", "gone", true, 0}};
}

TEST(DepartmentTree, Subtrees) {
    auto all = tree();
    // The result includes the starting department itself, and being a set it says nothing about
    // order.
    EXPECT_EQ(subtreeOf(all, "hq"), (std::set<std::string>{"hq", "sales", "team", "team2"}));
    EXPECT_EQ(subtreeOf(all, "team"), (std::set<std::string>{"team"}));
    EXPECT_EQ(subtreeOf(all, "a"), (std::set<std::string>{"a", "b"}));  // the loop ends the walk
    // A parent id that matches no department does no harm here, since the walk goes down from the
    // starting id.
    EXPECT_EQ(subtreeOf(all, "orphan"), (std::set<std::string>{"orphan"}));
}

TEST(DepartmentTree, Moves) {
    struct Case {
        const char* id;
        const char* parent;
        bool loops;
    };
    // The first three put hq under itself, its child and its grandchild. In the last one the
    // target sits in the a-b loop but store doesn't, so the check must both come to an end and
    // answer false.
    for (auto c : std::vector<Case>{{"hq", "hq", true},
                                    {"hq", "sales", true},
                                    {"hq", "team", true},
                                    {"sales", "store", false},
                                    {"team", "hq", false},
                                    {"team", "", false},
                                    {"a", "b", true},
                                    {"store", "a", false}})
        EXPECT_EQ(wouldLoop(tree(), c.id, c.parent), c.loops) << c.id << " under " << c.parent;
}

TEST(DepartmentTree, SortOrderAndPaths) {
    auto all = tree();
    // One more than the highest among the direct children: team has 3 and team2 has 7, so 8. The
    // top level has hq at 0 and store at 1, so 2, and a department without children starts at 0.
    EXPECT_EQ(nextSortOrder(all, "sales"), 8);
    EXPECT_EQ(nextSortOrder(all, ""), 2);
    EXPECT_EQ(nextSortOrder(all, "team"), 0);
    // Names run from the top down and leave out the department itself, so a top-level department
    // has an empty path.
    EXPECT_EQ(parentPath(all, "team"), "总部 / 销售中心");
    EXPECT_EQ(parentPath(all, "hq"), "");
    EXPECT_EQ(parentPath(all, "a"), "乙");  // stops where the loop comes back
    // A missing parent gives an empty path, just as for a top-level department.
    EXPECT_EQ(parentPath(all, "orphan"), "");
}

// The default id equals that of the self row in the Platform test, which is how a user meets their
// own login there.
Principal platformUser(std::set<std::string> keys, std::string id = "me") {
    Principal p;
    p.loginId = std::move(id);
    p.workspace = "platform";
    p.permissions = std::move(keys);
    return p;
}

Principal tenantMember(std::set<std::string> keys, bool admin = false) {
    Principal p;
    p.loginId = "me";
    p.workspace = "tenant";
    // Rows with tenant "A" are this member's own; "B" stands for a foreign tenant.
    p.tenantId = "A";
    p.isAdmin = admin;
    p.permissions = std::move(keys);
    return p;
}

TEST(LoginVerdicts, Platform) {
    // Holds no keys, so what it may do comes from isSuperAdmin alone. Its id matches the root row,
    // which makes "super on itself" a case of acting on one's own login.
    Principal super = platformUser({}, "root");
    super.isSuperAdmin = true;
    auto manager = platformUser({"platform.users.view", "platform.users.manage"});
    auto resetter = platformUser({"platform.users.view", "platform.users.reset-password"});
    auto linker = platformUser({"platform.users.manage", "platform.tenant.enter"});
    LoginFacts root{"root", loginKind::superAdmin, "", {}}, staff{"s1", loginKind::platformUser, "", {}},
        self{"me", loginKind::platformUser, "", {}}, clerk{"c1", loginKind::employee, "A", {"account.view"}};
    struct Case {
        const char* name;
        // References, so the principals and rows have to be named locals that outlive the table. A
        // temporary written straight into a case would dangle once the vector has copied it.
        const Principal& who;
        const LoginFacts& row;
        bool edit, reset, membership;
    };
    // Each verdict hangs on its own keys: users.manage alone edits staff but doesn't touch
    // memberships, which also take tenant.enter, and reset-password works without the right to
    // edit. Memberships are refused for a clerk even to the linker.
    for (const auto& c : std::vector<Case>{{"super on itself", super, root, false, false, false},
                                           {"super on staff", super, staff, true, true, true},
                                           {"manager on staff", manager, staff, true, false, false},
                                           {"manager on itself", manager, self, false, false, false},
                                           {"manager on the super administrator", manager, root, false, false, false},
                                           {"resetter on a clerk", resetter, clerk, false, true, false},
                                           {"resetter on the super administrator", resetter, root, false, false, false},
                                           {"linker on staff", linker, staff, true, false, true},
                                           {"linker on a clerk", linker, clerk, true, false, false}}) {
        EXPECT_EQ(canEditLogin(c.who, c.row), c.edit) << c.name;
        EXPECT_EQ(canResetPassword(c.who, c.row), c.reset) << c.name;
        EXPECT_EQ(canManageMembership(c.who, c.row), c.membership) << c.name;
    }
}

TEST(LoginVerdicts, PlatformRolesAreHandedOutWithinOnesKeys) {
    auto manager = platformUser({"platform.users.manage", "platform.users.view", "platform.tenants.view"});
    Principal super = platformUser({});
    super.isSuperAdmin = true;
    Role within{"r1", "查看租户", "", true, {"platform.tenants.view"}};
    Role beyond{"r2", "管理租户", "", true, {"platform.tenants.manage"}};  // brings tenants.view too
    Role disabled{"r3", "停用", "", false, {"platform.tenants.view"}};
    EXPECT_TRUE(canAssignPlatformRole(manager, within));
    // The manager holds tenants.view but not tenants.manage, and one key beyond their own is
    // enough to refuse the role.
    EXPECT_FALSE(canAssignPlatformRole(manager, beyond));
    EXPECT_FALSE(canAssignPlatformRole(manager, disabled));
    EXPECT_TRUE(canAssignPlatformRole(super, beyond));
    // Being super administrator lifts the limit on keys, not the rule that a disabled role can't
    // be handed out.
    EXPECT_FALSE(canAssignPlatformRole(super, disabled));
}

TEST(LoginVerdicts, TenantMembersManageOnlyWithinTheirKeys) {
    // Holds only users.manage as a key, so its right to manage the strong set comes from the admin
    // flag.
    auto admin = tenantMember({"users.manage"}, true);
    // Covers everything in strong except company.manage, so that key alone decides the refusal.
    auto lead = tenantMember({"users.manage", "account.view", "games.view", "game-servers.view", "attributes.view"});
    auto clerk = tenantMember({"account.view"});
    std::set<std::string> weak{"account.view", "games.view"}, strong{"account.view", "company.manage"};
    EXPECT_TRUE(canManageEmployee(admin, strong));
    EXPECT_TRUE(canManageEmployee(lead, weak));
    EXPECT_FALSE(canManageEmployee(lead, strong));
    EXPECT_FALSE(canManageEmployee(clerk, weak));
    LoginFacts other{"e1", loginKind::employee, "B", weak}, own{"e2", loginKind::employee, "A", weak},
        administrator{"e3", loginKind::tenantAdmin, "A", {}};
    EXPECT_FALSE(canResetPassword(admin, other));
    EXPECT_TRUE(canResetPassword(admin, own));
    // The tenant matches, but an administrator's password is out of reach even for another
    // administrator of that tenant.
    EXPECT_FALSE(canResetPassword(admin, administrator));
    EXPECT_FALSE(canEditLogin(admin, own));  // edits go through the employee form
}

TEST(LoginVerdicts, RoleKeysCountOnlyEnabledRolesWithinTheScope) {
    std::vector<Role> roles = {{"sales", "销售", "", true, {"account.view", "account.create"}},
                               {"old", "旧", "", false, {"company.manage"}},
                               {"odd", "越界", "", true, {"stores.manage", "platform.tenants.view"}}};
    // "old" is disabled, so company.manage stays out although the scope allows it; both keys of
    // "odd" fall outside the scope, and "gone" names no role. The three extra view keys in the
    // result come along with the account keys even though the scope passed in doesn't list them.
    auto keys = tenantRoleKeys({"account.view", "account.create", "company.manage"}, roles, {"sales", "old", "odd", "gone"});
    EXPECT_EQ(keys, (std::set<std::string>{"account.view", "account.create", "games.view", "game-servers.view", "attributes.view"}));
}

TEST(LoginVerdicts, TenantLinks) {
    EXPECT_EQ(linkOf(Membership{"l", "A", true, {}}).roleId, kTenantAdminRole);
    // The administrator role id counts as much as the flag does.
    EXPECT_EQ(linkOf(Membership{"l", "A", false, {"tenant_admin"}}).roleId, kTenantAdminRole);
    // A link carries one role, so the first of several wins and the rest are lost.
    EXPECT_EQ(linkOf(Membership{"l", "A", false, {"clerk", "x"}}).roleId, "clerk");
    // In the other direction the administrator role becomes the flag and leaves no role id behind.
    auto admin = membershipOf("l", {"A", kTenantAdminRole});
    EXPECT_TRUE(admin.isAdmin);
    EXPECT_TRUE(admin.roleIds.empty());
    EXPECT_EQ(membershipOf("l", {"A", "clerk"}).roleIds, std::vector<std::string>{"clerk"});
}

TEST(Pictures, DataUrls) {
    auto png = wb::test::organization::makePicture("png", 4, 4);
    // The media type comes back in lower case and without its name parameter.
    auto url = tools::decodeDataUrl(wb::test::organization::dataUrl("IMAGE/PNG;name=a.png", png));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->mediaType, "image/png");
    EXPECT_EQ(url->bytes, png);
    // In turn: no base64 marker, characters outside the alphabet, no "data:" prefix, and no comma
    // before the data.
    for (auto bad : {"data:image/png,plain", "data:image/png;base64,%%%", "image/png;base64,AAAA", "data:image/png;base64"})
        EXPECT_FALSE(tools::decodeDataUrl(bad)) << bad;
}

TEST(Pictures, SizesFromHeaders) {
    using namespace wb::test::organization;
    auto jpeg = makePicture("jpeg", 300, 120);
    auto size = tools::pictureSize(jpeg);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 300);
    EXPECT_EQ(size->height, 120);
    // Segments before the frame header (camera data, fill bytes) are skipped.
    auto withExif = jpeg.substr(0, 2) + std::string("\xFF\xFF\xFF\xE1\x00\x06" "Exif", 10) + jpeg.substr(2);
    // The ten bytes put in after the two-byte start marker are two fill bytes, the marker FF E1,
    // and a length of 6 that counts its own two bytes plus the four of "Exif".
    size = tools::pictureSize(withExif);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 300);
    // There is no image data behind this header, so the size has to be read without decoding.
    auto claimed = tools::pictureSize(pngHeaderClaiming(60000, 5));
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->width, 60000);
    EXPECT_EQ(claimed->height, 5);
    // Cut off before the frame header, so there is no size to report.
    EXPECT_FALSE(tools::pictureSize(jpeg.substr(0, 20)));
    EXPECT_FALSE(tools::pictureSize(makePicture("gif", 4, 4)));
}

TEST(Pictures, VeryThinPicturesKeepOnePixel) {
    // Scaling 3000 down to 256 would leave a height of 2 * 256 / 3000, about 0.17, which has to be
    // held at 1 to give a valid picture.
    auto fitted = tools::fitPicture(wb::test::organization::makePicture("png", 3000, 2), 256);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 256);
    EXPECT_EQ(fitted->height, 1);
}

}  // namespace
}  // namespace wb::organization
