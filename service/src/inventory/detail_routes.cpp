// The routes of the account detail: the detail, the password reveal, screenshots (their upload is entry's,
// entry_routes.cpp), where values came from, the public product copy and the account actions. The edit PATCH is
// bound with the list's routes (accounts_routes.cpp) and handled in account_patch.cpp.
#include <set>

#include "catalog/attributes_repository.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "inventory/account_actions.h"
#include "inventory/account_detail.h"
#include "inventory/account_screenshots.h"
#include "inventory/accounts_repository.h"
#include "inventory/credential_vault.h"
#include "inventory/inventory_feature.h"
#include "inventory/screenshots_repository.h"

namespace wb::inventory {

Reply showAccount(RequestContext& ctx);
Reply revealPassword(RequestContext& ctx, const CredentialVault& vault);
Reply showScreenshot(RequestContext& ctx);
Reply deleteScreenshotOf(RequestContext& ctx);
Reply orderScreenshots(RequestContext& ctx);
Reply showDataSources(RequestContext& ctx);
Reply showPublicProduct(RequestContext& ctx);
Reply runAction(RequestContext& ctx, AccountAction action);

// The view and screenshot rules are shared by several routes, so a change to one of them affects
// each route that names it. Deleting a screenshot has its own rule because it declares no JSON
// body.
void bindDetailRoutes(Router& r, const Vault& vault) {
    const RouteRules view{.access = Access::Tenant, .permission = "account.view"};
    const RouteRules screenshots{.access = Access::Tenant, .permission = "account.screenshots", .body = BodyKind::Json};
    r.get("/game-accounts/{id}", view, showAccount);
    r.post("/game-accounts/{id}/credentials/reveal",
           {.access = Access::Tenant, .permission = "account.credentials", .body = BodyKind::Json},
           [vault](RequestContext& ctx) { return revealPassword(ctx, *vault); });
    r.get("/game-accounts/{id}/screenshots/{screenshotId}", view, showScreenshot);
    r.del("/game-accounts/{id}/screenshots/{screenshotId}", {.access = Access::Tenant, .permission = "account.screenshots"},
          deleteScreenshotOf);
    r.post("/game-accounts/{id}/screenshots/order", screenshots, orderScreenshots);
    r.get("/game-accounts/{id}/data-sources", view, showDataSources);
    r.get("/game-accounts/{id}/public-product", view, showPublicProduct);
    // Each entry of the action table becomes one POST route, so a new action needs its path,
    // permission and reason rule there and no binding here. The handler copies the action value
    // and does not hold on to the loop's rule.
    for (const auto& rule : accountActions()) {
        auto action = rule.action;
        r.post("/game-accounts/{id}/actions/" + std::string(rule.path),
               {.access = Access::Tenant, .permission = Permission(rule.permission.data()), .body = BodyKind::Json},
               [action](RequestContext& ctx) { return runAction(ctx, action); });
    }
}

namespace {

// Looks only in the caller's tenant, so an account of another tenant gives the same 404 as one
// that does not exist. The handlers call it inside their own read or change, which keeps the
// lookup in the same transaction as what follows.
GameAccount accountOrMissing(soci::session& sql, const Principal& who, const std::string& id) {
    auto a = findAccount(sql, who.tenantId, id);
    if (!a) throw ApiError(codes::notFound, "账号不存在或已被删除");
    return std::move(*a);
}

// Screenshots follow the edit rule under their own key, and a voided account keeps the ones it has.
void refuseUnlessScreenshotsEditable(const Principal& who, const GameAccount& a) {
    // The permission is checked before the state, so a caller who may not edit the account gets
    // 403 whether or not it is voided.
    if (!mayEdit(who, a, "account.screenshots")) throw ApiError(codes::forbidden, "只能修改自己录入的账号");
    if (a.accountStatus == standing::voided) throw ApiError(codes::conflict, "作废号不能修改");
}

}  // namespace

Reply showAccount(RequestContext& ctx) {
    const auto& who = ctx.who();
    return ctx.storage.read([&](soci::session& sql) {
        auto a = accountOrMissing(sql, who, ctx.param("id"));
        return Reply(detailJson(sql, a, viewerOf(who, changes::now())));
    });
}

Reply revealPassword(RequestContext& ctx, const CredentialVault& vault) {
    // A stored answer would keep the password in clear beside the idempotency key; a reveal is repeated by
    // simply asking again, which is recorded again.
    if (!ctx.request.header("Idempotency-Key").empty())
        throw ApiError(codes::invalid, "查看密码的请求不能带幂等键", "Idempotency-Key");
    const auto& who = ctx.who();
    // Revealing only reads the account, yet it runs as a change so that the record of the read is
    // stored in the same transaction.
    return change(ctx, "查看账号密码", [&](Change& c) {
        auto a = accountOrMissing(c.sql, who, ctx.param("id"));
        c.target(a.id, a.number);
        if (!a.passwordSealed) throw ApiError(codes::conflict, "该账号未保存游戏密码");
        // Opening needs the same tenant and account ids the password was sealed with. An empty
        // result means the sealed text does not fit this record or key, and the caller is told to
        // enter the password again.
        auto password = vault.open(c.tenantId(), a.id, *a.passwordSealed);
        if (!password) throw ApiError(codes::conflict, "已保存的游戏密码无法解密，请重新填写密码");
        // Recorded only after the password has opened; the refusals above throw first and leave no
        // record of a read.
        recordCredentialRead(c, a.id);
        return Reply(nlohmann::json{{"password", *password}});
    });
}

Reply showScreenshot(RequestContext& ctx) {
    const auto& who = ctx.who();
    return ctx.storage.read([&](soci::session& sql) {
        // No separate account lookup is needed, because the query takes the tenant, the account
        // and the screenshot together. A screenshot id placed under a different account is
        // therefore not found.
        auto data = screenshotData(sql, who.tenantId, ctx.param("id"), ctx.param("screenshotId"));
        if (!data) throw ApiError(codes::notFound, "截图不存在或已被删除");
        return Reply(nlohmann::json{{"mimeType", data->mimeType}, {"data", data->data}});
    });
}

Reply deleteScreenshotOf(RequestContext& ctx) {
    const auto& who = ctx.who();
    return change(ctx, "删除账号截图", [&](Change& c) {
        // The lock comes before the read, so the checks below and the account later handed to
        // updateAccount describe the row as it stands under the lock. Reading first would let
        // another change slip in between.
        lockAccount(c, ctx.param("id"));
        auto a = accountOrMissing(c.sql, who, ctx.param("id"));
        c.target(a.id, a.number);
        auto s = findScreenshot(c.sql, c.tenantId(), a.id, ctx.param("screenshotId"));
        if (!s) throw ApiError(codes::notFound, "截图不存在或已被删除");
        refuseUnlessScreenshotsEditable(who, a);
        // Images written by a business process stay, even for a caller who may edit the account's
        // screenshots.
        if (writtenByProcess(s->purpose)) throw ApiError(codes::conflict, "业务流程生成的截图不可删除");
        deleteScreenshot(c, a.id, s->id);
        // Only attribute images are also referred to from the account's own fields; for other
        // purposes removing the screenshot is enough.
        if (s->purpose == "attribute") {
            // The image goes from the attribute that shows it in the same change, which moves the version.
            std::set<std::string> images;
            // The game's form tells which attributes hold images. Only their ids are passed on, so
            // a text attribute whose value happens to equal the screenshot id is not taken for a
            // reference.
            for (const auto& d : catalog::formOf(c.sql, a.gameId).definitions)
                if (d.valueType == "image") images.insert(d.id);
            auto after = a;
            after.gameAttributes = withoutAttributeImage(a.gameAttributes, images, s->id);
            // The account as read serves as the before value, so the history shows the attribute
            // with and without the image. No vault is passed because the password is not touched.
            updateAccount(c, a, after, {.note = {"manual", "删除属性图片"}});
        }
        return Reply::noContent();
    });
}

Reply orderScreenshots(RequestContext& ctx) {
    auto in = input::body(ctx);
    // The body is read before the change begins, so a malformed list is refused without taking the
    // lock.
    auto ids = in.list("ids", {.label = "截图顺序", .max = 2000}, [](input::Value v) { return v.id("截图"); });
    const auto& who = ctx.who();
    return change(ctx, "调整截图顺序", [&](Change& c) {
        lockAccount(c, ctx.param("id"));
        auto a = accountOrMissing(c.sql, who, ctx.param("id"));
        c.target(a.id, a.number);
        refuseUnlessScreenshotsEditable(who, a);
        // The stored ids are collected under the lock and compared with the request before
        // anything is written. A screenshot added or removed since the caller loaded the page is
        // thus judged against the current set, and a mismatch answers 409 on ids.
        std::vector<std::string> stored;
        for (const auto& s : screenshotsOf(c.sql, c.tenantId(), a.id)) stored.push_back(s.id);
        if (auto problem = orderProblem(stored, ids)) throw ApiError(codes::conflict, *problem, "ids");
        reorderScreenshots(c, a.id, ids);
        return Reply::noContent();
    });
}

Reply showDataSources(RequestContext& ctx) {
    const auto& who = ctx.who();
    return ctx.storage.read([&](soci::session& sql) {
        auto a = accountOrMissing(sql, who, ctx.param("id"));
        // The viewer is passed along so that the answer can depend on what this caller may see.
        return Reply(dataSourcesJson(sql, a, viewerOf(who, changes::now())));
    });
}

Reply showPublicProduct(RequestContext& ctx) {
    const auto& who = ctx.who();
    return ctx.storage.read([&](soci::session& sql) {
        auto a = accountOrMissing(sql, who, ctx.param("id"));
        // Unlike the detail, the product copy is built without a viewer, so it does not vary with
        // the caller's permissions.
        return Reply(publicProductJson(sql, a));
    });
}

namespace {

// Turns the action's reason rule into input checks. None ignores a reason that was sent, Optional
// turns a missing one into an empty string, and Required uses the strict rule. The length message
// is built from the table, so a limit of 200 reads 最多 200 个字.
std::string readReason(const input::Object& in, const ActionRule& action) {
    std::string label(action.reasonLabel);
    input::Text rule{.label = label,
                     .maxChars = action.reasonMaxChars,
                     .tooLong = label + "最多 " + std::to_string(action.reasonMaxChars) + " 个字"};
    switch (action.reason) {
        case ReasonRule::None: return "";
        case ReasonRule::Optional: return in.optionalText("reason", {.label = label, .maxChars = action.reasonMaxChars,
                                                                      .allowEmpty = true, .tooLong = rule.tooLong})
                                       .value_or("");
        case ReasonRule::Required: return in.text("reason", rule);
    }
    // Reached only if the value matches none of the cases; it gives the function a result on that
    // path too.
    return "";
}

}  // namespace

// Runs any action of the table the same way: read the reason, load the account, ask refusalOf,
// compute the new state and let updateAccount store the difference.
Reply runAction(RequestContext& ctx, AccountAction action) {
    const auto& rule = ruleOf(action);
    auto reason = readReason(input::body(ctx), rule);
    const auto& who = ctx.who();
    return change(ctx, std::string(rule.title), [&](Change& c) {
        auto before = accountOrMissing(c.sql, who, ctx.param("id"));
        c.target(before.id, before.number);
        // The refusal is judged on the account read in this transaction, not on what the caller's
        // page showed, so an action that no longer fits the state answers 409 before anything is
        // written.
        if (auto refusal = refusalOf(action, before)) throw ApiError(codes::conflict, *refusal);
        auto after = applyAction(action, before, reason);
        // Listings are taken down by platform tasks once the store distribution exists; nothing is listed yet.
        updateAccount(c, before, after, {.note = {"manual", historyReason(action, reason)}});
        // updateAccount takes `after` as const and cannot put the new version and stamps into it.
        // The account is read again so that the answer carries the stored values, which the caller
        // needs for its next edit.
        auto now = accountOrMissing(c.sql, who, before.id);
        return Reply(toJson(now, viewerOf(who, c.now), catalogNamesFor(c.sql, {now})));
    });
}

}  // namespace wb::inventory
