#include "app/request_log.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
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
// Rows per INSERT, well below both databases' limits on bound values (9 per row); more make SQLite slower.
constexpr std::size_t kRowsPerStatement = 50;
// Rows per transaction: on SQLite a batch holds the one write lock, and sign-ins must not wait for all of it.
constexpr std::size_t kRowsPerTransaction = 1000;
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

// The log is written at the rate requests arrive, so its INSERT is prepared once per connection and run again
// with new values (preparing each time through storage::Sql cost more than the rows themselves and held the
// write lock long enough to starve sign-ins on SQLite). Many rows per statement: one round trip for them on
// PostgreSQL, one statement step on SQLite.
template <std::size_t Rows>
struct PreparedInsert {
    explicit PreparedInsert(soci::session& sql) : statement(sql) {
        std::string text = "INSERT INTO request_log (id, method, path, status, duration_ms, login_id, tenant_id, ip, at) VALUES ";
        for (std::size_t i = 0; i < Rows; ++i) {
            auto p = [&](int k) { return ":v" + std::to_string(i * 9 + k); };
            text += (i ? ", (" : "(") + p(0) + ", " + p(1) + ", " + p(2) + ", " + p(3) + ", " + p(4) + ", " + p(5) + ", " + p(6) +
                    ", " + p(7) + ", " + p(8) + ")";
        }
        text += " ON CONFLICT (id) DO NOTHING";
        for (std::size_t i = 0; i < Rows; ++i) {
            statement.exchange(soci::use(ids[i]));
            statement.exchange(soci::use(methods[i]));
            statement.exchange(soci::use(paths[i]));
            statement.exchange(soci::use(statuses[i]));
            statement.exchange(soci::use(durations[i]));
            statement.exchange(soci::use(logins[i]));
            statement.exchange(soci::use(tenants[i]));
            statement.exchange(soci::use(ips[i]));
            statement.exchange(soci::use(ats[i]));
        }
        statement.alloc();
        statement.prepare(text);
        statement.define_and_bind();
    }
    void run(const RequestLogEntry* rows) {
        for (std::size_t i = 0; i < Rows; ++i) {
            const auto& e = rows[i];
            ids[i] = e.requestId;
            methods[i] = e.method;
            paths[i] = e.path;
            statuses[i] = e.status;
            durations[i] = e.durationMs;
            logins[i] = e.loginId;
            tenants[i] = e.tenantId;
            ips[i] = e.ip;
            ats[i] = e.at;
        }
        statement.execute(true);
    }
    // Bound by address: the arrays never move.
    std::array<std::string, Rows> ids, methods, paths, logins, tenants, ips;
    std::array<int, Rows> statuses{};
    std::array<long long, Rows> durations{}, ats{};
    soci::statement statement;
};

void insertRows(storage::Storage::Lease& lease, const RequestLogEntry* rows, std::size_t n) {
    auto& many = lease.local<PreparedInsert<kRowsPerStatement>>("request_log.insert.many");
    std::size_t i = 0;
    for (; i + kRowsPerStatement <= n; i += kRowsPerStatement) many.run(rows + i);
    if (i < n) {
        auto& one = lease.local<PreparedInsert<1>>("request_log.insert.one");
        for (; i < n; ++i) one.run(rows + i);
    }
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
        auto size = batch.size();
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
            // The database is away: keep the lines not yet written (within the queue's bound) for the next round.
            written_ += size - batch.size();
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
    std::size_t done = 0;
    try {
        for (; done < batch.size(); done += kRowsPerTransaction) {
            auto n = std::min(kRowsPerTransaction, batch.size() - done);
            storage_.writeLease([&](storage::Storage::Lease& lease) { insertRows(lease, batch.data() + done, n); });
        }
        return true;
    } catch (const storage::Unavailable&) {
        // Keep only what is still to be written.
        batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(done));
        return false;
    } catch (const std::exception& ex) {
        spdlog::warn("请求日志批量写入失败（{} 条），改为逐条写入：{}", batch.size() - done, ex.what());
    }
    // One line the database refuses must not cost the others: write them one by one, dropping only that one.
    std::size_t lost = 0;
    for (std::size_t i = done; i < batch.size(); ++i) {
        try {
            storage_.writeLease([&](storage::Storage::Lease& lease) { insertRows(lease, &batch[i], 1); });
        } catch (const storage::Unavailable&) {
            batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(i));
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
