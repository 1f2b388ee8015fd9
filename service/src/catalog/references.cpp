/*
 * Keeps one row per catalogue record an account refers to, keyed by tenant, account, kind and ref,
 * and answers the in-use questions by looking for a kind and ref. Both write paths get their rows
 * from refsOf, and the questions must use the same kind words and the same typeRef form, or they
 * would find nothing. Replacing an account's rows takes several statements, so the caller's
 * transaction has to cover them.
 */
#include "catalog/references.h"

#include <set>

#include "storage/sql.h"

namespace wb::catalog {

namespace {

// A type code has meaning only within its game, so the game id is part of the ref: game g1 and
// code VIP give "g1/VIP".
std::string typeRef(const std::string& gameId, const std::string& code) { return gameId + "/" + code; }

bool referenced(soci::session& sql, const char* kind, const std::string& ref) {
    return storage::exists(
        sql, storage::Sql("SELECT 1 FROM catalog_account_refs WHERE kind = ").bind(kind).text(" AND ref = ").bind(ref));
}

// An account type without a game gives no row. Repeated attribute ids come out repeated:
// attributes a1, a1 give two equal pairs, which each caller must drop in its own way.
std::vector<std::pair<const char*, std::string>> refsOf(const AccountReferences& r) {
    std::vector<std::pair<const char*, std::string>> refs;
    if (!r.gameId.empty()) refs.emplace_back("game", r.gameId);
    if (!r.gameId.empty() && !r.accountType.empty()) refs.emplace_back("account-type", typeRef(r.gameId, r.accountType));
    if (!r.serverId.empty()) refs.emplace_back("server", r.serverId);
    for (const auto& id : r.attributeIds) refs.emplace_back("attribute", id);
    return refs;
}

}  // namespace

void forgetAccount(soci::session& sql, const std::string& tenantId, const std::string& accountId) {
    storage::exec(sql, storage::Sql("DELETE FROM catalog_account_refs WHERE tenant_id = ")
                           .bind(tenantId)
                           .text(" AND account_id = ")
                           .bind(accountId));
}

void recordNewAccounts(soci::session& sql, const std::string& tenantId,
                       const std::vector<std::pair<std::string, AccountReferences>>& accounts) {
    storage::Inserter rows(sql, "catalog_account_refs", {"tenant_id", "account_id", "kind", "ref"});
    for (const auto& [accountId, references] : accounts) {
        // Each pair once, as the table's key holds it (the single-account path leaves that to ON CONFLICT).
        std::set<std::pair<std::string, std::string>> held;
        for (const auto& [kind, ref] : refsOf(references))
            if (held.emplace(kind, ref).second) rows.add({tenantId, accountId, std::string(kind), ref});
    }
    rows.finish();
}

void recordAccount(soci::session& sql, const std::string& tenantId, const std::string& accountId,
                   const AccountReferences& r) {
    // Deleting first removes references the account no longer has; the inserts alone would only
    // add.
    forgetAccount(sql, tenantId, accountId);
    for (const auto& [kind, ref] : refsOf(r)) {
        storage::exec(sql, storage::Sql("INSERT INTO catalog_account_refs (tenant_id, account_id, kind, ref) VALUES (")
                               .bind(tenantId).text(", ").bind(accountId).text(", ").bind(kind).text(", ").bind(ref)
                               .text(") ON CONFLICT DO NOTHING"));
    }
}

bool gameInUse(soci::session& sql, const std::string& gameId) { return referenced(sql, "game", gameId); }
bool accountTypeInUse(soci::session& sql, const std::string& gameId, const std::string& code) {
    return referenced(sql, "account-type", typeRef(gameId, code));
}
bool serverInUse(soci::session& sql, const std::string& serverId) { return referenced(sql, "server", serverId); }
bool attributeInUse(soci::session& sql, const std::string& definitionId) {
    return referenced(sql, "attribute", definitionId);
}

}  // namespace wb::catalog
