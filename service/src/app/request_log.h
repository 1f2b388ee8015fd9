// The request log (id, method, path, status, duration, actor) that the log pages read. Entries are queued
// and written in batches by one background thread (every half second, sooner when many are waiting), so a
// request never waits for its own log line.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

class RequestLog {
public:
    // housekeeping runs on the same thread about once a minute (pruning expired records).
    RequestLog(storage::Storage& storage, std::function<void()> housekeeping);
    ~RequestLog();  // writes what is queued

    void add(RequestLogEntry entry);
    // Writes everything queued so far; used by tests and at shutdown.
    void flush();

private:
    void run();
    void write(std::vector<RequestLogEntry>& batch);

    storage::Storage& storage_;
    std::function<void()> housekeeping_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::vector<RequestLogEntry> queue_;
    std::uint64_t queued_ = 0, written_ = 0;
    std::uint64_t flushTarget_ = 0;  // flush() waits until this many have been written
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace wb
