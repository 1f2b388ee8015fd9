/*
 * Stores and queries notices in one table, where login_id and tenant_id together select an inbox
 * and a null read_at means unread. insert and fromRow are the two halves of the storage format,
 * and toJson gives the client's form. Marking, counting and searching all add the inbox condition
 * to their SQL, so a notice id alone never reaches a row in another inbox.
 */
#include "notifications/notices.h"

#include <soci/soci.h>

#include <algorithm>

#include "core/context.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::notices {

using storage::Row;
using storage::Sql;

namespace {

// Must name each column fromRow reads. A new Notice field that is stored needs a change here, in
// fromRow and in insert.
const char* kColumns = "id, kind, report_type, report_name, title, period_label, content, body, created_at, read_at";

}  // namespace

Notice fromRow(const Row& r) {
    Notice n;
    n.id = r.text("id");
    n.kind = r.text("kind");
    n.reportType = r.text("report_type");
    n.reportName = r.text("report_name");
    n.title = r.text("title");
    n.periodLabel = r.text("period_label");
    if (auto content = r.optionalText("content")) {
        // Content that does not parse, or is a JSON null, leaves the field empty instead of
        // throwing, so one bad row cannot fail a whole search.
        auto parsed = nlohmann::json::parse(*content, nullptr, false);
        if (!parsed.is_discarded() && !parsed.is_null()) n.content = std::move(parsed);
    }
    n.body = r.text("body");
    n.createdAt = r.integer("created_at");
    n.readAt = r.optionalInteger("read_at");
    return n;
}

bool validKind(const std::string& k) { return k == kind::report || k == kind::importTemplate || k == kind::storeSession; }

std::string kindLabel(const std::string& k) {
    if (k == kind::report) return "报表";
    if (k == kind::storeSession) return "店铺登录";
    // Any kind but the two above ends here, so a new kind needs its own line as well as an entry
    // in validKind.
    return "导入模板";
}

bool validReportType(const std::string& type) {
    static const char* types[] = {"daily", "weekly", "monthly", "quarterly", "half-yearly", "yearly"};
    return std::any_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; });
}

const list::Declaration& inboxList() {
    // Built on the first call and shared afterwards, which lets callers keep the reference.
    static const list::Declaration d{
        .columns = kColumns,
        .from = "notices",
        .scope = {"login_id", "tenant_id"},
        .filters = {list::custom({"status"},
                                 [](const input::Object& q, storage::Dialect, Sql& where) {
                                     auto status = q.optional("status", [](input::Value v) {
                                         return v.choice({.label = "通知状态", .allowed = {"", "unread", "read"}});
                                     });
                                     // The text starts with AND because it continues an existing
                                     // condition. An absent or empty status adds nothing, and read
                                     // and unread notices are both listed.
                                     if (status == "unread") where.text(" AND read_at IS NULL");
                                     if (status == "read") where.text(" AND read_at IS NOT NULL");
                                 })},
        .sorts = {{"createdAt", "created_at"}},
        .defaultSort = "createdAt",
        .defaultOrder = list::Order::Desc,
        .tieBreaker = "id",
        .defaultPageSize = 20,
        .maxPageSize = 100,
    };
    return d;
}

std::int64_t unreadCount(soci::session& sql, const Inbox& inbox) {
    return storage::scalar(sql, Sql("SELECT COUNT(*) AS n FROM notices WHERE login_id = ")
                                    .bind(inbox.loginId)
                                    .text(" AND tenant_id = ")
                                    .bind(inbox.tenantId)
                                    .text(" AND read_at IS NULL"));
}

namespace {
// Returns a bare condition, without WHERE or a leading AND, so callers can place it after either
// one.
Sql inInbox(const Inbox& inbox) {
    Sql w("login_id = ");
    w.bind(inbox.loginId).text(" AND tenant_id = ").bind(inbox.tenantId);
    return w;
}
}  // namespace

