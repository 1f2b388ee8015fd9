#include "notifications/notices.h"

#include <soci/soci.h>

#include <algorithm>

#include "search/query_terms.h"
#include "storage/rows.h"
#include "tools/crypto.h"

namespace wb::notices {

using storage::intAt;
using storage::isNull;
using storage::textAt;

namespace {

const char* kColumns =
    "id, kind, report_type, report_name, title, period_label, content, body, created_at, read_at";

Notice noticeFrom(const soci::row& r) {
    Notice n;
    n.id = textAt(r, 0);
    n.kind = textAt(r, 1);
    n.reportType = textAt(r, 2);
    n.reportName = textAt(r, 3);
    n.title = textAt(r, 4);
    n.periodLabel = textAt(r, 5);
    if (!isNull(r, 6)) {
        auto parsed = nlohmann::json::parse(textAt(r, 6), nullptr, false);
        if (!parsed.is_discarded() && !parsed.is_null()) n.content = std::move(parsed);
    }
    n.body = textAt(r, 7);
    n.createdAt = intAt(r, 8);
    if (!isNull(r, 9)) n.readAt = intAt(r, 9);
    return n;
}

const char* statusCondition(StatusFilter status) {
    switch (status) {
        case StatusFilter::Unread: return " AND read_at IS NULL";
        case StatusFilter::Read: return " AND read_at IS NOT NULL";
        case StatusFilter::All: break;
    }
    return "";
}

}  // namespace

bool validKind(const std::string& kind) { return kind == "report" || kind == "import-template"; }

bool validReportType(const std::string& type) {
    static const char* types[] = {"daily", "weekly", "monthly", "quarterly", "half-yearly", "yearly"};
    return std::any_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; });
}

Page list(soci::session& sql, const Inbox& inbox, StatusFilter status, int page, int pageSize) {
    Page out;
    long long total = 0, unread = 0;
    sql << std::string("SELECT COUNT(*) FROM notices WHERE login_id = :l AND tenant_id = :t") + statusCondition(status),
        soci::use(inbox.loginId), soci::use(inbox.tenantId), soci::into(total);
    sql << "SELECT COUNT(*) FROM notices WHERE login_id = :l AND tenant_id = :t AND read_at IS NULL",
        soci::use(inbox.loginId), soci::use(inbox.tenantId), soci::into(unread);
    out.total = total;
    out.unread = unread;
    long long limit = pageSize, offset = static_cast<long long>(page - 1) * pageSize;
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT " << kColumns << " FROM notices WHERE login_id = :l AND tenant_id = :t"
                     << statusCondition(status) << " ORDER BY created_at DESC, id DESC LIMIT :n OFFSET :o",
         soci::use(inbox.loginId), soci::use(inbox.tenantId), soci::use(limit), soci::use(offset));
    for (auto& r : rows) out.items.push_back(noticeFrom(r));
    return out;
}

bool markRead(soci::session& sql, const Inbox& inbox, const std::string& id, std::int64_t at) {
    long long when = at;
    soci::statement st = (sql.prepare << "UPDATE notices SET read_at = :a WHERE id = :id AND login_id = :l AND "
                                         "tenant_id = :t AND read_at IS NULL",
                          soci::use(when), soci::use(id), soci::use(inbox.loginId), soci::use(inbox.tenantId));
    st.execute(true);
    if (st.get_affected_rows() > 0) return true;
    int count = 0;
    sql << "SELECT COUNT(*) FROM notices WHERE id = :id AND login_id = :l AND tenant_id = :t", soci::use(id),
        soci::use(inbox.loginId), soci::use(inbox.tenantId), soci::into(count);
    return count > 0;
}

int markAllRead(soci::session& sql, const Inbox& inbox, std::int64_t at) {
    long long when = at;
    soci::statement st = (sql.prepare << "UPDATE notices SET read_at = :a WHERE login_id = :l AND tenant_id = :t AND "
                                         "read_at IS NULL",
                          soci::use(when), soci::use(inbox.loginId), soci::use(inbox.tenantId));
    st.execute(true);
    return static_cast<int>(st.get_affected_rows());
}

void insert(soci::session& sql, const Inbox& inbox, const Notice& n) {
    std::string content = n.content ? n.content->dump() : std::string();
    soci::indicator contentInd = n.content ? soci::i_ok : soci::i_null;
    long long created = n.createdAt, read = n.readAt.value_or(0);
    soci::indicator readInd = n.readAt ? soci::i_ok : soci::i_null;
    sql << "INSERT INTO notices (id, login_id, tenant_id, kind, report_type, report_name, title, period_label, "
           "content, body, created_at, read_at) VALUES (:id, :l, :t, :k, :rt, :rn, :ti, :p, :c, :b, :ca, :ra)",
        soci::use(n.id), soci::use(inbox.loginId), soci::use(inbox.tenantId), soci::use(n.kind),
        soci::use(n.reportType), soci::use(n.reportName), soci::use(n.title), soci::use(n.periodLabel),
        soci::use(content, contentInd), soci::use(n.body), soci::use(created), soci::use(read, readInd);
}

Matches search(soci::session& sql, const Inbox& inbox, const std::vector<std::string>& terms, int limit) {
    Matches out;
    auto condition = search::everyTermIn({"title", "report_name", "period_label", "body"}, terms);
    std::string where = " FROM notices WHERE login_id = :l AND tenant_id = :t AND " + condition.sql;
    {
        long long total = 0;
        auto count = (sql.prepare << "SELECT COUNT(*)" << where, soci::use(inbox.loginId), soci::use(inbox.tenantId));
        search::bindAll(count, condition.values);
        count, soci::into(total);
        soci::statement st(count);
        st.execute(true);
        out.total = total;
    }
    long long n = limit;
    auto select = (sql.prepare << "SELECT " << kColumns << where << " ORDER BY created_at DESC, id DESC LIMIT :n",
                   soci::use(inbox.loginId), soci::use(inbox.tenantId));
    search::bindAll(select, condition.values);
    select, soci::use(n);
    soci::rowset<soci::row> rows(select);
    for (auto& r : rows) out.items.push_back(noticeFrom(r));
    return out;
}

nlohmann::json toJson(const Notice& n) {
    nlohmann::json j = {{"id", n.id},
                        {"kind", n.kind},
                        {"title", n.title},
                        {"periodLabel", n.periodLabel},
                        {"createdAt", tools::isoTime(n.createdAt)},
                        {"body", n.body}};
    if (!n.reportType.empty()) j["reportType"] = n.reportType;
    if (!n.reportName.empty()) j["reportName"] = n.reportName;
    if (n.readAt) j["readAt"] = tools::isoTime(*n.readAt);
    if (n.content) j["content"] = *n.content;
    return j;
}

}  // namespace wb::notices
