/*
 * Drives one simulated machine from a single endless coroutine: sign in if there is no cookie,
 * register if not registered, long-poll, then work through the items received one after another.
 * The steps depend on each other through shared state: signIn fills cookie_, registerMachine fills
 * token_, and call attaches both to later requests. A 401 or 409 answer undoes part of that state,
 * so the next turn of the loop repeats just the steps needed. run_ numbers the online and offline
 * periods, and a coroutine that finds its number outdated drops what it was doing. The measuring
 * methods use connections of their own beside this loop.
 */
#include "machine.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <algorithm>
#include <iostream>

#include "tools/crypto.h"
#include "tools/encoding.h"
#include "tools/jwe.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

asio::awaitable<void> sleepFor(std::chrono::milliseconds d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(asio::use_awaitable);
}

// The service publishes its key as a JWK (modulus and exponent); the JWE tools take a PEM public key.
std::optional<wb::tools::RsaKey> keyFromJwk(const json& jwk) {
    // value() gives an empty string for a missing member, so an incomplete key does not throw
    // here. JWK numbers are big-endian bytes in base64url, the byte order BN_bin2bn expects.
    auto n = wb::tools::base64urlDecode(jwk.value("n", ""));
    auto e = wb::tools::base64urlDecode(jwk.value("e", ""));
    if (!n || !e) return std::nullopt;
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), static_cast<int>(n->size()), nullptr);
    BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), static_cast<int>(e->size()), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    // The builder refers to bn and be until OSSL_PARAM_BLD_to_param has run, so both numbers are
    // freed at the end and not right after the push.
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, bn);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, be);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    std::string pem;
    if (ctx && EVP_PKEY_fromdata_init(ctx) > 0 && EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) > 0) {
        BIO* bio = BIO_new(BIO_s_mem());
        if (PEM_write_bio_PUBKEY(bio, pkey) > 0) {
            char* data = nullptr;
            long len = BIO_get_mem_data(bio, &data);
            // BIO_get_mem_data hands out a pointer into the BIO's own memory; the text must be
            // copied before BIO_free.
            pem.assign(data, static_cast<std::size_t>(len));
        }
        BIO_free(bio);
    }
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(bn);
    BN_free(be);
    // An empty pem stands for failure of any OpenSSL step above, so the cleanup is shared by
    // success and failure.
    if (pem.empty()) return std::nullopt;
    return wb::tools::RsaKey::fromPem(pem);
}

}  // namespace

// Sorts a copy, so millis keeps its order of arrival. With no samples only count is given, and
// readers must not expect p50, p99 or max.
json Timing::summary() const {
    if (millis.empty()) return {{"count", 0}};
    auto sorted = millis;
    std::sort(sorted.begin(), sorted.end());
    // The index is q times the count, rounded down: of 10 samples p50 is index 5 and p99 index 9
    // (from 9.9), the same as max; of 200 samples p99 is index 198.
    auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))]; };
    return {{"count", sorted.size()}, {"p50", at(0.5)}, {"p99", at(0.99)}, {"max", sorted.back()}};
}

// io and platforms are kept by reference and must outlive the machine.
Machine::Machine(asio::io_context& io, std::string host, std::string port, MachineConfig config, Platforms& platforms,
                 int pollWaitSeconds, std::chrono::milliseconds loginTakes)
    : io_(io), host_(host), port_(port), config_(std::move(config)), platforms_(platforms), pollWait_(pollWaitSeconds),
      loginTakes_(loginTakes), main_(io.get_executor(), host, port), side_(io.get_executor(), host, port) {}

// The detached coroutine keeps using this object, so the machine must stay at one address for as
// long as io runs. Call it once: a second call would start a second loop on the same state.
void Machine::start() { asio::co_spawn(io_, run(), asio::detached); }

void Machine::setOnline(bool online) {
    if (online == online_) return;
    online_ = online;
    // Counts both ways: going offline makes run 0 into 1, coming back makes it 2, so a coroutine
    // of run 0 never mistakes the new period for its own. It must change before the connections
    // are abandoned, because the requests that fail from that compare their number with run_ to
    // tell a deliberate stop from an error. cookie_ is kept, so a machine that returns registers
    // again without signing in.
    ++run_;
    registered_ = false;
    // Dropping the connections ends a poll the service holds: the machine is gone as far as the service sees.
    main_.abandon();
    side_.abandon();
    std::cout << "登录机「" << config_.device << "」" << (online ? "上线" : "下线") << std::endl;
}

