// The scheduler of periodic jobs. Every service process runs one; a job's run is claimed through its row in
// scheduled_jobs (locked with FOR UPDATE SKIP LOCKED on PostgreSQL, under the write lock on SQLite), so however
// many processes share the database, each interval's run happens once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/feature.h"

namespace wb::scheduler {

// Claims the job's next run for runner when it is due (never started, or started at least its interval ago, and
// no run of it still under way). True when the caller should run it now.
bool claim(soci::session& sql, const PeriodicJob& job, const std::string& runner, std::int64_t now);
// Records the end of the run that claim() gave to runner at startedAt.
void finish(soci::session& sql, const std::string& job, const std::string& runner, std::int64_t startedAt,
            const std::string& error, std::int64_t now);

class Scheduler {
public:
    Scheduler(storage::Storage& storage, std::vector<PeriodicJob> jobs, std::chrono::milliseconds tick);
    ~Scheduler();  // stops the thread, waiting for a run in progress
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void start();
    // Claims and runs, on the calling thread, every job that is due; the names of those it ran.
    std::vector<std::string> runDue();
    // Runs the named job now without a claim (tests and operators); false when there is no such job.
    bool runNow(const std::string& name);
    const std::string& runner() const { return runner_; }

private:
    void loop();
    std::string runOne(const PeriodicJob& job, std::int64_t now);  // the failure, if any

    storage::Storage& storage_;
    std::vector<PeriodicJob> jobs_;
    std::chrono::milliseconds tick_;
    std::string runner_;  // this process, in the job rows (host name, pid and a random part)
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace wb::scheduler
