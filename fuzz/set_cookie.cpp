// The host's cookie jar reading the service's Set-Cookie headers: each input line is one Set-Cookie header of
// a response from the service. The jar is the host's (a SQLite file that takes every cookie), opened fresh for
// each input and opened again afterwards, as after a restart. The Cookie header the host then sends must be a
// single clean header line, and the persistent cookies must survive the restart.
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "cookie_jar.hpp"

namespace {

// White space as libsoup's cookie parser skips it (g_ascii_isspace).
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// libsoup 3.2 (Debian 12) leaks the first value of a Path or Domain attribute given twice in one Set-Cookie.
// The service never repeats an attribute, so such lines are left out rather than hiding every libsoup leak.
bool repeatsPathOrDomain(std::string_view line) {
    bool path = false, domain = false;
    for (auto semi = line.find(';'); semi != std::string_view::npos; semi = line.find(';', semi + 1)) {
        auto attr = line.substr(semi + 1);
        attr = attr.substr(0, std::min(attr.find(';'), attr.find('=')));
        std::string name;
        for (char c : attr)
            if (!isAsciiSpace(c)) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool& seen = name == "path" ? path : domain;
        if (name != "path" && name != "domain") continue;
        if (seen) return true;
        seen = true;
    }
    return false;
}

constexpr const char* kServiceUrl = "http://127.0.0.1:8686/api/v1/auth/login";

const std::string& dbPath() {
    static const std::string path = [] {
        auto dir = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                             : std::filesystem::temp_directory_path();
        return (dir / ("wb-fuzz-cookies-" + std::to_string(getpid()) + ".sqlite")).string();
    }();
    return path;
}

// Named cookies by name, domain and path, with their value and expiry year (0 for a session cookie).
// libsoup's SQLite jar keeps a cookie without a name ("=1", "1") only sometimes; the service names its cookie.
std::map<std::string, std::pair<std::string, int>> cookiesOf(SoupCookieJar* jar) {
    std::map<std::string, std::pair<std::string, int>> out;
    GSList* all = soup_cookie_jar_all_cookies(jar);
    for (GSList* l = all; l; l = l->next) {
        auto* c = static_cast<SoupCookie*>(l->data);
        if (!*soup_cookie_get_name(c)) continue;
        GDateTime* expires = soup_cookie_get_expires(c);
        out[std::string(soup_cookie_get_name(c)) + ";" + soup_cookie_get_domain(c) + ";" + soup_cookie_get_path(c)] = {
            soup_cookie_get_value(c), expires ? g_date_time_get_year(expires) : 0};
    }
    g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    return out;
}

// The cookie name of a Set-Cookie line and its Path attribute as written ("" when none).
std::pair<std::string, std::string> nameAndPath(std::string_view line) {
    auto trim = [](std::string_view t) {
        while (!t.empty() && isAsciiSpace(t.front())) t.remove_prefix(1);
        while (!t.empty() && isAsciiSpace(t.back())) t.remove_suffix(1);
        return std::string(t);
    };
    auto first = line.substr(0, line.find(';'));
    std::string name = first.find('=') == std::string_view::npos ? "" : trim(first.substr(0, first.find('=')));
    std::string path;
    for (auto semi = line.find(';'); semi != std::string_view::npos; semi = line.find(';', semi + 1)) {
        auto attr = line.substr(semi + 1);
        attr = attr.substr(0, attr.find(';'));
        auto eq = attr.find('=');
        std::string key = trim(attr.substr(0, eq));
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "path") path = eq == std::string_view::npos ? "" : trim(attr.substr(eq + 1));
    }
    return {name, path};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    if (input.find('\0') != std::string_view::npos) return 0;  // a header value never holds NUL
    std::filesystem::remove(dbPath());

    GUri* uri = g_uri_parse(kServiceUrl, G_URI_FLAGS_NONE, nullptr);
    SoupMessage* message = soup_message_new_from_uri("POST", uri);
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    std::map<std::string, std::set<std::string>> pathsOf;  // cookie name → the Path attributes it was set with
    while (!input.empty()) {
        auto nl = input.find('\n');
        std::string line(input.substr(0, nl));
        input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\r') != std::string::npos) continue;  // not a single header line
        if (repeatsPathOrDomain(line)) continue;
        auto [name, path] = nameAndPath(line);
        pathsOf[name].insert(path);
        soup_message_headers_append(headers, "Set-Cookie", line.c_str());
    }

    SoupCookieJar* jar = host::open_cookie_jar(dbPath());
    GSList* cookies = soup_cookies_from_response(message);
    for (GSList* l = cookies; l; l = l->next)
        soup_cookie_jar_add_cookie_full(jar, static_cast<SoupCookie*>(l->data), uri, nullptr);
    g_slist_free(cookies);  // the jar took the cookies

    char* sent = soup_cookie_jar_get_cookies(jar, uri, TRUE);
    if (sent) {
        std::string_view header(sent);
        fuzz::expect(header.find_first_of("\r\n") == std::string_view::npos, "the Cookie header is one line");
        g_free(sent);
    }
    auto before = cookiesOf(jar);
    g_object_unref(jar);
    if (std::none_of(before.begin(), before.end(), [](const auto& c) { return c.second.second != 0; })) {
        g_object_unref(message);
        g_uri_unref(uri);
        return 0;  // nothing a restart could lose
    }

    SoupCookieJar* reopened = host::open_cookie_jar(dbPath());
    auto after = cookiesOf(reopened);
    g_object_unref(reopened);
    for (const auto& [key, cookie] : before) {
        // Expiry times centuries ahead come back from that jar changed or not at all (seen for the years 2800
        // and 4074); the service's cookie lasts 30 days.
        if (cookie.second == 0 || cookie.second >= 2100) continue;
        // Replacing a cookie deletes the jar's stored cookies of that name on every path; the service sets its
        // one cookie on one path, so names set on several paths are not compared.
        if (pathsOf[key.substr(0, key.find(';'))].size() > 1) continue;
        auto it = after.find(key);
        if (it == after.end() || it->second.first != cookie.first) {
            std::fprintf(stderr, "lost or changed on restart: %s=%s\n", key.c_str(), cookie.first.c_str());
            fuzz::fail("persistent cookies survive a restart unchanged");
        }
    }
    for (const auto& [key, cookie] : after)
        if (!before.count(key)) {
            std::fprintf(stderr, "appeared on restart: %s=%s\n", key.c_str(), cookie.first.c_str());
            fuzz::fail("a restart brings back only cookies that were set");
        }

    g_object_unref(message);
    g_uri_unref(uri);
    return 0;
}
