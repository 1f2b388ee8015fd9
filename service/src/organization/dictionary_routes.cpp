// The business dictionary under /dictionary-items. The reference lists read every type at once; the
// dictionary page reads one type a page at a time.
#include "core/change.h"
#include "core/input.h"
#include "core/list_query.h"
#include "core/router.h"
#include "organization/company_feature.h"
#include "organization/dictionary.h"

namespace wb::organization {

// Serves the tenant's dictionary over HTTP: one list route and three writes. Each handler reads
// and checks its input first and only then opens storage, so a malformed request ends before the
// database is touched. The list goes through the declaration in itemList, while edit and delete
// look the item up with findItem, which sees live items only. Writes run inside change, whose
// callback does the database work and names the record for the change entry. The handlers are
// declared ahead so that the binding can name them before their definitions.
Reply listDictionaryItems(RequestContext& ctx);
Reply createDictionaryItem(RequestContext& ctx);
Reply editDictionaryItem(RequestContext& ctx);
Reply deleteDictionaryItem(RequestContext& ctx);

// Reading is open to a holder of either view permission, while the three writes share the single
// manage permission.
void bindDictionaryRoutes(Router& r) {
    // Every page that shows account records turns these ids into names.
    r.get("/dictionary-items",
          {.access = Access::Tenant, .permission = Permission::anyOf({"dictionary-items.view", "account.view"})},
          listDictionaryItems);
    r.post("/dictionary-items", {.access = Access::Tenant, .permission = "dictionary-items.manage", .body = BodyKind::Json},
           createDictionaryItem);
    r.patch("/dictionary-items/{id}",
            {.access = Access::Tenant, .permission = "dictionary-items.manage", .body = BodyKind::Json}, editDictionaryItem);
    r.del("/dictionary-items/{id}", {.access = Access::Tenant, .permission = "dictionary-items.manage"}, deleteDictionaryItem);
}

namespace {

using storage::Sql;

// Without a type the answer holds every item of the tenant, whatever page size was asked for: the reference
// lists need every name, and a dictionary is a short list kept by hand.
constexpr std::int64_t kWholeDictionary = 100'000;

// Built once, on first use, and then shared by every request. The list handler passes the same
// declaration to list::read and list::run, so the parameters it accepts and the query it runs
// cannot drift apart.
const list::Declaration& itemList() {
    static const list::Declaration d{
        .columns = "id, type, label, enabled, deleted_at",
        .from = "dictionary_items",
        .scope = {"tenant_id"},
        .softDelete = "deleted_at",
        .offersDeleted = true,
        .filters = {list::custom({"type"},
                                 [](const input::Object& q, storage::Dialect, Sql& where) {
                                     // Without a type nothing is added and the list covers all
                                     // types. The fragment starts with AND because it continues a
                                     // condition that already holds the tenant scope.
                                     if (auto type = q.optional("type", [](input::Value v) {
                                             return v.choice({.label = "字典类型", .allowed = dictionaryTypeIds()});
                                         }))
                                         where.text(" AND type = ").bind(*type);
                                 })},
        .sorts = {{"createdAt", "created_at"}},
        .defaultSort = "createdAt",
        .defaultOrder = list::Order::Asc,
        .tieBreaker = "id",
        .defaultPageSize = 20,
        .maxPageSize = 100,
    };
    return d;
}

// The values are given by position, so their order must follow the fields of DictionaryItem. Both
// the list and findItem use this mapper, so each must select all five columns. Deleted is derived:
// a deleted_at that is not null means deleted.
DictionaryItem fromRow(const storage::Row& r) {
    return {r.text("id"), r.text("type"), r.text("label"), r.flag("enabled"), !r.isNull("deleted_at")};
}

// A deleted item still names old records but is never offered as a choice.
nlohmann::json toJson(const DictionaryItem& i) {
    // A row stored as enabled but with deleted_at set goes out as enabled false and deleted true,
    // so a client that filters on enabled alone leaves it out of its choices.
    nlohmann::json j = {{"id", i.id}, {"type", i.type}, {"label", i.label}, {"enabled", i.enabled && !i.deleted}};
    // Live items carry no deleted key at all; clients must read its absence as false.
    if (i.deleted) j["deleted"] = true;
    return j;
}

// Shared by create and edit, so a label that one accepts is accepted by the other.
input::Text labelRule() {
    return {.label = "名称", .maxChars = 80, .missing = "请填写名称", .tooLong = "请输入符合长度要求的内容"};
}

// Gives nothing for an unknown id, an id of another tenant and a deleted item alike, so the
// callers answer all three with the same not-found error.
std::optional<DictionaryItem> findItem(soci::session& sql, const std::string& tenantId, const std::string& id) {
    return storage::one(sql,
                        Sql("SELECT id, type, label, enabled, deleted_at FROM dictionary_items WHERE tenant_id = ")
                            .bind(tenantId).text(" AND id = ").bind(id).text(" AND deleted_at IS NULL"),
                        fromRow);
}

}  // namespace

Reply listDictionaryItems(RequestContext& ctx) {
    auto query = input::query(ctx);
    auto request = list::read(query, itemList(), ctx.storage.dialect());
    // This must come after list::read, whose declaration limits the page size to 100. A request
    // for page 3 with 20 per page and no type becomes page 1 with 100000. The page has to be reset
    // too: page 3 at that size would start after 200000 rows and come back empty.
    if (!query.has("type")) {
        request.page = 1;
        request.pageSize = kWholeDictionary;
    }
    const auto& who = ctx.who();
    return ctx.storage.read([&](soci::session& sql) {
        return Reply(list::answer(list::run(sql, itemList(), request, {who.tenantId}, fromRow), toJson));
    });
}

Reply createDictionaryItem(RequestContext& ctx) {
    auto in = input::body(ctx);
    DictionaryItem item;
    item.type = in.choice("type", {.label = "字典类型", .allowed = dictionaryTypeIds()});
    item.id = in.text("id", {.label = "标识", .maxChars = 64, .missing = "请填写标识", .tooLong = "标识最多64个字符"});
    // The length is already limited by the read above; this check adds the rule on characters.
    if (!isValidDictionaryId(item.id)) in["id"].fail("标识只能包含字母、数字、_ 和 -，最多64个字符");
    item.label = in.text("label", labelRule());
    item.enabled = in.boolean("enabled", true, "启用");
    // The type comes from the body, so the title can name it from the start. Edit and delete learn
    // the type only from the stored row and set their summary later.
    return change(ctx, "新增" + dictionaryTypeLabel(item.type), [&](Change& c) {
        // Deleted items keep their id: records that name it must never come to mean a new item.
        if (storage::exists(c.sql, Sql("SELECT 1 FROM dictionary_items WHERE tenant_id = ").bind(c.tenantId())
                                       .text(" AND id = ").bind(item.id)))
            throw ApiError(codes::duplicate, "标识已被使用（含已删除的字典项），请换一个标识", "id");
        storage::insert(c.sql, "dictionary_items",
                        c.created({{"tenant_id", c.tenantId()},
                                   {"id", item.id},
                                   {"type", item.type},
                                   {"label", item.label},
                                   {"enabled", item.enabled ? 1 : 0}}));
        c.target(item.id, item.label);
        return Reply(toJson(item));
    });
}

Reply editDictionaryItem(RequestContext& ctx) {
    auto in = input::body(ctx);
    const auto& id = ctx.param("id");
    // The id from the path may be repeated in the body, so a client can send back a whole record;
    // only a different one is refused.
    if (auto given = in.optionalText("id", {.label = "标识", .maxChars = 100}); given && *given != id)
        in["id"].fail("标识创建后不可修改");
    auto label = in.optionalText("label", labelRule());
    auto enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用"); });
    return change(ctx, "编辑字典项", [&](Change& c) {
        auto item = findItem(c.sql, c.tenantId(), id);
        if (!item) throw ApiError(codes::notFound, "字典项不存在或已被删除");
        // Absent fields keep the stored value. With only enabled given, the update below writes
        // the stored label back unchanged, and the reply shows the merged item.
        if (label) item->label = *label;
        if (enabled) item->enabled = *enabled;
        c.updateRecord("dictionary_items", id, {{"label", item->label}, {"enabled", item->enabled ? 1 : 0}});
        c.summarise("编辑" + dictionaryTypeLabel(item->type));
        c.target(id, item->label);
        return Reply(toJson(*item));
    });
}

Reply deleteDictionaryItem(RequestContext& ctx) {
    const auto& id = ctx.param("id");
    change(ctx, "删除字典项", [&](Change& c) {
        // Read before the deletion because the summary and target need its type and label, and
        // findItem no longer finds the row afterwards. Deleting the same item twice therefore ends
        // in not found.
        auto item = findItem(c.sql, c.tenantId(), id);
        if (!item) throw ApiError(codes::notFound, "字典项不存在或已被删除");
        c.softDelete("dictionary_items", id);
        c.summarise("删除" + dictionaryTypeLabel(item->type));
        c.target(id, item->label);
    });
    return Reply::noContent();
}

}  // namespace wb::organization