// lastError is the latest error seen and is not cleared by later success; judge the present
// condition by online and registered.
json Machine::state() const {
    return {{"device", config_.device},         {"username", config_.username}, {"online", online_},
            {"registered", registered_},        {"windowsShown", windowsShown_}, {"loginsDone", loginsDone_},
            {"loginsStarted", loginsStarted_},  {"loginsFailed", loginsFailed_}, {"lastError", lastError_}};
}

asio::awaitable<Answer> Machine::call(Client& client, std::string method, std::string path, json body,
                                      std::chrono::milliseconds timeout) {
    std::map<std::string, std::string> headers = {{"Accept", "application/json"}};
    if (!cookie_.empty()) headers["Cookie"] = cookie_;
    if (!token_.empty()) headers["X-Agent-Token"] = token_;
    std::string text;
    // A null body sends neither text nor Content-Type, while json::object() sends "{}".
    if (!body.is_null()) {
        headers["Content-Type"] = "application/json";
        text = body.dump();
    }
    co_return co_await client.send(method, "/api/v1" + path, headers, text, timeout);
}

asio::awaitable<void> Machine::signIn(Client& client) {
    std::map<std::string, std::string> noHeaders;
    auto keys = co_await client.send("GET", "/api/v1/common/jwe/public_keys", noHeaders, "", std::chrono::seconds(10));
    auto set = keys.data();
    // The order of the checks matters: operator[] throws on a value that is not an object, and on
    // an object it adds a missing "keys" as null, which then fails is_array.
    if (keys.status != 200 || !set.is_object() || !set["keys"].is_array() || set["keys"].empty())
        throw std::runtime_error("读取加密公钥失败：" + std::to_string(keys.status));
    const auto& jwk = set["keys"][0];
    auto key = keyFromJwk(jwk);
    if (!key) throw std::runtime_error("公钥无法读取");
    json body = {{"username", config_.username}, {"password", config_.password}, {"rememberAccount", false}, {"client", "desktop"}};
    auto token = wb::tools::encryptJwe(body.dump(), *key, jwk.value("kid", ""), wb::tools::nowMillis() / 1000,
                                       wb::tools::randomHex(16));
    std::map<std::string, std::string> headers = {{"Content-Type", "application/jose"}};
    auto answer = co_await client.send("POST", "/api/v1/auth/login", headers, token,
                                       std::chrono::seconds(30));
    if (answer.status != 204 || answer.setCookie.empty())
        throw std::runtime_error("登录失败（" + std::to_string(answer.status) + "）：" + answer.body);
    // Keeps the name=value pair and drops the attributes: "sid=abc; Path=/" becomes "sid=abc".
    // Without a semicolon the whole text stays. It has to be stored before the tenant request,
    // which call sends with this cookie.
    cookie_ = answer.setCookie.substr(0, answer.setCookie.find(';'));
    if (!config_.tenant.empty()) {
        json message = {{"tenantId", config_.tenant}};
        auto entered = co_await call(client, "POST", "/auth/tenant", message);
        if (entered.status != 200 && entered.status != 204)
            throw std::runtime_error("进入租户失败（" + std::to_string(entered.status) + "）：" + entered.body);
    }
}

asio::awaitable<void> Machine::registerMachine(Client& client) {
    // Cleared first, so that call does not send the token of an earlier registration along with
    // the new one.
    token_.clear();
    json body = {{"deviceName", config_.device}, {"userName", config_.userName}, {"version", "0.9.0-sim"}};
    auto a = co_await call(client, "POST", "/agent/register", body);
    // The session is no longer accepted. Dropping the cookie makes the next turn of run sign in
    // again; the throw below ends this turn.
    if (a.status == 401) cookie_.clear();
    if (a.status != 200) throw std::runtime_error("注册失败（" + std::to_string(a.status) + "）：" + a.body);
    auto answer = a.data();
    token_ = answer.value("token", "");
    // At least one second, since 0 or a negative value would make heartbeatLoop send without a
    // pause.
    heartbeatSeconds_ = std::max(1, answer.value("heartbeatSeconds", 15));
    registered_ = true;
    std::cout << "登录机「" << config_.device << "」已注册" << std::endl;
}

