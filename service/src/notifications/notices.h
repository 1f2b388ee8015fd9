// Notices in a login's inbox, one inbox per workspace (tenant_id "" is the platform): report deliveries and
// import-template updates. Every query is keyed by the login and the workspace of the caller's session.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace wb::notices {

struct Notice {
    std::string id;
    std::string kind;        // "report" | "import-template"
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

enum class StatusFilter { All, Unread, Read };

struct Page {
    std::vector<Notice> items;
    std::int64_t total = 0;   // under the filter
    std::int64_t unread = 0;  // whole inbox
};

bool validKind(const std::string& kind);
bool validReportType(const std::string& type);

// Newest first; page is 1-based.
Page list(soci::session& sql, const Inbox& inbox, StatusFilter status, int page, int pageSize);
// False when the inbox holds no such notice. A notice already read keeps its first reading time.
bool markRead(soci::session& sql, const Inbox& inbox, const std::string& id, std::int64_t at);
// Number of notices marked.
int markAllRead(soci::session& sql, const Inbox& inbox, std::int64_t at);
void insert(soci::session& sql, const Inbox& inbox, const Notice& notice);

// Notices of the inbox whose title, report name, period or body contain every term (already lower-cased),
// newest first, with the number of all matches.
struct Matches {
    std::vector<Notice> items;
    std::int64_t total = 0;
};
Matches search(soci::session& sql, const Inbox& inbox, const std::vector<std::string>& terms, int limit);

// The notice as the client reads it: readAt and content only when present.
nlohmann::json toJson(const Notice& notice);

}  // namespace wb::notices
