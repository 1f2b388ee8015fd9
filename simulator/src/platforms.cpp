/*
 * Simulates login-based trading platforms held in memory, answering HTTP requests addressed to
 * them. A request enters through handle, which picks the platform from the first path segment and
 * passes the rest to the session check, the cURL command or the login page. The latter two both go
 * through login, which stores a session under a random token. That token travels out in a sid
 * cookie and is looked up again when a session check arrives. The mode, delay and expired flags
 * kept in the shared records decide how that check ends.
 */
#include "platforms.h"

#include <random>

namespace sim {

namespace {

std::string randomToken() {
    static std::mt19937_64 engine{std::random_device{}()};
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) out += digits[engine() % 16];
    return out;
}

// The sid cookie of a Cookie header.
std::string sidOf(const std::string& cookieHeader) {
    std::size_t at = 0;
    while ((at = cookieHeader.find("sid=", at)) != std::string::npos) {
        // The match must start a cookie name: in "xsid=1; sid=ab" the first hit follows an 'x' and
        // is skipped.
        if (at == 0 || cookieHeader[at - 1] == ' ' || cookieHeader[at - 1] == ';') {
            auto end = cookieHeader.find(';', at);
            // For "sid=ab12; theme=light", at is 0 and end is 8, so 8 - 0 - 4 = 4 characters
            // remain: "ab12".
            return cookieHeader.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
        }
        at += 4;
    }
    return {};
}

// Only the title is escaped here; body goes in as markup, so callers must escape the values they
// put in it.
std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
           "</title><style>body{font-family:sans-serif;max-width:46rem;margin:3rem auto;padding:0 1rem}"
           "textarea{width:100%;height:9rem;font-family:monospace}</style></head><body>" +
           body + "</body></html>";
}

}  // namespace

Platforms::Platforms() {
    platforms_["pangxie"] = Platform{"pangxie", "螃蟹", "PX", {}, {}, "ok", 0, 0};
    platforms_["panzhi"] = Platform{"panzhi", "盼之", "PZ", {}, {}, "ok", 0, 0};
}

Platform* Platforms::find(const std::string& code) {
    auto it = platforms_.find(code);
    return it == platforms_.end() ? nullptr : &it->second;
}

std::optional<PlatformSession> Platforms::login(const std::string& code, const std::string& account) {
    auto* p = find(code);
    if (!p || account.empty()) return std::nullopt;
    // Indexing inserts an empty id for a new account, which the next line fills. The serial is
    // shared by the platforms: PX100001 may be followed by PZ100002.
    auto& userId = p->users[account];
    if (userId.empty()) userId = p->userPrefix + std::to_string(++serial_);
    PlatformSession s{randomToken(), userId, account, false};
    p->sessions[s.token] = s;
    return s;
}

// An empty who matches every session. Sessions already expired are not counted again, and expired
// ones stay in the map.
int Platforms::expire(const std::string& code, const std::string& who) {
    auto* p = find(code);
    if (!p) return 0;
    int n = 0;
    for (auto& [token, s] : p->sessions) {
        if (s.expired || (!who.empty() && s.userId != who && s.account != who)) continue;
        s.expired = true;
        ++n;
    }
    return n;
}

std::optional<std::string> Platforms::copiedCurl(const std::string& code, const std::string& account) {
    auto s = login(code, account);
    if (!s) return std::nullopt;
    return "curl '" + baseUrl_ + "/" + code + "/api/user/info' \\\n"
           "  -H 'accept: application/json, text/plain, */*' \\\n"
           "  -H 'accept-language: zh-CN,zh;q=0.9' \\\n"
           "  -H 'cookie: sid=" + s->token + "; theme=light' \\\n"
           "  -H 'referer: " + baseUrl_ + "/" + code + "/' \\\n"
           "  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko)' \\\n"
           "  --compressed";
}

