/*
 * Keeps one companies row per tenant, holding both the profile and the sale reminder setting, and
 * the logo picture as base64 text in company_logos. Reads fall back to the tenant name or the
 * default number of days when the row is absent, while saves create the row first and then update
 * it. Writes take session, tenant, time and login from the Change. Logo and profile are saved by
 * separate calls: the address storeLogo returns has to be put into the profile before
 * saveCompanyProfile, or the profile keeps naming the earlier picture.
 */
#include "organization/company.h"

#include <sodium.h>
#include <soci/soci.h>

#include "core/change.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::organization {

using storage::Row;
using storage::Sql;

namespace {

// The profile row is created with the tenant; a tenant made some other way gets one on first save.
void ensureRow(Change& c, const std::string& fallbackName) {
    // Both saves below are plain updates by tenant; without this row they would match nothing and
    // the input would be lost silently.
    if (storage::exists(c.sql, Sql("SELECT 1 FROM companies WHERE tenant_id = ").bind(c.tenantId()))) return;
    storage::insert(c.sql, "companies", {{"tenant_id", c.tenantId()}, {"name", fallbackName}, {"updated_at", c.now}});
}

std::string base64(const std::string& bytes) {
    // The length macro counts the terminating NUL that libsodium writes: 3 bytes need 4 characters
    // and the NUL, so 5, cut back to 4 below.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::optional<std::string> unbase64(const std::string& text) {
    // Four characters hold at most three bytes, and the extra 3 covers a remainder: 8 characters
    // get a buffer of 9 for at most 6 bytes. The real length is set after decoding.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    // No characters to ignore and no end pointer are passed, so a line break or trailing text
    // makes the whole decoding fail instead of returning a part.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

}  // namespace

CompanyProfile companyProfile(soci::session& sql, const std::string& tenantId, const std::string& tenantName) {
    auto found = storage::one(
        sql, Sql("SELECT name, short_name, logo, contact, phone, address, intro FROM companies WHERE tenant_id = ").bind(tenantId),
        [](const Row& r) {
            // The values follow the field order of CompanyProfile, where logo comes last, not the
            // order of the SELECT. All are strings, so a swapped pair would still compile.
            return CompanyProfile{r.text("name"),    r.text("short_name"), r.text("contact"), r.text("phone"),
                                  r.text("address"), r.text("intro"),      r.text("logo")};
        });
    CompanyProfile p = found.value_or(CompanyProfile{});
    // Covers a missing row as well as one that saveSaleWaitReminderDays created with an empty
    // name.
    if (p.name.empty()) p.name = tenantName;
    return p;
}

// Replaces every profile field with what is passed, so the caller hands over a complete profile;
// an empty field clears the stored one. The reminder days in the same row stay as they are.
void saveCompanyProfile(Change& c, const CompanyProfile& p) {
    ensureRow(c, p.name);
    storage::exec(c.sql, Sql("UPDATE companies SET name = ").bind(p.name)
                             .text(", short_name = ").bind(p.shortName)
                             .text(", contact = ").bind(p.contact)
                             .text(", phone = ").bind(p.phone)
                             .text(", address = ").bind(p.address)
                             .text(", intro = ").bind(p.intro)
                             .text(", logo = ").bind(p.logo)
                             .text(", updated_at = ").bind(c.now)
                             .text(", updated_by = ").bind(c.loginId())
                             .text(", version = version + 1 WHERE tenant_id = ").bind(c.tenantId()));
}

nlohmann::json toJson(const CompanyProfile& p) {
    return {{"name", p.name},       {"shortName", p.shortName}, {"contact", p.contact}, {"phone", p.phone},
            {"address", p.address}, {"intro", p.intro},         {"logo", p.logo}};
}

int saleWaitReminderDays(soci::session& sql, const std::string& tenantId) {
    auto days = storage::one(sql, Sql("SELECT sale_wait_reminder_days FROM companies WHERE tenant_id = ").bind(tenantId),
                             [](const Row& r) { return static_cast<int>(r.integer("sale_wait_reminder_days")); });
    return days.value_or(kDefaultSaleWaitReminderDays);
}

void saveSaleWaitReminderDays(Change& c, int days) {
    // The empty name is only a placeholder for a new row; companyProfile shows the tenant name
    // until a profile is saved.
    ensureRow(c, "");
    storage::exec(c.sql, Sql("UPDATE companies SET sale_wait_reminder_days = ").bind(days)
                             .text(", updated_at = ").bind(c.now)
                             .text(", updated_by = ").bind(c.loginId())
                             .text(", version = version + 1 WHERE tenant_id = ").bind(c.tenantId()));
}

// The profile stores this whole string and putCompany compares against it, so changing the path
// also means converting the stored addresses.
std::string logoAddress(const std::string& logoId) { return "/api/v1/company/logo/" + logoId; }

// The tenant is part of the condition, so the id of another tenant's logo finds nothing. Stored
// text that does not decode also reads as no logo.
std::optional<StoredLogo> findLogo(soci::session& sql, const std::string& tenantId, const std::string& logoId) {
    auto row = storage::one(sql,
                            Sql("SELECT media_type, data FROM company_logos WHERE id = ").bind(logoId)
                                .text(" AND tenant_id = ").bind(tenantId),
                            [](const Row& r) { return std::make_pair(r.text("media_type"), r.text("data")); });
    if (!row) return std::nullopt;
    auto bytes = unbase64(row->second);
    if (!bytes) return std::nullopt;
    return StoredLogo{row->first, std::move(*bytes)};
}

std::string storeLogo(Change& c, const std::string& mediaType, const std::string& bytes, int width, int height) {
    // Must come before the insert: the delete goes by tenant and would otherwise take the new row
    // too. The fresh id gives each stored picture its own address.
    removeLogos(c);
    auto id = tools::newId();
    storage::insert(c.sql, "company_logos",
                    {{"id", id},
                     {"tenant_id", c.tenantId()},
                     {"media_type", mediaType},
                     {"data", base64(bytes)},
                     {"width", width},
                     {"height", height},
                     {"created_at", c.now}});
    return logoAddress(id);
}

// Leaves the address in the profile alone; the caller saves a profile with an empty logo along
// with it, as putCompany does.
void removeLogos(Change& c) { storage::exec(c.sql, Sql("DELETE FROM company_logos WHERE tenant_id = ").bind(c.tenantId())); }

}  // namespace wb::organization
