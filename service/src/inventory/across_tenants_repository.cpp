/*
 * Lists, searches and resets accounts outside the bounds of a single tenant. The list and the
 * quick search both take a subquery of tenant ids from the caller and add it to their conditions,
 * since nothing else here narrows them by tenant. The reset writes straight to the account's row
 * under the account's own tenant and then adds history rows for the two statuses, comparing the
 * values read earlier with the new ones.
 */
#include "inventory/across_tenants_repository.h"

#include <algorithm>

#include "core/change.h"
#include "inventory/accounts_repository.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::inventory {

using storage::Sql;

namespace {

// An absent or empty status adds no condition. Other values must be in acrossTenantsStatuses(), so
// a misspelt one is refused instead of giving an empty list.
list::Filter statusFilter() {
    return list::custom({"status"}, [](const input::Object& q, storage::Dialect, Sql& where) {
        auto v = q["status"];
        if (!v.given()) return;
        auto status = v.text({.label = "状态", .maxChars = 10, .allowEmpty = true});
        if (status.empty()) return;
        const auto& allowed = acrossTenantsStatuses();
        if (std::find(allowed.begin(), allowed.end(), status) == allowed.end())
            v.fail("状态只能是待上架、已上架、出售中、已售出");
        where.text(" AND a.status = ").bind(status);
    });
}

// The row carries the account's tenant, not that of the Change, because the operator runs this
// from outside the tenant and the history has to appear with the account. Equal values leave no
// row.
void logStatusChange(Change& c, const GameAccount& a, const char* field, const std::string& before,
                     std::string_view after) {
    if (before == after) return;
    storage::insert(c.sql, "game_account_changes",
                    {{"id", tools::newId()},
                     {"tenant_id", a.tenantId},
                     {"account_id", a.id},
                     {"field", std::string(field)},
                     {"before_value", before},
                     {"after_value", std::string(after)},
                     {"source", std::string("platform")},
                     {"reason", std::string("平台复位")},
                     {"operator_id", c.loginId()},
                     {"created_at", c.now}});
}

}  // namespace

const std::vector<std::string>& acrossTenantsStatuses() {
    static const std::vector<std::string> v = {std::string(flow::unlisted), std::string(flow::listed),
                                               std::string(flow::selling), std::string(flow::sold)};
    return v;
}

// Sorting by number uses the numeric sequence, so 10 follows 9, which text order would reverse.
// The id breaks ties between accounts changed in the same millisecond, so paging neither repeats
// nor skips them.
const list::Declaration& acrossTenantsList() {
    static const list::Declaration d{
        .columns = accountColumns(),
        .from = "game_accounts a",
        .platformWide = true,  // narrowed to the callers' tenants below
        .softDelete = "a.deleted_at",
        .filters = {list::text("keyword", {"a.number", "a.login_account"}, "搜索账号"),
                    list::equals("tenantId", "a.tenant_id", "租户"), list::equals("gameId", "a.game_id", "游戏"),
                    statusFilter()},
        .sorts = {{"updatedAt", "a.updated_at"}, {"number", "a.number_seq"}},
        .defaultSort = "updatedAt",
        .tieBreaker = "a.id",
        .defaultPageSize = 20,
        .maxPageSize = 100,
    };
    return d;
}

// The tenant condition goes onto a copy, which leaves the caller's request as it was. It is joined
// before list::run, so the page is taken from the narrowed set.
list::Page<GameAccount> accountsAcrossTenants(soci::session& sql, const list::Request& request, const Sql& tenantIds) {
    auto ofTenants = request;
    ofTenants.where.text(" AND a.tenant_id IN (").append(tenantIds).text(")");
    return list::run(sql, acrossTenantsList(), ofTenants, {}, accountFromRow);
}

void searchAcrossTenants(soci::session& sql, const Sql& tenantIds, const SearchQuery& q, SearchGroup& group,
                         const std::function<void(const GameAccount&)>& each) {
    // This statement is built by hand and gets nothing from the list declaration, so it has to
    // exclude deleted accounts and name the tenants itself.
    Sql from(" FROM game_accounts a WHERE a.deleted_at IS NULL AND a.tenant_id IN (");
    from.append(tenantIds).text(")");
    from.append(quick_search::everyTermIn(storage::dialectOf(sql), {"a.number", "a.login_account"}, q.terms));
    quick_search::fill(sql, group, accountColumns(), from, {"a.number", "a.login_account"}, "a.updated_at DESC, a.id", q,
                       [&](const storage::Row& r) { each(accountFromRow(r)); });
}

void resetTestAccount(Change& c, const GameAccount& a) {
    // The tenant column and value are passed explicitly so that the update reaches the account's
    // tenant from the operator's change.
    c.updateRecord("game_accounts", a.id,
                   {{"status", std::string(flow::unlisted)},
                    {"account_status", std::string(standing::normal)},
                    {"problem_reason", std::string()},
                    {"void_reason", std::string()},
                    {"void_source", std::string()},
                    {"listed_at", storage::Null{}},
                    {"sale_listing_id", std::string()},
                    {"recovery_status", storage::Null{}}},
                   std::nullopt, "tenant_id", a.tenantId);
    // `a` still holds the values from before the update. An account that was already 正常 but listed
    // gets one row, for status only.
    logStatusChange(c, a, "status", a.status, flow::unlisted);
    logStatusChange(c, a, "accountStatus", a.accountStatus, standing::normal);
}

}  // namespace wb::inventory
