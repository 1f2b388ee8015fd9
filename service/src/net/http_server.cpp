// The connection loop: one coroutine per connection. Asio and Beast are included only here and in
// request_reading.cpp (see beast_pch.h).
#include "net/beast_pch.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/http_server.h"
#include "net/request_reading.h"

namespace wb::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {

using detail::limitParser;
using detail::planBody;
using detail::toRequestHead;

std::mutex gRunningMutex;
asio::io_context* gRunning = nullptr;
// Requests read but not yet answered; shutdown waits for them (a bounded while) so none is cut off mid-way.
std::atomic<int> gInFlight{0};

// Held requests (long polls) wait on a timer of their network thread. Shutdown ends every hold at once, so a
// request held for half a minute does not keep the process from stopping; each then sends its own answer.
std::atomic<bool> gStopping{false};
std::mutex gHeldMutex;
std::map<std::uint64_t, std::function<void()>> gHeld;
std::uint64_t gHeldSequence = 0;

void endAllHolds() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(gHeldMutex);
        for (auto& [id, wake] : gHeld) wakes.push_back(wake);
    }
    for (auto& wake : wakes) wake();
}

// After a refusal, how long the rest of the unwanted body is read and dropped before the connection closes. By
// time, not by size: a client sends fast until it has read the answer.
constexpr auto kLinger = std::chrono::seconds(2);

// A worker lane: its own threads and a bound on how many requests may wait for them.
struct Lane {
    Lane(const LaneOptions& o) : pool(std::max(1u, o.threads)), maxQueued(o.maxQueued) {}
    asio::thread_pool pool;
    std::size_t maxQueued;
    std::atomic<std::size_t> waiting{0};
};
using Lanes = std::vector<std::unique_ptr<Lane>>;

// A request handed to a lane and its answer, shared with the lane's thread.
struct Job {
    http::Request request;
    http::Response answer;
};

http::Response handleSafely(const ServerHooks& hooks, http::Request& request) {
    try {
        return hooks.handle(request);
    } catch (...) {
        return hooks.refuse(500);
    }
}

bhttp::response<bhttp::string_body> toBeast(http::Response&& in, unsigned version, bool keepAlive, bool head) {
    bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(in.status), version};
    for (auto& [k, v] : in.headers) out.set(k, v);
    out.keep_alive(keepAlive);
    if (head) {
        out.content_length(in.body.size());
    } else {
        out.body() = std::move(in.body);
        out.prepare_payload();
    }
    return out;
}

// Time limits without a timer per read and write (re-arming one costs a system call each time): every
// connection of a worker thread carries a deadline, and one sweep per second closes the connections past it.
struct Connection {
    tcp::socket socket;
    std::chrono::steady_clock::time_point deadline;
    // Waiting for (the rest of) a request head: nothing of ours is under way, so it may be closed to make room.
    bool waiting = true;
    bool served = false;  // has sent a whole request head: a client, not just an open socket
    std::chrono::steady_clock::time_point waitingSince = std::chrono::steady_clock::now();
};
using ConnectionList = std::list<Connection*>;

// How many connections are open, in all and per client address. Counted by the accept loop, released by the
// connection's own coroutine on whichever worker thread it ends.
struct Admission {
    std::size_t cap = 0;         // in all; beyond it the longest-waiting connections are closed
    std::size_t urgent = 0;      // beyond this they are closed in larger numbers and more often
    std::size_t hardCap = 0;     // beyond this a new connection is closed at once
    std::size_t perAddress = 0;  // 0: no cap
    std::atomic<std::size_t> open{0};
    std::mutex mutex;
    std::unordered_map<std::string, std::size_t> byAddress;
    std::atomic<std::int64_t> lastEviction{0};

