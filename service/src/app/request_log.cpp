#include "app/request_log.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/encoding.h"

namespace wb {

namespace {
// Under load, a batch is written as soon as this many lines wait rather than at the next half second, so the
// queue never nears its limit while the database keeps up.
constexpr std::size_t kEagerBatch = 8192;
constexpr std::size_t kQueueLimit = 100000;
// Rows per INSERT: one statement and one round trip for many lines, well below both databases' limits on
// bound values (9 per row).
constexpr std::size_t kRowsPerStatement = 200;
// Paths as long as a browser sends them are kept; a stranger's long junk is not.
constexpr std::size_t kPathBytes = 500;
constexpr std::size_t kAnonymousPathBytes = 200;
// Addresses followed for folding; beyond it every further address counts under one line.
constexpr std::size_t kFoldedAddresses = 20000;
constexpr const char* kManyAddresses = "*";
constexpr std::int64_t kDeleteChunk = 5000;

// The fields are stored as given by the transport, so a raw byte that is not UTF-8 (which PostgreSQL refuses)
// or a NUL (which it cuts) could make the whole batch fail; each line is made storable on its own.
void makeStorable(RequestLogEntry& e) {
    bool anonymous = e.loginId.empty();
    e.method = tools::storableText(e.method, 16);
    e.path = tools::storableText(e.path, anonymous ? kAnonymousPathBytes : kPathBytes);
    e.ip = tools::storableText(e.ip, 64);
}

void insertRows(soci::session& sql, const RequestLogEntry* rows, std::size_t n) {
    storage::Sql q("INSERT INTO request_log (id, method, path, status, duration_ms, login_id, tenant_id, ip, at) VALUES ");
    for (std::size_t i = 0; i < n; ++i) {
        const auto& e = rows[i];
        q.text(i ? ", (" : "(").bind(e.requestId).text(", ").bind(e.method).text(", ").bind(e.path).text(", ")
            .bind(e.status).text(", ").bind(e.durationMs).text(", ").bind(e.loginId).text(", ").bind(e.tenantId)
            .text(", ").bind(e.ip).text(", ").bind(e.at).text(")");
    }
    q.text(" ON CONFLICT (id) DO NOTHING");
    storage::exec(sql, q);
}
}  // namespace

RequestLog::RequestLog(storage::Storage& storage, std::function<void()> housekeeping, RequestLogPolicy policy)
    : storage_(storage), housekeeping_(std::move(housekeeping)), policy_(policy), thread_([this] { run(); }) {}

RequestLog::~RequestLog() {
    {
        std::lock_guard lock(mutex_);
        closeWindows(0, true);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RequestLog::queueCount(const std::string& ip, const Folded& f) {
    RequestLogEntry e;
    e.requestId = tools::requestId();
    e.method = "*";
    e.path = "（同一地址另有 " + std::to_string(f.count) + " 条未登录请求，合并为本行）";
    e.status = f.status;
    e.durationMs = f.durationMs;
    e.ip = ip;
    e.at = f.lastAt;
    queue_.push_back(std::move(e));
    ++queued_;
}

void RequestLog::closeWindows(std::int64_t now, bool all) {
    for (auto it = folded_.begin(); it != folded_.end();) {
        auto& f = it->second;
        bool ended = f.windowStart + policy_.anonymousWindow.count() <= now;
        if ((all || ended) && f.count > 0) {
            queueCount(it->first, f);
            f.count = 0;
            f.status = 0;
            f.durationMs = 0;
        }
        if (ended) it = folded_.erase(it);
        else ++it;
    }
}

void RequestLog::add(RequestLogEntry entry) {
    bool wake = false;
    makeStorable(entry);
    {
        std::lock_guard lock(mutex_);
        if (entry.loginId.empty()) {
            // A window per address: the first lines of it as they are, then only a count.
            auto key = entry.ip;
            if (!folded_.count(key) && folded_.size() >= kFoldedAddresses) key = kManyAddresses;
            auto& f = folded_[key];
            if (f.windowStart + policy_.anonymousWindow.count() <= entry.at) {
                if (f.count > 0) queueCount(key, f);
                f = Folded{entry.at};
            }
            if (f.written >= policy_.anonymousPerWindow || key == kManyAddresses) {
                ++f.count;
                f.status = std::max(f.status, entry.status);
                f.durationMs = std::max(f.durationMs, entry.durationMs);
                f.lastAt = entry.at;
                return;
            }
            ++f.written;
        }
        if (queue_.size() >= kQueueLimit) return;  // the database is stuck; drop rather than grow without bound
        queue_.push_back(std::move(entry));
        ++queued_;
        wake = queue_.size() == kEagerBatch;
    }
    if (wake) wake_.notify_one();
}

void RequestLog::flush() {
    std::unique_lock lock(mutex_);
    closeWindows(0, true);
    auto target = queued_;
    flushTarget_ = std::max(flushTarget_, target);
    wake_.notify_all();
    // Bounded: while the database is away nothing can be written, and the caller must not hang on it.
    flushed_.wait_for(lock, std::chrono::seconds(10), [&] { return written_ >= target; });
}

void RequestLog::run() {
    using clock = std::chrono::steady_clock;
    auto nextHousekeeping = clock::now() + std::chrono::seconds(5);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(500),
                       [&] { return stopping_ || queue_.size() >= kEagerBatch || flushTarget_ > written_; });
        closeWindows(tools::nowMillis(), false);
        std::vector<RequestLogEntry> batch;
        batch.swap(queue_);
        bool stop = stopping_;
        lock.unlock();
        bool done = batch.empty() || write(batch);
        if (housekeeping_ && clock::now() >= nextHousekeeping) {
            nextHousekeeping = clock::now() + std::chrono::minutes(1);
            try {
                prune();
                housekeeping_();
            } catch (const std::exception& e) {
                spdlog::warn("定期清理失败：{}", e.what());
            }
        }
        lock.lock();
        if (!done && !stop) {
            // The database is away: keep the lines (within the queue's bound) for the next round.
            auto room = kQueueLimit > queue_.size() ? kQueueLimit - queue_.size() : 0;
            if (batch.size() > room) {
                written_ += batch.size() - room;
                batch.resize(room);
            }
            queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            lock.lock();
            continue;
        }
        written_ += batch.size();
        flushed_.notify_all();
        if (stop && queue_.empty()) return;
    }
}

bool RequestLog::write(std::vector<RequestLogEntry>& batch) {
    try {
        storage_.write([&](soci::session& sql) {
            for (std::size_t i = 0; i < batch.size(); i += kRowsPerStatement)
                insertRows(sql, batch.data() + i, std::min(kRowsPerStatement, batch.size() - i));
        });
        return true;
    } catch (const storage::Unavailable&) {
        return false;
    } catch (const std::exception& ex) {
        spdlog::warn("请求日志批量写入失败（{} 条），改为逐条写入：{}", batch.size(), ex.what());
    }
    // One line the database refuses must not cost the others: write them one by one, dropping only that one.
    std::size_t lost = 0;
    for (const auto& e : batch) {
        try {
            storage_.write([&](soci::session& sql) { insertRows(sql, &e, 1); });
        } catch (const storage::Unavailable&) {
            return false;
        } catch (const std::exception&) {
            ++lost;
        }
    }
    if (lost) spdlog::warn("请求日志有 {} 条无法写入，已丢弃", lost);
    return true;
}

void RequestLog::prune() {
    auto chunked = [&](const storage::Sql& condition) {
        // In chunks, so a large deletion never holds the database's write lock for long.
        for (;;) {
            storage::Sql q("DELETE FROM request_log WHERE id IN (SELECT id FROM request_log WHERE ");
            q.append(condition).text(" ORDER BY at LIMIT ").bind(kDeleteChunk).text(")");
            if (storage_.write([&](soci::session& sql) { return storage::exec(sql, q); }) < kDeleteChunk) return;
        }
    };
    auto keepFrom = tools::nowMillis() - std::chrono::duration_cast<std::chrono::milliseconds>(policy_.keepFor).count();
    chunked(storage::Sql("at < ").bind(keepFrom));
    auto boundary = storage_.read([&](soci::session& sql) {
        return storage::one(sql,
                            storage::Sql("SELECT at FROM request_log ORDER BY at DESC LIMIT 1 OFFSET ").bind(policy_.maxRows),
                            [](const storage::Row& r) { return r.integer("at"); });
    });
    if (boundary) chunked(storage::Sql("at <= ").bind(*boundary));
}

}  // namespace wb
