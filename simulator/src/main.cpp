// workbench-simulator: simulated login machines against a real service, and the simulated trading platforms, with
// a control interface for tests (/_control/...). Everything runs on one event loop.
#include "asio_pch.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "http.h"
#include "machine.h"
#include "platforms.h"

namespace {

const char* kUsage =
    "用法：workbench-simulator [--service URL] [--listen HOST:PORT] [--machine 用户名:密码[:设备名[:租户ID]]]...\n"
    "                          [--machines 文件.json] [--stores-per-machine N] [--poll-wait 秒] [--login-takes-ms 毫秒]\n"
    "\n"
    "  --service URL          工作台服务地址，如 http://127.0.0.1:8686（有登录机时必填）\n"
    "  --listen HOST:PORT     模拟平台与控制接口的监听地址，默认 127.0.0.1:0（任选端口）\n"
    "  --machine ...          一台模拟登录机（可重复）；租户 ID 用于有多个工作区的账号\n"
    "  --machines 文件        登录机列表：[{\"username\",\"password\",\"device\",\"tenant\",\"storesToCreate\"}]\n"
    "  --stores-per-machine N 每台 --machine 登录机上线后为其租户新建 N 个店铺（压测）\n"
    "  --poll-wait 秒         领取工作时最长等待，默认 25\n"
    "  --login-takes-ms 毫秒  模拟一次店铺登录所需时间，默认 300\n"
    "\n"
    "模拟平台：{地址}/pangxie/、{地址}/panzhi/（网页登录并复制 cURL）；服务经 {地址}/{平台}/session 检查登录态。\n";

// Machines hold a reference to platforms, which is declared first so that it is destroyed after
// them.
struct Simulator {
    sim::Platforms platforms;
    std::vector<std::unique_ptr<sim::Machine>> machines;

    // Null when no machine has this device name. With duplicate names the first one configured is
    // found. The vector keeps ownership.
    sim::Machine* machine(const std::string& device) {
        for (auto& m : machines)
            if (m->config().device == device) return m.get();
        return nullptr;
    }

    // each must return awaitable<void>. It is stored in this coroutine's frame, which stays alive
    // until the last machine is done, so coroutines started from it may use its captures.
    template <class F>
    sim::asio::awaitable<void> forAll(F each) {
        // Runs each(machine) for every machine at once and waits for all of them.
        auto executor = co_await sim::asio::this_coro::executor;
        auto pending = std::make_shared<std::size_t>(machines.size());
        // The timer serves as a signal: it never expires by itself, and the last coroutine to
        // finish cancels it, which wakes the wait below.
        auto done = std::make_shared<sim::asio::steady_timer>(executor, std::chrono::steady_clock::time_point::max());
        for (auto& m : machines) {
            // The count goes down on an exception as well, so one failing machine does not leave
            // the others' caller waiting; the exception itself is dropped.
            sim::asio::co_spawn(executor, each(*m), [pending, done](std::exception_ptr) {
                if (--*pending == 0) done->cancel();
            });
        }
        // With no machines nothing would ever cancel the timer, so the wait is skipped. No
        // completion can slip in between this check and the wait, since one thread runs the loop.
        if (*pending > 0) {
            boost::system::error_code ec;
            // Cancelling ends the wait with an error code; redirect_error takes it, where plain
            // use_awaitable would throw.
            co_await done->async_wait(sim::asio::redirect_error(sim::asio::use_awaitable, ec));
        }
    }