asio::awaitable<void> Machine::createStores(Client& client) {
    for (int i = 0; i < config_.storesToCreate; ++i) {
        // The two channels alternate, starting with pangxie. The number in name and account counts
        // from 1: device "A" gets "A店1" with account "A-1", then "A店2" with "A-2" on panzhi.
        json body = {{"channelCode", i % 2 ? "panzhi" : "pangxie"},
                     {"storeName", config_.device + "店" + std::to_string(i + 1)},
                     {"loginAccount", config_.device + "-" + std::to_string(i + 1)}};
        auto a = co_await call(client, "POST", "/channel-accounts", body);
        if (a.status != 201) throw std::runtime_error("开店失败（" + std::to_string(a.status) + "）：" + a.body);
    }
    // Marks the job as done, so a later registration does not open the stores again.
    config_.storesToCreate = 0;
}

asio::awaitable<void> Machine::heartbeatLoop(std::uint64_t run) {
    // A separate connection, so a beat need not wait behind a request on main_ or side_ and its
    // time is that of the heartbeat alone.
    Client beat(io_.get_executor(), host_, port_);
    while (run == run_) {
        co_await sleepFor(std::chrono::seconds(heartbeatSeconds_));
        // Checked again because the machine may have gone offline or lost its registration during
        // the sleep.
        if (run != run_ || !registered_) break;
        auto t0 = Clock::now();
        try {
            auto a = co_await call(beat, "POST", "/agent/heartbeat", json::object());
            if (a.status == 200) heartbeats.add(since(t0));
        } catch (const std::exception& e) {
            lastError_ = e.what();
        }
    }
}

asio::awaitable<void> Machine::run() {
    for (;;) {
        if (!online_) {
            // Coming online is noticed by looking, so it takes effect up to 200 ms after
            // setOnline.
            co_await sleepFor(std::chrono::milliseconds(200));
            continue;
        }
        // Remembered before the first wait; every comparison below tells whether the machine was
        // switched off or on meanwhile.
        auto myRun = run_;
        bool failed = false;
        try {
            if (cookie_.empty()) co_await signIn(side_);
            if (!registered_) {
                co_await registerMachine(side_);
                asio::co_spawn(io_, heartbeatLoop(myRun), asio::detached);
                if (config_.storesToCreate > 0) co_await createStores(side_);
            }
            json message = {{"waitSeconds", pollWait_}, {"max", 5}};
            // The client must wait longer than the service may hold the poll: with 25 seconds of
            // holding it gives up after 45.
            auto a = co_await call(main_, "POST", "/agent/poll", message,
                                   std::chrono::seconds(pollWait_ + 20));
            if (myRun != run_) continue;
            // The session is gone, so both sign-in and registration are repeated.
            if (a.status == 401) {
                cookie_.clear();
                registered_ = false;
                continue;
            }
            // Here the cookie stays and only the registration is renewed.
            if (a.status == 409) {
                registered_ = false;
                continue;
            }
            if (a.status != 200) throw std::runtime_error("领取工作失败（" + std::to_string(a.status) + "）：" + a.body);
            auto answer = a.data();
            for (const auto& item : answer["items"]) {
                if (myRun != run_) break;
                co_await work(side_, item);
            }
        } catch (const std::exception& e) {
            // The error came from setOnline cutting the connections, so it is neither reported nor
            // followed by a pause.
            if (myRun != run_) continue;
            lastError_ = e.what();
            std::cerr << "登录机「" << config_.device << "」：" << e.what() << std::endl;
            main_.close();
            side_.close();
            // co_await is not allowed inside a catch block, so the pause is noted here and made
            // after it.
            failed = true;
        }
        // A service that is down or refuses is asked again a little later.
        if (failed) co_await sleepFor(std::chrono::seconds(1));
    }
}

