/*
 * Runs periodic jobs on a background thread and coordinates with other processes through rows in
 * scheduled_jobs. Each tick, loop() calls runDue(), which claims a job in one write, runs it
 * outside that write, and records the end with finish() in a second write. The start time and
 * runner name written by claim() identify the run, and finish() must be given the same pair. The
 * mutex guards only stopping_, which the destructor sets to end the loop.
 */
#include "scheduler/scheduler.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::scheduler {

using storage::Sql;

namespace {

std::string makeRunner() {
    char host[256] = {0};
    // The buffer starts zeroed and its last byte is withheld from the call, so the name is
    // terminated even if cut short.
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + tools::randomHex(3);
}

std::int64_t millis(std::chrono::milliseconds d) { return static_cast<std::int64_t>(d.count()); }

}  // namespace

bool claim(soci::session& sql, const PeriodicJob& job, const std::string& runner, std::int64_t now) {
    // Makes sure the row exists first, so the query below has something to find and lock on a
    // job's first run.
    storage::exec(sql, Sql("INSERT INTO scheduled_jobs (name) VALUES (").bind(job.name).text(") ON CONFLICT (name) DO NOTHING"));
    // The interval is asked for again at each claim; a job without one runs every minute. With
    // 60000 and now at 1000000, the job is due if it last started at 940000 or earlier.
    auto interval = job.interval ? millis(job.interval(sql)) : 60'000;
    Sql due("SELECT name FROM scheduled_jobs WHERE name = ");
    due.bind(job.name)
        .text(" AND (last_started_at IS NULL OR last_started_at <= ")
        .bind(now - interval)
        .text(") AND (lease_until IS NULL OR lease_until <= ")
        .bind(now)
        .text(")");
    // Another process claiming the same row right now holds its lock: skip rather than wait, it runs the job.
    if (storage::dialectOf(sql) == storage::Dialect::Postgres) due.text(" FOR UPDATE SKIP LOCKED");
    if (!storage::exists(sql, due)) return false;
    // The lease keeps others away for the length of the timeout. If this process dies before
    // finish(), the job can be claimed again once the lease has passed.
    storage::update(sql, "scheduled_jobs",
                    {{"last_started_at", now}, {"lease_until", now + millis(job.timeout)}, {"last_runner", runner}},
                    Sql("name = ").bind(job.name));
    storage::exec(sql, Sql("UPDATE scheduled_jobs SET runs = runs + 1 WHERE name = ").bind(job.name));
    return true;
}

void finish(soci::session& sql, const std::string& job, const std::string& runner, std::int64_t startedAt,
            const std::string& error, std::int64_t now) {
    // A run that overran its timeout may have been claimed again meanwhile; that run's lease is not ours to end.
    storage::update(sql, "scheduled_jobs", {{"lease_until", storage::Null{}}, {"last_finished_at", now}, {"last_error", error}},
                    Sql("name = ").bind(job).text(" AND last_runner = ").bind(runner).text(" AND last_started_at = ").bind(startedAt));
}

Scheduler::Scheduler(storage::Storage& storage, std::vector<PeriodicJob> jobs, std::chrono::milliseconds tick)
    : storage_(storage), jobs_(std::move(jobs)), tick_(tick), runner_(makeRunner()) {}

Scheduler::~Scheduler() {
    {
        // Set under the mutex so that loop() cannot check the flag, miss the change and then sleep
        // through the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Scheduler::start() {
    // A second call does nothing while the thread exists, and an empty job list needs no thread.
    if (!thread_.joinable() && !jobs_.empty()) thread_ = std::thread([this] { loop(); });
}

void Scheduler::loop() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Waits before the first pass too, so jobs start one tick after start(). A true result
            // means stopping.
            if (wake_.wait_for(lock, tick_, [this] { return stopping_; })) return;
        }
        try {
            runDue();
        } catch (const std::exception& e) {
            // A failed claim ends this pass only; the loop tries again at the next tick.
            spdlog::warn("定时任务调度失败：{}", e.what());
        }
    }
}

std::string Scheduler::runOne(const PeriodicJob& job, std::int64_t now) {
    try {
        job.run(storage_, now);
        return {};
    } catch (const std::exception& e) {
        spdlog::warn("定时任务 {} 失败：{}", job.name, e.what());
        return e.what();
    }
}

std::vector<std::string> Scheduler::runDue() {
    std::vector<std::string> ran;
    for (const auto& job : jobs_) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        // One timestamp serves the claim, the job and finish(), which matches it against
        // last_started_at.
        auto now = tools::nowMillis();
        bool mine = storage_.write([&](soci::session& sql) { return claim(sql, job, runner_, now); });
        if (!mine) continue;
        auto error = runOne(job, now);
        try {
            storage_.write([&](soci::session& sql) { finish(sql, job.name, runner_, now, error, tools::nowMillis()); });
        } catch (const std::exception& e) {
            // If the end cannot be recorded, the lease stays until it expires; the job still
            // counts as run.
            spdlog::warn("定时任务 {} 的结束未能记录：{}", job.name, e.what());
        }
        ran.push_back(job.name);
    }
    return ran;
}

bool Scheduler::runNow(const std::string& name) {
    for (const auto& job : jobs_) {
        if (job.name != name) continue;
        // Leaves the job's row untouched, and the result is true even when the job fails, since
        // runOne() only logs the error.
        runOne(job, tools::nowMillis());
        return true;
    }
    return false;
}

}  // namespace wb::scheduler