    // Answers the test interface by path alone; the HTTP method is not looked at. Paths that match
    // no branch fall through to the 404 at the end.
    sim::asio::awaitable<sim::Reply> control(sim::Request r) {
        using sim::json;
        using sim::Reply;
        // A missing, malformed or non-object body counts as {}, so each command then runs with its
        // defaults.
        auto body = json::parse(r.body.empty() ? "{}" : r.body, nullptr, false);
        if (!body.is_object()) body = json::object();
        std::vector<std::string> parts;
        // Starts at 1 to skip the leading slash: "/_control/machines/pc1/offline" gives _control,
        // machines, pc1, offline. One trailing slash adds no empty part, because the loop ends
        // when at reaches the length.
        for (std::size_t at = 1; at < r.path.size();) {
            auto next = r.path.find('/', at);
            parts.push_back(r.path.substr(at, next == std::string::npos ? std::string::npos : next - at));
            if (next == std::string::npos) break;
            at = next + 1;
        }
        // parts[0] == "_control"
        if (parts.size() == 2 && parts[1] == "state") {
            auto list = json::array();
            for (auto& m : machines) list.push_back(m->state());
            co_return Reply::json({{"platforms", platforms.state()}, {"machines", list}});
        }
        if (parts.size() >= 3 && parts[1] == "platforms") {
            auto* p = platforms.find(parts[2]);
            if (!p) co_return Reply::json({{"message", "没有这个平台"}}, 404);
            if (parts.size() == 3) {
                // Fields that are absent stay as they are, so an empty body just reads the present
                // settings.
                if (body.contains("mode")) p->mode = body.value("mode", "ok");
                if (body.contains("delayMs")) p->delayMs = body.value("delayMs", 0);
                co_return Reply::json({{"mode", p->mode}, {"delayMs", p->delayMs}});
            }
            if (parts.size() == 4 && parts[3] == "expire")
                co_return Reply::json({{"expired", platforms.expire(parts[2], body.value("who", ""))}});
            if (parts.size() == 4 && parts[3] == "curl") {
                auto curl = platforms.copiedCurl(parts[2], body.value("account", "browser-user"));
                co_return Reply::json({{"curl", *curl}});
            }
        }
        if (parts.size() == 4 && parts[1] == "machines") {
            auto* m = machine(parts[2]);
            if (!m) co_return Reply::json({{"message", "没有这台登录机"}}, 404);
            // The switch returns at once, while signing in and registering happen later in the
            // machine's loop. The state in the reply to "online" can therefore still show
            // registered as false; tests should ask for state again until it turns true.
            if (parts[3] == "offline") m->setOnline(false);
            else if (parts[3] == "online") m->setOnline(true);
            else if (parts[3] == "fail-logins") m->failNextLogins(body.value("count", 1));
            else co_return Reply::json({{"message", "没有这个操作"}}, 404);
            co_return Reply::json(m->state());
        }
        if (parts.size() == 2 && parts[1] == "stats") {
            // The heartbeats the machines sent on their own so far (their ordinary rhythm).
            sim::Timing beats;
            // Samples are pooled before the percentiles are taken, since percentiles of single
            // machines cannot be averaged into one for all.
            for (auto& m : machines) beats.millis.insert(beats.millis.end(), m->heartbeats.millis.begin(), m->heartbeats.millis.end());
            co_return Reply::json({{"heartbeat", beats.summary()}});
        }
        if (parts.size() == 3 && parts[1] == "measure" && parts[2] == "polls") {
            int count = body.value("count", 20);
            // Starts from empty lists, so the figures belong to this round. It also restarts what
            // stats reports, which reads the same heartbeats.
            for (auto& m : machines) m->heartbeats.millis.clear(), m->polls.millis.clear();
            auto started = std::chrono::steady_clock::now();
            co_await forAll([count](sim::Machine& m) { return m.measurePolls(count); });
            sim::Timing beats, polls;
            for (auto& m : machines) {
                beats.millis.insert(beats.millis.end(), m->heartbeats.millis.begin(), m->heartbeats.millis.end());
                polls.millis.insert(polls.millis.end(), m->polls.millis.begin(), m->polls.millis.end());
            }
            // Wall time of the whole round, for working out throughput: 10 machines with count 20
            // send 200 heartbeats and 200 polls in this time if none stops early.
            auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            co_return Reply::json({{"heartbeat", beats.summary()}, {"poll", polls.summary()}, {"seconds", seconds}});
        }
        if (parts.size() == 3 && parts[1] == "measure" && parts[2] == "delivery") {
            auto timeout = std::chrono::milliseconds(body.value("timeoutMs", 30000));
            for (auto& m : machines) m->deliveries.millis.clear();
            // With oneByOne the waits add up, each as long as timeoutMs at worst; otherwise all
            // machines wait side by side.
            if (body.value("oneByOne", false)) {
                // One request at a time: the delivery time of a single command, without a crowd in front of it.
                int limit = body.value("limit", 50);
                for (auto& m : machines) {
                    // Ends after limit machines: with limit 2 the first sees 2, the second 1, and
                    // the third sees 0 and stops.
                    if (limit-- <= 0) break;
                    co_await m->measureDelivery(timeout);
                }
            } else {
                // The wrapper drops the measured value to give forAll the awaitable<void> it
                // needs; the times are read from deliveries afterwards.
                co_await forAll([timeout](sim::Machine& m) -> sim::asio::awaitable<void> { co_await m.measureDelivery(timeout); });
            }
            sim::Timing all;
            for (auto& m : machines) all.millis.insert(all.millis.end(), m->deliveries.millis.begin(), m->deliveries.millis.end());
            // machines is the number configured, while the count inside delivery is the number of
            // windows that arrived, so a difference shows timeouts, refusals or the limit.
            co_return Reply::json({{"delivery", all.summary()}, {"machines", machines.size()}});
        }
        co_return Reply::json({{"message", "没有这个地址"}}, 404);
    }

