/*
 * Holds the demo's games as fixed tables and writes into storage those whose code is not there
 * yet. Small builders turn each attribute into a plain definition, and the finished list is built
 * once and shared by the lookup and the writing step. For a missing game, one write call creates
 * the game row first, then its account types, groups, attributes with their options, and regions
 * with their servers, because later rows carry the ids of earlier ones. Attribute and option
 * definitions are checked on the way in, and a bad one ends the run with an exception.
 */
#include "demo/demo_catalogue.h"

#include <map>
#include <stdexcept>

#include "catalog/attributes.h"
#include "catalog/attributes_repository.h"
#include "catalog/games_repository.h"
#include "catalog/servers_repository.h"
#include "demo/demo_change.h"
#include "tools/crypto.h"

namespace wb::demo {

namespace {

// The braces fill the struct by position: code, label, control, group. The control string must be
// one that findControlKind knows, or addGame throws. The order of the options matters too, since
// both their codes and their sort order come from it.
AttributeDef select(std::string code, std::string label, std::string group, std::vector<std::string> options,
                     bool filterable = true) {
    AttributeDef a{std::move(code), std::move(label), "select", std::move(group)};
    a.options = std::move(options);
    a.filterable = filterable;
    a.isPublic = true;
    return a;
}
AttributeDef multi(std::string code, std::string label, std::string group, std::vector<std::string> options) {
    AttributeDef a{std::move(code), std::move(label), "multi_select", std::move(group)};
    a.options = std::move(options);
    a.filterable = true;
    a.isPublic = true;
    return a;
}
// The bounds are passed as text, and an empty string means no bound on that side. Pass false for
// integer where fractions are allowed, as the 哈夫币 and 仓库价值 amounts, counted in 万, do.
AttributeDef number(std::string code, std::string label, std::string group, std::string unit, std::string min,
                     std::string max, bool integer = true) {
    AttributeDef a{std::move(code), std::move(label), "number", std::move(group), std::move(unit)};
    a.min = std::move(min);
    a.max = std::move(max);
    a.integer = integer;
    a.filterable = true;
    a.isPublic = true;
    return a;
}
AttributeDef toggle(std::string code, std::string label, std::string group) {
    AttributeDef a{std::move(code), std::move(label), "switch", std::move(group)};
    a.filterable = true;
    a.isPublic = true;
    return a;
}
// Unlike the other builders, this one leaves filterable and isPublic at the struct's defaults. The
// samples stay in the in-memory definition: addGame does not write them to the catalogue. Pass
// "textarea" as the control for longer text.
AttributeDef text(std::string code, std::string label, std::string group, std::vector<std::string> samples,
                   std::string control = "text") {
    AttributeDef a{std::move(code), std::move(label), std::move(control), std::move(group)};
    a.samples = std::move(samples);
    return a;
}

// Every group named by an attribute must also appear, spelled the same, in that game's groups,
// because addGame looks the id up by name. Attribute codes such as "rank" and "highlights" recur
// between games, which works here because each definition is stored with its own game's id.
std::vector<GameDef> makeGames() {
    std::vector<GameDef> games;
    {
        GameDef g{"wzry", "王者荣耀"};
        g.accountTypes = {{"android", "安卓"}, {"ios", "苹果"}};  // QQ or WeChat is the region
        g.groups = {"基础信息", "英雄与皮肤", "其他"};
        // Built outside the list because the builder has no parameter for requiredOnIntake, so the
        // flag has to be set before the attribute is copied in.
        auto rank = select("rank", "当前段位", "基础信息",
                           {"倔强青铜", "秩序白银", "荣耀黄金", "尊贵铂金", "永恒钻石", "至尊星耀", "最强王者", "荣耀王者"});
        rank.requiredOnIntake = true;
        g.attributes = {
            rank,
            select("noble", "贵族等级", "基础信息", {"V0", "V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8", "V9", "V10"}),
            number("heroes", "英雄数量", "英雄与皮肤", "个", "20", "125"),
            number("skins", "皮肤数量", "英雄与皮肤", "个", "10", "650"),
            multi("rare_skins", "稀有皮肤", "英雄与皮肤",
                  {"荣耀典藏", "传说限定", "史诗限定", "战令限定", "FMVP皮肤", "KPL限定", "情人节限定", "星元皮肤"}),
            toggle("rename_card", "有改名卡", "其他"),
            toggle("second_real_name", "可二次实名", "其他"),
            text("highlights", "亮点说明", "其他",
                 {"全英雄带铭文满级，国服李白标", "多套传说皮肤，主玩打野位", "贵族礼包未领，可改名",
                  "战令满级，限定皮肤齐全", "老号，历史最高荣耀王者"}),
        };
        g.regions = {{"QQ区", {"手Q1区 梦回长安", "手Q36区 锦绣山河", "手Q128区 星辰大海"}},
                     {"微信区", {"微信5区 长城守卫", "微信66区 稷下学院", "微信210区 云中漠地"}}};
        games.push_back(std::move(g));
    }
    {
        GameDef g{"hpjy", "和平精英"};
        g.accountTypes = {{"android", "安卓"}, {"ios", "苹果"}};  // QQ or WeChat is the region
        g.groups = {"基础信息", "仓库", "其他"};
        g.attributes = {
            select("tier", "赛季最高段位", "基础信息",
                   {"热血青铜", "不屈白银", "英勇黄金", "坚韧铂金", "不朽星钻", "荣耀皇冠", "超级王牌", "无敌战神"}),
            number("level", "账号等级", "基础信息", "级", "1", "100"),
            number("gun_skins", "升级枪皮数量", "仓库", "把", "0", "120"),
            number("vehicle_skins", "载具皮肤数量", "仓库", "个", "0", "200"),
            multi("outfits", "稀有套装", "仓库", {"黄金圣衣", "荒野猎手", "星空战神", "冰雪玫瑰", "雷霆之怒", "暗夜骑士"}),
            select("mythic_count", "粉装数量", "仓库", {"0", "1-5", "6-15", "16-30", "30以上"}),
            toggle("face_verified", "包人脸", "其他"),
            text("highlights", "亮点说明", "其他",
                 {"多把满级M416，战神称号", "绝版载具，仓库价值高", "赛季王牌，KD 4.2", "新号性价比高，适合入门"}),
        };
        g.regions = {{"QQ区", {"QQ大区 一服", "QQ大区 二服"}}, {"微信区", {"微信大区 一服", "微信大区 二服"}}};
        games.push_back(std::move(g));
    }
    {
        GameDef g{"ys", "原神"};
        g.accountTypes = {{"phone", "手机号注册"}, {"email", "邮箱注册"}};  // 国服 or 国际服 is the region
        g.groups = {"基础信息", "角色与武器"};
        g.attributes = {
            number("adventure_rank", "冒险等级", "基础信息", "级", "5", "60"),
            number("primogems", "原石", "基础信息", "颗", "0", "80000"),
            number("five_star_chars", "五星角色数", "角色与武器", "个", "0", "60"),
            number("five_star_weapons", "五星武器数", "角色与武器", "把", "0", "40"),
            multi("limited_chars", "限定角色", "角色与武器",
                  {"雷电将军", "胡桃", "纳西妲", "芙宁娜", "钟离", "夜兰", "那维莱特", "甘雨"}),
            select("abyss", "深境螺旋", "基础信息", {"未满星", "12层满星", "每期满星"}),
            toggle("email_bindable", "可换绑邮箱", "基础信息"),
            text("highlights", "亮点说明", "角色与武器",
                 {"满命雷神专武，深渊稳定满星", "初始号出金多，适合开荒", "全成就党，尘歌壶满级", "限定角色多，武器池毕业"},
                 "textarea"),
        };
        g.regions = {{"国服", {"天空岛", "世界树"}}, {"国际服", {"亚服", "欧服", "美服"}}};
        games.push_back(std::move(g));
    }
    {
        GameDef g{"sjz", "三角洲行动"};
        g.accountTypes = {{"qq", "QQ"}, {"wechat", "微信"}};
        g.groups = {"基础信息", "仓库"};
        g.attributes = {
            select("rank", "烽火地带段位", "基础信息", {"青铜", "白银", "黄金", "铂金", "钻石", "黑鹰", "三角洲巅峰"}),
            number("hafu_coins", "哈夫币", "仓库", "万", "0", "3000", false),
            number("warehouse_value", "仓库价值", "仓库", "万", "0", "5000", false),
            select("safe_box", "安全箱", "仓库", {"基础安全箱", "进阶安全箱", "高级安全箱", "顶级安全箱"}),
            multi("operators", "已解锁干员", "基础信息", {"红狼", "威龙", "蜂医", "牧羊人", "露娜", "骇爪", "乌鲁鲁", "深蓝"}),
            toggle("melee_skin", "有典藏刀皮", "仓库"),
            text("highlights", "亮点说明", "仓库", {"满改枪械多套，安全箱顶配", "哈夫币充足，适合直接跑刀", "巅峰段位，战绩优秀"}),
        };
        g.regions = {{"PC端", {"PC 华东", "PC 华南", "PC 华北"}}, {"手游端", {"手游 QQ区", "手游 微信区"}}};
        games.push_back(std::move(g));
    }
    return games;
}

// Codes count from 1 in list order: for 贵族等级, V0 gets "o1" and V10 gets "o11". Inserting an option
// in the middle therefore shifts the codes of all those after it in games created from then on,
// while games already stored keep the old ones.
std::string optionCode(std::size_t i) { return "o" + std::to_string(i + 1); }

// Runs inside the write that ensureCatalogue opens, and does not itself check whether the game
// exists. Ids are made here before each insert so that child rows can refer to their parents
// without reading anything back.
void addGame(Change& c, const GameDef& def) {
    catalog::Game game;
    game.id = tools::newId();
    game.name = def.name;
    game.code = def.code;
    insertGame(c, game);
    std::vector<catalog::AccountType> types;
    std::int64_t order = 0;
    for (const auto& [code, name] : def.accountTypes) {
        catalog::AccountType t;
        t.code = code;
        t.name = name;
        t.sortOrder = order++;
        types.push_back(std::move(t));
    }
    catalog::replaceAccountTypes(c.sql, game.id, types);

    // Maps a group's name to its new id for the attributes below. Names must be unique within a
    // game: with a repeated one, the later id would replace the earlier and take all the
    // attributes.
    std::map<std::string, std::string> groupIds;
    order = 0;
    for (const auto& name : def.groups) {
        catalog::AttributeGroup group;
        group.id = tools::newId();
        group.gameId = game.id;
        group.name = name;
        group.sortOrder = order++;
        catalog::insertGroup(c, group);
        groupIds[name] = group.id;
    }
    order = 0;
    for (const auto& a : def.attributes) {
        catalog::AttributeDefinition d;
        d.id = tools::newId();
        d.gameId = game.id;
        // at() throws std::out_of_range for a group missing from the game's list, where operator[]
        // would quietly store an empty group id.
        d.groupId = groupIds.at(a.group);
        d.code = a.code;
        d.label = a.label;
        d.controlType = a.control;
        const auto* kind = catalog::findControlKind(a.control);
        if (!kind) throw std::logic_error("demo attribute with an unknown control: " + a.control);
        // The value type follows from the control kind, so the tables name only the control and
        // the two cannot disagree.
        d.valueType = std::string(kind->value);
        d.unit = a.unit;
        if (!a.min.empty()) d.rules.min = a.min;
        if (!a.max.empty()) d.rules.max = a.max;
        // Whole numbers are demanded only of numeric attributes; for other value types the rule is
        // false whatever the table's integer field holds.
        d.rules.integer = d.valueType == "number" && a.integer;
        d.sortOrder = order++;
        d.filterable = a.filterable;
        d.isPublic = a.isPublic;
        d.requiredOnIntake = a.requiredOnIntake;
        // The same checks the attribute page's saves go through, so the demo never stores a form the page refuses.
        if (auto problem = catalog::definitionProblem(d, {})) throw std::logic_error("demo attribute: " + problem->message);
        // The definition goes in before its options, which refer to it through attributeId.
        catalog::insertDefinition(c, d);
        for (std::size_t i = 0; i < a.options.size(); ++i) {
            catalog::AttributeOption o;
            o.id = tools::newId();
            o.gameId = game.id;
            o.attributeId = d.id;
            o.code = optionCode(i);
            o.label = a.options[i];
            o.sortOrder = static_cast<std::int64_t>(i);
            if (auto problem = catalog::optionProblem(o, d, nullptr)) throw std::logic_error("demo option: " + problem->message);
            catalog::insertOption(c, o);
        }
    }
    // Regions and servers share one table type, and parentId makes the two levels. Codes come from
    // the position: in 王者荣耀, QQ区 is R1 with servers R1S1 to R1S3, and 微信区 is R2, starting at R2S1.
    // Sort orders count from 0 and start again within each region.
    for (std::size_t r = 0; r < def.regions.size(); ++r) {
        catalog::GameServer region;
        region.id = tools::newId();
        region.gameId = game.id;
        region.name = def.regions[r].name;
        region.code = "R" + std::to_string(r + 1);
        region.sortOrder = static_cast<std::int64_t>(r);
        catalog::insertServer(c, region);
        for (std::size_t s = 0; s < def.regions[r].servers.size(); ++s) {
            catalog::GameServer server;
            server.id = tools::newId();
            server.gameId = game.id;
            server.parentId = region.id;
            server.name = def.regions[r].servers[s];
            server.code = region.code + "S" + std::to_string(s + 1);
            server.sortOrder = static_cast<std::int64_t>(s);
            catalog::insertServer(c, server);
        }
    }
    c.target(game.id, game.name);
}

}  // namespace

// Built on the first call and kept until the program ends, so references to the list and pointers
// into it stay valid. C++ makes this first initialization happen once even when several threads
// call together.
const std::vector<GameDef>& demoGames() {
    static const std::vector<GameDef> games = makeGames();
    return games;
}

// Needs an exact match on the code, and returns nullptr for an unknown one, so callers must check.
// The pointer belongs to the shared list and must not be freed.
const GameDef* findDemoGame(const std::string& code) {
    for (const auto& g : demoGames())
        if (g.code == code) return &g;
    return nullptr;
}

// Returns how many games this call added: 4 on an empty catalogue, 3 if only "wzry" is present, 0
// on a repeat run. The code alone decides, so a game already there is skipped whole: later edits
// to the tables above do not reach it, nor are its missing attributes or servers filled in.
int ensureCatalogue(storage::Storage& storage, const Principal& operatorPrincipal) {
    int added = 0;
    for (const auto& def : demoGames()) {
        auto exists = storage.read([&](soci::session& sql) { return catalog::gameCodeTaken(sql, def.code); });
        if (exists) continue;
        // Each game gets a write of its own, and the count rises only after writeAs returns, so a
        // game whose write throws is not counted.
        writeAs(storage, operatorPrincipal, "演示数据：新建游戏", [&](Change& c) { addGame(c, def); });
        ++added;
    }
    return added;
}

}  // namespace wb::demo
