/*
 * Fills a database with a demo tenant and prints its logins. run parses the arguments, opens the
 * App and calls build, which takes the steps in order: catalogue, tenant, departments and roles,
 * staff, dictionary, stores, accounts. The ensure steps look for what is already there by
 * username, name or id and add what is missing, so the command can be repeated. Ids found or made
 * by one step feed later ones, and clear passwords travel in the Outcome to print while the
 * database gets their hashes.
 */
#include "demo/demo.h"

#include <soci/soci.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>

#include "app/app.h"
#include "auth/logins_repository.h"
#include "auth/registration.h"
#include "auth/sessions.h"
#include "catalog/attributes_repository.h"
#include "catalog/games_repository.h"
#include "catalog/images.h"
#include "catalog/servers_repository.h"
#include "channels/channels_feature.h"
#include "channels/store_input.h"
#include "channels/store_repository.h"
#include "core/errors.h"
#include "demo/demo_catalogue.h"
#include "demo/demo_change.h"
#include "demo/demo_pictures.h"
#include "inventory/accounts_repository.h"
#include "inventory/seed.h"
#include "organization/departments_repository.h"
#include "organization/dictionary.h"
#include "organization/roles_repository.h"
#include "platform/permissions.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/password.h"

namespace wb::demo {

using storage::Sql;

namespace {

struct RoleDef {
    std::string name, description;
    std::set<std::string> keys;
};
struct StaffDef {
    std::string username, displayName, department, role;
};
struct DictionaryDef {
    std::string type, id, label;
};
struct StoreDef {
    std::string channel, identity, name, notes;
};

// List order becomes the sort order of newly made departments. kStaff names these by their exact
// text and ensureStaff looks the name up with at(), so renaming one here alone makes creating that
// employee throw.
const std::vector<std::string> kDepartments = {"收号部", "销售部"};
// Roles are matched by name in the tenant, so changed keys or descriptions here reach only tenants
// that lack the role. Each key has to be in permissions::tenantKeys(), which is checked when the
// role is created.
const std::vector<RoleDef> kRoles = {
    {"收号员", "收号、录入账号与截图",
     {"dashboard.view", "account.view", "account.create", "account.edit", "account.screenshots", "account.cost",
      "account.credentials", "departments.view"}},
    {"销售", "上架、调价与出售",
     {"dashboard.view", "account.view", "account.edit", "account.batch", "account.sell", "account.export",
      "platforms.view", "departments.view"}},
};
// Usernames are looked up without regard to the tenant, so a name taken elsewhere stops the build.
const std::vector<StaffDef> kStaff = {
    {"demo_buyer", "林晓峰", "收号部", "收号员"},
    {"demo_seller", "王雨桐", "销售部", "销售"},
};
// Ids have to differ across types too, as ensureDictionary compares the id alone: a tenant that
// already uses none for another type does not get the guarantee entry. The types recovery_channel,
// distribution_tag and account_tag also supply the ids that seedDemoAccounts hands to the
// generator.
const std::vector<DictionaryDef> kDictionary = {
    {"recovery_channel", "xianyu", "闲鱼收号"},       {"recovery_channel", "owner_direct", "号主直收"},
    {"recovery_channel", "peer", "同行转让"},         {"recovery_channel", "regular", "老客介绍"},
    {"recovery_channel", "tieba", "贴吧收号"},        {"distribution_tag", "premium", "精品号"},
    {"distribution_tag", "volume", "低价走量"},       {"distribution_tag", "urgent", "急售"},
    {"distribution_tag", "starter", "新手入门号"},    {"guarantee", "one_year", "包赔一年"},
    {"guarantee", "three_months", "包赔三个月"},      {"guarantee", "none", "不包赔"},
    {"sales_type", "retail", "零售"},                 {"sales_type", "wholesale", "批发"},
    {"sales_type", "consignment", "寄售"},            {"account_tag", "top", "顶级号"},
    {"account_tag", "rare_skin", "绝版皮肤"},         {"account_tag", "bargain", "可小刀"},
    {"account_tag", "checked", "已验号"},             {"account_tag", "rename", "可改实名"},
    {"account_tag", "fast", "秒发货"},                {"after_sale_reason", "recovered", "账号被找回"},
    {"after_sale_reason", "not_as_described", "描述不符"}, {"after_sale_reason", "mistake", "买家误拍"},
    {"sale_cancel_reason", "buyer_cancel", "买家取消"}, {"sale_cancel_reason", "price_change", "价格变动"},
    {"sale_cancel_reason", "abnormal", "账号异常"},
};
const std::vector<StoreDef> kStores = {
    {"pangxie", "merchant", "澄星游戏专营店", "主店，王者与和平精英"},
    {"panzhi", "merchant", "澄星号铺", "原神、三角洲行动"},
};
const std::vector<std::string> kSellingPoints = {
    "号主配合换绑，售后无忧", "已验号，截图均为实拍", "支持议价，诚心要的私聊", "当天可交易，秒发货",
    "非工作室号，无违规记录", "包赔一年，放心购买"};

// Gives "Demo-" and 12 characters from an alphabet of 54; the remainder maps each byte into it,
// for example 60 % 54 = 6, the letter g.
std::string newPassword() {
    // No look-alike characters: the password is read off a terminal and typed in.
    static const std::string letters = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
    auto bytes = tools::randomBytes(12);
    std::string out = "Demo-";
    for (unsigned char b : bytes) out += letters[b % letters.size()];
    return out;
}

// Acts as the tenant's administrator without a session: the steps after ensureTenant write as this
// principal and take the tenant to work in from its tenantId.
Principal tenantAdminPrincipal(const Login& admin, const Tenant& tenant) {
    Principal p;
    p.loginId = admin.id;
    p.username = admin.username;
    p.displayName = admin.displayName;
    p.kind = loginKind::tenantAdmin;
    p.workspace = "tenant";
    p.tenantId = tenant.id;
    p.homeTenantId = tenant.id;
    p.tenantName = tenant.name;
    p.tenantCode = tenant.code;
    p.isAdmin = true;
    return p;
}

// The platform's super administrator when there is one (the service makes it on its first start); the catalogue
// is the platform's, so its demo games are entered in the platform workspace.
Principal operatorPrincipal(storage::Storage& storage) {
    Principal p;
    p.kind = loginKind::superAdmin;
    p.workspace = "platform";
    p.isAdmin = p.isSuperAdmin = true;
    p.displayName = "演示数据";
    storage.read([&](soci::session& sql) {
        for (const auto& l : repo::listLogins(sql))
            if (l.kind == loginKind::superAdmin) {
                p.loginId = l.id;
                p.username = l.username;
                p.displayName = l.displayName;
                return;
            }
    });
    return p;
}

struct Tenancy {
    Login admin;
    Tenant tenant;
    bool created = false;
};

// The username decides the case. Not found: tenant and administrator are created. Found as
// something other than a tenant administrator: the build stops. Found as expected: the login is
// kept and gets a new password only on reset. adminPassword is written when creating or resetting
// and otherwise stays as passed, which from build is empty.
Tenancy ensureTenant(storage::Storage& storage, const tools::PasswordHasher& passwords, const Principal& operatorP,
                     std::string& adminPassword, bool reset) {
    Tenancy t;
    auto found = storage.read([&](soci::session& sql) { return repo::findLoginByUsername(sql, kAdminUsername); });
    if (!found) {
        adminPassword = newPassword();
        auto hash = passwords.hash(adminPassword);
        writeAs(storage, operatorP, "演示数据：新建租户", [&](Change& c) {
            auto made = createTenantWithAdmin(c.sql, {kTenantName, "陈志远", "13812345678", kAdminUsername, hash});
            c.target(made.tenantId, kTenantName);
        });
        found = storage.read([&](soci::session& sql) { return repo::findLoginByUsername(sql, kAdminUsername); });
        t.created = true;
    } else if (found->kind != loginKind::tenantAdmin || found->tenantId.empty()) {
        throw std::invalid_argument(std::string("用户名 ") + kAdminUsername + " 已被其他账号使用，无法建立演示租户");
    } else if (reset) {
        adminPassword = newPassword();
        auto hash = passwords.hash(adminPassword);
        storage.write([&](soci::session& sql) {
            // Belongs in the same write as the new hash, so that sessions opened with the old
            // password do not outlive it.
            repo::setPasswordHash(sql, found->id, hash);
            sessions::revokeAllOf(sql, found->id, "", "password-reset");
        });
    }
    t.admin = *found;
    auto tenant = storage.read([&](soci::session& sql) { return repo::findTenant(sql, found->tenantId); });
    // The login can still be there when its tenant is not; without this check an empty optional
    // would be dereferenced.
    if (!tenant) throw std::invalid_argument("演示租户已被删除，请先清除 " + std::string(kAdminUsername) + " 账号");
    t.tenant = *tenant;
    return t;
}

// Fills both maps, from name to id, for existing and new entries alike, because ensureStaff needs
// the ids whether or not this run made them. Everything is one change, which is told to skip its
// log when nothing was added.
void ensureDepartmentsAndRoles(storage::Storage& storage, const Principal& admin, std::map<std::string, std::string>& departmentIds,
                               std::map<std::string, std::string>& roleIds) {
    const auto& tenantId = admin.tenantId;
    writeAs(storage, admin, "演示数据：部门与角色", [&](Change& c) {
        auto departments = organization::departmentsOf(c.sql, tenantId);
        // New departments go after the present ones: with 3 there already, the first new one gets
        // 3 and the next 4.
        std::int64_t order = static_cast<std::int64_t>(departments.size());
        bool added = false;
        for (const auto& name : kDepartments) {
            auto it = std::find_if(departments.begin(), departments.end(), [&](const auto& d) { return d.name == name; });
            if (it != departments.end()) {
                departmentIds[name] = it->id;
                continue;
            }
            organization::Department d;
            d.id = tools::newId();
            d.name = name;
            d.sortOrder = order++;
            organization::insertDepartment(c, d);
            departmentIds[name] = d.id;
            added = true;
        }
        auto roles = roles::tenantRoles(c.sql, tenantId);
        for (const auto& entry : kRoles) {
            auto it = std::find_if(roles.begin(), roles.end(), [&](const auto& r) { return r.name == entry.name; });
            if (it != roles.end()) {
                roleIds[entry.name] = it->id;
                continue;
            }
            // An unknown key is a mistake in kRoles, not in the data, hence logic_error; it is
            // raised before the role is inserted.
            for (const auto& k : entry.keys)
                if (!permissions::tenantKeys().count(k)) throw std::logic_error("demo role with an unknown key: " + k);
            Role role{tools::newId(), entry.name, entry.description, true, entry.keys};
            roles::insertTenantRole(c.sql, tenantId, role, roles::nextTenantRoleOrder(c.sql, tenantId));
            roleIds[entry.name] = role.id;
            added = true;
        }
        if (added) repo::markAccessChanged(c.sql);
        else c.skipLog();
    });
}

// Returns the employees' ids in the order of kStaff and appends one DemoLogin for each. An
// employee already there is not put back into the listed role or department; only a reset touches
// it, and then just its password and sessions. The shown password stays empty when none was set.
std::vector<std::string> ensureStaff(storage::Storage& storage, const tools::PasswordHasher& passwords,
                                     const Principal& admin, const std::map<std::string, std::string>& departmentIds,
                                     const std::map<std::string, std::string>& roleIds, bool reset,
                                     std::vector<DemoLogin>& logins) {
    std::vector<std::string> ids;
    for (const auto& entry : kStaff) {
        DemoLogin shown{entry.role + "（" + entry.department + "）", entry.displayName, entry.username, {}};
        auto found = storage.read([&](soci::session& sql) { return repo::findLoginByUsername(sql, entry.username); });
        // A login of another kind or tenant is not taken over; a reset would otherwise change the
        // password of someone outside the demo.
        if (found && (found->kind != loginKind::employee || found->tenantId != admin.tenantId))
            throw std::invalid_argument("用户名 " + entry.username + " 已被其他账号使用，无法建立演示员工");
        if (!found || reset) {
            shown.password = newPassword();
            auto hash = passwords.hash(shown.password);
            if (found) {
                storage.write([&](soci::session& sql) {
                    repo::setPasswordHash(sql, found->id, hash);
                    sessions::revokeAllOf(sql, found->id, "", "password-reset");
                });
            } else {
                Login l;
                l.id = tools::newId();
                l.username = entry.username;
                l.passwordHash = hash;
                l.displayName = entry.displayName;
                l.kind = loginKind::employee;
                l.tenantId = admin.tenantId;
                // Login, role and department belong in one change: the next run looks only for the
                // login, so one left without the other two would be accepted as complete.
                writeAs(storage, admin, "演示数据：新建员工", [&](Change& c) {
                    repo::insertLogin(c.sql, l);
                    repo::upsertMembership(c.sql, Membership{l.id, admin.tenantId, false, {roleIds.at(entry.role)}});
                    organization::placeEmployee(c, admin.tenantId, l.id, departmentIds.at(entry.department));
                    c.target(l.id, entry.displayName);
                });
                found = l;
            }
        }
        ids.push_back(found->id);
        logins.push_back(std::move(shown));
    }
    return ids;
}

// Adds the entries of kDictionary whose id the tenant does not have. An existing item keeps its
// label and type, even where they differ from the list.
void ensureDictionary(storage::Storage& storage, const Principal& admin) {
    writeAs(storage, admin, "演示数据：业务字典", [&](Change& c) {
        std::set<std::string> taken;
        for (const auto& item : organization::dictionaryItemsOf(c.sql, admin.tenantId)) taken.insert(item.id);
        int added = 0;
        for (const auto& item : kDictionary) {
            if (taken.count(item.id)) continue;
            ++added;
            // The dictionary page's own insert; ids are the tenant's, so one already used (even deleted) is kept.
            storage::insert(c.sql, "dictionary_items",
                            c.created({{"tenant_id", admin.tenantId},
                                       {"id", item.id},
                                       {"type", item.type},
                                       {"label", item.label},
                                       {"enabled", 1}}));
        }
        if (!added) c.skipLog();
        else c.summarise("演示数据：业务字典新增 " + std::to_string(added) + " 项");
    });
}

// Each store is opened as the stores page opens one, with its rules and its trail; a platform that takes no new
// stores now (switched off by the operator) leaves its store out of the demo, with the reason printed.
void ensureStores(storage::Storage& storage, const tools::SecretBox& box, const Principal& admin,
                  std::vector<std::string>& notes) {
    auto stores = storage.read([&](soci::session& sql) { return channels::storesOf(sql, admin.tenantId); });
    channels::StoreSecrets secrets(box);
    for (const auto& entry : kStores) {
        // Stores are recognised by name alone, so one renamed since then no longer counts as
        // present.
        if (std::any_of(stores.begin(), stores.end(), [&](const auto& s) { return s.storeName == entry.name; })) continue;
        // An ApiError thrown here, for an entry of kStores that breaks the input rules, ends the
        // build; only one raised while the store is being added becomes a note.
        auto in = channels::readStoreInput(input::Object(nlohmann::json{{"channelCode", entry.channel},
                                                                        {"accountType", entry.identity},
                                                                        {"storeName", entry.name},
                                                                        {"notes", entry.notes}}),
                                           true);
        try {
            writeAs(storage, admin, "新建店铺", [&](Change& c) {
                auto s = channels::addStore(c, secrets, in);
                c.target(s.id, s.title());
            });
        } catch (const ApiError& e) {
            notes.push_back("未建店铺「" + entry.name + "」：" + e.message);
        }
    }
}

// What the demo knows of a game for titles and texts: names of its types, servers, attributes and options.
struct GameWords {
    std::string name;
    // Display names keyed by what accounts refer to: types by code, servers and options by id.
    std::map<std::string, std::string> types, servers, options;
    std::vector<catalog::AttributeDefinition> definitions;
    // Null for a game outside the demo catalogue; fillTexts then leaves the account's texts alone.
    // Not owned here.
    const GameDef* entry = nullptr;
};

std::map<std::string, GameWords> gameWords(soci::session& sql) {
    std::map<std::string, GameWords> out;
    for (const auto& g : catalog::allGames(sql)) {
        auto& w = out[g.id];
        w.name = g.name;
        w.entry = findDemoGame(g.code);
        for (const auto& t : g.accountTypes) w.types[t.code] = t.name;
        for (const auto& s : catalog::serversOf(sql, g.id)) w.servers[s.id] = s.name;
        auto form = catalog::formOf(sql, g.id);
        w.definitions = form.definitions;
        for (const auto& o : form.options) w.options[o.id] = o.label;
    }
    return out;
}

// Whole numbers are printed as they are, others with at most one decimal: 3.25 is rounded to 3.3,
// written as 3.300000 and stripped to 3.3, while 4.0 goes through 4.000000 and "4." to 4. v must
// be a number.
std::string trimNumber(const nlohmann::json& v) {
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    auto text = std::to_string(std::round(v.get<double>() * 10) / 10);
    // to_string has just written a decimal point, so the zeros of a whole part such as 100 are not
    // reached.
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// "王者荣耀 安卓QQ 最强王者 V8 英雄98个 皮肤231个 荣耀典藏+传说限定 有改名卡": what a dealer puts in a title.
std::string titleOf(const GameWords& w, const inventory::GameAccount& a) {
    std::string title = w.name;
    auto add = [&](const std::string& part) {
        if (!part.empty()) title += " " + part;
    };
    if (auto t = w.types.find(a.accountType); t != w.types.end()) add(t->second);
    int numbers = 0;
    for (const auto& d : w.definitions) {
        // Needed before the lookup: reading a missing key of a const JSON object with [] is
        // undefined.
        if (!a.gameAttributes.contains(d.id)) continue;
        const auto& v = a.gameAttributes[d.id];
        if (d.valueType == "option" && v.is_string()) {
            auto label = w.options.count(v.get<std::string>()) ? w.options.at(v.get<std::string>()) : "";
            // A label that starts with a digit says little by itself, so the attribute's label
            // goes before it: 60 under 等级 gives 等级60. An option id without a known label gives an
            // empty part, which add drops. The cast is needed because isdigit must not get a
            // negative char, and bytes of Chinese text can be negative.
            add(!label.empty() && std::isdigit(static_cast<unsigned char>(label[0])) ? d.label + label : label);
        } else if (d.valueType == "number" && v.is_number() && numbers < 2) {
            ++numbers;
            // The label is cut where 数量 begins, so 皮肤数量 with 231 and the unit 个 reads 皮肤231个;
            // without that word find gives npos and the whole label stays.
            add(d.label.substr(0, d.label.find("数量")) + trimNumber(v) + d.unit);
        } else if (d.valueType == "option_list" && v.is_array()) {
            std::string joined;
            // Looks at the first two entries only; an unknown id uses up its place, so the part
            // may hold one label or none.
            for (std::size_t i = 0; i < v.size() && i < 2; ++i)
                if (v[i].is_string() && w.options.count(v[i].get<std::string>()))
                    joined += (joined.empty() ? "" : "+") + w.options.at(v[i].get<std::string>());
            add(joined);
        } else if (d.valueType == "boolean" && v == true) {
            add(d.label);
        }
    }
    return title;
}

// The generator leaves text attributes as placeholders; the demo gives them the game's own phrases.
void fillTexts(const GameWords& w, inventory::GameAccount& a, std::mt19937_64& random) {
    if (!w.entry) return;
    for (const auto& d : w.definitions) {
        if (d.valueType != "string" || !a.gameAttributes.contains(d.id)) continue;
        for (const auto& entry : w.entry->attributes)
            if (entry.code == d.code && !entry.samples.empty()) a.gameAttributes[d.id] = entry.samples[random() % entry.samples.size()];
    }
}

// The account's own text attribute as the first sentence of its description ("" when it has none).
std::string highlightOf(const GameWords& w, const inventory::GameAccount& a) {
    // The first text attribute in definition order that the account holds as a string is used;
    // later ones are not looked at.
    for (const auto& d : w.definitions)
        if (d.valueType == "string" && a.gameAttributes.contains(d.id) && a.gameAttributes[d.id].is_string())
            return a.gameAttributes[d.id].get<std::string>() + "。";
    return {};
}

// Generates the accounts in bulk, then goes over them one by one to finish them. Returns the
// number generated, or 0 when the tenant already has an account or none were asked for.
std::int64_t seedDemoAccounts(storage::Storage& storage, const Principal& admin, const std::vector<std::string>& employeeIds,
                              const Options& options) {
    auto existing = storage.read([&](soci::session& sql) {
        return storage::scalar(sql, Sql("SELECT COUNT(*) FROM game_accounts WHERE tenant_id = ").bind(admin.tenantId));
    });
    // The count has no condition on status, so voided or sold accounts also keep new ones from
    // being generated.
    if (existing > 0 || options.accounts <= 0) return 0;

    inventory::SeedOptions seed;
    seed.tenantId = admin.tenantId;
    seed.createdBy = admin.loginId;
    seed.count = options.accounts;
    seed.seed = options.seed;
    seed.days = 180;
    seed.employeeIds = employeeIds;
    seed.employeeIds.push_back(admin.loginId);
    for (const auto& item : kDictionary) {
        if (item.type == "recovery_channel") seed.recoveryChannelIds.push_back(item.id);
        if (item.type == "distribution_tag") seed.distributionTagIds.push_back(item.id);
        if (item.type == "account_tag") seed.tagIds.push_back(item.id);
    }
    // Only the demo's games: an operator's own games may hold forms the texts below know nothing of.
    std::vector<inventory::SeedGame> games;
    // Two lists are needed: allGames gives the code that marks a demo game, seedGames the form the
    // generator takes; the id joins them.
    storage.read([&](soci::session& sql) {
        std::set<std::string> demoIds;
        for (const auto& g : catalog::allGames(sql))
            if (findDemoGame(g.code)) demoIds.insert(g.id);
        for (auto& g : inventory::seedGames(sql))
            if (demoIds.count(g.id)) games.push_back(std::move(g));
    });
    if (games.empty()) throw std::invalid_argument("游戏目录中的演示游戏已停用，无法生成演示账号");
    auto written = inventory::seedAccounts(storage, games, seed);

    auto words = storage.read([](soci::session& sql) { return gameWords(sql); });
    auto ids = storage.read([&](soci::session& sql) {
        // The fixed order matters: the random draws below are handed out account by account, so
        // another order would give different results for the same seed.
        return storage::all(sql, Sql("SELECT id FROM game_accounts WHERE tenant_id = ").bind(admin.tenantId).text(" ORDER BY number_seq"),
                            [](const storage::Row& r) { return r.text("id"); });
    });
    // One generator serves the choices below, so adding, removing or moving a draw changes those
    // that come after it for the same seed.
    std::mt19937_64 random(options.seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    for (const auto& id : ids) {
        // One change per account, as a dealer completing the entry would make: title, description, texts and
        // the pictures, then for some a later price cut; the account's history shows both.
        writeAs(storage, admin, "演示数据：完善账号", [&](Change& c) {
            auto before = inventory::findAccount(c.sql, admin.tenantId, id);
            if (!before) return;
            c.target(before->id, before->number);
            const auto& w = words.at(before->gameId);
            auto after = *before;
            // Has to run before highlightOf, which quotes a text attribute and would otherwise put
            // the generator's placeholder into the description.
            fillTexts(w, after, random);
            after.productTitle = titleOf(w, after);
            after.productDescription = highlightOf(w, after) + kSellingPoints[random() % kSellingPoints.size()] + "。";
            inventory::updateAccount(c, *before, after, {.note = {"manual", "完善商品信息"}});
            // Pictures are added while the account is still in use; a voided one keeps what it had then.
            if (before->accountStatus == inventory::standing::voided || !chance(0.75)) return;
            std::int64_t order = 0;
            auto picture = [&](const std::string& purpose, int variant) {
                auto png = accountPicture(w.name, before->number, variant, options.seed);
                inventory::Screenshot s;
                s.accountId = before->id;
                s.purpose = purpose;
                s.mimeType = "image/png";
                // The size of the PNG itself, not of the base64 text passed on with it, which is
                // about a third longer.
                s.byteSize = static_cast<std::int64_t>(png.size());
                s.sortOrder = order++;
                inventory::insertScreenshot(c, s, catalog::base64Encode(png));
            };
            picture("cover", 0);
            // n is drawn once, from 1 to 3, so an account with pictures has 2 to 4 including the
            // cover. i doubles as the picture's variant, the cover being 0.
            for (int i = 1, n = 1 + static_cast<int>(random() % 3); i <= n; ++i) picture("game", i);
        });
        if (!chance(0.25)) continue;
        writeAs(storage, admin, "演示数据：调价", [&](Change& c) {
            // Read again, since the change above has rewritten the account and its copy of the row
            // is out of date.
            auto before = inventory::findAccount(c.sql, admin.tenantId, id);
            if (!before || !before->priceCents || before->accountStatus == inventory::standing::voided ||
                before->status == inventory::flow::sold)
                return;
            auto after = *before;
            // Takes 85 to 95 percent of the price, then drops the odd cents by dividing and
            // multiplying by 100 in integers, left to right. At 90 percent, 12345 becomes 11110,
            // then 111, then 11100.
            after.priceCents = *before->priceCents * (85 + static_cast<std::int64_t>(random() % 11)) / 100 / 100 * 100;
            c.target(before->id, before->number);
            inventory::updateAccount(c, *before, after, {.note = {"manual", "降价促销"}});
        });
    }
    return written;
}

}  // namespace

// The order matters: staff need the departments and roles, and accounts need the games, the staff
// ids and the dictionary ids. Each step does its own writes, so an exception in a later step does
// not undo the earlier ones, and the next run finds them.
Outcome build(storage::Storage& storage, const tools::PasswordHasher& passwords, const tools::SecretBox& secrets,
              const Options& options) {
    Outcome out;
    auto operatorP = operatorPrincipal(storage);
    out.gamesAdded = ensureCatalogue(storage, operatorP);
    std::string adminPassword;
    auto t = ensureTenant(storage, passwords, operatorP, adminPassword, options.resetPasswords);
    out.tenantId = t.tenant.id;
    out.tenantCode = t.tenant.code;
    out.adminLoginId = t.admin.id;
    out.tenantCreated = t.created;
    out.logins.push_back({"租户管理员", t.admin.displayName, t.admin.username, adminPassword});
    auto admin = tenantAdminPrincipal(t.admin, t.tenant);
    std::map<std::string, std::string> departmentIds, roleIds;
    ensureDepartmentsAndRoles(storage, admin, departmentIds, roleIds);
    auto staff = ensureStaff(storage, passwords, admin, departmentIds, roleIds, options.resetPasswords, out.logins);
    ensureDictionary(storage, admin);
    ensureStores(storage, secrets, admin, out.notes);
    out.accountsAdded = seedDemoAccounts(storage, admin, staff, options);
    return out;
}

void print(const Outcome& o, std::ostream& out) {
    out << "演示数据已就绪：租户「" << kTenantName << "」（编号 " << o.tenantCode << "）"
        << (o.tenantCreated ? "" : "，已有的记录保持不变") << "\n";
    out << "本次新增：游戏 " << o.gamesAdded << " 个，账号 " << o.accountsAdded << " 个\n";
    for (const auto& note : o.notes) out << note << "\n";
    // One new password is enough for the first heading; if a run adds a single employee, the other
    // logins are listed without a password.
    bool anyPassword = std::any_of(o.logins.begin(), o.logins.end(), [](const auto& l) { return !l.password.empty(); });
    out << (anyPassword ? "演示账号（密码只显示这一次，请记下）：\n"
                        : "演示账号（密码已在创建时显示；需要新密码时运行 workbench-service demo --reset-passwords）：\n");
    for (const auto& l : o.logins) {
        out << "  " << l.title << "  " << l.displayName << "  用户名：" << l.username;
        if (!l.password.empty()) out << "  密码：" << l.password;
        out << "\n";
    }
    out.flush();
}

namespace {

const char* kUsage =
    "用法：workbench-service demo [--data DIR] [--database URL] [--accounts N] [--seed N] [--reset-passwords]\n"
    "\n"
    "在数据目录（或数据库）中建立演示租户「演示号商」：游戏目录、部门、角色、员工、业务字典、店铺和演示账号，\n"
    "并打印演示用户的登录名与密码。重复运行不会重复创建。\n"
    "\n"
    "  --data DIR          数据目录，默认 ./data\n"
    "  --database URL      数据库（同 workbench-service --database），默认使用数据目录中的 SQLite\n"
    "  --accounts N        租户还没有账号时生成的账号数，默认 300（0 到 5000）\n"
    "  --seed N            随机种子，相同的种子生成相同的账号，默认 2026\n"
    "  --reset-passwords   为演示用户设置新密码并打印（其已登录的设备会被注销）\n";

// Accepts text only if stoll consumes all of it: 300 passes, while 300x stops after 3 of 4
// characters and fails. Values outside min and max are refused, not clamped.
std::int64_t integerOption(const std::string& name, const std::string& text, std::int64_t min, std::int64_t max) {
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        // Reached for text without a number and for one too large for long long. 0 then differs
        // from the length of the text, except for empty text, which has its own test below.
        used = 0;
    }
    if (used != text.size() || text.empty() || n < min || n > max)
        throw std::invalid_argument("--" + name + " 应为 " + std::to_string(min) + " 到 " + std::to_string(max) + " 之间的整数");
    return n;
}

}  // namespace

// Returns 0 on success or help, 2 for bad arguments, with the usage on err, and 1 when the build
// fails. Arguments are read left to right, so a bad one before --help is reported instead of the
// help.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    AppConfig config;
    Options options;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const auto& a = args[i];
            if (a == "--help" || a == "-h") {
                out << kUsage;
                return 0;
            }
            if (a == "--reset-passwords") {
                options.resetPasswords = true;
                continue;
            }
            if (a.rfind("--", 0) != 0) throw std::invalid_argument("未知参数：" + a);
            if (i + 1 >= args.size()) throw std::invalid_argument("选项 " + a + " 缺少参数");
            // Whatever follows the option is its value, even if it starts with two dashes; ++i
            // keeps the loop from reading it as an option.
            const auto& value = args[++i];
            if (a == "--data") config.dataDir = value;
            else if (a == "--database") config.databaseUrl = value;
            else if (a == "--accounts") options.accounts = integerOption("accounts", value, 0, 5000);
            else if (a == "--seed") options.seed = static_cast<std::uint64_t>(integerOption("seed", value, 0, INT64_MAX));
            else throw std::invalid_argument("未知选项：" + a);
        }
    } catch (const std::invalid_argument& e) {
        err << e.what() << "\n\n" << kUsage;
        return 2;
    }
    try {
        // Opened as the service opens it: migrations, first-start records, and the super administrator's one-time
        // line when this is the folder's very first start.
        config.startBackgroundWork = false;
        config.announce = &out;
        config.poolSize = 2;
        App app(config);
        tools::PasswordHasher passwords(config.passwordCost);
        print(build(app.storage(), passwords, app.secrets(), options), out);
        return 0;
    } catch (const ApiError& e) {
        // Handled apart because its text is in message. Other exceptions, the invalid_argument of
        // ensureTenant included, fall to what() below, and both ways end in 1.
        err << "演示数据未能建立：" << e.message << std::endl;
    } catch (const std::exception& e) {
        err << "演示数据未能建立：" << e.what() << std::endl;
    }
    return 1;
}

}  // namespace wb::demo
