// The company profile, its logo and the business settings of a tenant.
#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "organization/company.h"
#include "organization/company_feature.h"
#include "tools/pictures.h"

namespace wb::organization {

Reply getCompany(RequestContext& ctx);
Reply putCompany(RequestContext& ctx);
Reply getCompanyLogo(RequestContext& ctx);
Reply getAccountSettings(RequestContext& ctx);
Reply putAccountSettings(RequestContext& ctx);

namespace {
constexpr std::size_t kMaxLogoBytes = 2 * 1024 * 1024;
// The logo travels as a data URL inside the JSON body: base64 of 2 MiB plus the other fields.
constexpr std::size_t kCompanyBodyLimit = 3 * 1024 * 1024;
}  // namespace

void bindCompanyRoutes(Router& r) {
    r.get("/company", {.access = Access::Tenant, .permission = "company.view"}, getCompany);
    // Decoding and scaling a picture takes a moment: off the interactive lane.
    r.put("/company", {.access = Access::Tenant, .permission = "company.manage", .body = BodyKind::Json,
                       .bodyLimit = kCompanyBodyLimit, .lane = Lane::Slow},
          putCompany);
    // Every member sees the logo in the header.
    r.get("/company/logo/{id}", {.access = Access::Tenant, .permission = Permission::everyone()}, getCompanyLogo);
    r.get("/company/account-settings", {.access = Access::Tenant, .permission = "company.view"}, getAccountSettings);
    r.put("/company/account-settings", {.access = Access::Tenant, .permission = "company.manage", .body = BodyKind::Json},
          putAccountSettings);
}

namespace {

// Longest side of a stored logo: twice what the header shows, so it stays sharp on dense screens.
constexpr int kLogoSide = 256;
constexpr long long kMaxLogoPixels = 40'000'000;
const char* kLogoRule = "请选择2MiB以内的PNG或JPEG图片";

struct CompanyInput {
    CompanyProfile profile;
    std::optional<tools::Picture> newLogo;  // a picture chosen in the form, already scaled
};

CompanyInput readCompany(const input::Object& in) {
    CompanyInput out;
    auto& p = out.profile;
    auto text = [&](const char* field, const char* label, std::size_t max, const char* tooLong) {
        return in.optionalText(field, {.label = label, .maxChars = max, .allowEmpty = true, .tooLong = tooLong}).value_or("");
    };
    p.name = in.text("name", {.label = "公司名称", .maxChars = 50, .missing = "请输入公司名称", .tooLong = "公司名称最多50字"});
    p.shortName = text("shortName", "公司简称", 20, "公司简称最多20字");
    p.contact = text("contact", "联系人", 20, "联系人最多20字");
    p.phone = text("phone", "联系电话", 30, "联系电话最多30字");
    p.address = text("address", "地址", 100, "地址最多100字");
    p.intro = text("intro", "简介", 200, "简介最多200字");
    p.logo = in.optionalText("logo", {.label = "公司Logo", .maxChars = kCompanyBodyLimit, .allowEmpty = true,
                                      .tooLong = kLogoRule})
                 .value_or("");
    if (p.logo.rfind("data:", 0) == 0) {
        auto url = tools::decodeDataUrl(p.logo);
        if (!url || (url->mediaType != "image/png" && url->mediaType != "image/jpeg" && url->mediaType != "image/jpg") ||
            url->bytes.size() > kMaxLogoBytes || tools::pictureType(url->bytes).empty())
            in["logo"].fail(kLogoRule);
        auto size = tools::pictureSize(url->bytes);
        if (!size) in["logo"].fail("无法读取Logo图片");
        if (static_cast<long long>(size->width) * size->height > kMaxLogoPixels) in["logo"].fail("Logo图片尺寸过大，请缩小后再上传");
        out.newLogo = tools::fitPicture(url->bytes, kLogoSide);
        if (!out.newLogo) in["logo"].fail("无法读取Logo图片");
    }
    return out;
}

}  // namespace

Reply getCompany(RequestContext& ctx) {
    const auto& who = ctx.who();
    return ctx.storage.read([&](soci::session& sql) { return Reply(toJson(companyProfile(sql, who.tenantId, who.tenantName))); });
}

Reply putCompany(RequestContext& ctx) {
    auto in = input::body(ctx);
    auto input = readCompany(in);
    const auto& who = ctx.who();
    return change(ctx, "保存公司信息", [&](Change& c) {
        auto current = companyProfile(c.sql, c.tenantId(), who.tenantName);
        auto profile = input.profile;
        if (input.newLogo) {
            profile.logo = storeLogo(c, input.newLogo->mediaType, input.newLogo->bytes, input.newLogo->width,
                                     input.newLogo->height);
        } else if (profile.logo.empty()) {
            removeLogos(c);
        } else if (profile.logo != current.logo) {
            // Only the logo stored now may be named by its address; anything else must come as a picture.
            in["logo"].fail(kLogoRule);
        }
        saveCompanyProfile(c, profile);
        c.target(c.tenantId(), profile.name);
        return Reply(toJson(profile));
    });
}

Reply getCompanyLogo(RequestContext& ctx) {
    const auto& who = ctx.who();
    auto logo = ctx.storage.read([&](soci::session& sql) { return findLogo(sql, who.tenantId, ctx.param("id")); });
    if (!logo) throw ApiError(codes::notFound, "Logo不存在或已更换");
    // A new logo gets a new address, so what was fetched once never changes.
    return Reply::file(std::move(logo->bytes), logo->mediaType, "private, max-age=31536000, immutable");
}

Reply getAccountSettings(RequestContext& ctx) {
    const auto& who = ctx.who();
    auto days = ctx.storage.read([&](soci::session& sql) { return saleWaitReminderDays(sql, who.tenantId); });
    return Reply(nlohmann::json{{"saleWaitReminderDays", days}});
}

Reply putAccountSettings(RequestContext& ctx) {
    auto in = input::body(ctx);
    // The form's own wording, so the same rule reads the same wherever it is refused.
    auto value = in["saleWaitReminderDays"];
    if (!value.given()) value.fail("请输入天数");
    if (!value.json().is_number_integer()) value.fail("须为整数");
    auto days = value.json().get<std::int64_t>();
    if (days < 1) value.fail("最少 1 天");
    if (days > 365) value.fail("最多 365 天");
    return change(ctx, "保存账号业务配置", [&](Change& c) {
        saveSaleWaitReminderDays(c, static_cast<int>(days));
        return Reply(nlohmann::json{{"saleWaitReminderDays", days}});
    });
}

}  // namespace wb::organization