asio::awaitable<void> Machine::work(Client& client, const json& item) {
    auto kind = item.value("kind", "");
    auto id = item.value("id", "");
    if (kind == "show-window") {
        ++windowsShown_;
        // A measureDelivery is waiting for this window. Clearing the start time keeps a later
        // window from overwriting the result.
        if (waitingForWindow_) {
            deliveredIn_ = since(*waitingForWindow_);
            waitingForWindow_.reset();
        }
        std::cout << "登录机「" << config_.device << "」显示窗口" << std::endl;
        json message = {{"ok", true}};
        co_await call(client, "POST", "/agent/work/" + id + "/result", message);
    } else if (kind == "login-store") {
        co_await loginStore(client, item);
    } else if (kind == "sync-inventory") {
        // The simulated platforms hold no products yet: the store's product list reads empty.
        json progress = {{"message", "正在读取" + item["payload"].value("channelName", "") + "商品"}};
        co_await call(client, "POST", "/agent/work/" + id + "/progress", progress);
        co_await sleepFor(loginTakes_);
        json done = {{"ok", true}, {"result", {{"products", json::array()}}}};
        co_await call(client, "POST", "/agent/work/" + id + "/result", done);
    } else {
        // Unknown work is answered as failed, so the service gets a result for it too.
        json message = {{"ok", false}, {"error", "模拟登录机不会做这项工作：" + kind}};
        co_await call(client, "POST", "/agent/work/" + id + "/result", message);
    }
}

asio::awaitable<void> Machine::loginStore(Client& client, const json& item) {
    auto id = item.value("id", "");
    const auto& payload = item["payload"];
    auto code = payload.value("channelCode", "");
    ++loginsStarted_;
    json message = {{"message", "正在打开" + payload.value("channelName", "") + "登录页"}};
    co_await call(client, "POST", "/agent/work/" + id + "/progress", message);
    co_await sleepFor(loginTakes_);
    // Failures asked for through failNextLogins are used up one per login, after the usual delay,
    // so they take as long as real ones. loginsFailed_ counts just these.
    if (failLogins_ > 0) {
        --failLogins_;
        ++loginsFailed_;
        json message = {{"ok", false}, {"error", "模拟登录失败：验证码错误"}};
        co_await call(client, "POST", "/agent/work/" + id + "/result", message);
        co_return;
    }
    // Without a loginAccount the account is made from the store id: store 7 logs in as "store-7".
    auto account = payload.value("loginAccount", "store-" + payload.value("storeId", ""));
    auto session = platforms_.login(code, account);
    if (!session) {
        json message = {{"ok", false}, {"error", "模拟平台没有这个平台：" + code}};
        co_await call(client, "POST", "/agent/work/" + id + "/result", message);
        co_return;
    }
    json done = {{"ok", true}, {"result", {{"externalUserId", session->userId}, {"session", {{"cookie", "sid=" + session->token}}}}}};
    auto a = co_await call(client, "POST", "/agent/work/" + id + "/result", done);
    // Counted when the service has accepted the result with 204, not when the platform login
    // succeeded.
    if (a.status == 204) {
        ++loginsDone_;
        std::cout << "登录机「" << config_.device << "」登录店铺「" << payload.value("title", "") << "」：" << session->userId << std::endl;
    }
}

// Sends count pairs of heartbeat and poll, one after another, and stops early if the registration
// is lost. The heartbeats go into the same list as those of heartbeatLoop.
asio::awaitable<void> Machine::measurePolls(int count) {
    Client probe(io_.get_executor(), host_, port_);
    for (int i = 0; i < count && registered_; ++i) {
        auto t0 = Clock::now();
        auto a = co_await call(probe, "POST", "/agent/heartbeat", json::object());
        if (a.status == 200) heartbeats.add(since(t0));
        t0 = Clock::now();
        // A poll that waits for nothing: what a look into the queue costs.
        json message = {{"waitSeconds", 0}, {"max", 1}};
        a = co_await call(probe, "POST", "/agent/poll", message);
        // A poll that brought work is left out, as it measures something else than an empty queue.
        if (a.status == 200 && a.data()["items"].empty()) polls.add(since(t0));
    }
}

asio::awaitable<std::optional<double>> Machine::measureDelivery(std::chrono::milliseconds timeout) {
    Client probe(io_.get_executor(), host_, port_);
    deliveredIn_.reset();
    // The clock starts before the request, because the window can reach run through its open poll
    // before the answer to this request arrives. work then fills deliveredIn_.
    waitingForWindow_ = Clock::now();
    auto a = co_await call(probe, "POST", "/agents/current/show", json::object());
    if (a.status != 204) {
        waitingForWindow_.reset();
        co_return std::nullopt;
    }
    auto deadline = Clock::now() + timeout;
    while (!deliveredIn_ && Clock::now() < deadline) co_await sleepFor(std::chrono::milliseconds(1));
    if (deliveredIn_) deliveries.add(*deliveredIn_);
    // Empty when the window did not arrive in time; such a run adds no sample to deliveries.
    co_return deliveredIn_;
}

}  // namespace sim
