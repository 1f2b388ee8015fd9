#include "inventory/account_patch.h"

#include <algorithm>

#include "core/change.h"
#include "core/input.h"
#include "inventory/account_input.h"
#include "inventory/account_wire.h"
#include "inventory/accounts_repository.h"
#include "inventory/credential_vault.h"

namespace wb::inventory {

void refuseUnlessEditable(const Principal& who, const GameAccount& a) {
    if (!mayEdit(who, a)) throw ApiError(codes::forbidden, "只能修改自己录入的账号");
    if (a.accountStatus == standing::voided) throw ApiError(codes::conflict, "作废号不能修改");
}

namespace {

// An editor without account.credentials was shown the login as "***" and the form sends back what it showed;
// that is no new login, so the member is left out and the stored login stays.
nlohmann::json withoutMaskedLogin(const input::Object& body) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& key : body.keys()) {
        const auto& value = body[key].json();
        if (key == "loginAccount" && value.is_string() && value.get<std::string>() == kMaskedLogin) continue;
        out[key] = value;
    }
    return out;
}

}  // namespace

Reply patchAccount(RequestContext& ctx, const CredentialVault& vault) {
    auto raw = input::body(ctx);
    auto cleaned = ctx.can("account.credentials") ? nlohmann::json() : withoutMaskedLogin(raw);
    auto in = cleaned.is_null() ? raw : input::Object(cleaned);
    auto version = in.optional("version", [](input::Value v) { return v.integer({.label = "版本", .min = 1}); });
    const auto& who = ctx.who();
    return change(ctx, "修改账号资料", [&](Change& c) {
        auto before = findAccount(c.sql, who.tenantId, ctx.param("id"));
        if (!before) throw ApiError(codes::notFound, "账号不存在或已被删除");
        refuseUnlessEditable(who, *before);
        // A stale edit is refused before its values are judged against a record the editor never saw.
        if (version && *version != before->version) throw ApiError(codes::staleVersion);
        auto settled = checkAccountBody(c.sql, c.tenantId(), in,
                                        {.mode = AccountWriteMode::Edit, .stored = &*before, .seesCost = ctx.can("account.cost")},
                                        {"version"});
        auto keys = in.keys();
        bool onlyNotes = std::all_of(keys.begin(), keys.end(), [](const auto& k) { return k == "notes" || k == "version"; });
        if (onlyNotes && settled.account.notes != before->notes) c.summarise("修改账号备注");
        c.target(before->id, before->number);
        updateAccount(c, *before, settled.account,
                      {.expectedVersion = before->version, .note = {"manual", ""}, .newPassword = settled.password}, &vault);
        auto now = findAccount(c.sql, who.tenantId, before->id);
        return Reply(toJson(*now, viewerOf(who, c.now), catalogNamesFor(c.sql, {*now})));
    });
}

}  // namespace wb::inventory
