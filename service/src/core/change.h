// Changes: the one way a handler writes. change() opens the write transaction for the caller, hands the
// repository code the caller's tenant, login and one clock reading, keeps record stamps and versions, and writes
// the operation-log entry in the same transaction, so a refused or rolled-back change leaves no entry. A unique
// violation becomes 409 with the message the change set for it.
//
//   return change(ctx, "新建游戏", [&](Change& c) {
//       c.onDuplicate("已有同名的游戏");
//       auto id = games::insert(c, input);   // storage::insert(c.sql, "games", c.created({...}))
//       c.target(id, input.name);            // "新建游戏「三角洲行动」"
//       return Reply(games::toJson(games::find(c.sql, id)));
//   });
//
// Secrets never enter the log: an entry holds who, where, which route and record, and the summary the code
// wrote, never a request body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/context.h"
#include "storage/sql.h"
#include "storage/storage.h"

namespace wb {

class Change {
public:
    Change(soci::session& sql, const RequestContext& ctx, std::int64_t now) : sql(sql), now(now), ctx_(ctx) {}

    soci::session& sql;
    const std::int64_t now;  // one reading of the clock for every stamp of the change

    const RequestContext& request() const { return ctx_; }
    // The caller's tenant ("" in the platform workspace or without a session) and login ("" without a session).
    const std::string& tenantId() const;
    const std::string& loginId() const;

    // The record the change is about and the name shown in the summary: "新建游戏「三角洲行动」".
    void target(std::string id, std::string_view name = {});
    // Replaces the summary (e.g. when one call may do one of several things).
    void summarise(std::string summary) { summary_ = std::move(summary); }
    void outcome(std::string outcome) { outcome_ = std::move(outcome); }
    // The message of the 409 when a unique constraint refuses the write.
    void onDuplicate(std::string message) { duplicate_ = std::move(message); }
    // For changes that turn out to change nothing worth logging (a repeated "mark read").
    void skipLog() { log_ = false; }

    // Stamp columns of a new record (version 1, created/updated at and by) and of an update (version + 1 is
    // written by bump()).
    storage::Columns created(storage::Columns columns) const;
    storage::Columns updated(storage::Columns columns) const;

    // UPDATE table SET columns + stamps WHERE id and scope (and not deleted); when expectedVersion is given the
    // stored version must equal it. 404 when the record is not there for this scope, 409 when the version is
    // stale. scopeColumn/scopeValue: "tenant_id" and the caller's tenant for tenant records.
    void updateRecord(std::string_view table, const std::string& id, const storage::Columns& columns,
                      std::optional<std::int64_t> expectedVersion = std::nullopt,
                      std::string_view scopeColumn = "tenant_id", std::optional<std::string> scopeValue = std::nullopt);
    // Marks the record deleted (deleted_at, updated stamps, version + 1); 404 when it is not there.
    void softDelete(std::string_view table, const std::string& id, std::string_view scopeColumn = "tenant_id",
                    std::optional<std::string> scopeValue = std::nullopt);

    // Used by change() itself.
    const std::string& summary() const { return summary_; }
    const std::string& targetId() const { return targetId_; }
    const std::string& outcomeText() const { return outcome_; }
    const std::string& duplicateMessage() const { return duplicate_; }
    bool logged() const { return log_; }
    void setSummary(std::string s) { summary_ = std::move(s); }

private:
    const RequestContext& ctx_;
    std::string summary_;
    std::string targetId_;
    std::string outcome_ = "成功";
    std::string duplicate_;
    bool log_ = true;
};

namespace changes {
// Writes the operation-log entry of a finished change (same transaction).
void writeLog(soci::session& sql, const Change& c);
// The current time, from one place so tests can reason about stamps.
std::int64_t now();
// Turns a database error from inside a change into the API error it stands for (unique violation → 409).
[[noreturn]] void rethrow(const std::exception& e, const std::string& duplicateMessage);
}  // namespace changes

// Runs f(Change&) in one write transaction together with its operation-log entry (and, when f returns a Reply
// to a request with an Idempotency-Key, the stored answer). Nothing of it stays when f throws.
template <class F>
auto change(RequestContext& ctx, std::string summary, F&& f) -> decltype(f(std::declval<Change&>())) {
    using Result = decltype(f(std::declval<Change&>()));
    std::string duplicate;
    try {
        return ctx.storage.write([&](soci::session& sql) -> Result {
            Change c(sql, ctx, changes::now());
            c.setSummary(std::move(summary));
            try {
                if constexpr (std::is_void_v<Result>) {
                    f(c);
                    if (c.logged()) changes::writeLog(sql, c);
                    // Handlers that change without returning answer 204 afterwards; storing that answer here too
                    // keeps the key taken should the process die before the handler returns. A handler that
                    // answers otherwise replaces it (the pipeline stores its real answer after).
                    if (ctx.storeAnswer) {
                        Reply none = Reply::noContent();
                        ctx.storeAnswer(sql, none);
                    }
                } else {
                    Result result = f(c);
                    if (c.logged()) changes::writeLog(sql, c);
                    if constexpr (std::is_same_v<Result, Reply>) {
                        if (ctx.storeAnswer) ctx.answerStored = ctx.storeAnswer(sql, result);
                    }
                    return result;
                }
            } catch (...) {
                duplicate = c.duplicateMessage();
                throw;
            }
        });
    } catch (const ApiError&) {
        throw;
    } catch (const std::exception& e) {
        changes::rethrow(e, duplicate);
    }
}

}  // namespace wb
