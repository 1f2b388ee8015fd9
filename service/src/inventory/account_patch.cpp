// PATCH /game-accounts/{id}: changes to one account, sent encrypted. The table's inline note editor sends only
// `notes`; readAccountPatch is where the other members of the account body are read as they are taken up.
#include "inventory/account_patch.h"

#include "core/change.h"
#include "core/input.h"
#include "inventory/account_wire.h"
#include "inventory/accounts_repository.h"
#include "inventory/credential_vault.h"

namespace wb::inventory {

AccountPatch readAccountPatch(const input::Object& in) {
    AccountPatch p;
    for (const auto& key : in.keys())
        if (key != "notes") in[key].fail("暂不支持修改该字段");
    p.notes = in.patch("notes", [](input::Value v) {
        return v.text({.label = "账号备注", .maxChars = kNotesMaxChars, .allowEmpty = true, .tooLong = "账号备注最多 1000 个字"});
    });
    return p;
}

void refuseUnlessEditable(const Principal& who, const GameAccount& a) {
    if (!mayEdit(who, a)) throw ApiError(codes::forbidden, "只能修改自己录入的账号");
    if (a.accountStatus == standing::voided) throw ApiError(codes::conflict, "作废号不能修改");
}

Reply patchAccount(RequestContext& ctx, const CredentialVault& vault) {
    auto patch = readAccountPatch(input::body(ctx));
    const auto& who = ctx.who();
    return change(ctx, "修改账号资料", [&](Change& c) {
        auto before = findAccount(c.sql, who.tenantId, ctx.param("id"));
        if (!before) throw ApiError(codes::notFound, "账号不存在或已被删除");
        refuseUnlessEditable(who, *before);
        auto after = *before;
        if (patch.notes.present()) {
            after.notes = patch.notes.set() ? patch.notes.value : "";
            if (after.notes != before->notes) c.summarise("修改账号备注");
        }
        c.target(before->id, before->number);
        updateAccount(c, *before, after, {.note = {"manual", ""}}, &vault);
        auto now = findAccount(c.sql, who.tenantId, before->id);
        auto names = catalogNamesFor(c.sql, {*now});
        return Reply(toJson(*now, viewerOf(who, c.now), names));
    });
}

}  // namespace wb::inventory
