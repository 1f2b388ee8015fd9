// The entry routes. POST /game-accounts comes encrypted (it carries the game password) and usually with an
// Idempotency-Key, which the pipeline answers from the stored reply when the client repeats a save; the handler
// then never runs twice for one pending entry.
#include "inventory/entry_routes.h"

#include <algorithm>

#include "catalog/images.h"
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "inventory/account_input.h"
#include "inventory/accounts_repository.h"
#include "inventory/credential_vault.h"
#include "inventory/entry_intake.h"
#include "storage/sql.h"

namespace wb::inventory {

// The three handlers are declared ahead because bindEntryRoutes names them before their
// definitions further down.
Reply createGameAccount(RequestContext& ctx, const CredentialVault& vault);
Reply showIntakeCheck(RequestContext& ctx);
Reply uploadScreenshot(RequestContext& ctx);

namespace {
// Base64 of the largest image, with room for the JSON around it.
constexpr std::size_t kScreenshotBodyLimit = 8 * 1024 * 1024;
}  // namespace

// The vault must not be null, since the create handler dereferences it on every call; feature()
// refuses to bind routes without one.
void bindEntryRoutes(Router& r, const Vault& vault) {
    // The lambda copies the shared pointer, so the vault lives as long as the route does.
    r.post("/game-accounts", {.access = Access::Tenant, .permission = "account.create", .body = BodyKind::Encrypted},
           [vault](RequestContext& ctx) { return createGameAccount(ctx, *vault); });
    // Asks for account.create like the POST above, so a caller who may not enter accounts cannot
    // look up existing logins either.
    r.get("/game-accounts/intake-check", {.access = Access::Tenant, .permission = "account.create"}, showIntakeCheck);
    // The largest image takes 6,990,508 base64 characters, so the 8,388,608-byte body limit leaves
    // over a million bytes for the surrounding JSON.
    r.post("/game-accounts/{id}/screenshots",
           {.access = Access::Tenant, .permission = "account.screenshots", .body = BodyKind::Json,
            .bodyLimit = kScreenshotBodyLimit},
           uploadScreenshot);
}

// A purpose missing from this list, such as "attribute", keeps its earlier images when another is
// uploaded.
bool singleImagePurpose(std::string_view purpose) {
    return purpose == "cover" || purpose == "wallet" || purpose == "payment" || purpose == "identity" ||
           purpose == "pay_real_name";
}

const std::vector<std::string>& uploadablePurposes() {
    // Built on the first call and kept for the life of the process, so callers may hold the
    // reference. The lambda extends its own copy of the user purposes.
    static const std::vector<std::string> v = [] {
        auto out = userScreenshotPurposes();
        out.push_back("attribute");
        return out;
    }();
    return v;
}

Reply createGameAccount(RequestContext& ctx, const CredentialVault& vault) {
    auto in = input::body(ctx);
    return change(ctx, "录入账号", [&](Change& c) {
        auto settled = checkAccountBody(c.sql, c.tenantId(), in, {.mode = AccountWriteMode::Create});
        // A reference into settled: the fields set here reach createAccount, and the id and number
        // in the reply are read from the same object.
        auto& a = settled.account;
        a.dataSource = "manual";
        a.stockedAt = c.now;
        createAccount(c, a, {.source = "manual"}, settled.password, &vault);
        auto cycle = recordCycle(c, a);
        c.target(a.id, a.number);
        return Reply(nlohmann::json{{"id", a.id}, {"number", a.number}, {"cycle", cycle}}, 201);
    });
}

Reply showIntakeCheck(RequestContext& ctx) {
    auto q = input::query(ctx);
    auto gameId = q.id("gameId", "游戏");
    auto login = q.text("loginAccount", {.label = "游戏账号", .maxChars = kLoginAccountMaxChars});
    // The tenant comes from the signed-in caller, not the query, so the check stays within their
    // own inventory.
    const auto& tenantId = ctx.who().tenantId;
    auto found = ctx.storage.read([&](soci::session& sql) { return checkIntake(sql, tenantId, gameId, login); });
    // Starting from an empty array makes a login without history answer [] instead of leaving the
    // key out; "active" does appear only when there is such an account.
    nlohmann::json out = {{"history", nlohmann::json::array()}};
    if (found.active) out["active"] = {{"number", found.active->number}, {"status", found.active->status}};
    for (const auto& e : found.history)
        out["history"].push_back({{"id", e.id}, {"number", e.number}, {"status", e.status}, {"accountStatus", e.accountStatus}});
    return Reply(out);
}

Reply uploadScreenshot(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto purpose = in.choice("purpose", {.label = "截图用途", .allowed = uploadablePurposes()});
    auto mimeType = in.choice("mimeType", {.label = "图片类型", .allowed = {"image/png", "image/jpeg", "image/webp"}});
    // Base64 turns each started group of 3 bytes into 4 characters: 5,242,880 bytes give 1,747,627
    // groups, or 6,990,508 characters, and 4 more are allowed.
    auto data = in.text("data", {.label = "图片", .maxChars = (kScreenshotMaxBytes + 2) / 3 * 4 + 4});
    auto bytes = catalog::base64Decode(data);
    if (!bytes) in["data"].fail("图片数据无法读取");
    // The character limit alone is too coarse: 6,990,512 characters can decode to 5,242,884 bytes,
    // 4 over the maximum, so the decoded size is checked too.
    if (bytes->size() > static_cast<std::size_t>(kScreenshotMaxBytes)) in["data"].fail("图片超过5MiB，无法上传");
    // The type is read from the bytes themselves, so a JPEG declared as image/png is refused and
    // the stored mimeType matches the content.
    auto info = catalog::inspectImage(*bytes);
    if (!info || catalog::mediaTypeOf(info->type) != mimeType) in["data"].fail("图片内容与类型不符，请上传 PNG、JPEG 或 WebP 图片");

    const auto& who = ctx.who();
    return change(ctx, "上传账号截图", [&](Change& c) {
        auto a = findAccount(c.sql, who.tenantId, ctx.param("id"));
        if (!a) throw ApiError(codes::notFound, "账号不存在或已被删除");
        // Holding the permission is not enough: a caller who is no administrator must also have
        // created the account.
        if (!mayEdit(who, *a, "account.screenshots")) throw ApiError(codes::forbidden, "只能修改自己录入的账号");
        if (a->accountStatus == standing::voided) throw ApiError(codes::conflict, "作废号不能修改");
        // This has to run before the insert, or the new image would be superseded along with the
        // old one. The old row stays in the table with its time.
        if (singleImagePurpose(purpose))
            storage::exec(c.sql, storage::Sql("UPDATE game_account_screenshots SET superseded_at = ").bind(c.now)
                                     .text(" WHERE tenant_id = ").bind(who.tenantId).text(" AND account_id = ").bind(a->id)
                                     .text(" AND purpose = ").bind(purpose)
                                     .text(" AND superseded_at IS NULL AND deleted_at IS NULL"));
        Screenshot s;
        s.accountId = a->id;
        s.purpose = purpose;
        s.mimeType = mimeType;
        s.byteSize = static_cast<std::int64_t>(bytes->size());
        // The position follows the highest live one across all purposes: 0, 1, 2 gives 3, and an
        // account without live images gives -1 + 1 = 0. Since superseding came first, replacing
        // the image at the last position reuses that position.
        s.sortOrder = storage::scalar(c.sql, storage::Sql("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM game_account_screenshots "
                                                          "WHERE tenant_id = ").bind(who.tenantId)
                                                 .text(" AND account_id = ").bind(a->id)
                                                 .text(" AND superseded_at IS NULL AND deleted_at IS NULL"));
        insertScreenshot(c, s, catalog::base64Encode(*bytes));
        c.target(a->id, a->number);
        return Reply(nlohmann::json{{"id", s.id}, {"purpose", s.purpose}, {"mimeType", s.mimeType}, {"sortOrder", s.sortOrder}},
                     201);
    });
}

}  // namespace wb::inventory
