/*
 * Work items live in the agent_work table, and the Hub keeps the registered kinds and the waiting
 * polls in memory. An item enters through enqueue as queued, is leased by claim or claimItem, and
 * ends in finish or drop; release puts it back to queued with its attempts kept. Both claim paths
 * go through lease(), which decides about expiry, attempts and the kind's own onClaim. Queue
 * functions use the caller's session and never wake polls themselves, so whoever queues work calls
 * Hub::notify after the commit. Polls read generation(), look into the table, then call wait(), in
 * that order.
 */
#include "agents/work_queue.h"

#include <soci/soci.h>

#include "core/change.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::agents {

using json = nlohmann::json;
using storage::Row;
using storage::Sql;

// --- hub ---------------------------------------------------------------------------------------------------------

void Hub::addKind(WorkKind kind) {
    // The name is copied first because kind is moved from in the next statement. Adding a name
    // again replaces the earlier kind. kinds_ is not guarded by mutex_, so kinds have to be added
    // before other threads look them up.
    auto name = kind.name;
    kinds_[name] = std::move(kind);
}

// Null for a name nobody registered, which callers must handle. The pointer stays valid when other
// kinds are added, since map entries do not move.
const WorkKind* Hub::kind(const std::string& name) const {
    auto it = kinds_.find(name);
    return it == kinds_.end() ? nullptr : &it->second;
}

std::vector<std::string> Hub::announcedKinds() const {
    std::vector<std::string> out;
    for (const auto& [name, k] : kinds_)
        if (k.announced) out.push_back(name);
    return out;
}

// A workspace without an entry reads as 0, the same value wait() gives a fresh entry, so a first
// poll matches without creating anything here.
std::uint64_t Hub::generation(const std::string& tenantId) const {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(tenantId);
    return it == waiting_.end() ? 0 : it->second.generation;
}

// Comparing the generation and storing the wake happen under one lock, the one notify() counts up
// under, so no notification slips between them. A poll that read 4 registers while the count is
// still 4; if notify() has made it 5, the poll is woken at once instead.
std::function<void()> Hub::wait(const std::string& tenantId, std::uint64_t seen, std::function<void()> wake) {
    std::uint64_t id;
    {
        std::lock_guard lock(mutex_);
        auto& w = waiting_[tenantId];
        if (w.generation == seen) {
            id = ++nextWait_;
            w.wakes.emplace(id, std::move(wake));
            // Withdrawing after notify() took the wake is harmless: the id is simply not there.
            // That wake may still run afterwards, though. The function captures this, so the hub
            // must outlive it.
            return [this, tenantId, id] {
                std::lock_guard inner(mutex_);
                auto it = waiting_.find(tenantId);
                if (it != waiting_.end()) it->second.wakes.erase(id);
            };
        }
    }
    // Work came in between the poll's look into the queue and now.
    wake();
    // Nothing was registered, so there is nothing to withdraw.
    return [] {};
}

// Counts up even when no poll waits, because one may have read the generation and not registered
// yet. The wakes run after the lock is released: one that called back into the hub would otherwise
// lock mutex_ twice.
void Hub::notify(const std::string& tenantId) {
    std::map<std::uint64_t, std::function<void()>> wakes;
    {
        std::lock_guard lock(mutex_);
        auto& w = waiting_[tenantId];
        ++w.generation;
        // Taking the whole map means a registration fires at most once; a poll that wants to go on
        // waiting registers again.
        wakes.swap(w.wakes);
    }
    for (auto& [id, wake] : wakes) wake();
}

// --- queue -------------------------------------------------------------------------------------------------------

