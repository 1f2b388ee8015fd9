// A tenant's company profile (shown in the workspace header), its business settings and its stored logo.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace soci {
class session;
}
namespace wb {
class Change;
}

namespace wb::organization {

struct CompanyProfile {
    std::string name, shortName, contact, phone, address, intro;
    std::string logo;  // the address the stored logo is served from, or ""
};

// The profile; a tenant without one yet reads as its tenant name and nothing else.
CompanyProfile companyProfile(soci::session& sql, const std::string& tenantId, const std::string& tenantName);
void saveCompanyProfile(Change& c, const CompanyProfile& profile);
nlohmann::json toJson(const CompanyProfile& p);

inline constexpr int kDefaultSaleWaitReminderDays = 7;
// Sales orders "出售中" for longer than this many days are overdue.
int saleWaitReminderDays(soci::session& sql, const std::string& tenantId);
void saveSaleWaitReminderDays(Change& c, int days);

struct StoredLogo {
    std::string mediaType;
    std::string bytes;
};
// The address a stored logo is served from.
std::string logoAddress(const std::string& logoId);
std::optional<StoredLogo> findLogo(soci::session& sql, const std::string& tenantId, const std::string& logoId);
// Stores the tenant's new logo in place of any earlier one; returns its address.
std::string storeLogo(Change& c, const std::string& mediaType, const std::string& bytes, int width, int height);
void removeLogos(Change& c);

}  // namespace wb::organization
