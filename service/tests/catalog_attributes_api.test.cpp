// Scenario tables of the attribute schemas: the designer's row-by-row saves, their refusals, deletes and the
// attribute form every workspace reads.
#include "catalog_table.h"

namespace wb::test::catalog {
namespace {

// Looks the game's id up by the name it was made under, so makeGame must have run first. Paths and
// bodies that use base() or id() are therefore built inside the row lambdas, not while the table
// is being filled.
std::string base(const std::string& game = "原神") { return "/games/" + id(game); }

// A game with a group "基础" and, ungrouped, a select "段位" with two options and a number "等级".
void schema(TestService& s) {
    // The order matters: base() needs the game's id, the options need the id of "rank", and
    // "level" needs the id of "group". Each reply's id is stored in made() under a short key that
    // later calls read through id().
    makeGame(s, "原神");
    made()["group"] = postAs(s, base() + "/attribute-groups", group("基础"))["id"];
    auto rank = definition("段位", "select", "option", "rank");
    made()["rank"] = postAs(s, base() + "/attribute-definitions", rank)["id"];
    // Gold sorts at 0 and silver at 1, so a case that raises gold's sortOrder above 1 can tell
    // from the swapped order that the new value took effect.
    made()["gold"] = postAs(s, base() + "/attribute-options", option(id("rank"), "黄金", "gold", 0))["id"];
    made()["silver"] = postAs(s, base() + "/attribute-options", option(id("rank"), "白银", "silver", 1))["id"];
    auto level = definition("等级", "number", "number", "level", 1);
    // The number field sits inside the group while "rank" stays outside it. The group deletion
    // cases depend on this split.
    level["groupId"] = id("group");
    made()["level"] = postAs(s, base() + "/attribute-definitions", level)["id"];
}

Call newDefinition(json body) { return post(base() + "/attribute-definitions", "platform_admin", std::move(body)); }
// Takes the made() key of a definition, such as "rank", not its id. The callers send a whole
// definition body, even to change one member.
Call changeDefinition(const std::string& which, json body) {
    return patch(base() + "/attribute-definitions/" + id(which), "platform_admin", std::move(body));
}

// A definition body that must be refused with the message, naming the field.
Row refusedDefinition(std::string name, json body, std::string field, std::string message, int status = 400,
                      std::string code = "VALIDATION_FAILED") {
    // The body is captured as a finished value, before schema has run for the row, so it cannot
    // contain an id() result. A case that needs one, such as group_of_another_game, spells out its
    // own Row. Since schema runs first, the codes "rank" and "level" are already taken when the
    // body arrives.
    return {std::move(name), schema, [body](TestService&) { return newDefinition(body); }, status, std::move(code),
            std::move(field), std::move(message)};
}

// Works on its own copy, so a shared body such as number stays intact between rows. A change
// replaces the whole top-level member: new "rules" are not merged with old ones, and a null value
// is stored as null instead of removing the key.
json with(json body, const json& changes) {
    for (auto& [k, v] : changes.items()) body[k] = v;
    return body;
}

// Same values as the "level" saved by schema, but without groupId. A case that wants to name the
// group adds it, as used_definition_may_be_disabled does.
json levelBody() {
    return definition("等级", "number", "number", "level", 1);
}

// Reads the state back through the public form, so a row's final check covers what was stored and
// not just what the write replied.
json formOf(TestService& s, const std::string& as = "platform_admin") {
    return expectCall(s, get(base() + "/attribute-form", as), 200).body;
}

// Keeps the order of the rows, so one comparison against a list checks the count, the content and
// the sorting together. Each row must hold the member as a string, because get<std::string>()
// throws on another type.
std::vector<std::string> labels(const json& rows, const char* member = "label") {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r[member].get<std::string>());
    return out;
}

// A row lists its name, setup, call, expected status, error code, field and message, then an
// optional check on the answer. Trailing parts may be left out, and a null setup means that
// nothing is prepared.
std::vector<Row> rows() {
    std::vector<Row> r;
    // A valid body whose code is not used by schema, so changing one member leaves that member as
    // the cause of a refusal. Its label is the "星级" that prefixes many of the messages below.
    // Lambdas capture it by copy because they run after rows() has returned.
    const json number = definition("星级", "number", "number", "stars");

    // --- the form ------------------------------------------------------------------------------------------------------
    r.push_back({"form_in_sort_order_with_disabled_rows_for_tenants",
                 [](TestService& s) {
                     // The three patches both disable rows and reverse their order, so one read of
                     // the form covers the two behaviours.
                     schema(s);
                     expectCall(s, patch(base() + "/attribute-groups/" + id("group"), "platform_admin",
                                         with(group("基础"), {{"enabled", false}})),
                                200);
                     // Sort order 5 moves "rank" behind "level", which has 1. That is why the
                     // disabled definition is expected at index 1.
                     expectCall(s, changeDefinition("rank", with(definition("段位", "select", "option", "rank", 5), {{"enabled", false}})),
                                200);
                     // Sort order 3 puts gold behind silver, which has 1, so the disabled option
                     // also ends up at index 1.
                     expectCall(s, patch(base() + "/attribute-options/" + id("gold"), "platform_admin",
                                         with(option(id("rank"), "黄金", "gold", 3), {{"enabled", false}})),
                                200);
                 },
                 [](TestService&) { return get(base() + "/attribute-form", "tenant_a_clerk"); }, 200, "", "", "",
                 [](TestService&, const Answer& a) {
                     // The reader is a tenant's clerk, so this pins that disabled groups,
                     // definitions and options are still delivered to tenants, marked by enabled
                     // being false.
                     EXPECT_EQ(labels(a.body["groups"], "name"), std::vector<std::string>{"基础"});
                     EXPECT_EQ(a.body["groups"][0]["enabled"], false);
                     EXPECT_EQ(labels(a.body["definitions"]), (std::vector<std::string>{"等级", "段位"}));
                     EXPECT_EQ(a.body["definitions"][1]["enabled"], false);
                     EXPECT_EQ(labels(a.body["options"]), (std::vector<std::string>{"白银", "黄金"}));
                     EXPECT_EQ(a.body["options"][1]["enabled"], false);
                 }});
    // Uses makeGame instead of schema, which keeps the code "level" free and makes the new
    // definition the sole entry, so index 0 is certain to be it.
    r.push_back({"definition_echoes_every_member", [](TestService& s) { makeGame(s, "原神"); },
                 [](TestService&) {
                     // A bound of 60.5 together with integer true is accepted: the integer rule
                     // does not force the bounds themselves to be whole.
                     return newDefinition(with(definition("等级", "number", "number", "level", 3),
                                               {{"unit", "级"},
                                                {"helpText", "角色等级"},
                                                {"rules", {{"min", 1}, {"max", 60.5}, {"integer", true}}},
                                                {"requiredOnIntake", true},
                                                {"isPublic", true},
                                                {"filterable", true}}));
                 },
                 201, "", "", "", [](TestService& s, const Answer& a) {
                     auto stored = formOf(s)["definitions"][0];
                     // The create reply and the form entry must match in full, so a member added
                     // to one has to appear in the other as well.
                     EXPECT_EQ(stored, a.body);
                     EXPECT_EQ(stored["rules"], json({{"min", 1}, {"max", 60.5}, {"integer", true}}));
                     EXPECT_EQ(stored["unit"], "级");
                     EXPECT_EQ(stored["requiredOnIntake"], true);
                     EXPECT_EQ(stored["requiredOnListing"], false);
                     // An ungrouped definition carries an empty string here, not null.
                     EXPECT_EQ(stored["groupId"], "");
                 }});
    // No game is made, so the path is written out instead of going through base().
    r.push_back({"form_of_unknown_game", nullptr, [](TestService&) { return get("/games/nosuch/attribute-form", "tenant_a_clerk"); },
                 404, "NOT_FOUND"});
    // The game exists, so the 403 comes from the missing right and cannot be confused with an
    // unknown game's 404.
    r.push_back({"form_needs_a_reader", [](TestService& s) { makeGame(s, "原神"); },
                 [](TestService&) { return get(base() + "/attribute-form", "platform_staff"); }, 403, "FORBIDDEN"});
    r.push_back({"attribute_viewer_reads_but_cannot_write",
                 [](TestService& s) {
                     makeGame(s, "原神");
                     // The user has to exist before it can sign in. The successful read that
                     // follows shows that the account and its session work, which leaves the write
                     // right as the reason for the 403.
                     workspace::addPlatformUser(s, "attribute_viewer", {"platform.attributes.view"});
                     s.signIn("attribute_viewer", "attribute_viewer");
                     expectCall(s, get(base() + "/attribute-form", "attribute_viewer"), 200);
                 },
                 [](TestService&) { return post(base() + "/attribute-groups", "attribute_viewer", group("基础")); }, 403,
                 "FORBIDDEN"});
    // The manage right covers the attributes of a game but not the game record: creating a group
    // succeeds in the setup, while renaming the game is refused.
    r.push_back({"attribute_manager_writes_attributes_not_games",
                 [](TestService& s) {
                     makeGame(s, "原神");
                     workspace::addPlatformUser(s, "attribute_manager", {"platform.attributes.manage"});
                     s.signIn("attribute_manager", "attribute_manager");
                     expectCall(s, post(base() + "/attribute-groups", "attribute_manager", group("基础")), 201);
                 },
                 [](TestService&) { return patch(base(), "attribute_manager", {{"name", "改名"}}); }, 403, "FORBIDDEN"});

    // --- refusals of a definition ----------------------------------------------------------------------------------------
    r.push_back(refusedDefinition("label_blank", with(number, {{"label", " "}}), "label", "请填写字段名称"));
    // 101 characters, one past the limit of 100. The label and sortOrder messages carry no label
    // prefix, unlike those for code, group and type.
    r.push_back(refusedDefinition("label_too_long", with(number, {{"label", std::string(101, 'x')}}), "label",
                                  "字段名称最多 100 个字"));
    // The edge values are one below the range (-1), one above it (1000000001), a fraction, a
    // number sent as text and a null. The text "3" is refused although it reads as a valid number,
    // so the check looks at the JSON type too.
    for (auto [name, value] : std::vector<std::pair<std::string, json>>{
             {"sort_negative", -1}, {"sort_fraction", 1.5}, {"sort_text", "3"}, {"sort_too_large", 1000000001}, {"sort_missing", nullptr}})
        r.push_back(refusedDefinition("definition_" + name, with(number, {{"sortOrder", value}}), "sortOrder",
                                      "排序须为 0–1000000000 的整数"));
    // "_stars" consists of characters the message allows, so this pins that a code may not begin
    // with an underscore.
    r.push_back(refusedDefinition("code_pattern", with(number, {{"code", "_stars"}}), "code",
                                  "星级：字段标识须为 1–64 位字母、数字、下划线或连字符"));
    // 65 letters, one past the limit of 64.
    r.push_back(refusedDefinition("code_too_long", with(number, {{"code", std::string(65, 'a')}}), "code",
                                  "星级：字段标识须为 1–64 位字母、数字、下划线或连字符"));
    // "LEVEL" collides with the "level" saved by schema. A repeated code answers 409, whereas a
    // malformed one answers 400.
    r.push_back(refusedDefinition("code_repeated_ignoring_case", with(number, {{"code", "LEVEL"}}), "code",
                                  "星级：字段标识重复", 409, "DUPLICATE"));
    // An unknown group is a fault in the body, so it answers 400 on groupId and not 404, which is
    // kept for ids in the path.
    r.push_back(refusedDefinition("group_of_no_one", with(number, {{"groupId", "nosuchgroup"}}), "groupId",
                                  "星级：归属分组不存在"));
    // The group exists, but under a second game. It gets the same answer as a group that does not
    // exist, so groups are looked up within the game in the path.
    r.push_back({"group_of_another_game",
                 [](TestService& s) {
                     schema(s);
                     makeGame(s, "王者荣耀");
                     made()["otherGroup"] = postAs(s, base("王者荣耀") + "/attribute-groups", group("别的"))["id"];
                 },
                 [number](TestService&) { return newDefinition(with(number, {{"groupId", id("otherGroup")}})); }, 400,
                 "VALIDATION_FAILED", "groupId", "星级：归属分组不存在"});
    r.push_back(refusedDefinition("control_unknown", with(number, {{"controlType", "slider"}}), "controlType",
                                  "星级：组件类型无效"));
    r.push_back(refusedDefinition("value_kind_mismatch", with(number, {{"valueType", "string"}}), "valueType",
                                  "星级：取值类型与组件类型不一致"));
    r.push_back(refusedDefinition("legacy_kind_for_a_new_field", definition("旧", "checkbox", "boolean", "old"),
                                  "controlType", "旧：该组件类型仅保留给已有字段"));
    r.push_back(refusedDefinition("image_public", with(definition("截图", "image", "image", "shots"), {{"isPublic", true}}),
                                  "isPublic", "截图：图片字段不能对外展示"));
    // An image gets uploaded after the account is saved, so a value demanded at intake could never
    // be present at that moment.
    r.push_back(refusedDefinition("image_required_on_intake",
                                  with(definition("截图", "image", "image", "shots"), {{"requiredOnIntake", true}}),
                                  "requiredOnIntake", "截图：图片在账号保存后上传，不能设为入库必填"));
    r.push_back(refusedDefinition("image_filterable", with(definition("截图", "image", "image", "shots"), {{"filterable", true}}),
                                  "filterable", "截图：图片和日期时间字段不能作为库存列表筛选"));
    r.push_back(refusedDefinition("datetime_filterable",
                                  with(definition("时间", "datetime", "datetime", "at"), {{"filterable", true}}), "filterable",
                                  "时间：图片和日期时间字段不能作为库存列表筛选"));
    // The pair 10 and 9.99 needs a numeric comparison. Compared as text, "10" sorts before "9.99"
    // and the body would pass.
    r.push_back(refusedDefinition("min_above_max", with(number, {{"rules", {{"min", 10}, {"max", 9.99}}}}), "rules",
                                  "星级：最小值不能大于最大值"));
    // Length bounds share the message and the "rules" field with the numeric bounds, so the field
    // alone does not tell which pair was reversed.
    r.push_back(refusedDefinition("min_length_above_max_length",
                                  with(definition("昵称", "text", "string", "nick"), {{"rules", {{"minLength", 5}, {"maxLength", 4}}}}),
                                  "rules", "昵称：最小值不能大于最大值"));
    r.push_back(refusedDefinition("length_rule_on_a_number", with(number, {{"rules", {{"maxLength", 4}}}}), "rules",
                                  "星级：只有文本类字段可以设置长度规则"));
    r.push_back(refusedDefinition("number_rule_on_a_text",
                                  with(definition("昵称", "text", "string", "nick"), {{"rules", {{"integer", true}}}}), "rules",
                                  "昵称：只有数字字段可以设置数值规则"));
    // A single bad bound is reported on its own path, "rules.minLength", without a label prefix.
    // Bounds that conflict, or that do not suit the kind of field, are reported on "rules".
    r.push_back(refusedDefinition("negative_length", with(definition("昵称", "text", "string", "nick"), {{"rules", {{"minLength", -1}}}}),
                                  "rules.minLength", "最短长度不能小于 0"));
    // Sent as a string so that all 21 decimals leave as written; a double would be serialised from
    // its binary value.
    r.push_back(refusedDefinition("bound_with_21_decimals", with(number, {{"rules", {{"min", "0.000000000000000000001"}}}}),
                                  "rules.min", "最小值应为数字，最多 20 位小数"));
    // The boundary of the min and max check: 3 and 3 is a valid range holding one value.
    r.push_back({"min_equal_max_accepted", schema,
                 [number](TestService&) { return newDefinition(with(number, {{"rules", {{"min", 3}, {"max", 3}}}})); }, 201});

    // --- changing a saved definition ------------------------------------------------------------------------------------
    r.push_back({"code_cannot_change", schema,
                 [](TestService&) { return changeDefinition("level", with(levelBody(), {{"code", "lvl"}})); }, 400,
                 "VALIDATION_FAILED", "code", "等级：字段标识保存后不能修改"});
    // No account uses "rank" here. Its two saved options are enough to block a type that could not
    // hold them.
    r.push_back({"options_forbid_a_plain_kind", schema,
                 [](TestService&) { return changeDefinition("rank", definition("段位", "text", "string", "rank")); }, 400,
                 "VALIDATION_FAILED", "controlType", "段位：含有选项，不能改为非选项类型；请新增字段"});
    // The value type moves from "option" to "option_list", which is allowed because both take
    // options and no account uses the field. Both options must survive, and "rank" stays at index
    // 0, ahead of "level" with sort order 1.
    r.push_back({"options_move_to_a_multi_select", schema,
                 [](TestService&) { return changeDefinition("rank", definition("段位", "multi_select", "option_list", "rank")); },
                 200, "", "", "", [](TestService& s, const Answer&) {
                     auto form = formOf(s);
                     EXPECT_EQ(form["definitions"][0]["controlType"], "multi_select");
                     EXPECT_EQ(form["options"].size(), 2u);
                 }});
    r.push_back({"moved_into_a_group", schema,
                 [](TestService&) {
                     return changeDefinition("rank", with(definition("段位", "select", "option", "rank", 0), {{"groupId", id("group")}}));
                 },
                 200, "", "", "", [](TestService& s, const Answer&) {
                     // The list is copied out, because formOf returns a temporary and a reference
                     // into it would dangle.
                     auto definitions = formOf(s)["definitions"];
                     for (auto& d : definitions) {
                         EXPECT_EQ(d["groupId"], id("group"));
                     }
                 }});
    // In contrast to the multi-select case, an account now holds a value for the field, so its
    // value type is frozen.
    r.push_back({"used_definition_keeps_its_value_kind",
                 [](TestService& s) {
                     schema(s);
                     accountUses(s, "acc1", {.gameId = id("原神"), .attributeIds = {id("level")}});
                 },
                 [](TestService&) { return changeDefinition("level", definition("等级", "text", "string", "level", 1)); }, 400,
                 "VALIDATION_FAILED", "controlType", "等级：已有账号使用的字段不能改为其他取值类型"});
    // Use by an account blocks a change of type or a delete, but not disabling, which is the way
    // the delete messages recommend.
    r.push_back({"used_definition_may_be_disabled",
                 [](TestService& s) {
                     schema(s);
                     accountUses(s, "acc1", {.gameId = id("原神"), .attributeIds = {id("level")}});
                 },
                 [](TestService&) { return changeDefinition("level", with(levelBody(), {{"enabled", false}, {"groupId", id("group")}})); },
                 200});
    // The definition id is real but belongs to the first game. Asking for it under the second
    // game's path must answer 404, so the lookup has to match both ids.
    r.push_back({"definition_of_another_game_not_found",
                 [](TestService& s) {
                     schema(s);
                     makeGame(s, "王者荣耀");
                 },
                 [](TestService&) {
                     return patch(base("王者荣耀") + "/attribute-definitions/" + id("level"), "platform_admin", levelBody());
                 },
                 404, "NOT_FOUND"});

    // --- deleting -----------------------------------------------------------------------------------------------------
    r.push_back({"used_definition_cannot_be_deleted",
                 [](TestService& s) {
                     schema(s);
                     accountUses(s, "acc1", {.gameId = id("原神"), .attributeIds = {id("rank")}});
                 },
                 [](TestService&) { return del(base() + "/attribute-definitions/" + id("rank"), "platform_admin"); }, 409,
                 "IN_USE", "", "已有账号使用的字段不能删除，请改为停用"});
    r.push_back({"used_definition_of_another_tenant_cannot_be_deleted",
                 [](TestService& s) {
                     schema(s);
                     // The use is written straight to storage for tenant B. Definitions are shared
                     // by the tenants, so a single tenant's account has to block the delete for
                     // the platform.
                     s.app().storage().write([&](soci::session& sql) {
                         wb::catalog::recordAccount(sql, s.tenantB, "accB", {.gameId = id("原神"), .attributeIds = {id("rank")}});
                     });
                 },
                 [](TestService&) { return del(base() + "/attribute-definitions/" + id("rank"), "platform_admin"); }, 409,
                 "IN_USE"});
    // Deleting "rank" takes its options along and leaves "level". Creating "RANK" afterwards would
    // fail as a duplicate if the old code were still reserved, since codes are compared ignoring
    // case.
    r.push_back({"definition_deleted_with_its_options", schema,
                 [](TestService&) { return del(base() + "/attribute-definitions/" + id("rank"), "platform_admin"); }, 204, "",
                 "", "", [](TestService& s, const Answer&) {
                     auto form = formOf(s);
                     EXPECT_EQ(labels(form["definitions"]), std::vector<std::string>{"等级"});
                     EXPECT_TRUE(form["options"].empty());
                     // Its code is free again.
                     expectCall(s, newDefinition(definition("段位", "radio", "option", "RANK")), 201);
                 }});
    // The use is found through the group's member "level", so one used definition protects the
    // whole group.
    r.push_back({"group_with_a_used_definition_cannot_be_deleted",
                 [](TestService& s) {
                     schema(s);
                     accountUses(s, "acc1", {.gameId = id("原神"), .attributeIds = {id("level")}});
                 },
                 [](TestService&) { return del(base() + "/attribute-groups/" + id("group"), "platform_admin"); }, 409, "IN_USE",
                 "", "分组内有已被账号使用的字段，不能删除，请改为停用"});
    r.push_back({"group_deleted_with_its_definitions_and_options",
                 [](TestService& s) {
                     schema(s);
                     // "rank" has to join the group first; otherwise its options would not be
                     // reached by the delete and the cascade would go untested.
                     expectCall(s, changeDefinition("rank", with(definition("段位", "select", "option", "rank"), {{"groupId", id("group")}})),
                                200);
                     // An ungrouped definition as a control: it must be the one left, which shows
                     // that the delete stays within the group.
                     postAs(s, base() + "/attribute-definitions", definition("备注", "textarea", "string", "memo"));
                 },
                 [](TestService&) { return del(base() + "/attribute-groups/" + id("group"), "platform_admin"); }, 204, "", "",
                 "", [](TestService& s, const Answer&) {
                     auto form = formOf(s);
                     EXPECT_TRUE(form["groups"].empty());
                     EXPECT_EQ(labels(form["definitions"]), std::vector<std::string>{"备注"});
                     EXPECT_TRUE(form["options"].empty());
                 }});
    // Two spaces count as a blank name.
    r.push_back({"group_refusals", schema,
                 [](TestService&) { return post(base() + "/attribute-groups", "platform_admin", group("  ")); }, 400,
                 "VALIDATION_FAILED", "name", "请填写分组名称"});
    r.push_back({"group_sort_order_refused", schema,
                 [](TestService&) { return post(base() + "/attribute-groups", "platform_admin", group("甲", -5)); }, 400,
                 "VALIDATION_FAILED", "sortOrder", "排序须为 0–1000000000 的整数"});
    r.push_back({"group_of_unknown_game", nullptr,
                 [](TestService&) { return post("/games/nosuch/attribute-groups", "platform_admin", group("甲")); }, 404,
                 "NOT_FOUND"});

    // --- options --------------------------------------------------------------------------------------------------------
    auto refusedOption = [](std::string name, std::function<json()> body, std::string field, std::string message,
                            int status = 400, std::string code = "VALIDATION_FAILED") {
        // Takes a function instead of a finished body, because the bodies call id("rank"), which
        // has no value until schema has run. The function is called from the row's call, after the
        // setup.
        return Row{std::move(name), schema,
                   [body](TestService&) { return post(base() + "/attribute-options", "platform_admin", body()); }, status,
                   std::move(code), std::move(field), std::move(message)};
    };
    // The prefix in option messages is the label of the definition that owns the option, here
    // "段位".
    r.push_back(refusedOption("option_label_blank", [] { return option(id("rank"), " ", "king"); }, "label",
                              "段位：请填写选项名称"));
    r.push_back(refusedOption("option_code_pattern", [] { return option(id("rank"), "王者", "王者"); }, "code",
                              "段位：选项标识格式无效"));
    // "GOLD" meets the saved "gold", so option codes also ignore case and answer 409 when
    // repeated.
    r.push_back(refusedOption("option_code_repeated_ignoring_case", [] { return option(id("rank"), "黄金二", "GOLD"); },
                              "code", "段位：选项标识重复", 409, "DUPLICATE"));
    r.push_back(refusedOption("option_sort_order", [] { return option(id("rank"), "王者", "king", -1); }, "sortOrder",
                              "段位：选项排序须为 0–1000000000 的整数"));
    // The definition is found, so its label prefixes the message. In the next row none is found,
    // and the message has no prefix.
    r.push_back(refusedOption("option_of_a_number", [] { return option(id("level"), "一", "one"); }, "attributeId",
                              "等级：该组件类型没有选项"));
    r.push_back(refusedOption("option_of_no_definition", [] { return option("nosuchdefinition", "一", "one"); },
                              "attributeId", "选项所属的字段不存在"));
    // Option codes are unique within one definition, not within the game: "gold" exists under
    // "rank" and is accepted again under "srv".
    r.push_back({"option_code_reused_in_another_definition",
                 [](TestService& s) {
                     schema(s);
                     made()["server"] = postAs(s, base() + "/attribute-definitions", definition("区服", "radio", "option", "srv"))["id"];
                 },
                 [](TestService&) { return post(base() + "/attribute-options", "platform_admin", option(id("server"), "金", "gold")); },
                 201});
    r.push_back({"option_code_cannot_change", schema,
                 [](TestService&) {
                     return patch(base() + "/attribute-options/" + id("gold"), "platform_admin", option(id("rank"), "黄金", "au"));
                 },
                 400, "VALIDATION_FAILED", "code", "段位：选项标识保存后不能修改"});
    // The target is a radio, which takes options, and has no "gold" of its own, so the move is the
    // one thing left to refuse. The message names the target "区服", not the definition the option
    // came from.
    r.push_back({"option_cannot_move_to_another_definition",
                 [](TestService& s) {
                     schema(s);
                     made()["server"] = postAs(s, base() + "/attribute-definitions", definition("区服", "radio", "option", "srv"))["id"];
                 },
                 [](TestService&) {
                     return patch(base() + "/attribute-options/" + id("gold"), "platform_admin", option(id("server"), "黄金", "gold"));
                 },
                 400, "VALIDATION_FAILED", "attributeId", "区服：选项不能移到其他字段"});
    // Code and owner stay the same, which keeps the patch legal. Sort order 7 places gold after
    // silver with 1, so the relabelled option is expected at index 1.
    r.push_back({"option_relabelled_and_reordered", schema,
                 [](TestService&) {
                     return patch(base() + "/attribute-options/" + id("gold"), "platform_admin",
                                  with(option(id("rank"), "黄金段位", "gold", 7), {{"category", "中段"}}));
                 },
                 200, "", "", "", [](TestService& s, const Answer&) {
                     auto options = formOf(s)["options"];
                     EXPECT_EQ(labels(options), (std::vector<std::string>{"白银", "黄金段位"}));
                     EXPECT_EQ(options[1]["category"], "中段");
                     EXPECT_EQ(options[1]["sortOrder"], 7);
                 }});
    return r;
}

CATALOG_TABLE(AttributesApi);

}  // namespace
}  // namespace wb::test::catalog