bool markRead(soci::session& sql, const Inbox& inbox, const std::string& id, std::int64_t at) {
    auto where = Sql("id = ").bind(id).text(" AND ").append(inInbox(inbox));
    // The update works on a copy of the condition, since text() appends in place and the existence
    // check needs it without the unread part. For a notice read at 100 and marked again at 200,
    // the update changes no row, 100 stays and the second query answers true. An unknown id, or
    // one from another inbox, gives false.
    if (storage::update(sql, "notices", {{"read_at", at}}, Sql(where).text(" AND read_at IS NULL")) > 0) return true;
    return storage::exists(sql, Sql("SELECT 1 FROM notices WHERE ").append(where));
}

int markAllRead(soci::session& sql, const Inbox& inbox, std::int64_t at) {
    // Notices already read are not touched or counted, so an immediate second call returns 0 if
    // nothing new arrived.
    return static_cast<int>(
        storage::update(sql, "notices", {{"read_at", at}}, inInbox(inbox).text(" AND read_at IS NULL")));
}

// Content is written as JSON text, so HTML is stored as a quoted JSON string. Stored raw, it would
// fail to parse in fromRow and be dropped. Missing content becomes SQL NULL.
void insert(soci::session& sql, const Inbox& inbox, const Notice& n) {
    storage::insert(sql, "notices",
                    {{"id", n.id},
                     {"login_id", inbox.loginId},
                     {"tenant_id", inbox.tenantId},
                     {"kind", n.kind},
                     {"report_type", n.reportType},
                     {"report_name", n.reportName},
                     {"title", n.title},
                     {"period_label", n.periodLabel},
                     {"content", n.content ? storage::Value(n.content->dump()) : storage::Value(storage::Null{})},
                     {"body", n.body},
                     {"created_at", n.createdAt},
                     {"read_at", storage::optionalValue(n.readAt)}});
}

std::optional<SearchGroup> reportsGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    SearchGroup g{"reports", "报表通知"};
    Inbox inbox{who.loginId, who.tenantId};
    // Starts at FROM because the column list is passed to fill separately.
    auto where = Sql(" FROM notices WHERE ").append(inInbox(inbox));
    where.append(quick_search::everyTermIn(storage::dialectOf(sql), {"title", "report_name", "period_label", "body"}, q.terms));
    // The id settles the order of notices created in the same millisecond.
    quick_search::fill(sql, g, kColumns, where, {}, "created_at DESC, id DESC", q, [&](const Row& r) {
        auto n = fromRow(r);
        std::string description = kindLabel(n.kind);
        if (!n.periodLabel.empty()) description += " · " + n.periodLabel;
        std::string match;
        // A title holding all the terms already shows why the notice was found. Otherwise the
        // first non-empty snippet is used, trying report name, then period, then body.
        if (!quick_search::containsAll(n.title, q.terms)) {
            for (const auto* text : {&n.reportName, &n.periodLabel, &n.body}) {
                match = quick_search::snippet(*text, q.terms);
                if (!match.empty()) break;
            }
        }
        // The client opens a notice in the inbox of the page it is on, so the path is only the query key.
        g.items.push_back(quick_search::item(n.id, n.title, description, match, "?reportNotice=" + n.id));
    });
    // The optional always holds a group here, even when nothing was found.
    return g;
}

nlohmann::json toJson(const Notice& n) {
    nlohmann::json j = {{"id", n.id},
                        {"kind", n.kind},
                        {"title", n.title},
                        {"periodLabel", n.periodLabel},
                        {"createdAt", tools::isoTime(n.createdAt)},
                        {"body", n.body}};
    // Empty type and name are left out, so the client sees these keys only with a value.
    if (!n.reportType.empty()) j["reportType"] = n.reportType;
    if (!n.reportName.empty()) j["reportName"] = n.reportName;
    if (n.readAt) j["readAt"] = tools::isoTime(*n.readAt);
    // Embedded as a JSON value, not as dumped text: a document stays an object and HTML a plain
    // string.
    if (n.content) j["content"] = *n.content;
    return j;
}

}  // namespace wb::notices
