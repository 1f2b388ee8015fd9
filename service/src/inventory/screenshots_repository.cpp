/*
 * Changes, finds and counts an account's screenshots. Removal by a user and reordering touch only
 * live rows, those neither superseded nor deleted, through the shared condition in live(). The
 * writes do not lock by themselves: a caller that must keep them from overlapping calls
 * lockAccount first in the same change.
 */
#include "inventory/screenshots_repository.h"

#include "core/change.h"
#include "storage/storage.h"

namespace wb::inventory {

using storage::Sql;

namespace {

// The condition of the account's live screenshots (without WHERE).
Sql live(const std::string& tenantId, const std::string& accountId) {
    // The tenant is part of the condition, so an id from another tenant matches nothing. Callers
    // append further AND terms to the returned statement.
    Sql s("tenant_id = ");
    s.bind(tenantId).text(" AND account_id = ").bind(accountId).text(" AND superseded_at IS NULL AND deleted_at IS NULL");
    return s;
}

}  // namespace

void lockAccount(Change& c, const std::string& accountId) {
    // SQLite runs one writer at a time, so only PostgreSQL needs the row lock.
    auto q = Sql("SELECT id FROM game_accounts WHERE tenant_id = ");
    q.bind(c.tenantId()).text(" AND id = ").bind(accountId).text(" AND deleted_at IS NULL");
    // Appended last because FOR UPDATE has to follow the WHERE clause.
    if (storage::dialectOf(c.sql) == storage::Dialect::Postgres) q.text(" FOR UPDATE");
    // The locking query doubles as the existence check: no row means the account is gone or
    // belongs to another tenant.
    if (!storage::one(c.sql, q, [](const storage::Row& r) { return r.text("id"); })) throw ApiError(codes::notFound, "账号不存在或已被删除");
}

std::optional<Screenshot> findScreenshot(soci::session& sql, const std::string& tenantId, const std::string& accountId,
                                         const std::string& screenshotId) {
    // Searches the result of screenshotsOf instead of running a query of its own, so both agree on
    // which screenshots an account has.
    for (auto& s : screenshotsOf(sql, tenantId, accountId))
        if (s.id == screenshotId) return s;
    return std::nullopt;
}

void deleteScreenshot(Change& c, const std::string& accountId, const std::string& screenshotId) {
    auto where = live(c.tenantId(), accountId);
    where.text(" AND id = ").bind(screenshotId);
    // The row is only marked. Deleting it again matches no live row and ends in 404, which keeps
    // the first deletion time. The other positions do not close up: 0, 1, 2 without 1 stays 0, 2.
    if (storage::update(c.sql, "game_account_screenshots", {{"deleted_at", c.now}}, where) == 0)
        throw ApiError(codes::notFound, "截图不存在或已被删除");
}

void reorderScreenshots(Change& c, const std::string& accountId, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Built anew for each id because the id becomes part of the statement. For the ids b, a
        // the rows get b = 0 and a = 1; an id without a live row changes nothing and raises no
        // error.
        auto where = live(c.tenantId(), accountId);
        where.text(" AND id = ").bind(ids[i]);
        storage::update(c.sql, "game_account_screenshots", {{"sort_order", static_cast<std::int64_t>(i)}}, where);
    }
}

std::map<std::string, std::int64_t> countProfileScreenshots(soci::session& sql, const std::string& tenantId,
                                                            const std::vector<std::string>& accountIds) {
    std::map<std::string, std::int64_t> out;
    // Returns before an IN with an empty list would be built.
    if (accountIds.empty()) return out;
    storage::each(sql,
                  Sql("SELECT account_id, COUNT(*) AS n FROM game_account_screenshots WHERE tenant_id = ")
                      .bind(tenantId)
                      .text(" AND account_id IN ")
                      .bindList(accountIds)
                      .text(" AND purpose = 'platform_profile' AND superseded_at IS NULL AND deleted_at IS NULL")
                      .text(" GROUP BY account_id"),
                  [&](const storage::Row& r) { out[r.text("account_id")] = r.integer("n"); });
    return out;
}

std::int64_t removeProfileScreenshots(soci::session& sql, const std::string& tenantId, const std::string& accountId) {
    // Deletes the rows for good, unlike deleteScreenshot, and leaves out the live condition so
    // that superseded and marked rows go as well.
    return static_cast<std::int64_t>(storage::exec(sql, Sql("DELETE FROM game_account_screenshots WHERE tenant_id = ")
                                                            .bind(tenantId)
                                                            .text(" AND account_id = ")
                                                            .bind(accountId)
                                                            .text(" AND purpose = 'platform_profile'")));
}

}  // namespace wb::inventory