    bool admit(const std::string& address) {
        if (open.load() >= hardCap) return false;
        if (perAddress) {
            std::lock_guard lock(mutex);
            auto& n = byAddress[address];
            if (n >= perAddress) return false;
            ++n;
        }
        ++open;
        return true;
    }
    void release(const std::string& address) {
        --open;
        if (!perAddress) return;
        std::lock_guard lock(mutex);
        auto it = byAddress.find(address);
        if (it != byAddress.end() && --it->second == 0) byAddress.erase(it);
    }
};

// Closes up to n of the worker's connections that wait for a request: first those that never sent one (what
// a flood of idle connections is made of), longest waiting first; a kept-alive client only when no such are left.
void closeLongestWaiting(ConnectionList& connections, std::size_t n) {
    std::vector<Connection*> waiting;
    for (auto* c : connections)
        if (c->waiting) waiting.push_back(c);
    n = std::min(n, waiting.size());
    std::partial_sort(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n), waiting.end(),
                      [](const Connection* a, const Connection* b) {
                          if (a->served != b->served) return !a->served;
                          return a->waitingSince < b->waitingSince;
                      });
    beast::error_code ec;
    for (std::size_t i = 0; i < n; ++i) waiting[i]->socket.close(ec);
}

// The caps from the options, or from the process's open-file limit.
void sizeAdmission(Admission& admission, const ServerOptions& options) {
    std::size_t limit = 0;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) limit = files.rlim_cur;
    std::size_t reserve = std::max<std::size_t>(64, limit / 10);
    std::size_t fromLimit = limit > 2 * reserve ? limit - reserve : std::max<std::size_t>(limit / 2, 1);
    admission.cap = options.maxConnections ? options.maxConnections : (limit ? fromLimit : 100000);
    if (limit) admission.cap = std::min(admission.cap, fromLimit);
    // Between the two caps new connections are still taken while older waiting ones are being closed for them.
    // A new connection is taken as long as a few files remain for the database and static files, and the older
    // waiting ones are closed for it: a newcomer is more likely a client than the connections that sat idle.
    admission.urgent = admission.cap + reserve / 2;
    admission.hardCap = admission.cap + reserve - std::min<std::size_t>(reserve / 2, 32);
    if (limit) {
        admission.urgent = std::min(admission.urgent, limit);
        admission.hardCap = std::min(admission.hardCap, limit > 32 ? limit - 32 : limit);
    }
    admission.perAddress = options.connectionsPerAddress;
}

asio::awaitable<void> sweepIdle(ConnectionList& connections) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        timer.expires_after(std::chrono::seconds(1));
        beast::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        auto now = std::chrono::steady_clock::now();
        for (auto* c : connections)
            if (c->deadline <= now) c->socket.close(ec);  // the pending read or write ends with an error
    }
}

