/*
 * Implements the notify command. Options that need no database are checked first and collected in
 * one template notice; then a single storage.write call looks up the login, picks the workspace
 * and inserts the copies. Bad input of either sort is reported by throwing std::invalid_argument.
 */
#include "notifications/notice_admin.h"

#include <soci/soci.h>

#include <stdexcept>

#include "auth/logins_repository.h"
#include "notifications/notices.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::notices {

namespace {

const char* const kNotifyUsage =
    "notify 用户名 标题 [--tenant 租户|platform] [--kind report|import-template|store-session] [--report-type daily|weekly|...]\n"
    "       [--report-name 报表名] [--period 期间] [--body 正文] [--content 富文本(HTML 或 JSON 文档)] [--count N]\n"
    "       [--minutes-ago N] [--read 1]\n"
    "  给该账号在某个工作区（默认其本来的工作区）的通知箱放入通知；--count 放入 N 条（标题后加序号），\n"
    "  --minutes-ago 把时间提前 N 分钟，--read 1 放入已读通知";

// The fallback applies only when the option is absent. An option given as an empty string stays
// empty, so an empty --report-type suppresses the "daily" default.
std::string option(const std::map<std::string, std::string>& options, const std::string& name,
                   const std::string& fallback = {}) {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

long long wholeNumber(const std::string& text, const char* what, long long min, long long max) {
    std::size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoll stops at the first character it cannot use, so "12x" gives used = 2 against a size of
    // 3 and is rejected. Text that is no number, or overflows, leaves used at 0. Empty text needs
    // its own test because there both sizes are 0.
    if (used != text.size() || text.empty() || v < min || v > max)
        throw std::invalid_argument(std::string(what) + " 应为 " + std::to_string(min) + " 到 " + std::to_string(max) +
                                    " 之间的整数");
    return v;
}

// The workspace of the inbox: --tenant names a tenant (id or code) or "platform"; without it, the login's own.
std::string workspaceOf(soci::session& sql, const Login& login, const std::map<std::string, std::string>& options) {
    auto ref = option(options, "tenant");
    if (ref.empty()) return isPlatformKind(login.kind) ? "" : login.tenantId;
    // Compared before the lookup, so this word means the platform even if a tenant had it as its
    // code.
    if (ref == "platform") return "";
    auto tenant = repo::findTenantByIdOrCode(sql, ref);
    if (!tenant) throw std::invalid_argument("租户不存在：" + ref);
    return tenant->id;
}

nlohmann::json adminNotify(storage::Storage& storage, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& options) {
    // The count includes args[0], which is not read here; the username and title follow it.
    if (args.size() != 3) throw std::invalid_argument(std::string("参数不正确，用法：") + kNotifyUsage);
    const auto &username = args[1], &title = args[2];
    Notice base;
    base.kind = option(options, "kind", "report");
    if (!validKind(base.kind)) throw std::invalid_argument("--kind 只能是 report、import-template 或 store-session");
    // Only the report kind gets a default type and name; for other kinds both stay empty unless
    // given, and an empty type skips the check below.
    base.reportType = option(options, "report-type", base.kind == "report" ? "daily" : "");
    if (!base.reportType.empty() && !validReportType(base.reportType))
        throw std::invalid_argument("--report-type 只能是 daily、weekly、monthly、quarterly、half-yearly 或 yearly");
    base.reportName = option(options, "report-name", base.kind == "report" ? "经营日报" : "");
    base.periodLabel = option(options, "period");
    base.body = option(options, "body");
    // A rich-text document: a JSON document object, or HTML text as it is.
    if (auto content = option(options, "content"); !content.empty()) {
        // The first character alone decides. Text starting with a brace must parse, and parsing
        // reports failure through is_discarded instead of throwing; anything else is kept as a
        // JSON string.
        if (content.front() == '{') {
            auto parsed = nlohmann::json::parse(content, nullptr, false);
            if (parsed.is_discarded()) throw std::invalid_argument("--content 以 { 开头时必须是有效的 JSON 文档");
            base.content = parsed;
        } else {
            base.content = content;
        }
    }
    auto count = wholeNumber(option(options, "count", "1"), "--count", 1, 1000);
    // The upper bound is 5,256,000 minutes, ten years of 365 days.
    auto minutesAgo = wholeNumber(option(options, "minutes-ago", "0"), "--minutes-ago", 0, 60LL * 24 * 3650);
    bool read = option(options, "read", "0") != "0";

    nlohmann::json ids = nlohmann::json::array();
    storage.write([&](soci::session& sql) {
        auto login = repo::findLoginByUsername(sql, username);
        if (!login) throw std::invalid_argument("账号不存在：" + username);
        Inbox inbox{login->id, workspaceOf(sql, *login, options)};
        // Subtracting count gives the last notice exactly the requested time and keeps the others
        // before it. With count 3, no minutes and a clock at 10000, start is 9997 and the notices
        // get 9998, 9999 and 10000, so none lies in the future.
        auto start = tools::nowMillis() - minutesAgo * 60'000 - count;
        for (long long i = 1; i <= count; ++i) {
            Notice n = base;
            n.id = tools::newId();
            n.title = count > 1 ? title + " " + std::to_string(i) : title;
            n.createdAt = start + i;  // later numbers are newer, so the list order is predictable
            // A notice inserted as read counts as read at the moment it was created.
            if (read) n.readAt = n.createdAt;
            insert(sql, inbox, n);
            ids.push_back(n.id);
        }
    });
    return {{"ok", true}, {"noticeIds", ids}};
}

}  // namespace

AdminVerb notifyVerb() {
    return {"notify", kNotifyUsage, [](AdminCall& call) { return adminNotify(call.storage, call.args, call.options); }};
}

}  // namespace wb::notices