namespace {

// The columns fromRow reads by name; a field added there must be selected here too.
const char* kColumns =
    "id, tenant_id, agent_id, kind, subject_id, payload, status, attempts, max_attempts, available_at, expires_at, "
    "leased_by, lease_until, created_at";

WorkItem fromRow(const Row& r) {
    WorkItem w;
    w.id = r.text("id");
    w.tenantId = r.text("tenant_id");
    w.agentId = r.optionalText("agent_id");
    w.kind = r.text("kind");
    w.subjectId = r.text("subject_id");
    // Parsing without exceptions: text that is not JSON, or not an object, becomes {}, so one bad
    // row does not stop a whole claim or upkeep run.
    auto payload = json::parse(r.text("payload"), nullptr, false);
    w.payload = payload.is_object() ? payload : json::object();
    w.status = r.text("status");
    w.attempts = static_cast<int>(r.integer("attempts"));
    w.maxAttempts = static_cast<int>(r.integer("max_attempts"));
    w.availableAt = r.integer("available_at");
    w.expiresAt = r.optionalInteger("expires_at");
    w.leasedBy = r.optionalText("leased_by");
    w.leaseUntil = r.optionalInteger("lease_until");
    w.createdAt = r.integer("created_at");
    return w;
}

// Decides about the FOR UPDATE clauses, which SQLite does not understand.
bool postgres(soci::session& sql) { return storage::dialectOf(sql) == storage::Dialect::Postgres; }

// Items the machine may take now: its workspace's, for any machine or for it, due, and either queued or with a
// lease that ran out.
Sql takeable(const Agent& agent, std::int64_t now) {
    // A lease ending exactly now counts as run out. Expired and exhausted items are not filtered
    // out here; lease() drops them when they are claimed.
    Sql w(" WHERE tenant_id = ");
    w.bind(agent.tenantId)
        .text(" AND (agent_id IS NULL OR agent_id = ")
        .bind(agent.id)
        .text(") AND available_at <= ")
        .bind(now)
        .text(" AND (status = 'queued' OR (status = 'leased' AND lease_until <= ")
        .bind(now)
        .text("))");
    return w;
}

// Ends an item for good; putting it back is release()'s part. Setting finished_at lets
// purgeFinished remove it later, and since the status is no longer leased, a late report from its
// former holder is refused. onDrop runs after the update, on the same session.
void drop(soci::session& sql, const Hub& hub, const WorkItem& item, DropReason reason, std::int64_t now) {
    const char* status = reason == DropReason::Expired ? "expired" : reason == DropReason::Exhausted ? "failed" : "cancelled";
    storage::Columns set = {{"status", std::string(status)}, {"finished_at", now}, {"lease_until", storage::Null{}}};
    if (reason == DropReason::Exhausted) set.emplace_back("error", std::string("登录机多次领取后未回报结果"));
    if (reason == DropReason::Expired) set.emplace_back("error", std::string("等待登录机超时"));
    storage::update(sql, "agent_work", set, Sql("id = ").bind(item.id));
    if (const auto* k = hub.kind(item.kind); k && k->onDrop) k->onDrop(sql, item, reason, now);
}

// attempts stays as it is, so an item that keeps losing its machine still reaches its limit.
// available_at is untouched too, so the item can be taken again at once.
void release(soci::session& sql, const Hub& hub, const WorkItem& item, std::int64_t now) {
    storage::update(sql, "agent_work", {{"status", std::string("queued")}, {"leased_by", storage::Null{}}, {"lease_until", storage::Null{}}},
                    Sql("id = ").bind(item.id));
    if (const auto* k = hub.kind(item.kind); k && k->onDrop) k->onDrop(sql, item, DropReason::Released, now);
}

// A kind that is not registered gets a lease of one minute.
std::int64_t leaseOf(const Hub& hub, const std::string& kind) {
    const auto* k = hub.kind(kind);
    return k ? static_cast<std::int64_t>(k->lease.count()) : 60'000;
}

// Leases one row the caller has locked; false when it was given up or cancelled instead.
bool lease(Change& c, const Hub& hub, const Agent& agent, WorkItem& item, std::vector<std::string>& notes) {
    // Expiry is checked before attempts, so an item that is both ends as expired, and neither
    // reaches onClaim.
    if (item.expiresAt && *item.expiresAt <= c.now) {
        drop(c.sql, hub, item, DropReason::Expired, c.now);
        return false;
    }
    // With maxAttempts 3, items at 0, 1 and 2 pass and become 1, 2 and 3; the next claim finds 3
    // and gives the item up.
    if (item.attempts >= item.maxAttempts) {
        drop(c.sql, hub, item, DropReason::Exhausted, c.now);
        return false;
    }
    const auto* k = hub.kind(item.kind);
    // onClaim may change the payload in place. The update below does not write the payload, so
    // additions reach the machine but not the table, and a later lease starts from the stored
    // payload again.
    if (k && k->onClaim) {
        auto decision = k->onClaim(c, item, agent, item.payload);
        if (!decision.deliver) {
            drop(c.sql, hub, item, DropReason::Cancelled, c.now);
            return false;
        }
        if (!decision.logNote.empty()) notes.push_back(decision.logNote);
    }
    // Counted when leased rather than when reported, so a machine that vanishes has used up an
    // attempt.
    item.attempts += 1;
    item.status = "leased";
    item.leasedBy = agent.id;
    item.leaseUntil = c.now + leaseOf(hub, item.kind);
    storage::update(c.sql, "agent_work",
                    {{"status", std::string("leased")},
                     {"leased_by", agent.id},
                     {"lease_until", *item.leaseUntil},
                     {"attempts", static_cast<std::int64_t>(item.attempts)}},
                    Sql("id = ").bind(item.id));
    // Keeps the time of the first delivery; later leases of the same item leave it alone.
    storage::exec(c.sql, Sql("UPDATE agent_work SET delivered_at = ").bind(c.now).text(" WHERE id = ").bind(item.id)
                             .text(" AND delivered_at IS NULL"));
    return true;
}

// Only claims that produced a note are logged, so routine deliveries do not fill the operation
// log.
void logNotes(Change& c, const Agent& agent, const std::vector<std::string>& notes) {
    if (notes.empty()) {
        c.skipLog();
        return;
    }
    std::string summary = "向登录机「" + agent.deviceName + "」下发";
    for (std::size_t i = 0; i < notes.size(); ++i) summary += (i ? "；" : "") + notes[i];
    c.summarise(summary);
}

}  // namespace

