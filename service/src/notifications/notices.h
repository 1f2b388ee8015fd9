// Notices in a login's inbox, one inbox per workspace (tenant_id "" is the platform): report deliveries,
// import-template updates and stores whose login was lost. Every query is keyed by the login and the workspace of the caller's session.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/list_query.h"
#include "core/quick_search.h"

namespace soci {
class session;
}

namespace wb::notices {

struct Notice {
    std::string id;
    std::string kind;        // one of notices::kind
    std::string reportType;  // reports: daily, weekly, monthly, quarterly, half-yearly, yearly
    std::string reportName;
    std::string title;
    std::string periodLabel;
    std::optional<nlohmann::json> content;  // rich-text document: HTML text or a document object
    std::string body;                       // plain text
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> readAt;
};

// The inbox a request works on.
struct Inbox {
    std::string loginId;
    std::string tenantId;  // "" = platform
};

// The inbox list: newest first, filter `status` = unread | read.
const list::Declaration& inboxList();
Notice fromRow(const storage::Row& row);
std::int64_t unreadCount(soci::session& sql, const Inbox& inbox);

namespace kind {
inline constexpr const char* report = "report";
inline constexpr const char* importTemplate = "import-template";
inline constexpr const char* storeSession = "store-session";  // the platform no longer accepts a store's login
}  // namespace kind
bool validKind(const std::string& kind);
// 报表, 导入模板, 店铺登录.
std::string kindLabel(const std::string& kind);
bool validReportType(const std::string& type);

// False when the inbox holds no such notice. A notice already read keeps its first reading time.
bool markRead(soci::session& sql, const Inbox& inbox, const std::string& id, std::int64_t at);
// Number of notices marked.
int markAllRead(soci::session& sql, const Inbox& inbox, std::int64_t at);
void insert(soci::session& sql, const Inbox& inbox, const Notice& notice);

// Quick search: "报表通知", the caller's own notices in this workspace whose title, report name, period or body
// contain every term.
std::optional<SearchGroup> reportsGroup(soci::session& sql, const Principal& who, const SearchQuery& q);

// The notice as the client reads it: readAt and content only when present.
nlohmann::json toJson(const Notice& notice);

}  // namespace wb::notices
