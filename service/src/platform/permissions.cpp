/*
 * Holds the permission catalogues of tenants and the platform, and works out from them which keys
 * a signed-in user really has. The key sets are derived from the two catalogues, so an entry there
 * feeds both the JSON listings and the filters. Tenant rights pass through two stages: the
 * tenant's scope is normalised, then an employee's role keys are cut down to it, while an
 * administrator gets all of it. Platform rights come from role keys alone, plus the view keys they
 * imply. The catalogues and key sets are function-local statics, built on first use and then
 * shared by reference.
 */
#include "platform/permissions.h"

#include "core/access_rule.h"

#include <map>

namespace wb::permissions {

// Nested as module, page, item; the order here is the order of the JSON listing. Renaming an item
// id has effects beyond this table: normaliseTenantScope and tenantEffective silently drop grants
// still held under the old id.
const std::vector<Module>& tenantCatalog() {
    static const std::vector<Module> catalog = {
        {"工作台与报表",
         {{"dashboard", "工作台", {{"dashboard.view", "查看工作台与报表订阅"}}},
          {"statistics", "统计报表", {{"statistics.view", "查看统计报表"}}}}},
        {"账号库存",
         {{"accounts",
           "账号管理",
           {{"account.view", "查看账号"},
            {"account.create", "录入账号"},
            {"account.edit", "编辑账号"},
            {"account.batch", "批量操作"},
            {"account.screenshots", "管理截图"},
            {"account.cost", "查看成本"},
            {"account.organize", "整理事项"},
            {"account.credentials", "查看账号密码"},
            {"account.import", "导入账号"},
            {"account.export", "导出账号"}}},
          {"listing-sale",
           "上架与销售",
           {{"account.listing-create", "发起上架"},
            {"account.listing-review", "审核上架"},
            {"account.listing-withdraw", "下架"},
            {"account.sell", "售出账号"},
            {"account.sales-view", "查看销售单"},
            {"account.sales-update", "更新销售单"},
            {"account.sales-settle", "结算销售单"},
            {"account.sales-revoke", "撤销销售"}}},
          {"recovery",
           "回收单",
           {{"account.recovery-view", "查看回收单"},
            {"account.recovery-settle", "结算回收单"},
            {"account.recovery-return", "退还卖家"},
            {"account.recovery-complete", "完成回收"}}},
          {"after-sale",
           "售后单",
           {{"account.after-sale-view", "查看售后单"},
            {"account.after-sale-create", "发起售后"},
            {"account.after-sale-handle", "处理售后"},
            {"account.after-sale-cancel", "取消售后"}}},
          {"problem-void",
           "问题号与作废",
           {{"account.mark-problem", "标记问题号"},
            {"account.restore", "恢复问题号"},
            {"account.void", "作废账号"},
            {"account.void-restore", "恢复作废账号"}}}}},
        {"渠道与定价",
         {{"stores",
           "店铺管理",
           {{"platforms.view", "查看店铺"}, {"platforms.manage", "管理店铺"}, {"platforms.sync", "同步店铺"}}},
          {"auto-pricing", "自动调价", {{"auto-pricing.view", "查看调价"}, {"auto-pricing.manage", "管理调价"}}},
          {"selection", "选号页", {{"selection.view", "查看选号页"}, {"selection.manage", "管理选号页"}}}}},
        {"组织管理",
         {{"company", "公司信息", {{"company.view", "查看公司信息"}, {"company.manage", "管理公司信息"}}},
          {"departments", "部门与员工", {{"departments.view", "查看部门与员工"}, {"departments.manage", "管理部门与员工"}}},
          {"dictionary-items",
           "字典与标签",
           {{"dictionary-items.view", "查看字典"}, {"dictionary-items.manage", "管理字典"}}},
          {"users", "用户管理", {{"users.manage", "管理用户"}}},
          {"roles", "角色管理", {{"roles.manage", "管理角色"}}}}},
    };
    return catalog;
}

// One level flatter than the tenant catalogue: pages with no modules above them. A new key ending
// in ".manage" needs a ".view" sibling here if platformEffective is to add one for it.
const std::vector<Page>& platformCatalog() {
    static const std::vector<Page> catalog = {
        {"tenants",
         "租户管理",
         {{"platform.tenants.view", "查看租户"},
          {"platform.tenants.manage", "管理租户"},
          {"platform.tenants.delete", "删除租户"},
          {"platform.tenant.enter", "进入租户工作台"}}},
        {"tenant-accounts", "租户账号", {{"platform.accounts.view", "查看租户账号"}, {"platform.accounts.manage", "重置测试账号"}}},
        {"tenant-tasks", "租户任务", {{"platform.tasks.view", "查看租户任务"}, {"platform.tasks.manage", "管理租户任务"}}},
        {"catalog", "游戏与区服", {{"platform.catalog.view", "查看游戏目录"}, {"platform.catalog.manage", "管理游戏目录"}}},
        {"attributes", "游戏属性", {{"platform.attributes.view", "查看游戏属性"}, {"platform.attributes.manage", "管理游戏属性"}}},
        {"channels", "交易平台", {{"platform.channels.view", "查看交易平台"}, {"platform.channels.manage", "管理交易平台"}}},
        {"agent", "平台登录器", {{"platform.agent", "查看登录器状态"}}},
        {"users",
         "平台用户",
         {{"platform.users.view", "查看用户"},
          {"platform.users.manage", "管理用户"},
          {"platform.users.reset-password", "重置密码"}}},
        {"roles", "平台角色", {{"platform.roles.view", "查看角色"}, {"platform.roles.manage", "管理角色"}}},
        {"settings", "系统设置", {{"platform.settings.view", "查看设置"}, {"platform.settings.manage", "修改设置"}}},
        {"api-keys", "API 密钥", {{"platform.api-keys.view", "查看密钥"}, {"platform.api-keys.manage", "管理密钥"}}},
        {"logs",
         "系统日志",
         {{"platform.operation-logs.view", "查看操作日志"},
          {"platform.slow-sql.view", "查看慢 SQL"},
          {"platform.slow-sql.manage", "管理慢 SQL"},
          {"platform.slow-requests.view", "查看慢请求"},
          {"platform.slow-requests.manage", "管理慢请求"}}},
    };
    return catalog;
}

const std::set<std::string>& tenantKeys() {
    static const std::set<std::string> keys = [] {
        std::set<std::string> k;
        for (auto& m : tenantCatalog())
            for (auto& p : m.pages)
                for (auto& i : p.items) k.insert(i.id);
        return k;
    }();
    return keys;
}

const std::set<std::string>& tenantScopeKeys() {
    static const std::set<std::string> keys = [] {
        // Plain auto makes a copy, so the two erasures leave the shared set from tenantKeys
        // untouched.
        auto k = tenantKeys();
        k.erase("users.manage");
        k.erase("roles.manage");
        return k;
    }();
    return keys;
}

const std::set<std::string>& platformKeys() {
    static const std::set<std::string> keys = [] {
        std::set<std::string> k;
        for (auto& p : platformCatalog())
            for (auto& i : p.items) k.insert(i.id);
        return k;
    }();
    return keys;
}

// With forScope set, the two keys that tenantScopeKeys leaves out are hidden, since
// tenantEffective allows them whatever the scope says.
nlohmann::json tenantCatalogJson(bool forScope) {
    auto modules = nlohmann::json::array();
    for (auto& m : tenantCatalog()) {
        auto pages = nlohmann::json::array();
        for (auto& p : m.pages) {
            auto items = nlohmann::json::array();
            for (auto& i : p.items) {
                // Must name the same keys as the erasures in tenantScopeKeys; otherwise the
                // listing would offer a key that normaliseTenantScope then discards, or hide one
                // that it accepts.
                if (forScope && (i.id == "users.manage" || i.id == "roles.manage")) continue;
                items.push_back({{"id", i.id}, {"label", i.label}});
            }
            // The filter can empty a page: "users" and "roles" hold one item each, so for a scope
            // both vanish and their module keeps its other three pages.
            if (!items.empty()) pages.push_back({{"id", p.id}, {"title", p.title}, {"items", items}});
        }
        if (!pages.empty()) modules.push_back({{"title", m.title}, {"pages", pages}});
    }
    return modules;
}

nlohmann::json platformCatalogJson() {
    auto pages = nlohmann::json::array();
    for (auto& p : platformCatalog()) {
        auto items = nlohmann::json::array();
        for (auto& i : p.items) items.push_back({{"id", i.id}, {"label", i.label}});
        pages.push_back({{"id", p.id}, {"title", p.title}, {"items", items}});
    }
    return pages;
}

// Unknown keys are dropped without an error. For example {"dashboard.view", "users.manage"}
// becomes {"account.view", "dashboard.view"}: the second key is not a scope key, and the first
// brings the account list with it.
std::set<std::string> normaliseTenantScope(const std::set<std::string>& keys) {
    std::set<std::string> out;
    for (auto& k : keys)
        if (tenantScopeKeys().count(k)) out.insert(k);
    if (out.count("dashboard.view")) out.insert("account.view");
    return out;
}

// roleKeys is ignored for an administrator. An employee gets the intersection of role and scope,
// so narrowing a scope takes effect without editing any role.
std::set<std::string> tenantEffective(const std::set<std::string>& scope, bool isAdmin,
                                      const std::set<std::string>& roleKeys) {
    std::set<std::string> allowed = normaliseTenantScope(scope);
    // Added after normalising, which would have removed them. Even an empty scope therefore leaves
    // an administrator these two keys, while an employee still needs a role that carries them.
    allowed.insert("users.manage");
    allowed.insert("roles.manage");
    std::set<std::string> out;
    if (isAdmin) {
        out = allowed;
    } else {
        for (auto& k : roleKeys)
            if (allowed.count(k)) out.insert(k);
    }
    // Without the account list the dashboard makes no sense (its figures link into it).
    if (out.count("dashboard.view") && !out.count("account.view")) out.erase("dashboard.view");
    // These three keys are not in tenantCatalog, so neither a scope nor a role could bring them
    // through the filters above. They have to be added last, and only follow from the final
    // presence of "account.view".
    if (out.count("account.view")) {
        out.insert("games.view");
        out.insert("game-servers.view");
        out.insert("attributes.view");
    }
    return out;
}

std::set<std::string> platformEffective(bool isSuperAdmin, const std::set<std::string>& roleKeys) {
    if (isSuperAdmin) {
        // A super administrator's role keys are not consulted. The names added to this copy lack
        // the "platform." prefix and are not in platformCatalog, so the filter for other users
        // below never lets them through.
        std::set<std::string> out = platformKeys();
        for (const char* k : {"games.manage", "game-servers.manage", "users.manage", "roles.manage", "games.view",
                              "game-servers.view", "platforms.view", "attributes.view", "attributes.manage",
                              "attribute-groups.view", "attribute-groups.manage", "attribute-options.view",
                              "attribute-options.manage"})
            out.insert(k);
        return out;
    }
    std::set<std::string> out;
    for (auto& k : roleKeys)
        if (platformKeys().count(k)) out.insert(k);
    // A management key includes its view key, as the role editor enforces.
    std::set<std::string> implied;
    // Implied keys are gathered in a separate set, so the loop sees only the keys granted by the
    // roles.
    for (auto& k : out) {
        // ".manage" is 7 characters long: "platform.tenants.manage" has 23, the first 16 give
        // "platform.tenants", and the result is "platform.tenants.view".
        if (std::string_view(k).ends_with(".manage")) implied.insert(k.substr(0, k.size() - 7) + ".view");
        // Keys without the ".manage" ending need their view key spelled out, here and on the next
        // line.
        if (k == "platform.tenant.enter" || k == "platform.tenants.delete") implied.insert("platform.tenants.view");
        if (k == "platform.users.reset-password") implied.insert("platform.users.view");
    }
    // Checked against the catalogue again because the derived name is built from text and need not
    // exist there.
    for (auto& k : implied)
        if (platformKeys().count(k)) out.insert(k);
    return out;
}

}  // namespace wb::permissions

namespace wb::permissions {

// Accepts a key from either catalogue or one that the access rules derive. The std::string copy is
// needed because count on a std::set<std::string> does not take a string_view.
bool isKnownKey(std::string_view key) {
    std::string k(key);
    return tenantKeys().count(k) || platformKeys().count(k) || access::isDerivedCatalogueKey(key);
}

}  // namespace wb::permissions