// For single work the open item is returned as it is: the new payload, times and attempt limit are
// not applied to it. An item bound to a machine and one for any machine do not count as the same.
std::string enqueue(soci::session& sql, const NewWork& w, std::int64_t now) {
    if (w.single) {
        Sql open("SELECT id FROM agent_work WHERE tenant_id = ");
        open.bind(w.tenantId).text(" AND kind = ").bind(w.kind).text(" AND subject_id = ").bind(w.subjectId);
        if (w.agentId) open.text(" AND agent_id = ").bind(*w.agentId);
        else open.text(" AND agent_id IS NULL");
        open.text(" AND status IN ('queued', 'leased') ORDER BY created_at LIMIT 1");
        if (auto id = storage::one(sql, open, [](const Row& r) { return r.text("id"); })) return *id;
    }
    auto id = tools::newId();
    storage::insert(sql, "agent_work",
                    {{"id", id},
                     {"tenant_id", w.tenantId},
                     {"agent_id", storage::optionalValue(w.agentId)},
                     {"kind", w.kind},
                     {"subject_id", w.subjectId},
                     {"payload", w.payload.dump()},
                     {"status", std::string("queued")},
                     {"attempts", std::int64_t{0}},
                     {"max_attempts", static_cast<std::int64_t>(w.maxAttempts)},
                     {"available_at", w.availableAt.value_or(now)},
                     {"expires_at", storage::optionalValue(w.expiresAt)},
                     {"created_by", w.createdBy},
                     {"created_at", now}});
    return id;
}

// An id from another workspace gives nothing, just like an unknown one.
std::optional<WorkItem> find(soci::session& sql, const std::string& tenantId, const std::string& id) {
    return storage::one(sql, Sql("SELECT ").text(kColumns).text(" FROM agent_work WHERE tenant_id = ").bind(tenantId)
                                 .text(" AND id = ").bind(id), fromRow);
}

