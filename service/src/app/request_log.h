// The request log (id, method, path, status, duration, actor) that the log pages read. Entries are queued
// and written in batches by one background thread (every half second, sooner when many are waiting), so a
// request never waits for its own log line. Strangers can grow it, so it is bounded three ways: by age, by row
// count, and by folding the requests of one address without a session into one counting line beyond a few.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wb::storage {
class Storage;
}

namespace wb {

struct RequestLogEntry {
    std::string requestId;
    std::string method;
    std::string path;
    int status = 0;
    std::int64_t durationMs = 0;
    std::string loginId;
    std::string tenantId;
    std::string ip;
    std::int64_t at = 0;
};

struct RequestLogPolicy {
    std::chrono::hours keepFor{24 * 30};  // older lines are deleted
    std::int64_t maxRows = 1'000'000;     // beyond this many lines the oldest are deleted
    // Requests without a session are logged one by one up to this many per address and window; the rest of the
    // window become one line counting them (method "*").
    int anonymousPerWindow = 20;
    std::chrono::milliseconds anonymousWindow{10'000};
};

class RequestLog {
public:
    // housekeeping runs on the same thread about once a minute (pruning expired records), after the log's own
    // retention.
    RequestLog(storage::Storage& storage, std::function<void()> housekeeping, RequestLogPolicy policy = {});
    ~RequestLog();  // writes what is queued

    void add(RequestLogEntry entry);
    // Writes everything queued so far (and the counting lines of folded requests); used by tests and at shutdown.
    void flush();
    // Deletes the lines beyond the age and row bounds.
    void prune();

    const RequestLogPolicy& policy() const { return policy_; }

private:
    struct Folded {
        std::int64_t windowStart = 0;
        int written = 0;
        std::int64_t count = 0;
        int status = 0;
        std::int64_t durationMs = 0;
        std::int64_t lastAt = 0;
    };

    void run();
    // Returns false when the database was unreachable (the batch is then still to be written).
    bool write(std::vector<RequestLogEntry>& batch);
    // Queues the counting lines of windows ended by `now` (all of them when `all`); caller holds the mutex.
    void closeWindows(std::int64_t now, bool all);
    void queueCount(const std::string& ip, const Folded& folded);

    storage::Storage& storage_;
    std::function<void()> housekeeping_;
    RequestLogPolicy policy_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::vector<RequestLogEntry> queue_;
    std::unordered_map<std::string, Folded> folded_;  // by address
    std::uint64_t queued_ = 0, written_ = 0;
    std::uint64_t flushTarget_ = 0;  // flush() waits until this many have been written
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace wb
