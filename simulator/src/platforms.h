// The simulated trading platforms 螃蟹 (pangxie) and 盼之 (panzhi): accounts, login sessions that can be expired on
// demand, the session check the service calls, the request a user would copy from the platform's web page, and
// failures on demand (refusing, erring, answering slowly). Later stand-ins (products, listings, orders) hang off
// the same records.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "http.h"

namespace sim {

struct PlatformSession {
    std::string token;
    std::string userId;
    std::string account;
    bool expired = false;
};

struct Platform {
    std::string code;
    std::string name;
    std::string userPrefix;                       // user ids: prefix + serial number
    std::map<std::string, std::string> users;     // account → user id
    std::map<std::string, PlatformSession> sessions;  // token → session
    // How the platform answers session checks: ok, refuse (every session refused), error (500).
    std::string mode = "ok";
    int delayMs = 0;
    long long checks = 0;
};

class Platforms {
public:
    Platforms();

    // Where the service and browsers reach the platforms (set once the server listens).
    void setBaseUrl(std::string url) { baseUrl_ = std::move(url); }
    const std::string& baseUrl() const { return baseUrl_; }

    // A login of the account (made on first use): a new session, as the platform's login page would give.
    std::optional<PlatformSession> login(const std::string& code, const std::string& account);
    // Expires the sessions of one user id or account, or all of the platform's; how many.
    int expire(const std::string& code, const std::string& who);
    // The command a user copies from the browser after logging in as the account.
    std::optional<std::string> copiedCurl(const std::string& code, const std::string& account);

    Platform* find(const std::string& code);
    json state() const;

    // Requests under /{code}/...; nothing when the path is not a platform's.
    std::optional<asio::awaitable<Reply>> handle(const Request& request);

private:
    asio::awaitable<Reply> checkSession(Platform& p, Request request, bool page);
    Reply webPage(Platform& p, const Request& request);

    std::map<std::string, Platform> platforms_;
    std::string baseUrl_;
    long long serial_ = 100000;
};

}  // namespace sim
