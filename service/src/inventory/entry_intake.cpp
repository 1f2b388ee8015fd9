/*
 * Looks up a login account's stock and past at intake and numbers its purchases. An account counts
 * as the same purchase line when tenant, game and login account all match. checkIntake only reads,
 * while recordCycle writes the cycle row that cycleOf later returns, so it must run once the new
 * account has its id.
 */
#include "inventory/entry_intake.h"

#include <algorithm>

#include "core/change.h"
#include "storage/sql.h"

namespace wb::inventory {

using storage::Sql;

IntakeCheck checkIntake(soci::session& sql, const std::string& tenantId, const std::string& gameId,
                        const std::string& loginAccount) {
    IntakeCheck out;
    out.active = activeAccountWith(sql, tenantId, gameId, loginAccount);
    // Sold or voided accounts form the history, at most the 50 with the highest numbers; deleted
    // ones are left out.
    out.history = storage::all(
        sql,
        Sql("SELECT id, number, status, account_status FROM game_accounts WHERE tenant_id = ").bind(tenantId)
            .text(" AND game_id = ").bind(gameId).text(" AND login_account = ").bind(loginAccount)
            .text(" AND deleted_at IS NULL AND (status = ").bind(std::string(flow::sold))
            .text(" OR account_status = ").bind(std::string(standing::voided))
            .text(") ORDER BY number_seq DESC LIMIT 50"),
        [](const storage::Row& r) {
            return EarlierAccount{r.text("id"), r.text("number"), r.text("status"), r.text("account_status")};
        });
    return out;
}

std::int64_t recordCycle(Change& c, const GameAccount& a) {
    const auto& tenantId = c.tenantId();
    // COALESCE turns no recorded cycles into 0, so a first purchase gets cycle 1.
    auto recorded = storage::scalar(c.sql, Sql("SELECT COALESCE(MAX(cycle), 0) FROM game_account_cycles WHERE tenant_id = ")
                                               .bind(tenantId).text(" AND game_id = ").bind(a.gameId)
                                               .text(" AND login_account = ").bind(a.loginAccount));
    // The new account is excluded by id, as it may already be stored. Deleted accounts are
    // counted, since they were purchases too.
    auto others = storage::scalar(c.sql, Sql("SELECT COUNT(*) FROM game_accounts WHERE tenant_id = ").bind(tenantId)
                                             .text(" AND game_id = ").bind(a.gameId)
                                             .text(" AND login_account = ").bind(a.loginAccount)
                                             .text(" AND id <> ").bind(a.id));
    // The larger value wins. Two older accounts without cycles give max(0, 2) + 1 = 3; a recorded
    // cycle 4 with three other accounts gives 5.
    auto cycle = std::max(recorded, others) + 1;
    storage::insert(c.sql, "game_account_cycles",
                    {{"tenant_id", tenantId},
                     {"account_id", a.id},
                     {"game_id", a.gameId},
                     {"login_account", a.loginAccount},
                     {"cycle", cycle},
                     {"created_at", c.now}});
    return cycle;
}

// Gives nothing for an account that has no cycle row, such as an older record.
std::optional<std::int64_t> cycleOf(soci::session& sql, const std::string& tenantId, const std::string& accountId) {
    return storage::one(sql,
                        Sql("SELECT cycle FROM game_account_cycles WHERE tenant_id = ").bind(tenantId)
                            .text(" AND account_id = ").bind(accountId),
                        [](const storage::Row& r) { return r.integer("cycle"); });
}

}  // namespace wb::inventory
