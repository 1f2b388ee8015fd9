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

Reply patchAccount(RequestContext& ctx, const CredentialVault& vault) {
    auto in = input::body(ctx);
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
