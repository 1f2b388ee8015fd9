/*
 * Loads and updates platform records, converts login sessions to and from JSON, and asks a
 * platform whether a session still holds. Both lookups share one column list and one row reader. A
 * session comes from a pasted request through sessionFromCurl or from JSON through
 * sessionFromJson, and checkSession sends its cookie and headers to the platform's endpoint. Only
 * a clear answer gives Valid or Invalid; the rest stays Unknown with a message.
 */
#include "channels/platforms.h"

#include <soci/soci.h>

#include "channels/curl_session.h"
#include "storage/sql.h"

namespace wb::channels {

using json = nlohmann::json;
using storage::Row;
using storage::Sql;

namespace {

// Reads by column name, so a name used here must also stand in kColumns, which both SELECTs use.
Platform fromRow(const Row& r) {
    Platform p;
    p.id = r.text("id");
    p.code = r.text("code");
    p.name = r.text("name");
    p.iconUrl = r.text("icon_url");
    p.loginUrl = r.text("login_url");
    p.webUrl = r.text("web_url");
    p.endpoint = r.text("endpoint");
    p.enabled = r.flag("enabled");
    p.sortOrder = static_cast<int>(r.integer("sort_order"));
    return p;
}

const char* kColumns = "id, code, name, icon_url, login_url, web_url, endpoint, enabled, sort_order";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string folded(std::string s) {
    for (auto& c : s) c = lower(c);
    return s;
}

// Headers of a pasted request that carry its login, besides the cookie.
bool carriesLogin(const std::string& foldedName) {
    // Expects a name already folded, since the comparisons are exact: "x-token" passes, "X-Token"
    // would not, and "x-forwarded-for" is left out.
    if (foldedName == "authorization" || foldedName == "user-agent") return true;
    return foldedName.rfind("x-", 0) == 0 && foldedName.rfind("x-forwarded-", 0) != 0;
}

}  // namespace

std::vector<Platform> platforms(soci::session& sql) {
    return storage::all(sql, Sql("SELECT ").text(kColumns).text(" FROM platforms ORDER BY sort_order, code"), fromRow);
}

std::optional<Platform> findPlatform(soci::session& sql, const std::string& code) {
    return storage::one(sql, Sql("SELECT ").text(kColumns).text(" FROM platforms WHERE code = ").bind(code), fromRow);
}

bool setPlatformAddresses(soci::session& sql, const std::string& code, const std::optional<std::string>& endpoint,
                          const std::optional<std::string>& webUrl, std::int64_t now) {
    // updated_at is set in any case, so there is a column to write even when both optionals are
    // empty, and the result still tells whether the code exists.
    storage::Columns set = {{"updated_at", now}};
    if (endpoint) set.emplace_back("endpoint", *endpoint);
    if (webUrl) set.emplace_back("web_url", *webUrl);
    return storage::update(sql, "platforms", set, Sql("code = ").bind(code)) == 1;
}

bool setPlatformEnabled(soci::session& sql, const std::string& code, bool enabled, std::int64_t now) {
    return storage::update(sql, "platforms", {{"enabled", enabled ? 1 : 0}, {"updated_at", now}}, Sql("code = ").bind(code)) == 1;
}

json tenantView(const Platform& p) {
    return {{"id", p.id}, {"code", p.code}, {"name", p.name}, {"iconUrl", p.iconUrl}, {"enabled", p.enabled}, {"webUrl", p.webUrl}};
}

json toJson(const PlatformSession& s) {
    auto headers = json::array();
    // Each header becomes a two-element array, such as ["x-token", "abc"], which keeps order and
    // repeated names; sessionFromJson reads this shape.
    for (const auto& [k, v] : s.headers) headers.push_back({k, v});
    return {{"cookie", s.cookie}, {"headers", headers}, {"url", s.url}, {"source", s.source}};
}

std::optional<PlatformSession> sessionFromJson(const json& j) {
    // The cookie is the one required member; further down, a header that isn't a pair of strings
    // is skipped and the rest kept.
    if (!j.is_object() || !j.contains("cookie") || !j["cookie"].is_string()) return std::nullopt;
    PlatformSession s;
    s.cookie = j["cookie"].get<std::string>();
    if (j.contains("headers") && j["headers"].is_array())
        for (const auto& h : j["headers"])
            if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
                s.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    s.url = j.value("url", "");
    s.source = j.value("source", "");
    return s;
}

std::optional<PlatformSession> sessionFromCurl(const CurlRequest& request) {
    if (request.cookie.empty()) return std::nullopt;
    PlatformSession s;
    s.cookie = request.cookie;
    s.url = request.url;
    s.source = "import";
    for (const auto& [name, value] : request.headers) {
        auto f = folded(name);
        // The limit of 20 counts kept headers, and a value over 4096 bytes is left out without
        // failing the import.
        if (f != "cookie" && carriesLogin(f) && s.headers.size() < 20 && value.size() <= 4096) s.headers.emplace_back(f, value);
    }
    return s;
}

SessionCheck PlatformGateway::checkSession(const Platform& platform, const PlatformSession& session) const {
    SessionCheck out;
    if (platform.endpoint.empty() || !fetch_) {
        out.message = "未配置" + platform.name + "的平台接口";
        return out;
    }
    http::OutboundRequest request;
    request.url = platform.endpoint + "/session";
    request.headers.emplace("Accept", "application/json");
    // emplace doesn't replace an existing key, so the Accept set above stays; the cookie is
    // assigned afterwards and overrides a "Cookie" header from the session.
    for (const auto& [k, v] : session.headers) request.headers.emplace(k, v);
    request.headers["Cookie"] = session.cookie;
    auto answer = fetch_(request);
    // Status 0 stands for no answer. The verdict keeps its default Unknown, so an outage isn't
    // taken for a refused login.
    if (answer.status == 0) {
        out.message = "无法连接" + platform.name + "：" + answer.error;
        return out;
    }
    // parse is told not to throw: a body that isn't JSON, such as an HTML error page, becomes a
    // discarded value that fails the is_object tests below.
    auto body = json::parse(answer.body, nullptr, false);
    auto platformMessage = body.is_object() && body.contains("message") && body["message"].is_string()
                               ? body["message"].get<std::string>()
                               : std::string();
    if (answer.status == 401 || answer.status == 403) {
        out.verdict = Verdict::Invalid;
        out.message = platformMessage.empty() ? platform.name + "不再接受该登录态" : platformMessage;
        return out;
    }
    if (answer.status == 200 && body.is_object() && body.contains("userId")) {
        const auto& id = body["userId"];
        // A numeric id such as 12345 becomes "12345". Other types give an empty string, which,
        // like an id over 64 bytes, falls through to the unrecognised answer.
        out.externalUserId = id.is_string() ? id.get<std::string>() : id.is_number_integer() ? id.dump() : std::string();
        if (!out.externalUserId.empty() && out.externalUserId.size() <= 64) {
            out.verdict = Verdict::Valid;
            out.message = "登录态有效";
            return out;
        }
    }
    out.message = platform.name + "返回了无法识别的应答（" + std::to_string(answer.status) + "）";
    return out;
}

}  // namespace wb::channels
