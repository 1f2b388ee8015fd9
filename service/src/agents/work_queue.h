// The queue of work for login machines, kept in the database. Features queue items of their own kinds (show the
// window, log a store in, later platform tasks); a machine of the item's workspace leases it with its work poll,
// reports progress (which extends the lease) and its result. A lease that runs out without a result puts the item
// back in the queue, so work of a machine that disappears goes to the next one. Claims lock the rows they take
// (FOR UPDATE SKIP LOCKED on PostgreSQL, the write lock on SQLite), so with several service processes an item goes
// to one machine once.
//
// The hub is the in-process side: the kinds and what they do on claim, result and loss, and the work polls that
// wait. A feature that queued work calls notify() after its change committed, so a waiting poll of this process
// answers at once; polls held by other processes find the item at their next look into the queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "agents/agents.h"

namespace wb {
class Change;
}

namespace wb::agents {

struct WorkItem {
    std::string id;
    std::string tenantId;
    std::optional<std::string> agentId;  // only this machine may take it
    std::string kind;
    std::string subjectId;
    nlohmann::json payload = nlohmann::json::object();
    std::string status;  // queued, leased, done, failed, cancelled, expired
    int attempts = 0;
    int maxAttempts = 3;
    std::int64_t availableAt = 0;
    std::optional<std::int64_t> expiresAt;
    std::optional<std::string> leasedBy;
    std::optional<std::int64_t> leaseUntil;
    std::int64_t createdAt = 0;
};

struct NewWork {
    std::string tenantId;
    std::string kind;
    std::optional<std::string> agentId;
    std::string subjectId;
    nlohmann::json payload = nlohmann::json::object();
    std::optional<std::int64_t> availableAt;  // not before (default: now)
    std::optional<std::int64_t> expiresAt;    // given up when no machine took it by then
    int maxAttempts = 3;
    std::string createdBy;
    // At most one open item of this kind for the subject (and machine): queuing another returns the open one.
    bool single = false;
};

// A machine's answer to an item.
struct Outcome {
    bool ok = false;
    nlohmann::json result = nlohmann::json::object();
    std::string error;
};

enum class DropReason {
    Released,   // the lease ran out or the machine restarted: back in the queue
    Expired,    // nobody took it in time
    Exhausted,  // leased too often without a result
    Cancelled,  // its subject went away
};

struct ClaimDecision {
    bool deliver = true;  // false: the item is cancelled instead (its subject is gone or stopped)
    std::string logNote;  // what the operation log must say the machine received (credentials)
};

struct WorkKind {
    std::string name;
    std::string label;  // in operation-log summaries: "店铺登录"
    std::chrono::milliseconds lease{60'000};
    // Waits for a machine: the workspace's status says so (`required`, `queued`) while it is queued.
    bool announced = false;
    // Each may be empty. They run inside the change that claims, finishes or drops the item.
    std::function<ClaimDecision(Change&, const WorkItem&, const Agent&, nlohmann::json& payload)> onClaim;
    std::function<void(Change&, const WorkItem&, const Agent&, const Outcome&)> onResult;
    std::function<void(soci::session&, const WorkItem&, DropReason, std::int64_t now)> onDrop;
};

struct Policy {
    std::int64_t onlineWindow = kDefaultOnlineWindowMillis;
    std::int64_t recheck = 2'000;     // a held poll looks into the queue again this often
    std::int64_t touchEvery = 5'000;  // last_seen_at is written at most this often per machine
    int longestWaitSeconds = 30;      // the longest a work poll may ask to wait
};

class Hub {
public:
    explicit Hub(Policy policy) : policy_(policy) {}

    const Policy& policy() const { return policy_; }
    void addKind(WorkKind kind);
    const WorkKind* kind(const std::string& name) const;
    std::vector<std::string> announcedKinds() const;

    // Work polls waiting for a workspace. generation() is read before looking into the queue; wait() then
    // registers the wake-up, calling it at once when work was queued since that reading. Returns the function
    // that withdraws the wait.
    std::uint64_t generation(const std::string& tenantId) const;
    std::function<void()> wait(const std::string& tenantId, std::uint64_t seen, std::function<void()> wake);
    // After a change that queued work for the workspace committed.
    void notify(const std::string& tenantId);

private:
    struct Waiters {
        std::uint64_t generation = 0;
        std::map<std::uint64_t, std::function<void()>> wakes;
    };
    Policy policy_;
    std::map<std::string, WorkKind> kinds_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Waiters> waiting_;
    std::uint64_t nextWait_ = 0;
};

// Queues an item in the caller's transaction and returns its id (or the open one, for `single` work).
std::string enqueue(soci::session& sql, const NewWork& work, std::int64_t now);
std::optional<WorkItem> find(soci::session& sql, const std::string& tenantId, const std::string& id);
// Open items (queued or leased) about a subject, oldest first.
std::vector<WorkItem> openFor(soci::session& sql, const std::string& tenantId, const std::string& kind,
                              const std::string& subjectId);

// Whether the machine has anything to take now; reads only, so idle polls never take the write lock.
bool hasWork(soci::session& sql, const Agent& agent, std::int64_t now);
// Leases up to max items to the machine (oldest first), in the change's transaction.
std::vector<WorkItem> claim(Change& c, const Hub& hub, const Agent& agent, int max);
// Leases this one item to the machine (a login the machine started itself); false when another machine holds it.
bool claimItem(Change& c, const Hub& hub, const Agent& agent, WorkItem& item);
// The machine's result for an item it holds.
void finish(Change& c, const Hub& hub, const WorkItem& item, const Agent& agent, const Outcome& outcome);
// Progress of an item the machine holds: kept and the lease extended; the new end of the lease.
std::int64_t extend(soci::session& sql, const Hub& hub, const WorkItem& item, const nlohmann::json& progress,
                    std::int64_t now);
// Cancels the open items of a subject (all kinds when kind is empty); the number cancelled.
int cancelFor(soci::session& sql, const Hub& hub, const std::string& tenantId, const std::string& kind,
              const std::string& subjectId, std::int64_t now);
// Puts back in the queue whatever the machine held before it registered again (a restart).
void releaseHeldBy(soci::session& sql, const Hub& hub, const Agent& agent, std::int64_t now);
// Expires, returns and gives up items whose time ran out; the number of items it changed (at most `limit`).
int upkeep(soci::session& sql, const Hub& hub, std::int64_t now, int limit = 500);
// Removes finished items that ended before `before`.
long long purgeFinished(soci::session& sql, std::int64_t before);
// Whether announced work waits in the workspace.
bool waiting(soci::session& sql, const Hub& hub, const std::string& tenantId, std::int64_t now);

// As a machine receives an item: {id, kind, payload, attempt, leaseUntil, createdAt}.
nlohmann::json toJson(const WorkItem& item);

}  // namespace wb::agents
