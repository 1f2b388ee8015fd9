// The scheduler of periodic jobs: however many schedulers share a database, a job runs once per interval; a run
// still under way holds the job until it ends or times out; failures are recorded. On both databases.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <atomic>
#include <thread>

#include "scheduler/scheduler.h"
#include "storage/storage.h"
#include "support/test_service.h"

namespace wb::test {
namespace {

// Each test has two Storage objects on one database: the app's own in service, and other with four
// connections of its own.
class Scheduling : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        try {
            service = std::make_unique<TestService>(GetParam());
        } catch (const std::runtime_error& e) {
            // rfind with position 0 is a prefix test. GTEST_SKIP returns from SetUp, so other
            // stays null and the test body does not run; a runtime error with another message is
            // rethrown and fails the test.
            if (std::string(e.what()).rfind("skip:", 0) == 0) GTEST_SKIP() << e.what();
            throw;
        }
        // A second process's view of the same database.
        other = std::make_unique<storage::Storage>(storage::parseDatabaseUrl(service->databaseUrl(), service->dataDir()), 4);
    }
    std::unique_ptr<TestService> service;
    // Declared after service so that it is destroyed first: its connections close before
    // ~TestService removes the folder and drops the database.
    std::unique_ptr<storage::Storage> other;
};

// The job keeps a reference to runs, so the counter must outlive the schedulers holding the job;
// the tests declare it before them.
PeriodicJob countingJob(std::atomic<int>& runs, std::chrono::milliseconds interval, std::chrono::milliseconds takes = {}) {
    return {.name = "counting",
            .interval = [interval](soci::session&) { return interval; },
            .timeout = std::chrono::minutes(5),
            .run = [&runs, takes](storage::Storage&, std::int64_t) {
                // Counted before the sleep, so an overlapping second run would show even if it
                // never finished.
                ++runs;
                std::this_thread::sleep_for(takes);
            }};
}

TEST_P(Scheduling, SchedulersSharingADatabaseRunAJobOncePerInterval) {
    std::atomic<int> runs{0};
    // The 30 ms run gives the other threads time to ask while it is under way; the one-hour
    // interval rules out a rightful second run.
    auto job = countingJob(runs, std::chrono::hours(1), std::chrono::milliseconds(30));
    scheduler::Scheduler a(service->app().storage(), {job}, std::chrono::seconds(1));
    scheduler::Scheduler b(*other, {job}, std::chrono::seconds(1));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Odd threads use a and even ones b: 8 threads × 5 calls make 40 chances to run the
            // job, of which one may succeed.
            for (int k = 0; k < 5; ++k) (i % 2 ? a : b).runDue();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(service->scalar("SELECT runs FROM scheduled_jobs WHERE name = 'counting'"), "1");
    EXPECT_EQ(service->count("scheduled_jobs", "name = 'counting' AND lease_until IS NULL AND last_finished_at IS NOT NULL"), 1);

    // Once the interval has passed since the last start, the next claim runs it again.
    service->exec("UPDATE scheduled_jobs SET last_started_at = last_started_at - 3600000");
    // 3600000 ms is exactly the job's interval. Whichever scheduler claims first moves the start
    // time on, so a then finds nothing due.
    EXPECT_EQ(b.runDue(), std::vector<std::string>{"counting"});
    EXPECT_TRUE(a.runDue().empty());
    EXPECT_EQ(runs.load(), 2);
}

TEST_P(Scheduling, ARunUnderWayHoldsTheJobUntilItsTimeout) {
    std::atomic<int> runs{0};
    auto job = countingJob(runs, std::chrono::milliseconds(1));
    scheduler::Scheduler a(service->app().storage(), {job}, std::chrono::seconds(1));
    // The first run leaves the row that the UPDATE statements below change.
    ASSERT_EQ(a.runDue().size(), 1u);
    // As if a process had claimed it and were still running (or had died holding it).
    service->exec("UPDATE scheduled_jobs SET last_started_at = 1, lease_until = " + std::to_string(tools::nowMillis() + 60'000));
    // With a start time of 1 the interval is long over, so only the lease, a minute ahead, can
    // hold the job back.
    EXPECT_TRUE(a.runDue().empty());
    // A lease that ended in the past no longer counts, although nobody cleared it.
    service->exec("UPDATE scheduled_jobs SET lease_until = 2");
    EXPECT_EQ(a.runDue().size(), 1u);
    EXPECT_EQ(runs.load(), 2);
}

TEST_P(Scheduling, AFailingRunIsRecordedAndFreesTheJob) {
    PeriodicJob failing{.name = "failing",
                        .interval = [](soci::session&) { return std::chrono::milliseconds(1); },
                        .run = [](storage::Storage&, std::int64_t) { throw std::runtime_error("平台无应答"); }};
    scheduler::Scheduler a(service->app().storage(), {failing}, std::chrono::seconds(1));
    // A run that throws is still reported as run, and its exception does not leave runDue.
    EXPECT_EQ(a.runDue().size(), 1u);
    EXPECT_EQ(service->scalar("SELECT last_error FROM scheduled_jobs WHERE name = 'failing'"), "平台无应答");
    EXPECT_EQ(service->count("scheduled_jobs", "name = 'failing' AND lease_until IS NULL"), 1);
}

TEST_P(Scheduling, TheThreadRunsDueJobsUntilStopped) {
    std::atomic<int> runs{0};
    {
        scheduler::Scheduler a(service->app().storage(), {countingJob(runs, std::chrono::milliseconds(50))}, std::chrono::milliseconds(20));
        a.start();
        // Waits at most 200 × 10 ms = 2 s, and stops as soon as three runs are seen.
        for (int i = 0; i < 200 && runs.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read after the scheduler's destructor, so a run that ended during the shutdown is included.
    auto seen = runs.load();
    EXPECT_GE(seen, 3);
    // Three intervals of 50 ms: a thread still alive would have run the job again.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(runs.load(), seen) << "nothing runs after the scheduler is gone";
}

INSTANTIATE_TEST_SUITE_P(Backends, Scheduling, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test