asio::awaitable<void> serveConnection(tcp::socket socket, std::string remote, ConnectionList& connections,
                                      Admission& admission, Lanes& lanes, const ServerOptions& options,
                                      const ServerHooks& hooks) {
    Connection connection{std::move(socket), std::chrono::steady_clock::now() + options.readTimeout};
    connections.push_front(&connection);
    struct Unregister {
        ConnectionList& list;
        ConnectionList::iterator at;
        Admission& admission;
        const std::string& remote;
        ~Unregister() {
            list.erase(at);
            admission.release(remote);
        }
    } unregister{connections, connections.begin(), admission, remote};
    auto& stream = connection.socket;
    auto network = co_await asio::this_coro::executor;
    beast::error_code ec;
    stream.set_option(tcp::no_delay(true), ec);
    beast::flat_buffer buffer(detail::kReadBufferLimit);
    asio::steady_timer delayTimer(network);
    auto closed = [&] {
        return ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
               ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !stream.is_open();
    };

    for (;;) {
        detail::RequestParser parser;
        limitParser(parser, options);
        connection.deadline = std::chrono::steady_clock::now() + options.readTimeout;
        connection.waiting = true;
        connection.waitingSince = std::chrono::steady_clock::now();
        co_await bhttp::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        connection.waiting = false;
        if (closed()) break;
        connection.served = true;

        struct InFlight {
            InFlight() { ++gInFlight; }
            ~InFlight() { --gInFlight; }
        } inFlight;
        http::Response answer;
        bool keepAlive = false;
        unsigned version = 11;
        bool head = false;
        bool unreadBody = false;  // refused with the client possibly still sending
        if (ec) {
            // The head itself announced more than the transport ever takes.
            answer = hooks.refuse(ec == bhttp::error::body_limit ? 413 : 400);
            unreadBody = true;
        } else {
            auto& message = parser.get();
            version = message.version();
            head = message.method() == bhttp::verb::head;
            http::Request request = toRequestHead(message, remote);
            auto [d, fits] = planBody(parser, request, options, hooks.dispatch);
            // A body over the limit is never read: the answer goes out and the connection closes.
            if (!fits) {
                answer = hooks.refuse(413);
                unreadBody = true;
            } else {
                if (!parser.is_done()) {
                    detail::BodyFeed body(parser);
                    while (body.feed(buffer, ec) == detail::BodyFeed::Step::More) {
                        auto n = co_await stream.async_read_some(buffer.prepare(detail::BodyFeed::readSize(buffer)),
                                                                 asio::redirect_error(asio::use_awaitable, ec));
                        buffer.commit(n);
                        if (ec == asio::error::eof) {
                            body.ended(ec);
                            break;
                        }
                        if (ec) break;
                    }
                }
                if (ec == bhttp::error::body_limit) {
                    answer = hooks.refuse(413);
                    unreadBody = true;
                } else if (ec) {
                    if (closed()) break;
                    answer = hooks.refuse(400);
                    unreadBody = true;
                } else {
                    keepAlive = message.keep_alive();
                    request.body = std::move(message.body());
                    request.arrivedAt = std::chrono::steady_clock::now();
                    Lane* lane = d.inlineOnNetworkThread || lanes.empty() ? nullptr : lanes[std::min(d.lane, lanes.size() - 1)].get();
                    if (!lane) {
                        answer = handleSafely(hooks, request);
                        answer.hold.reset();  // nothing is held on the network thread: its answer goes out
                    } else {
                        auto job = std::make_shared<Job>();
                        job->request = std::move(request);
                        // A held request runs again on its lane after each hold, until it answers.
                        for (;;) {
                            if (lane->waiting.load() >= lane->maxQueued) {
                                answer = hooks.refuse(503);
                                break;
                            }
                            // The handler runs on the lane; this coroutine waits on its network thread for the answer.
                            asio::steady_timer done(network, asio::steady_timer::time_point::max());
                            ++lane->waiting;
                            connection.deadline = std::chrono::steady_clock::now() + options.handlerTimeout;
                            asio::post(lane->pool, [job, lane, &hooks, &done, network] {
                                --lane->waiting;
                                job->answer = handleSafely(hooks, job->request);
                                asio::post(network, [&done] { done.cancel(); });
                            });
                            co_await done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                            answer = std::move(job->answer);
                            if (!answer.hold || gStopping.load() || !stream.is_open()) break;
                            auto hold = std::move(answer.hold);
                            auto timer = std::make_shared<asio::steady_timer>(network, hold->retryAfter);
                            std::function<void()> wake = [weak = std::weak_ptr<asio::steady_timer>(timer), network] {
                                asio::post(network, [weak] {
                                    if (auto t = weak.lock()) t->cancel();
                                });
                            };
                            std::uint64_t heldId;
                            {
                                std::lock_guard lock(gHeldMutex);
                                heldId = ++gHeldSequence;
                                gHeld.emplace(heldId, wake);
                            }
                            auto withdraw = hold->arm ? hold->arm(wake) : std::function<void()>();
                            if (gStopping.load()) wake();
                            connection.deadline = std::chrono::steady_clock::now() + hold->retryAfter + options.readTimeout;
                            // While held, the socket is watched: a client that went away ends the hold (its request
                            // must not take work it can no longer receive); bytes of a next request end it too and
                            // stay in the buffer for the parser.
                            bool watching = true, gone = false;
                            asio::steady_timer watched(network, asio::steady_timer::time_point::max());
                            stream.async_read_some(buffer.prepare(4096), [&](const beast::error_code& rec, std::size_t n) {
                                if (!rec) buffer.commit(n);
                                else if (rec != asio::error::operation_aborted) gone = true;
                                watching = false;
                                timer->cancel();
                                watched.cancel();
                            });
                            co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
                            if (watching) {
                                beast::error_code ignored;
                                stream.cancel(ignored);
                                co_await watched.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
                            }
                            if (withdraw) withdraw();
                            {
                                std::lock_guard lock(gHeldMutex);
                                gHeld.erase(heldId);
                            }
                            if (gone) {
                                beast::error_code ignored;
                                stream.close(ignored);
                            }
                            if (gStopping.load() || !stream.is_open()) break;  // answer still holds the last reply
                            ++job->request.heldRuns;
                        }
                        answer.hold.reset();
                    }
                }
            }
        }
        if (!stream.is_open()) break;
        if (answer.delay.count() > 0) {
            delayTimer.expires_after(answer.delay);
            co_await delayTimer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        auto response = toBeast(std::move(answer), version, keepAlive, head);
        connection.deadline = std::chrono::steady_clock::now() + options.readTimeout;
        co_await bhttp::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
        if (!ec && unreadBody) {
            // Closing with the client's bytes unread makes the kernel reset the connection, and a reset can
            // overtake the answer: the client would never see its 413. So stop sending, and read and drop what
            // still arrives for a short while (into a small buffer: the body is never kept).
            stream.shutdown(tcp::socket::shutdown_send, ec);
            connection.waiting = true;
            connection.deadline = std::chrono::steady_clock::now() + kLinger;
            std::array<char, 16 * 1024> scratch;
            while (stream.is_open()) {
                co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
                if (ec) break;
            }
            break;
        }
        if (ec || !keepAlive) break;
    }
    stream.shutdown(tcp::socket::shutdown_send, ec);
}

// Asks every worker to close some of the connections that have waited longest for a request: a thirty-second of
// the cap at most every 50 ms, an eighth every 10 ms once past the urgent mark. Under a flood of idle connections
// each round makes room for new clients.
void makeRoom(std::vector<std::unique_ptr<asio::io_context>>& workers, std::vector<ConnectionList>& connections,
              Admission& admission) {
    bool urgent = admission.open.load() >= admission.urgent;
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    auto last = admission.lastEviction.load();
    if (now - last < (urgent ? 10 : 50) || !admission.lastEviction.compare_exchange_strong(last, now)) return;
    std::size_t each = std::max<std::size_t>(1, admission.cap / (urgent ? 8 : 32) / workers.size());
    for (std::size_t i = 0; i < workers.size(); ++i)
        asio::post(*workers[i], [&list = connections[i], each] { closeLongestWaiting(list, each); });
}

// Accepted connections are handed out round-robin to one io_context per worker thread: sharing one context
// (one epoll set) between threads makes every wake-up contend for the same kernel lock.
asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, std::vector<std::unique_ptr<asio::io_context>>& workers,
                                 std::vector<ConnectionList>& connections, Admission& admission, Lanes& lanes,
                                 const ServerOptions& options, const ServerHooks& hooks) {
    std::size_t next = 0;
    asio::steady_timer backoff(co_await asio::this_coro::executor);
    for (;;) {
        beast::error_code ec;
        auto index = next;
        auto& target = *workers[index];
        next = (next + 1) % workers.size();
        if (admission.open.load() >= admission.cap) makeRoom(workers, connections, admission);
        tcp::socket socket = co_await acceptor.async_accept(target, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            // E.g. too many open files: keep serving the connections we have, make room, and try again shortly
            // instead of spinning on an accept that fails at once.
            makeRoom(workers, connections, admission);
            backoff.expires_after(std::chrono::milliseconds(100));
            co_await backoff.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        std::string remote;
        auto endpoint = socket.remote_endpoint(ec);
        if (!ec) remote = endpoint.address().to_string();
        if (ec || !admission.admit(remote)) {
            socket.close(ec);  // over a cap: turned away before it costs anything
            continue;
        }
        asio::co_spawn(target, serveConnection(std::move(socket), std::move(remote), connections[index], admission, lanes, options, hooks),
                       asio::detached);
    }
}

}  // namespace