// The id breaks ties between items created in the same millisecond, which keeps the order stable.
std::vector<WorkItem> openFor(soci::session& sql, const std::string& tenantId, const std::string& kind,
                              const std::string& subjectId) {
    Sql q("SELECT ");
    q.text(kColumns).text(" FROM agent_work WHERE tenant_id = ").bind(tenantId).text(" AND subject_id = ").bind(subjectId);
    if (!kind.empty()) q.text(" AND kind = ").bind(kind);
    q.text(" AND status IN ('queued', 'leased') ORDER BY created_at, id");
    return storage::all(sql, q, fromRow);
}

// Shares its condition with claim(). True does not promise a delivery, as lease() may still drop
// what is found.
bool hasWork(soci::session& sql, const Agent& agent, std::int64_t now) {
    return storage::exists(sql, Sql("SELECT 1 FROM agent_work").append(takeable(agent, now)).text(" LIMIT 1"));
}

// Dropped rows count towards max: with max 10 and two expired items among the ten rows, eight are
// returned, and further items wait for the next claim.
std::vector<WorkItem> claim(Change& c, const Hub& hub, const Agent& agent, int max) {
    Sql q("SELECT ");
    q.text(kColumns).text(" FROM agent_work").append(takeable(agent, c.now)).text(" ORDER BY created_at, id LIMIT ");
    q.bind(static_cast<std::int64_t>(max));
    // Rows another process is leasing right now are skipped, not waited for: they are that process's.
    if (postgres(c.sql)) q.text(" FOR UPDATE SKIP LOCKED");
    auto rows = storage::all(c.sql, q, fromRow);
    std::vector<WorkItem> out;
    std::vector<std::string> notes;
    for (auto& item : rows)
        if (lease(c, hub, agent, item, notes)) out.push_back(std::move(item));
    logNotes(c, agent, notes);
    return out;
}

// Unlike claim(), this waits for a row locked elsewhere and ignores available_at, so an item can
// be taken before it is due. The caller's item is overwritten with the stored row as soon as that
// is found, even when the result is false.
bool claimItem(Change& c, const Hub& hub, const Agent& agent, WorkItem& item) {
    Sql q("SELECT ");
    q.text(kColumns).text(" FROM agent_work WHERE id = ").bind(item.id).text(" AND tenant_id = ").bind(agent.tenantId);
    if (postgres(c.sql)) q.text(" FOR UPDATE");
    auto locked = storage::one(c.sql, q, fromRow);
    if (!locked) return false;
    item = *locked;
    // Open means queued, already leased to this machine, or leased to another whose lease has run
    // out.
    bool open = item.status == "queued" ||
                (item.status == "leased" && (item.leasedBy == agent.id || (item.leaseUntil && *item.leaseUntil <= c.now)));
    if (!open || (item.agentId && *item.agentId != agent.id)) return false;
    // A machine taking over its own lease does not spend another attempt.
    if (item.status == "leased" && item.leasedBy == agent.id && item.attempts > 0) item.attempts -= 1;
    std::vector<std::string> notes;
    // On its own lease at 3 of 3 attempts, the count was lowered to 2, which passes the limit in
    // lease() and goes back to 3.
    bool leased = lease(c, hub, agent, item, notes);
    logNotes(c, agent, notes);
    return leased;
}

// The caller must have checked that the machine holds the item. onResult runs while the row is
// still leased, and if it throws, the row is not marked finished. A failed outcome is final; it is
// not queued again.
void finish(Change& c, const Hub& hub, const WorkItem& item, const Agent& agent, const Outcome& outcome) {
    if (const auto* k = hub.kind(item.kind); k && k->onResult) k->onResult(c, item, agent, outcome);
    storage::update(c.sql, "agent_work",
                    {{"status", std::string(outcome.ok ? "done" : "failed")},
                     {"result", outcome.result.dump()},
                     {"error", outcome.error},
                     {"lease_until", storage::Null{}},
                     {"finished_at", c.now}},
                    Sql("id = ").bind(item.id));
}

// The lease is counted from now, not from its old end: with 60 seconds, a report at second 40
// moves the end from 60 to 100. The stored progress is replaced, not merged.
std::int64_t extend(soci::session& sql, const Hub& hub, const WorkItem& item, const json& progress, std::int64_t now) {
    auto until = now + leaseOf(hub, item.kind);
    storage::update(sql, "agent_work", {{"lease_until", until}, {"progress", progress.dump()}}, Sql("id = ").bind(item.id));
    return until;
}