json Platforms::state() const {
    json out = json::object();
    for (const auto& [code, p] : platforms_) {
        int live = 0;
        for (const auto& [t, s] : p.sessions) live += s.expired ? 0 : 1;
        out[code] = {{"name", p.name}, {"mode", p.mode}, {"delayMs", p.delayMs}, {"users", p.users.size()},
                     {"sessions", live}, {"checks", p.checks}};
    }
    return out;
}

// The request is taken by value because the coroutine can outlive the caller's copy while it waits
// on the timer. Checks are counted before the outcome is known, so refused and failed ones count
// too.
asio::awaitable<Reply> Platforms::checkSession(Platform& p, Request request, bool page) {
    ++p.checks;
    if (p.delayMs > 0) {
        asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(p.delayMs));
        co_await t.async_wait(asio::use_awaitable);
    }
    // Mode is read after the delay, so a change made during the wait applies to this reply.
    if (p.mode == "error") co_return Reply::json({{"message", p.name + "服务繁忙"}}, 500);
    auto token = sidOf(request.header("cookie"));
    auto it = p.sessions.find(token);
    if (p.mode == "refuse" || token.empty() || it == p.sessions.end() || it->second.expired)
        co_return Reply::json({{"message", "登录已失效，请重新登录"}}, 401);
    const auto& s = it->second;
    // The page flag wraps the same user fields in a code/data envelope.
    if (page) co_return Reply::json({{"code", 0}, {"data", {{"userId", s.userId}, {"nickname", s.account}}}});
    co_return Reply::json({{"userId", s.userId}, {"nickname", s.account}});
}

Reply Platforms::webPage(Platform& p, const Request& request) {
    auto form = parseForm(request.body);
    auto account = form.count("account") ? form["account"] : std::string();
    if (request.method != "POST" || account.empty()) {
        return Reply::text(page(p.name + "（模拟平台）",
                                "<h1>" + htmlEscape(p.name) + "（模拟平台）</h1><form method=\"post\"><label>登录账号 "
                                "<input name=\"account\" autocomplete=\"off\"></label> <button>登录</button></form>"),
                           "text/html; charset=utf-8");
    }
    // Dereferencing curl below relies on the account being non-empty and p.code being a known key;
    // this call also creates the user id shown.
    auto curl = copiedCurl(p.code, account);
    return Reply::text(page(p.name + "（模拟平台）",
                            "<h1>已登录" + htmlEscape(p.name) + "</h1><p>账号 " + htmlEscape(account) + "，用户 ID " +
                                htmlEscape(p.users[account]) + "</p><label for=\"curl\">复制为 cURL</label>"
                                "<textarea id=\"curl\" readonly>" + htmlEscape(*curl) + "</textarea>"),
                       "text/html; charset=utf-8");
}

std::optional<asio::awaitable<Reply>> Platforms::handle(const Request& request) {
    // "/pangxie/session" gives slash 8, code "pangxie" and rest "/session"; a bare "/pangxie" is
    // treated as "/". The path must not be empty, or substr(1) throws.
    auto slash = request.path.find('/', 1);
    auto code = request.path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    auto* p = find(code);
    if (!p) return std::nullopt;
    auto rest = slash == std::string::npos ? std::string("/") : request.path.substr(slash);
    if (rest == "/session" && request.method == "GET") return checkSession(*p, request, false);
    if (rest == "/api/user/info" && request.method == "GET") return checkSession(*p, request, true);
    auto ready = [](Reply r) -> asio::awaitable<Reply> { co_return r; };
    if (rest == "/curl" && request.method == "GET") {
        auto account = request.query.count("account") ? request.query.at("account") : std::string();
        auto curl = copiedCurl(code, account);
        if (!curl) return ready(Reply::json({{"message", "缺少 account"}}, 400));
        return ready(Reply::text(*curl));
    }
    if (rest == "/") return ready(webPage(*p, request));
    // A known path with the wrong method also ends here.
    return ready(Reply::json({{"message", "没有这个地址"}}, 404));
}

}  // namespace sim