void runServer(const ServerOptions& options, const ServerHooks& hooks) {
    gStopping = false;
    unsigned workerCount = std::max(1u, options.threads);
    // Each list is touched only by its worker's thread. Declared before the contexts: destroying a context
    // destroys its pending connections, which then take themselves off these lists.
    std::vector<ConnectionList> connections(workerCount);
    Admission admission;
    sizeAdmission(admission, options);
    // The lanes outlive the network contexts: a connection parked on a lane resumes on its network thread.
    Lanes lanes;
    for (const auto& l : options.lanes) lanes.push_back(std::make_unique<Lane>(l));
    asio::io_context acceptContext(1);
    std::vector<std::unique_ptr<asio::io_context>> workers;
    for (unsigned i = 0; i < workerCount; ++i) workers.push_back(std::make_unique<asio::io_context>(1));
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepAlive;
    for (auto& w : workers) keepAlive.push_back(asio::make_work_guard(*w));
    for (std::size_t i = 0; i < workers.size(); ++i) asio::co_spawn(*workers[i], sweepIdle(connections[i]), asio::detached);

    tcp::acceptor acceptor(acceptContext);
    beast::error_code ec;
    auto address = asio::ip::make_address(options.host, ec);
    if (ec) throw std::runtime_error("监听地址无效：" + options.host);
    tcp::endpoint endpoint(address, options.port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("无法监听 " + options.host + ":" + std::to_string(options.port) + "：" + ec.message());

    auto stopAll = [&] {
        beast::error_code ignored;
        acceptor.close(ignored);
        acceptContext.stop();
        for (auto& w : workers) w->stop();
    };
    // On a signal: stop accepting, let requests already being handled finish (at most 5 s), then stop.
    asio::signal_set signals(acceptContext, SIGINT, SIGTERM);
    asio::steady_timer drain(acceptContext);
    auto deadline = std::chrono::steady_clock::time_point{};
    std::function<void()> waitForRequests = [&] {
        if (gInFlight.load() == 0 || std::chrono::steady_clock::now() >= deadline) return stopAll();
        drain.expires_after(std::chrono::milliseconds(20));
        drain.async_wait([&](const beast::error_code&) { waitForRequests(); });
    };
    signals.async_wait([&](const beast::error_code& error, int) {
        if (error) return;
        beast::error_code ignored;
        acceptor.close(ignored);
        gStopping = true;
        endAllHolds();
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        waitForRequests();
    });

    asio::co_spawn(acceptContext, acceptLoop(acceptor, workers, connections, admission, lanes, options, hooks), asio::detached);
    {
        std::lock_guard lock(gRunningMutex);
        gRunning = &acceptContext;
    }
    if (hooks.ready) hooks.ready(options.host, acceptor.local_endpoint().port());

    std::vector<std::thread> threads;
    for (auto& w : workers) threads.emplace_back([&ctx = *w] { ctx.run(); });
    acceptContext.run();
    stopAll();
    for (auto& t : threads) t.join();
    for (auto& l : lanes) {
        l->pool.stop();
        l->pool.join();
    }
    std::lock_guard lock(gRunningMutex);
    gRunning = nullptr;
}

void stopServer() {
    gStopping = true;
    endAllHolds();
    std::lock_guard lock(gRunningMutex);
    if (gRunning) gRunning->stop();
}

}  // namespace wb::net