// Leased items are cancelled as well, so a machine still working on one has its next report
// refused.
int cancelFor(soci::session& sql, const Hub& hub, const std::string& tenantId, const std::string& kind,
              const std::string& subjectId, std::int64_t now) {
    auto items = openFor(sql, tenantId, kind, subjectId);
    for (const auto& item : items) drop(sql, hub, item, DropReason::Cancelled, now);
    return static_cast<int>(items.size());
}

// Finds earlier leases because a machine registering again under its device name keeps its id.
// Leases that have not run out are released too.
void releaseHeldBy(soci::session& sql, const Hub& hub, const Agent& agent, std::int64_t now) {
    auto held = storage::all(sql, Sql("SELECT ").text(kColumns).text(" FROM agent_work WHERE tenant_id = ")
                                      .bind(agent.tenantId).text(" AND status = 'leased' AND leased_by = ").bind(agent.id),
                             fromRow);
    for (const auto& item : held) release(sql, hub, item, now);
}

// Covers all workspaces, oldest items first. A result equal to limit means more may be left.
int upkeep(soci::session& sql, const Hub& hub, std::int64_t now, int limit) {
    Sql q("SELECT ");
    q.text(kColumns)
        .text(" FROM agent_work WHERE (status IN ('queued', 'leased') AND expires_at IS NOT NULL AND expires_at <= ")
        .bind(now)
        .text(") OR (status = 'leased' AND lease_until <= ")
        .bind(now)
        .text(") ORDER BY created_at LIMIT ")
        .bind(static_cast<std::int64_t>(limit));
    if (postgres(sql)) q.text(" FOR UPDATE SKIP LOCKED");
    auto items = storage::all(sql, q, fromRow);
    for (const auto& item : items) {
        // An item past expires_at ends even under a running lease. Otherwise the lease has run
        // out: at 3 of 3 attempts the item fails, at 1 of 3 it is queued again.
        if (item.expiresAt && *item.expiresAt <= now) drop(sql, hub, item, DropReason::Expired, now);
        else if (item.attempts >= item.maxAttempts) drop(sql, hub, item, DropReason::Exhausted, now);
        else release(sql, hub, item, now);
    }
    return static_cast<int>(items.size());
}

// Open items have no finished_at, so they are kept however old they are.
long long purgeFinished(soci::session& sql, std::int64_t before) {
    return storage::exec(sql, Sql("DELETE FROM agent_work WHERE finished_at IS NOT NULL AND finished_at < ").bind(before));
}

// An item under a running lease does not count, but one whose lease ran out does, even before
// upkeep returns it. Items not yet due count as well. Without announced kinds the IN list would be
// empty, hence the early return.
bool waiting(soci::session& sql, const Hub& hub, const std::string& tenantId, std::int64_t now) {
    auto kinds = hub.announcedKinds();
    if (kinds.empty()) return false;
    return storage::exists(sql, Sql("SELECT 1 FROM agent_work WHERE tenant_id = ")
                                    .bind(tenantId)
                                    .text(" AND status IN ('queued', 'leased') AND kind IN ")
                                    .bindList(kinds)
                                    .text(" AND (expires_at IS NULL OR expires_at > ")
                                    .bind(now)
                                    .text(") AND (status = 'queued' OR lease_until <= ")
                                    .bind(now)
                                    .text(") LIMIT 1"));
}

// After a claim, attempt already includes the current lease, so a first delivery shows 1.
json toJson(const WorkItem& item) {
    return {{"id", item.id},
            {"kind", item.kind},
            {"subjectId", item.subjectId},
            {"payload", item.payload},
            {"attempt", item.attempts},
            {"leaseUntil", item.leaseUntil ? json(tools::isoTime(*item.leaseUntil)) : json(nullptr)},
            {"createdAt", tools::isoTime(item.createdAt)}};
}

}  // namespace wb::agents
