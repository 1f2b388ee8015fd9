// Attribute schemas: the form a game's accounts fill in. The designer saves row by row (groups, then each
// definition followed by its options); each call here is one transaction, so a sequence stopped half-way keeps
// what it saved.
#include "catalog/attributes_repository.h"
#include "catalog/catalog_feature.h"
#include "catalog/catalog_wire.h"
#include "catalog/games_repository.h"
#include "catalog/references.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "tools/crypto.h"

namespace wb::catalog {

// Declared ahead so the route table can name the handlers, whose definitions come after the
// helpers they use.
Reply showAttributeForm(RequestContext& ctx);
Reply createGroup(RequestContext& ctx);
Reply updateGroup(RequestContext& ctx);
Reply removeGroup(RequestContext& ctx);
Reply createDefinition(RequestContext& ctx);
Reply updateDefinition(RequestContext& ctx);
Reply removeDefinition(RequestContext& ctx);
Reply createOption(RequestContext& ctx);
Reply updateOption(RequestContext& ctx);

void bindAttributeRoutes(Router& r) {
    const RouteRules write{.access = Access::Platform, .permission = "platform.attributes.manage", .body = BodyKind::Json};
    // Same permission as writing but no JSON body, since the remove handlers read path parameters
    // alone.
    const RouteRules remove{.access = Access::Platform, .permission = "platform.attributes.manage"};
    // Reading is open to workspaces, and either permission is enough, so someone who may only
    // create accounts can still load the form to fill in.
    r.get("/games/{gameId}/attribute-form",
          {.access = Access::Workspace, .permission = Permission::anyOf({"attributes.view", "account.create"})},
          showAttributeForm);
    r.post("/games/{gameId}/attribute-groups", write, createGroup);
    r.patch("/games/{gameId}/attribute-groups/{id}", write, updateGroup);
    r.del("/games/{gameId}/attribute-groups/{id}", remove, removeGroup);
    r.post("/games/{gameId}/attribute-definitions", write, createDefinition);
    r.patch("/games/{gameId}/attribute-definitions/{id}", write, updateDefinition);
    r.del("/games/{gameId}/attribute-definitions/{id}", remove, removeDefinition);
    r.post("/games/{gameId}/attribute-options", write, createOption);
    r.patch("/games/{gameId}/attribute-options/{id}", write, updateOption);
}

namespace {

// sortOrder must be a whole number from 0 to 1000000000, with the designer's own message.
std::int64_t readSortOrder(const input::Object& in, const std::string& message) {
    auto v = in["sortOrder"];
    const auto& j = v.json();
    // The lines below rely on fail() not returning, because they read the value as an integer. 2.0
    // is parsed as floating point and refused, though it is a whole number.
    if (!v.given() || !j.is_number_integer()) v.fail(message);
    // The parser keeps non-negative integers as unsigned and negative ones as signed, so each is
    // tested in its own type before the final conversion: 1000000000 passes, 1000000001 and -1 are
    // refused.
    if (j.is_number_unsigned() ? j.get<std::uint64_t>() > static_cast<std::uint64_t>(kSortOrderMax)
                               : (j.get<std::int64_t>() < 0 || j.get<std::int64_t>() > kSortOrderMax))
        v.fail(message);
    return j.get<std::int64_t>();
}

std::string optionalText(const input::Object& in, std::string_view name, const std::string& label, std::size_t max) {
    // A missing text and an empty one both become "". As saves write the full column list, leaving
    // such a field out of an update clears it.
    return in.optionalText(name, {.label = label, .maxChars = max, .allowEmpty = true}).value_or("");
}

// Serves both create and update. A missing enabled means true, so an update that omits it turns a
// disabled group back on. id and gameId stay empty for the handler to fill.
AttributeGroup readGroup(const input::Object& in) {
    AttributeGroup g;
    g.name = in.text("name", {.label = "分组名称", .maxChars = 100});
    g.sortOrder = readSortOrder(in, "排序须为 0–1000000000 的整数");
    g.enabled = in.boolean("enabled", true, "启用分组");
    return g;
}

// Checks each rule alone. Whether a rule suits the value type, and whether minimum and maximum
// agree, is left to definitionProblem.
AttributeRules readRules(input::Value v) {
    AttributeRules r;
    auto o = v.object("校验规则");
    auto length = [&](const char* name, const char* label) {
        return o.optional(name, [&](input::Value x) { return x.integer({.label = label, .min = 0}); });
    };
    auto bound = [&](const char* name, const char* label) {
        // Bounds stay decimal text, so their digits are stored exactly and not rounded through a
        // double.
        return o.optional(name, [&](input::Value x) { return x.decimal({.label = label, .maxFractionDigits = 20}); });
    };
    r.minLength = length("minLength", "最短长度");
    r.maxLength = length("maxLength", "最长长度");
    r.min = bound("min", "最小值");
    r.max = bound("max", "最大值");
    r.integer = o.boolean("integer", false, "只接受整数");
    return r;
}

// Reads the shape of the request and leaves the rules between fields to checkDefinition. id and
// gameId are not taken from the body; the handlers set them from the path or a new id.
AttributeDefinition readDefinition(const input::Object& in) {
    AttributeDefinition d;
    d.label = in.text("label", {.label = "字段名称", .maxChars = 100});
    d.sortOrder = readSortOrder(in, "排序须为 0–1000000000 的整数");
    d.groupId = optionalText(in, "groupId", "归属分组", 100);
    d.code = in.text("code", {.label = "字段标识", .maxChars = 200});
    d.controlType = in.text("controlType", {.label = "组件类型", .maxChars = 40});
    d.valueType = in.text("valueType", {.label = "取值类型", .maxChars = 40});
    d.unit = optionalText(in, "unit", "单位", 20);
    d.helpText = optionalText(in, "helpText", "填写提示", 500);
    // Leaving rules out gives an empty set, which on update replaces the stored rules.
    d.rules = in.optional("rules", readRules).value_or(AttributeRules{});
    d.enabled = in.boolean("enabled", true, "启用字段");
    d.requiredOnIntake = in.boolean("requiredOnIntake", false, "入库必填");
    d.requiredOnListing = in.boolean("requiredOnListing", false, "上架必填");
    d.isPublic = in.boolean("isPublic", false, "对外展示");
    d.filterable = in.boolean("filterable", false, "库存列表可筛选");
    return d;
}

// The option's texts; the messages name the field it belongs to, as the designer's own checks do.
AttributeOption readOption(const input::Object& in, const std::string& attributeId, const AttributeDefinition& owner) {
    AttributeOption o;
    o.attributeId = attributeId;
    // Read as optional so that an empty name gets as far as optionProblem, whose message names the
    // owning field.
    o.label = optionalText(in, "label", "选项名称", 100);
    o.category = optionalText(in, "category", "类别", 50);
    o.code = in.text("code", {.label = "选项标识", .maxChars = 200});
    o.enabled = in.boolean("enabled", true, "启用");
    o.sortOrder = readSortOrder(in, owner.label + "：选项排序须为 0–1000000000 的整数");
    return o;
}

void requireGame(soci::session& sql, const std::string& gameId) {
    if (!findGame(sql, gameId)) throw ApiError(codes::notFound, "游戏不存在或已被删除");
}

// Passes on the request field with the message, so the designer can show the error beside its
// input.
[[noreturn]] void refuse(const Problem& p) { throw ApiError(codes::invalid, p.message, p.field); }

// Needs d.id and d.gameId set beforehand: the group and code lookups use the game, and the id
// keeps a definition from clashing with itself. stored is null for a new definition.
void checkDefinition(Change& c, const AttributeDefinition& d, const AttributeDefinition* stored) {
    DefinitionContext context;
    context.stored = stored;
    // An empty groupId means ungrouped and needs no lookup; a group that is deleted or of another
    // game counts as missing.
    context.groupExists = d.groupId.empty() || findGroup(c.sql, d.gameId, d.groupId).has_value();
    // A new definition can have neither options nor account values, so the context keeps its false
    // defaults and both queries are skipped.
    if (stored) {
        context.hasOptions = definitionHasOptions(c.sql, stored->id);
        context.usedByAccounts = attributeInUse(c.sql, stored->id);
    }
    // The row's own rules come before the code lookup, so a badly formed code is reported as such
    // and not as a duplicate.
    if (auto p = definitionProblem(d, context)) refuse(*p);
    auto duplicate = d.label + "：字段标识重复";
    if (definitionCodeTaken(c.sql, d.gameId, d.code, d.id)) throw ApiError(codes::duplicate, duplicate, "code");
    // The lookup sees just the rows present when it runs, so the same message is also handed to
    // the change before the caller writes.
    c.onDuplicate(duplicate);
}

// The definition an option names, which must be of the same game.
AttributeDefinition ownerOf(Change& c, const std::string& gameId, const std::string& attributeId) {
    auto owner = findDefinition(c.sql, gameId, attributeId);
    // Reported as invalid input on attributeId and not as notFound, because the id comes from the
    // body and not from the path.
    if (!owner) throw ApiError(codes::invalid, "选项所属的字段不存在", "attributeId");
    return *owner;
}

// Same order as checkDefinition: rules first, then the code among the options of the same
// definition. o.id must already be set so that an update skips its own row.
void checkOption(Change& c, const AttributeOption& o, const AttributeDefinition& owner, const AttributeOption* stored) {
    if (auto p = optionProblem(o, owner, stored)) refuse(*p);
    auto duplicate = owner.label + "：选项标识重复";
    if (optionCodeTaken(c.sql, o.attributeId, o.code, o.id)) throw ApiError(codes::duplicate, duplicate, "code");
    c.onDuplicate(duplicate);
}

}  // namespace

Reply showAttributeForm(RequestContext& ctx) {
    return ctx.storage.read([&](soci::session& sql) {
        // Separates a game that does not exist from one without attributes, which gives three
        // empty lists.
        requireGame(sql, ctx.param("gameId"));
        return Reply(toJson(formOf(sql, ctx.param("gameId"))));
    });
}

Reply createGroup(RequestContext& ctx) {
    // The body is read before the change begins, so a malformed request is refused without
    // starting one.
    auto g = readGroup(input::body(ctx));
    return change(ctx, "新建属性分组", [&](Change& c) {
        requireGame(c.sql, ctx.param("gameId"));
        g.id = tools::newId();
        g.gameId = ctx.param("gameId");
        insertGroup(c, g);
        c.target(g.id, g.name);
        return Reply(toJson(g), 201);
    });
}

Reply updateGroup(RequestContext& ctx) {
    auto g = readGroup(input::body(ctx));
    return change(ctx, "修改属性分组", [&](Change& c) {
        g.id = ctx.param("id");
        g.gameId = ctx.param("gameId");
        // The lookup matches the game from the path too, so a group id under the wrong game gives
        // notFound and saves nothing.
        if (!findGroup(c.sql, g.gameId, g.id)) throw ApiError(codes::notFound, "属性分组不存在或已被删除");
        saveGroup(c, g);
        c.target(g.id, g.name);
        return Reply(toJson(g));
    });
}

Reply removeGroup(RequestContext& ctx) {
    change(ctx, "删除属性分组", [&](Change& c) {
        const auto& gameId = ctx.param("gameId");
        auto g = findGroup(c.sql, gameId, ctx.param("id"));
        if (!g) throw ApiError(codes::notFound, "属性分组不存在或已被删除");
        // Looks at the whole group before deleting anything: with three fields and one in use, all
        // three stay.
        for (const auto& id : definitionsOfGroup(c.sql, gameId, g->id))
            if (attributeInUse(c.sql, id))
                throw ApiError(codes::inUse, "分组内有已被账号使用的字段，不能删除，请改为停用");
        deleteGroup(c, gameId, g->id);
        c.target(g->id, g->name);
    });
    return Reply::noContent();
}

Reply createDefinition(RequestContext& ctx) {
    auto d = readDefinition(input::body(ctx));
    return change(ctx, "新建属性字段", [&](Change& c) {
        requireGame(c.sql, ctx.param("gameId"));
        // The id and game are set first because checkDefinition uses both.
        d.id = tools::newId();
        d.gameId = ctx.param("gameId");
        checkDefinition(c, d, nullptr);
        insertDefinition(c, d);
        c.target(d.id, d.label);
        return Reply(toJson(d), 201);
    });
}

Reply updateDefinition(RequestContext& ctx) {
    auto d = readDefinition(input::body(ctx));
    return change(ctx, "修改属性字段", [&](Change& c) {
        d.id = ctx.param("id");
        d.gameId = ctx.param("gameId");
        // The saved row is needed for the rules on changes, such as the fixed code and the limits
        // on changing value type.
        auto stored = findDefinition(c.sql, d.gameId, d.id);
        if (!stored) throw ApiError(codes::notFound, "属性字段不存在或已被删除");
        checkDefinition(c, d, &*stored);
        saveDefinition(c, d);
        c.target(d.id, d.label);
        // Answers with the row as sent, which equals what was saved because the code could not
        // differ.
        return Reply(toJson(d));
    });
}

Reply removeDefinition(RequestContext& ctx) {
    change(ctx, "删除属性字段", [&](Change& c) {
        const auto& gameId = ctx.param("gameId");
        auto d = findDefinition(c.sql, gameId, ctx.param("id"));
        if (!d) throw ApiError(codes::notFound, "属性字段不存在或已被删除");
        // Use is checked per definition, not per option: a definition no account uses is deleted
        // together with its options.
        if (attributeInUse(c.sql, d->id)) throw ApiError(codes::inUse, "已有账号使用的字段不能删除，请改为停用");
        deleteDefinition(c, gameId, d->id);
        c.target(d->id, d->label);
    });
    return Reply::noContent();
}

Reply createOption(RequestContext& ctx) {
    auto in = input::body(ctx);
    // Read ahead of the other fields because readOption needs the owner's label for its messages.
    // The remaining fields are therefore read inside the change.
    auto attributeId = in.id("attributeId", "所属字段");
    return change(ctx, "新建属性选项", [&](Change& c) {
        const auto& gameId = ctx.param("gameId");
        requireGame(c.sql, gameId);
        auto owner = ownerOf(c, gameId, attributeId);
        auto o = readOption(in, attributeId, owner);
        o.id = tools::newId();
        o.gameId = gameId;
        checkOption(c, o, owner, nullptr);
        insertOption(c, o);
        c.target(o.id, o.label);
        return Reply(toJson(o), 201);
    });
}

Reply updateOption(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto attributeId = in.id("attributeId", "所属字段");
    return change(ctx, "修改属性选项", [&](Change& c) {
        const auto& gameId = ctx.param("gameId");
        // The option comes from the path and its owner from the body. Looking up the option first
        // makes an unknown one notFound, whatever attributeId says.
        auto stored = findOption(c.sql, gameId, ctx.param("id"));
        if (!stored) throw ApiError(codes::notFound, "属性选项不存在或已被删除");
        auto owner = ownerOf(c, gameId, attributeId);
        // Carries the attributeId of the request, not the saved one, so optionProblem can notice
        // an attempt to move the option to another field of the game.
        auto o = readOption(in, attributeId, owner);
        o.id = stored->id;
        o.gameId = gameId;
        checkOption(c, o, owner, &*stored);
        saveOption(c, o);
        c.target(o.id, o.label);
        return Reply(toJson(o));
    });
}

}  // namespace wb::catalog