    // Control paths are taken first, then the platforms get their turn; an empty result from them
    // means the path is not theirs. r is not moved into platforms.handle, because the path is
    // still needed below.
    sim::asio::awaitable<sim::Reply> handle(sim::Request r) {
        if (r.path.rfind("/_control/", 0) == 0) co_return co_await control(std::move(r));
        if (auto answer = platforms.handle(r)) co_return co_await std::move(*answer);
        if (r.path == "/") {
            co_return sim::Reply::text("<!doctype html><meta charset=\"utf-8\"><title>模拟平台</title><ul>"
                                       "<li><a href=\"/pangxie/\">螃蟹（模拟平台）</a></li><li><a href=\"/panzhi/\">盼之（模拟平台）</a></li></ul>",
                                       "text/html; charset=utf-8");
        }
        co_return sim::Reply::json({{"message", "没有这个地址"}}, 404);
    }
};

bool splitHostPort(const std::string& text, std::string& host, std::string& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    return !port.empty();
}

}  // namespace

// Returns 2 for unusable arguments, 1 when the address cannot be listened on, and 0 after help or
// a normal stop.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string service, listen = "127.0.0.1:0";
    std::vector<sim::MachineConfig> configs;
    int pollWait = 25, loginTakes = 300, storesPerMachine = 0;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const auto& a = args[i];
            // Takes the next argument and moves i past it, so the loop does not read the value as
            // an option.
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw std::invalid_argument("选项 " + a + " 缺少参数");
                return args[++i];
            };
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (a == "--service") {
                service = value();
            } else if (a == "--listen") {
                listen = value();
            } else if (a == "--machine") {
                // Split at every colon, so a password containing one has to come through
                // --machines. Empty device fields fall back to the default: "u:p::t1" gives device
                // "u的电脑" and tenant "t1".
                auto list = value();
                std::vector<std::string> f;
                for (std::size_t at = 0;;) {
                    auto next = list.find(':', at);
                    f.push_back(list.substr(at, next == std::string::npos ? std::string::npos : next - at));
                    if (next == std::string::npos) break;
                    at = next + 1;
                }
                if (f.size() < 2 || f[0].empty()) throw std::invalid_argument("--machine 应为 用户名:密码[:设备名[:租户ID]]");
                sim::MachineConfig c{f[0], f[1], f.size() > 2 && !f[2].empty() ? f[2] : f[0] + "的电脑", f.size() > 3 ? f[3] : ""};
                configs.push_back(c);
            } else if (a == "--machines") {
                std::ifstream in(value());
                // Parsing without exceptions turns an unreadable file or broken JSON into a value
                // that is not an array, so the check below reports both.
                auto list = sim::json::parse(in, nullptr, false);
                if (!list.is_array()) throw std::invalid_argument("--machines 文件应为 JSON 数组");
                for (auto& m : list) {
                    sim::MachineConfig c{m.value("username", ""), m.value("password", ""), m.value("device", ""), m.value("tenant", "")};
                    c.storesToCreate = m.value("storesToCreate", 0);
                    c.service = m.value("service", "");
                    if (c.device.empty()) c.device = c.username + "的电脑";
                    configs.push_back(c);
                }
            } else if (a == "--stores-per-machine") {
                // stoi throws on text that is no number, and the catch below turns that into the
                // usage message.
                storesPerMachine = std::stoi(value());
            } else if (a == "--poll-wait") {
                pollWait = std::stoi(value());
            } else if (a == "--login-takes-ms") {
                loginTakes = std::stoi(value());
            } else {
                throw std::invalid_argument("未知选项：" + a);
            }
        }
        // Checked after all options are read, so --service may follow --machine. It can be left
        // out when every machine names its own service or there are no machines.
        for (const auto& c : configs)
            if (c.service.empty() && service.empty()) throw std::invalid_argument("有登录机时须用 --service 给出服务地址");
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n" << kUsage;
        return 2;
    }

    // One thread runs this context, so machines and platforms share state without locks, and code
    // between two co_awaits is not interrupted. Declared before simulator, so it outlives the
    // connections the machines hold on it.
    sim::asio::io_context io(1);
    Simulator simulator;
    std::string host, port;
    if (!splitHostPort(listen, host, port)) {
        std::cerr << "监听地址无效：" << listen << "\n";
        return 2;
    }
    unsigned short bound = 0;
    try {
        // The handler refers to simulator, which stays on this stack frame while io runs. A port
        // that is not a number throws from stoi and is reported as a failure to listen.
        bound = sim::serve(io, host, static_cast<unsigned short>(std::stoi(port)),
                           [&simulator](sim::Request r) { return simulator.handle(std::move(r)); });
    } catch (const std::exception& e) {
        std::cerr << "无法监听 " << listen << "：" << e.what() << "\n";
        return 1;
    }
    // Built from the bound port because port 0 lets the system choose one. Handlers run inside
    // io.run(), so the platforms know their address before the first request.
    auto base = "http://" + host + ":" + std::to_string(bound);
    simulator.platforms.setBaseUrl(base);

    for (auto& c : configs) {
        auto url = c.service.empty() ? service : c.service;
        std::string rest = url.rfind("http://", 0) == 0 ? url.substr(7) : url;
        while (!rest.empty() && rest.back() == '/') rest.pop_back();
        std::string serviceHost, servicePort;
        if (!splitHostPort(rest, serviceHost, servicePort)) {
            std::cerr << "服务地址无效（应为 http://主机:端口）：" << url << "\n";
            return 2;
        }
        // 0 means no number of its own, so the common value also applies to machines from a
        // --machines file that leave it out.
        if (c.storesToCreate == 0) c.storesToCreate = storesPerMachine;
        // Held by pointer so that a machine keeps its address when the vector grows; its
        // coroutines and connections depend on that.
        simulator.machines.push_back(std::make_unique<sim::Machine>(io, serviceHost, servicePort, c, simulator.platforms,
                                                                    pollWait, std::chrono::milliseconds(loginTakes)));
    }
    sim::asio::signal_set signals(io, SIGINT, SIGTERM);
    // Stopping the context makes io.run() return without letting suspended coroutines finish, so
    // machines do not report unfinished work. The pending wait also keeps io.run() going when
    // there are no machines.
    signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
    for (auto& m : simulator.machines) m->start();
    std::cout << "模拟器已启动：" << base << std::endl;
    io.run();
    return 0;
}
