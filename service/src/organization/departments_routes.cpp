// The department tree of a tenant. Departments are never deleted: a disabled one keeps its employees and its
// place in the history of the records that name it.
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "organization/departments_repository.h"
#include "organization/users_feature.h"
#include "tools/crypto.h"

namespace wb::organization {

Reply listDepartments(RequestContext& ctx);
Reply createDepartment(RequestContext& ctx);
Reply editDepartment(RequestContext& ctx);

void bindDepartmentRoutes(Router& r) {
    r.get("/departments", {.access = Access::Tenant, .permission = "departments.view"}, listDepartments);
    r.post("/departments", {.access = Access::Tenant, .permission = "departments.manage", .body = BodyKind::Json},
           createDepartment);
    r.patch("/departments/{id}", {.access = Access::Tenant, .permission = "departments.manage", .body = BodyKind::Json},
            editDepartment);
}

namespace {

// The refusal text in readDepartment spells out the same 50, so the two change together.
constexpr std::size_t kMaxNameChars = 50;

// Absent fields keep what the department has (a new one: enabled, at the top, after its siblings).
struct DepartmentInput {
    std::optional<std::string> name;
    std::optional<bool> enabled;
    std::optional<std::string> parentId;  // "" = top
    std::optional<std::int64_t> sortOrder;
};

// With creating set the name is required, which is why createDepartment may dereference it
// unchecked. An edit may leave it out.
DepartmentInput readDepartment(const input::Object& in, bool creating) {
    DepartmentInput d;
    input::Text name{.label = "名称", .maxChars = kMaxNameChars, .missing = "请填写名称", .tooLong = "名称最多50字"};
    if (creating) d.name = in.text("name", name);
    else d.name = in.optionalText("name", name);
    d.enabled = in.optional("enabled", [](input::Value v) { return v.boolean("启用"); });
    // Absent and empty must stay apart: an absent field gives no value and keeps the parent, while
    // one present but empty gives "" and moves the department to the top.
    d.parentId = in.present("parentId") ? in.optionalText("parentId", {.label = "上级部门", .maxChars = 100, .allowEmpty = true}).value_or("")
                                        : std::optional<std::string>();
    // The bounds also keep the "plus one" in nextSortOrder far from the 64-bit limit.
    d.sortOrder = in.optional("sortOrder", [](input::Value v) {
        return v.integer({.label = "排序", .min = -1'000'000'000, .max = 1'000'000'000});
    });
    return d;
}

// Existence is checked first, so an unknown parent gets its own message. For a new department only
// that check can refuse, since nothing sits below a fresh id yet.
void checkParent(const input::Object& in, const std::vector<Department>& all, const std::string& id,
                 const std::string& parentId) {
    if (parentId.empty()) return;
    if (!findDepartment(all, parentId)) in["parentId"].fail("上级部门不存在");
    if (wouldLoop(all, id, parentId)) in["parentId"].fail("不能把部门移到它自己或它的下级部门之下");
}

}  // namespace

// Answers a flat list in sort order, disabled departments included; the tree is carried by each
// parentId.
Reply listDepartments(RequestContext& ctx) {
    auto items = ctx.storage.read([&](soci::session& sql) {
        auto list = nlohmann::json::array();
        for (const auto& d : departmentsOf(sql, ctx.who().tenantId)) list.push_back(toJson(d));
        return list;
    });
    return Reply(nlohmann::json{{"items", std::move(items)}});
}

Reply createDepartment(RequestContext& ctx) {
    auto in = input::body(ctx);
    // The fields are read before the change starts, so malformed input is refused without reading
    // or locking departments.
    auto input = readDepartment(in, true);
    return change(ctx, "新增部门", [&](Change& c) {
        // Read with the lock so that the parent check, the sort order and the insert rest on the
        // same tree.
        auto all = departmentsOf(c.sql, c.tenantId(), true);
        Department d;
        d.id = tools::newId();
        d.name = *input.name;
        d.enabled = input.enabled.value_or(true);
        d.parentId = input.parentId.value_or("");
        checkParent(in, all, d.id, d.parentId);
        // An order given by the caller is taken as it is, even if a sibling has it. Otherwise
        // siblings at 0, 1 and 4 put the new one at 5.
        d.sortOrder = input.sortOrder ? *input.sortOrder : nextSortOrder(all, d.parentId);
        insertDepartment(c, d);
        c.target(d.id, d.name);
        return Reply(toJson(d));
    });
}

Reply editDepartment(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto input = readDepartment(in, false);
    const auto& id = ctx.param("id");
    return change(ctx, "编辑部门", [&](Change& c) {
        auto all = departmentsOf(c.sql, c.tenantId(), true);
        const auto* found = findDepartment(all, id);
        if (!found) throw ApiError(codes::notFound, "部门不存在");
        // Edits go into a copy, so the list still shows the stored tree to the checks below.
        Department d = *found;
        if (input.name) d.name = *input.name;
        if (input.enabled) d.enabled = *input.enabled;
        // Sending the current parent again is no move: it skips the check and keeps the place
        // among the siblings. A department whose stored parent is missing can thus still be
        // renamed.
        if (input.parentId && *input.parentId != d.parentId) {
            checkParent(in, all, d.id, *input.parentId);
            d.parentId = *input.parentId;
            // A move without an order puts the department last under its new parent. In the list
            // it still sits under the old one, so its own order does not count: new siblings at 0
            // and 2 give 3.
            if (!input.sortOrder) d.sortOrder = nextSortOrder(all, d.parentId);
        }
        // Comes after the move so that an order given explicitly wins over the computed one.
        if (input.sortOrder) d.sortOrder = *input.sortOrder;
        updateDepartment(c, d);
        c.target(d.id, d.name);
        return Reply(toJson(d));
    });
}

}  // namespace wb::organization
