/*
 * Carries out the record writes and the log entry that change() wraps in one transaction.
 * updateRecord is the core: it reads the current version, compares it with the caller's, and
 * updates only while that version still stands; softDelete goes through it too. Meanwhile target
 * and the other setters gather on the Change what writeLog stores once the handler has finished.
 */
#include "core/change.h"

#include <soci/soci.h>

#include "core/router.h"
#include "tools/crypto.h"

namespace wb {

namespace {
// A lasting object, because the accessors below return references and a temporary would dangle.
const std::string kNobody;
}

const std::string& Change::tenantId() const { return ctx_.principal ? ctx_.principal->tenantId : kNobody; }
const std::string& Change::loginId() const { return ctx_.principal ? ctx_.principal->loginId : kNobody; }

// Appends to the summary, so a later summarise() would drop the name and a second call would add
// another.
void Change::target(std::string id, std::string_view name) {
    targetId_ = std::move(id);
    if (!name.empty()) summary_ += "「" + std::string(name) + "」";
}

// Appends without looking for duplicates, so the given columns must not already hold a stamp.
storage::Columns Change::created(storage::Columns columns) const {
    columns.emplace_back("version", std::int64_t{1});
    columns.emplace_back("created_at", now);
    columns.emplace_back("updated_at", now);
    columns.emplace_back("created_by", loginId());
    columns.emplace_back("updated_by", loginId());
    return columns;
}

// Leaves the version out; updateRecord adds it.
storage::Columns Change::updated(storage::Columns columns) const {
    columns.emplace_back("updated_at", now);
    columns.emplace_back("updated_by", loginId());
    return columns;
}

void Change::updateRecord(std::string_view table, const std::string& id, const storage::Columns& columns,
                          std::optional<std::int64_t> expectedVersion, std::string_view scopeColumn,
                          std::optional<std::string> scopeValue) {
    auto scope = scopeValue.value_or(tenantId());
    storage::Sql where("id = ");
    where.bind(id);
    // An empty scopeColumn leaves the id alone to select the record. Table and column names enter
    // the SQL as text, so they must come from code and never from a request.
    if (!scopeColumn.empty()) where.text(" AND ").text(scopeColumn).text(" = ").bind(scope);
    storage::Sql found("SELECT version FROM ");
    found.text(table).text(" WHERE ").append(where).text(" AND deleted_at IS NULL");
    auto version = storage::one(sql, found, [](const storage::Row& r) { return r.integer("version"); });
    // A record of another scope or one already deleted looks the same as a missing one.
    if (!version) throw ApiError(codes::notFound);
    if (expectedVersion && *version != *expectedVersion) throw ApiError(codes::staleVersion);
    auto set = updated(columns);
    // Covers the gap between the SELECT and the UPDATE. With version 4 read, the update writes 5
    // where the version is still 4; if another change got there first, no row matches and the
    // caller gets staleVersion. Soft deletion raises the version as well, so it is caught too.
    storage::Sql guarded = where;
    guarded.text(" AND version = ").bind(*version);
    // version + 1 is written as a value: both databases accept it, and the guard above makes it exact.
    set.emplace_back("version", *version + 1);
    if (storage::update(sql, table, set, guarded) != 1) throw ApiError(codes::staleVersion);
}

void Change::softDelete(std::string_view table, const std::string& id, std::string_view scopeColumn,
                        std::optional<std::string> scopeValue) {
    // Without an expected version it deletes whatever version is current; a repeated call finds no
    // row and throws notFound.
    updateRecord(table, id, {{"deleted_at", now}}, std::nullopt, scopeColumn, std::move(scopeValue));
}

namespace changes {

std::int64_t now() { return tools::nowMillis(); }

void writeLog(soci::session& sql, const Change& c) {
    const auto& ctx = c.request();
    // Null for a request without a principal, which is logged with empty names and the workspace
    // "public".
    const auto* who = ctx.principal.get();
    storage::insert(sql, "operation_logs",
                    {{"id", tools::newId()},
                     {"at", c.now},
                     {"login_id", who ? who->loginId : std::string()},
                     {"login_name", who ? (who->displayName.empty() ? who->username : who->displayName) : std::string()},
                     {"workspace", who ? who->workspace : std::string("public")},
                     {"tenant_id", who ? who->tenantId : std::string()},
                     {"method", ctx.request.method},
                     {"route", ctx.route ? ctx.route->pattern : std::string()},
                     {"target_id", c.targetId()},
                     {"summary", c.summary()},
                     {"request_id", ctx.requestId},
                     {"outcome", c.outcomeText()}});
}

void rethrow(const std::exception& e, const std::string& duplicateMessage) {
    if (storage::isUniqueViolation(e)) throw ApiError(codes::duplicate, duplicateMessage);
    // Rethrows the exception being handled with its type intact, so this function may only be
    // called from within a catch block.
    throw;
}

}  // namespace changes

}  // namespace wb
