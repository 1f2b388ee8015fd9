// The game-account routes of the inventory page. Literal segments (batch, export) are matched before {id}, so
// an id never collides with them.
#include "core/router.h"
#include "inventory/account_batch.h"
#include "inventory/account_export.h"
#include "inventory/account_list.h"
#include "inventory/account_patch.h"
#include "inventory/account_wire.h"
#include "inventory/accounts_repository.h"
#include "inventory/credential_vault.h"
#include "inventory/inventory_feature.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::inventory {

Reply listAccounts(RequestContext& ctx);

// Batch and export sit on their own paths with their own permissions, so a login that may view or
// edit accounts does not thereby get either of them.
void bindAccountRoutes(Router& r, const Vault& vault) {
    r.get("/game-accounts", {.access = Access::Tenant, .permission = "account.view"}, listAccounts);
    r.patch("/game-accounts/batch", {.access = Access::Tenant, .permission = "account.batch", .body = BodyKind::Json},
            batchEditAccounts);
    r.get("/game-accounts/export", {.access = Access::Tenant, .permission = "account.export", .lane = Lane::Slow},
          exportAccounts);
    // The handler keeps its own copy of the vault handle, because the reference parameter cannot
    // be relied on once binding has returned.
    r.patch("/game-accounts/{id}", {.access = Access::Tenant, .permission = "account.edit", .body = BodyKind::Encrypted},
            [vault](RequestContext& ctx) { return patchAccount(ctx, *vault); });
}

// The recovery tab asks for its view; it needs the recovery key on top of the page's.
void checkView(const input::Object& query, const Principal& who) {
    // A missing view and an empty one both mean the ordinary list. A wrong value is refused before
    // the permission is looked at.
    auto view = query["view"];
    if (!view.given()) return;
    auto value = view.text({.label = "视图", .maxChars = 20, .allowEmpty = true});
    if (value.empty()) return;
    if (value != "recovery") view.fail("视图只能是 recovery");
    if (!who.holds("account.recovery-view")) throw ApiError(codes::forbidden, "没有查看回收单的权限", "view");
}

Reply listAccounts(RequestContext& ctx) {
    const auto& who = ctx.who();
    auto query = input::query(ctx);
    checkView(query, who);
    auto now = tools::nowMillis();
    return ctx.storage.read([&](soci::session& sql) {
        auto context = listContext(sql, query, who, now);
        auto declaration = accountList(context);
        auto request = list::read(query, declaration, ctx.storage.dialect());
        // Narrowed by nothing but the status filter: the figures the database keeps for the whole tenant.
        auto byStatus = request.where.empty() ? storedFigures(sql, who.tenantId)
                                              : figuresByStatus(sql, declaration, request, who.tenantId);
        // The request's conditions leave out the chosen statuses, so the database can group over
        // all of them; the choice is applied here for the figures and by withStatuses for the
        // rows. Both must use the same choice, or the total would not match the pages.
        auto figures = summarise(byStatus, chosenStatuses(request), context.seesCost, now);
        std::vector<GameAccount> rows;
        // A page that starts at or past the total skips the row query. With 20 a page and a total
        // of 40, page 3 starts at 40 and answers empty items; with 41 it reads one row.
        if ((request.page - 1) * request.pageSize < figures.total)
            rows = storage::all(sql, list::pageStatement(declaration, withStatuses(request), {who.tenantId}), accountFromRow);
        // The rows come without tags and cover, so these must be filled in before toJson runs.
        loadAttachments(sql, who.tenantId, rows);
        auto names = catalogNamesFor(sql, rows);
        auto viewer = viewerOf(who, now);
        auto items = nlohmann::json::array();
        for (const auto& a : rows) items.push_back(toJson(a, viewer, names));
        // The figures form the base of the answer, and items and total are set on top of them.
        auto answer = figures.json;
        answer["items"] = std::move(items);
        answer["total"] = figures.total;
        return Reply(std::move(answer));
    });
}

}  // namespace wb::inventory
