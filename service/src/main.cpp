// workbench-service: serves the API and the built client; "workbench-service admin ..." runs operator commands.
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/admin_command.h"
#include "app/app.h"
#include "demo/demo.h"
#include "net/http_client.h"
#include "net/http_server.h"

namespace {

// The text passes over some looseness in the parsing: a value outside 1 to 64 for --threads is
// moved to the nearer end instead of being refused, while the options that take seconds, days or
// rows stop the program with exit code 2 when out of range.
const char* kUsage =
    "用法：workbench-service [--listen HOST:PORT] [--data DIR] [--database URL] [--web DIR] [--threads N]\n"
    "       workbench-service admin --data DIR [--database URL] <命令> ...（见 workbench-service admin --help）\n"
    "       workbench-service demo [--data DIR] [--database URL] ...（建立演示租户，见 workbench-service demo --help）\n"
    "\n"
    "  --listen HOST:PORT  监听地址，默认 127.0.0.1:8686（端口 0 表示任选空闲端口）\n"
    "  --data DIR          数据目录，默认 ./data（SQLite 数据库与密钥文件）\n"
    "  --database URL      数据库：postgresql://用户:密码@主机:端口/库名、libpq 的 key=value 串或 sqlite:路径；\n"
    "                      默认使用数据目录中的 SQLite\n"
    "  --web DIR           客户端构建目录，默认 ./dist\n"
    "  --threads N         工作线程数，默认为 CPU 核数（2 到 16 之间）\n"
    "  --agent-online-seconds N   登录机在这段时间内报到过即算在线，默认 60\n"
    "  --session-check-seconds N  店铺登录巡检间隔（秒），代替平台设置，用于测试与演示\n"
    "  --max-connections N 同时打开的连接上限，默认为可打开文件数减去一成余量\n"
    "  --max-connections-per-address N  同一客户端地址的连接上限，默认 1000（0 表示不限）\n"
    "  --request-log-days N    请求日志保留天数，默认 30\n"
    "  --request-log-rows N    请求日志最多保留行数，默认 1000000\n"
    "  --jwe-rotate-days N     JWE 密钥更换周期（天），默认 30（0 表示不自动更换）\n"
    "  --help              显示本帮助\n";

// Splits at the last colon, so an IPv6 host keeps its own colons: "[::1]:8686" gives host "::1"
// and port 8686. A value without a colon, or with nothing before it, is refused. The host is
// written before the port has been checked, so on false the caller must not use either output.
bool parseListen(const std::string& value, std::string& host, unsigned short& port) {
    auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = value.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    try {
        std::size_t used = 0;
        int p = std::stoi(value.substr(colon + 1), &used);
        // stoi stops at the first character it can't use, so "80x" would pass as 80; comparing the
        // used length with the whole tail refuses it. An empty or non-numeric tail, or one too big
        // for int, throws and ends in the catch below.
        if (used != value.size() - colon - 1 || p < 0 || p > 65535) return false;
        port = static_cast<unsigned short>(p);
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Logging goes to stderr, which leaves stdout to the output of the commands, the help text and
    // the start message.
    spdlog::set_default_logger(spdlog::stderr_color_mt("workbench"));
    spdlog::set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");
    std::vector<std::string> args(argv + 1, argv + argc);
    // The subcommands are taken out before the option loop, so their own options never meet the
    // server's parser. Only the first argument counts, and the word itself is removed before the
    // rest is passed on.
    if (!args.empty() && args[0] == "admin")
        return wb::runAdminCommand(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    if (!args.empty() && args[0] == "demo")
        return wb::demo::run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);

    wb::AppConfig config;
    wb::net::ServerOptions server;
    // hardware_concurrency may return 0 when the number is unknown; the lower bound turns that
    // into 2. A machine with 32 cores gets 16.
    unsigned cores = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
    server.threads = cores;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        // Moves the loop's own index on, so the next round starts after the value. The reference a
        // still points at the option's name afterwards, which the messages and comparisons below
        // rely on. Call it once per option: a second call would swallow the following argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                std::cerr << "选项 " << a << " 缺少参数\n" << kUsage;
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--listen") {
            auto v = value();
            if (!parseListen(v, server.host, server.port)) {
                std::cerr << "监听地址无效：" << v << "（应为 HOST:PORT）\n";
                return 2;
            }
        } else if (a == "--data") {
            config.dataDir = value();
        } else if (a == "--database") {
            config.databaseUrl = value();
        } else if (a == "--web") {
            config.webRoot = value();
        } else if (a == "--agent-online-seconds" || a == "--session-check-seconds") {
            auto v = value();
            // Here 0 stands for "not a number", because it lies below the accepted range and so
            // falls into the same refusal: "60s" uses two of three characters and becomes 0.
            long long n = 0;
            try {
                std::size_t used = 0;
                n = std::stoll(v, &used);
                if (used != v.size()) n = 0;
            } catch (...) {
                n = 0;
            }
            if (n < 1 || n > 86400) {
                std::cerr << a << " 应为 1 到 86400 之间的整数：" << v << "\n";
                return 2;
            }
            if (a == "--agent-online-seconds") config.agentOnlineWindow = std::chrono::seconds(n);
            else config.sessionCheckEvery = std::chrono::seconds(n);
        } else if (a == "--max-connections" || a == "--max-connections-per-address" || a == "--request-log-days" ||
                   a == "--request-log-rows" || a == "--jwe-rotate-days") {
            auto v = value();
            // The failure mark is -1 here, since 0 is a real value for some of these options. When
            // stoll throws, n has not been assigned and keeps the mark.
            long long n = -1;
            try {
                std::size_t used = 0;
                n = std::stoll(v, &used);
                if (used != v.size()) n = -1;
            } catch (...) {
            }
            // The two request log options need at least 1; the connection limits and the key
            // rotation also take 0.
            bool positive = a == "--request-log-days" || a == "--request-log-rows";
            if (n < (positive ? 1 : 0)) {
                std::cerr << "选项 " << a << " 的值无效：" << v << "\n";
                return 2;
            }
            if (a == "--max-connections") server.maxConnections = static_cast<std::size_t>(n);
            else if (a == "--max-connections-per-address") server.connectionsPerAddress = static_cast<std::size_t>(n);
            else if (a == "--request-log-days") config.requestLog.keepFor = std::chrono::hours(24 * n);
            else if (a == "--request-log-rows") config.requestLog.maxRows = n;
            else config.jwe.rotateEvery = std::chrono::hours(24 * n);
        } else if (a == "--threads") {
            auto v = value();
            try {
                server.threads = static_cast<unsigned>(std::clamp(std::stoi(v), 1, 64));
            } catch (...) {
                std::cerr << "线程数无效：" << v << "\n";
                return 2;
            }
        } else {
            std::cerr << "未知选项：" << a << "\n" << kUsage;
            return 2;
        }
    }
    // Network threads only read and write; handlers run on the lanes: interactive (as many threads as network
    // threads), public (sign-in and other callers without a session) and slow (exports, imports).
    server.lanes = {{server.threads, 4096}, {2, 512}, {2, 64}};
    // The pool is sized from the lanes, so this has to follow option parsing. With 8 threads the
    // lanes have 8 + 2 + 2 = 12 handler threads and the pool gets 14.
    unsigned handlerThreads = 0;
    for (auto& l : server.lanes) handlerThreads += l.threads;
    config.poolSize = handlerThreads + 2;
    config.announce = &std::cout;
    config.fetch = wb::net::fetch;
    server.bodyLimit = 32 * 1024 * 1024;

    try {
        // The hooks hold the app by reference, so it must be built before them and outlive
        // runServer. Building it inside the try turns a failed start into a message and exit code
        // 1; a bad command line has already returned 2.
        wb::App app(config);
        wb::net::ServerHooks hooks;
        hooks.handle = [&app](wb::http::Request& r) { return app.handle(r); };
        hooks.dispatch = [&app](const wb::http::Request& head) {
            auto d = app.dispatch(head);
            // The lane travels on as a plain number, so the order of server.lanes above has to
            // agree with the values of the app's lane type.
            return wb::net::Dispatch{static_cast<std::size_t>(d.lane), d.bodyLimit, d.inlineOnNetworkThread};
        };
        hooks.refuse = [&app](int status) { return app.refuse(status); };
        hooks.ready = [](const std::string& host, unsigned short port) {
            auto shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
            std::cout << "服务已启动：http://" << shown << ":" << port << std::endl;
        };
        wb::net::runServer(server, hooks);
        spdlog::info("服务已停止");
    } catch (const std::exception& e) {
        std::cerr << "启动失败：" << e.what() << std::endl;
        return 1;
    }
    return 0;
}
