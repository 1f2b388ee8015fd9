// Handlers run off the network threads, each on its lane: while a slow handler holds the slow lane (and a flood
// of callers without a session holds the public lane), a signed-in user's /auth/me is still answered. The real
// transport on a loopback port, with one network thread, so a handler running there would stall everything.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "auth/sessions.h"
#include "core/router.h"
#include "net/http_server.h"
#include "support/test_service.h"

namespace wb::test {
namespace {

// One request on its own connection; the whole answer, or "" when the connection fails. The receive timeout only
// keeps a broken build from hanging the suite; nothing here measures time.
std::string roundTrip(unsigned short port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    }
    ::close(fd);
    return answer;
}

std::string get(const std::string& path, const std::string& cookie = {}) {
    return "GET /api/v1" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
           (cookie.empty() ? "" : "Cookie: " + std::string(kSessionCookie) + "=" + cookie + "\r\n") + "\r\n";
}

TEST(Lanes, ASlowHandlerDoesNotHoldUpOthers) {
    std::promise<void> entered, release;
    auto releasing = release.get_future().share();
    std::atomic<bool> slowDone{false};
    AppConfig config = TestService::quietConfig();
    config.extraFeatures.push_back(
        {.name = "slow",
         .routes = [&, releasing](Router& r) {
             r.get("/test/slow", {.access = Access::Tenant, .permission = Permission::everyone(), .lane = Lane::Slow},
                   [&, releasing](RequestContext&) {
                       entered.set_value();
                       releasing.wait();  // until the test has seen /auth/me answered
                       return Reply(nlohmann::json{{"slow", true}});
                   });
         }});
    TestService s(Backend::Sqlite, config);
    s.seedCast();
    auto cookie = s.cookieOf("tenant_a_admin");

    std::promise<unsigned short> ready;
    net::ServerOptions options;
    options.port = 0;
    options.threads = 1;
    options.lanes = {{2, 100}, {1, 100}, {1, 100}};
    net::ServerHooks hooks;
    hooks.handle = [&](http::Request& r) { return s.app().handle(r); };
    hooks.refuse = [&](int status) { return s.app().refuse(status); };
    hooks.dispatch = [&](const http::Request& head) {
        auto d = s.app().dispatch(head);
        return net::Dispatch{static_cast<std::size_t>(d.lane), d.bodyLimit, d.inlineOnNetworkThread};
    };
    hooks.ready = [&](const std::string&, unsigned short port) { ready.set_value(port); };
    std::thread server([&] { net::runServer(options, hooks); });
    auto port = ready.get_future().get();

    std::thread slow([&] {
        auto answer = roundTrip(port, get("/test/slow", cookie));
        EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
        slowDone = true;
    });
    entered.get_future().wait();

    // The slow lane is held; the interactive lane and the network thread are free.
    auto me = roundTrip(port, get("/auth/me", cookie));
    EXPECT_NE(me.find("200 OK"), std::string::npos) << me;
    EXPECT_NE(me.find("\"username\":\"tenant_a_admin\""), std::string::npos);
    EXPECT_FALSE(slowDone) << "the slow request should still be waiting";
    // A caller without a session is answered too, from the public lane.
    auto anonymous = roundTrip(port, get("/auth/me"));
    EXPECT_NE(anonymous.find("401"), std::string::npos) << anonymous;

    release.set_value();
    slow.join();
    EXPECT_TRUE(slowDone);
    net::stopServer();
    server.join();
}

// A body larger than the route takes is refused from its head, before it is read.
TEST(Lanes, RouteLimitAppliesBeforeTheBody) {
    TestService s(Backend::Sqlite);
    http::Request head;
    head.method = "POST";
    head.path = "/api/v1/auth/login";
    auto d = s.app().dispatch(head);
    EXPECT_EQ(d.lane, Lane::Public) << "no session cookie: the public lane";
    EXPECT_EQ(d.bodyLimit, 256u * 1024);
    head.path = "/api/v1/no/such/route";
    EXPECT_LE(s.app().dispatch(head).bodyLimit, 16u * 1024);
    head.method = "GET";
    head.path = "/assets/index.js";
    EXPECT_TRUE(s.app().dispatch(head).inlineOnNetworkThread);
}

}  // namespace
}  // namespace wb::test
