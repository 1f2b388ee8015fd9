// A simulated login machine: signs in to the service as a user of its workspace, registers, sends heartbeats and
// long-polls for work, and does that work against the simulated platforms (logging stores in, showing its
// window). It can be taken offline and made to fail logins on demand.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http.h"
#include "platforms.h"

namespace sim {

struct MachineConfig {
    std::string username;
    std::string password;
    std::string device;
    std::string tenant;  // tenant id to enter, for logins that have several workspaces; empty: the login's own
    std::string userName = "模拟使用人";
    int storesToCreate = 0;  // stores the machine opens for its tenant after signing in (load tests)
    std::string service;     // the service this machine talks to, when not the simulator's --service
};

struct Timing {
    std::vector<double> millis;
    void add(double ms) {
        if (millis.size() < 200000) millis.push_back(ms);
    }
    json summary() const;
};

class Machine {
public:
    Machine(asio::io_context& io, std::string host, std::string port, MachineConfig config, Platforms& platforms,
            int pollWaitSeconds, std::chrono::milliseconds loginTakes);

    void start();
    void setOnline(bool online);
    void failNextLogins(int n) { failLogins_ += n; }

    const MachineConfig& config() const { return config_; }
    json state() const;

    // Measurements for load tests: heartbeats and polls that return at once, and how long a window request takes
    // from being asked for to reaching this machine.
    asio::awaitable<void> measurePolls(int count);
    asio::awaitable<std::optional<double>> measureDelivery(std::chrono::milliseconds timeout);
    Timing heartbeats, polls, deliveries;

private:
    asio::awaitable<void> run();
    asio::awaitable<void> heartbeatLoop(std::uint64_t run);
    asio::awaitable<void> signIn(Client& client);
    asio::awaitable<void> registerMachine(Client& client);
    asio::awaitable<void> createStores(Client& client);
    asio::awaitable<void> work(Client& client, const json& item);
    asio::awaitable<void> loginStore(Client& client, const json& item);
    asio::awaitable<Answer> call(Client& client, std::string method, std::string path, json body,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

    asio::io_context& io_;
    std::string host_, port_;
    MachineConfig config_;
    Platforms& platforms_;
    int pollWait_;
    std::chrono::milliseconds loginTakes_;
    Client main_, side_;  // the work poll holds one connection; everything else goes on the other

    std::string cookie_;
    std::string token_;
    bool online_ = true;
    bool registered_ = false;
    std::uint64_t run_ = 0;  // bumps when the machine goes offline, ending the loops of the run before
    int failLogins_ = 0;
    int heartbeatSeconds_ = 15;
    int windowsShown_ = 0;
    int loginsStarted_ = 0;
    int loginsDone_ = 0;
    int loginsFailed_ = 0;
    std::string lastError_;
    std::optional<std::chrono::steady_clock::time_point> waitingForWindow_;
    std::optional<double> deliveredIn_;
};

}  // namespace sim
