/*
 * Turns the JSON bodies of the store calls into checked structs, refusing bad values with messages
 * for the editor. readStoreInput and readSessionImport go member by member through small readers
 * that return the checked value or call fail, and readStoreInput passes the distribution settings
 * on to readDistribution. In a change, an absent member stays unset while an empty text clears
 * fields such as storeName; login credentials differ, as empty ones are dropped.
 */
#include "channels/store_input.h"

#include <cmath>

#include "tools/amounts.h"
#include "tools/encoding.h"

namespace wb::channels {

using json = nlohmann::json;
using input::Value;

namespace {

const char* const kIdChars = "只能包含字母、数字、下划线或短横线";

// An empty string passes, so callers that need a minimum length test for it themselves.
bool allOf(const std::string& s, bool (*ok)(char)) {
    for (char c : s)
        if (!ok(c)) return false;
    return true;
}
bool digit(char c) { return c >= '0' && c <= '9'; }
bool phoneChar(char c) { return digit(c) || c == '+' || c == '-'; }
bool idChar(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'; }

// An optional text member: absent or null → nothing; "" stays "" (clears the field).
std::optional<std::string> optionalText(const input::Object& in, std::string_view name, std::size_t maxChars,
                                        const std::string& tooLong, bool trim = true) {
    return in.optional(name, [&](Value v) {
        return v.text({.trim = trim, .maxChars = maxChars, .allowEmpty = true, .tooLong = tooLong});
    });
}

std::string sellerPhone(Value v) {
    auto s = v.text({.maxChars = 20, .allowEmpty = true, .tooLong = "只能包含数字、加号或短横线，5 到 20 位"});
    // Empty is let through because it clears the field. Otherwise "1234" is too short and
    // "+86-138" fits. size() counts bytes, which equal characters for text that phoneChar accepts.
    if (!s.empty() && (s.size() < 5 || !allOf(s, phoneChar))) v.fail("只能包含数字、加号或短横线，5 到 20 位");
    return s;
}

std::string contactQq(Value v) {
    auto s = v.text({.maxChars = 12, .allowEmpty = true, .tooLong = "须为 5 到 12 位数字"});
    // A leading 0 is refused: "10001" passes, "01234" fails. An empty value skips all three tests.
    if (!s.empty() && (s.size() < 5 || !allOf(s, digit) || s[0] == '0')) v.fail("须为 5 到 12 位数字");
    return s;
}

std::string contactWechat(Value v) {
    auto s = v.text({.maxChars = 30, .allowEmpty = true, .tooLong = "5 到 30 位"});
    // Characters are checked before length, so "a b" gets the character message and "abc" the
    // length one.
    if (!allOf(s, idChar)) v.fail(kIdChars);
    if (!s.empty() && s.size() < 5) v.fail("5 到 30 位");
    return s;
}

std::string subAccountId(Value v) {
    auto s = v.text({.maxChars = 64, .allowEmpty = true, .tooLong = kIdChars});
    if (!allOf(s, idChar)) v.fail(kIdChars);
    return s;
}

// A whole number, as the editor sends it (a JSON number, or its text).
std::int64_t wholeNumber(const Value& v, std::int64_t min, std::int64_t max) {
    if (!v.given()) v.fail("须为整数");
    const auto& j = v.json();
    std::optional<std::int64_t> n;
    if (j.is_number_integer()) {
        n = j.get<std::int64_t>();
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        // 30.0 is taken as 30 and 30.5 is refused. The 1e15 bound keeps the cast within the range
        // of int64.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15) n = static_cast<std::int64_t>(d);
    } else if (j.is_string()) {
        auto s = j.get<std::string>();
        auto body = !s.empty() && s[0] == '-' ? s.substr(1) : s;
        // The sign is set aside for the digit test, then the whole text is converted: "-5" has the
        // body "5" and gives -5. With at most 15 digits stoll can't overflow. Spaces and a leading
        // plus are refused.
        if (!body.empty() && body.size() <= 15 && allOf(body, digit)) n = std::stoll(s);
    }
    if (!n) v.fail("须为整数");
    if (*n < min) v.fail("最小 " + std::to_string(min));
    if (*n > max) v.fail("最大 " + std::to_string(max));
    return *n;
}

// A money amount as text, as stored: up to 8 integer digits and 2 decimals.
std::string moneyText(const Value& v, bool negative, const std::string& message) {
    if (!v.given()) v.fail(message);
    const auto& j = v.json();
    std::string s;
    if (j.is_string()) s = tools::trim(j.get<std::string>());
    else if (j.is_number()) s = j.dump();
    else v.fail(message);
    auto parsed = tools::parseDecimal(s, 2, 8);
    // The sign is judged on the text, so "-0" is refused too where negatives aren't allowed.
    // parsed serves only as a check; the trimmed text itself is returned, so "5.00" isn't
    // rewritten as "5".
    if (!parsed || (!negative && !s.empty() && s[0] == '-')) v.fail(message);
    return s;
}

std::int64_t centsOf(const std::string& text) {
    auto c = tools::parseCents(text);
    return c ? *c : 0;
}

bool isClock(const std::string& s) {
    // The length test comes first because it guards the indexing. "7:30" is refused for its
    // missing zero, and "24:00" fails the hour test below.
    if (s.size() != 5 || s[2] != ':' || !digit(s[0]) || !digit(s[1]) || !digit(s[3]) || !digit(s[4])) return false;
    int h = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[3] - '0') * 10 + (s[4] - '0');
    return h <= 23 && m <= 59;
}

std::string clock(const Value& v) {
    if (!v.given() || !v.json().is_string()) v.fail("格式为 HH:MM");
    auto s = v.json().get<std::string>();
    if (!isClock(s)) v.fail("格式为 HH:MM");
    return s;
}

json windows(const Value& v) {
    if (!v.given() || !v.json().is_array()) v.fail("至少一段");
    if (v.json().empty()) v.fail("至少一段");
    auto list = v.list({.label = "翻新时段", .min = 1, .max = 5}, [](Value item) {
        auto w = item.object("翻新时段");
        auto start = clock(w["start"]);
        auto end = clock(w["end"]);
        // Both texts are zero-padded, so string order is time order: "09:30" comes before "10:00".
        // A window over midnight, such as 22:00 to 02:00, is refused and has to be given as two.
        if (end <= start) w["end"].fail("须晚于开始时间");
        return json{{"start", start}, {"end", end}};
    });
    return json(list);
}

json priceBands(const Value& v) {
    if (!v.given()) return json::array();
    auto list = v.list({.label = "区间价格", .max = 10}, [](Value item) {
        auto b = item.object("区间价格");
        auto min = moneyText(b["min"], false, "须为金额，最多两位小数");
        std::string max;
        auto maxValue = b["max"];
        // A missing or blank max is kept as "" and skips the comparison with min.
        if (maxValue.given() && !(maxValue.json().is_string() && tools::trim(maxValue.json().get<std::string>()).empty())) {
            max = moneyText(maxValue, false, "须为金额，最多两位小数");
            // Compared as amounts, since text order would put "9.5" after "10". Equal prices are
            // refused as well.
            if (centsOf(max) <= centsOf(min)) maxValue.fail("须大于最小价格");
        }
        auto ratio = wholeNumber(b["ratio"], 1, 1000);
        auto markup = moneyText(b["markup"], true, "须为金额，最多两位小数，可为负数");
        return json{{"min", min}, {"max", max}, {"ratio", ratio}, {"markup", markup}};
    });
    return json(list);
}

}  // namespace

json readDistribution(const Value& value) {
    auto in = value.object("分发设置");
    // Only keys the body has are written to out, with no defaults, so the caller can tell an
    // untouched setting from a changed one.
    json out = json::object();
    struct Whole {
        const char* key;
        std::int64_t min, max;
    };
    for (auto [key, min, max] : {Whole{"listDelayMinutes", 0, 1440}, Whole{"intervalSeconds", 0, 600},
                                 Whole{"renovateAfterDays", 1, 90}, Whole{"renovateDailyLimit", 0, 1000},
                                 Whole{"ratio", 1, 1000}})
        if (in.has(key)) out[key] = wholeNumber(in[key], min, max);
    for (const char* key : {"pushEnabled", "renovateEnabled"})
        if (in.has(key)) out[key] = in[key].boolean(key);
    // present is used here, not has, so that windows and priceBands decide for themselves about a
    // member without a value: the first refuses it, the second gives an empty list.
    if (in.present("renovateWindows")) out["renovateWindows"] = windows(in["renovateWindows"]);
    if (in.has("renovateGameIds"))
        out["renovateGameIds"] = json(in.list("renovateGameIds", {.label = "指定翻新游戏", .max = 500},
                                               [](Value id) { return id.id("游戏"); }));
    if (in.has("markup")) out["markup"] = moneyText(in["markup"], true, "须为金额，最多两位小数，可为负数");
    if (in.present("priceRanges")) out["priceRanges"] = priceBands(in["priceRanges"]);
    return out;
}

StoreInput readStoreInput(const input::Object& in, bool creating) {
    StoreInput s;
    // When creating, channelCode is read even if absent, which brings up its missing message.
    if (creating || in.present("channelCode")) {
        s.channelCode = in["channelCode"].text({.maxChars = 32, .missing = "请选择平台", .tooLong = "请选择平台"});
    }
    s.accountType = in.optional("accountType", [](Value v) {
        return v.choice({.label = "账号身份", .allowed = {"merchant", "personal"}});
    });
    s.storeName = optionalText(in, "storeName", 50, "最多 50 个字");
    s.notes = optionalText(in, "notes", 1000, "最多 1000 个字");
    if (in.has("enabled")) s.enabled = in.boolean("enabled", std::nullopt, "启用店铺");
    s.sellerPhone = in.optional("sellerPhone", sellerPhone);
    s.contactQq = in.optional("contactQq", contactQq);
    s.contactWechat = in.optional("contactWechat", contactWechat);
    s.subAccountId = in.optional("subAccountId", subAccountId);
    if (in.has("distribution")) s.distribution = readDistribution(in["distribution"]);
    auto account = optionalText(in, "loginAccount", 100, "最多 100 个字符");
    // An empty credential leaves the member unset, so it can't overwrite the saved one.
    if (account && !account->empty()) s.loginAccount = account;
    // The last argument turns trimming off, since spaces may belong to a password.
    auto password = optionalText(in, "password", 64, "最多 64 个字符", false);
    if (password && !password->empty()) s.password = password;
    return s;
}

SessionImportInput readSessionImport(const input::Object& in) {
    SessionImportInput s;
    s.channelCode = in["channelCode"].text({.maxChars = 32, .missing = "请选择平台", .tooLong = "请选择平台"});
    s.accountType = in.optional("accountType", [](Value v) {
        return v.choice({.label = "账号身份", .allowed = {"merchant", "personal"}});
    }).value_or("merchant");
    s.curl = in["curl"].text({.trim = false, .maxChars = 65536, .maxBytes = 65536 * 4, .allowEmpty = true,
                              .missing = "请粘贴登录态 cURL", .tooLong = "内容过长"});
    // allowEmpty lets blank text past the reader, and this test then refuses empty and
    // whitespace-only input with the same message. curl itself stays untrimmed.
    if (tools::trim(s.curl).empty()) throw ApiError(codes::invalid, "请粘贴登录态 cURL", "curl");
    s.dryRun = in.boolean("dryRun", false, "测试登录态");
    s.loginAccount = optionalText(in, "loginAccount", 100, "最多 100 个字符").value_or("");
    s.storeName = optionalText(in, "storeName", 50, "最多 50 个字").value_or("");
    return s;
}

}  // namespace wb::channels
