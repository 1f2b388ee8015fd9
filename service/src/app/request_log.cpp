#include "app/request_log.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

#include "storage/storage.h"

namespace wb {

RequestLog::RequestLog(storage::Storage& storage, std::function<void()> housekeeping)
    : storage_(storage), housekeeping_(std::move(housekeeping)), thread_([this] { run(); }) {}

RequestLog::~RequestLog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

namespace {
// Under load, a batch is written as soon as this many lines wait rather than at the next half second, so the
// queue never nears its limit while the database keeps up.
constexpr std::size_t kEagerBatch = 8192;
constexpr std::size_t kQueueLimit = 100000;
}  // namespace

void RequestLog::add(RequestLogEntry entry) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= kQueueLimit) return;  // the database is stuck; drop rather than grow without bound
        queue_.push_back(std::move(entry));
        ++queued_;
        wake = queue_.size() == kEagerBatch;
    }
    if (wake) wake_.notify_one();
}

void RequestLog::flush() {
    std::unique_lock lock(mutex_);
    auto target = queued_;
    flushTarget_ = std::max(flushTarget_, target);
    wake_.notify_all();
    flushed_.wait(lock, [&] { return written_ >= target; });
}

void RequestLog::run() {
    using clock = std::chrono::steady_clock;
    auto nextHousekeeping = clock::now() + std::chrono::seconds(5);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(500),
                       [&] { return stopping_ || queue_.size() >= kEagerBatch || flushTarget_ > written_; });
        std::vector<RequestLogEntry> batch;
        batch.swap(queue_);
        bool stop = stopping_;
        lock.unlock();
        if (!batch.empty()) write(batch);
        if (housekeeping_ && clock::now() >= nextHousekeeping) {
            nextHousekeeping = clock::now() + std::chrono::minutes(1);
            try {
                housekeeping_();
            } catch (const std::exception& e) {
                spdlog::warn("定期清理失败：{}", e.what());
            }
        }
        lock.lock();
        written_ += batch.size();
        flushed_.notify_all();
        if (stop && queue_.empty()) return;
    }
}

void RequestLog::write(std::vector<RequestLogEntry>& batch) {
    try {
        storage_.write([&](soci::session& sql) {
            RequestLogEntry e;
            long long duration = 0, at = 0;
            soci::statement st =
                (sql.prepare << "INSERT INTO request_log (id, method, path, status, duration_ms, login_id, tenant_id, "
                                "ip, at) VALUES (:id, :m, :p, :s, :d, :l, :t, :ip, :at) ON CONFLICT (id) DO NOTHING",
                 soci::use(e.requestId), soci::use(e.method), soci::use(e.path), soci::use(e.status),
                 soci::use(duration), soci::use(e.loginId), soci::use(e.tenantId), soci::use(e.ip), soci::use(at));
            for (auto& entry : batch) {
                duration = entry.durationMs;
                at = entry.at;
                e = std::move(entry);
                st.execute(true);
            }
        });
    } catch (const std::exception& ex) {
        spdlog::warn("请求日志写入失败（{} 条）：{}", batch.size(), ex.what());
    }
}

}  // namespace wb
